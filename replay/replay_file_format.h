#pragma once
// The replay file format (docs/replays.md): a 7-byte header, then records of
// a 9-byte head (i32 time, u8 kind, i32 payload length) and the payload as it
// travels on the wire, back to back up to the end of the file. Every number
// is little-endian. The recorder writes records with encodeRecord and every
// reader goes through ReplayReader.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_order.h"

namespace replay {

inline constexpr std::array<std::uint8_t, 3> magic = {'F', 'C', 'D'};
inline constexpr std::int32_t formatVersion = 6;
inline constexpr std::size_t headerSize = 7;
inline constexpr std::size_t recordHeadSize = 9;

// The longest payload a file may carry. The longest a recorded kind can
// produce is a Chat of 2 + 255 bytes; the rest leaves room for later kinds.
inline constexpr std::size_t maxPayload = 1024;

// Kind of the end record (the code of Shutdown, which is never recorded).
inline constexpr std::uint8_t endRecordKind = 0x22;

// Record times are milliseconds since the start, 0..maxTime.
inline constexpr std::int64_t maxTime = 0x7FFFFFFF;

inline std::array<std::uint8_t, headerSize> encodeHeader(std::int32_t version = formatVersion)
{
    std::array<std::uint8_t, headerSize> header{magic[0], magic[1], magic[2]};
    base::writeU32le(header.data() + 3, static_cast<std::uint32_t>(version));
    return header;
}

// Appends one record to `out`; the payload must be at most maxPayload bytes.
inline void encodeRecord(std::vector<std::uint8_t>& out, std::int32_t time, std::uint8_t kind,
                         std::span<const std::uint8_t> payload)
{
    std::uint8_t head[recordHeadSize];
    base::writeU32le(head, static_cast<std::uint32_t>(time));
    head[4] = kind;
    base::writeU32le(head + 5, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), head, head + recordHeadSize);
    out.insert(out.end(), payload.begin(), payload.end());
}

} // namespace replay
