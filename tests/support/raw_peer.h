#pragma once
// A game-protocol peer on a plain blocking socket that connects from a chosen
// loopback source address (127.0.0.x), for tests of per-address limits that
// need many peers: no session, no pump, every wait bounded.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "net/session.h"
#include "protocol/message_records.h"
#include "protocol/messages.h"

namespace testing_support {

class RawPeer {
public:
    RawPeer() = default;
    ~RawPeer();
    RawPeer(RawPeer&& other) noexcept;
    RawPeer& operator=(RawPeer&& other) noexcept;
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // Connects from `source` to 127.0.0.1:port and, with `hello`, sends the
    // session hello (the answer is read by the waits below). False when the
    // connection could not be made.
    bool open(const std::string& source, std::uint16_t port, bool hello = true);
    // Sends one frame; false when the socket refused it.
    bool send(msg::Kind kind, const net::Bytes& payload);
    template <typename Record> bool send(const Record& record) { return send(Record::kind, msg::encode(record)); }
    // Reads whatever is waiting without blocking; false once the server has
    // closed the connection (or it was never open).
    bool alive();
    // Waits for the server's Login reply: its result, or nullopt when none
    // came in time or the connection closed first.
    std::optional<std::uint8_t> waitForLoginResult(std::chrono::milliseconds limit);
    // Waits until the server closes the connection.
    bool waitForClose(std::chrono::milliseconds limit);
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    // Reads what is there within `waitMs`; false on end of file or error.
    bool readSome(int waitMs);
    // Takes complete frames off the input; the Login result when one was seen.
    std::optional<std::uint8_t> takeFrames();

    int fd_ = -1;
    bool answered_ = false;
    bool ended_ = false;
    std::string input_;
};

} // namespace testing_support
