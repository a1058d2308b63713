#pragma once
// Byte layout of the session protocol: the client's hello, the server's
// answer and the frames that follow in both directions.
#include "net/session.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace net::wire {

inline constexpr std::uint8_t magic[4] = {'F', 'C', 'S', '1'};
inline constexpr std::size_t magicSize = sizeof(magic);
inline constexpr std::size_t answerSize = magicSize + 1;
inline constexpr std::uint8_t helloAccepted = 0;
// u16 payload length, u8 channel-name length.
inline constexpr std::size_t frameHeaderSize = 3;
inline constexpr std::size_t maxFrameSize = frameHeaderSize + maxChannelName + maxPayload;

// Why a frame with this channel and payload size cannot be sent, or nullptr.
const char* frameProblem(std::string_view channel, std::size_t payloadSize);

// `appId` must be 1..maxAppId bytes.
void appendHello(Bytes& out, std::string_view appId);
void appendAnswer(Bytes& out);
// The frame must pass frameProblem().
void appendFrame(Bytes& out, std::string_view channel, const std::uint8_t* data, std::size_t size);

} // namespace net::wire
