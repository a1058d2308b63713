/*
 * Byte-order helpers: a flag for a big-endian host, an in-place reversal of a field of any width,
 * and little-endian reads and writes of 16- and 32-bit values built byte by byte. Because they
 * shift single bytes, their results do not depend on the host's own order or on the pointer's
 * alignment.
 */
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace base {

inline constexpr bool hostIsBigEndian = std::endian::native == std::endian::big;

// Reverses the bytes of one field of `width` bytes in place.
inline void swapBytes(std::uint8_t* field, std::size_t width)
{
    // With an odd width the middle byte stays where it is; a width of 0 or 1 changes nothing.
    for (std::size_t i = 0; i < width / 2; ++i) {
        const std::uint8_t t = field[i];
        field[i] = field[width - 1 - i];
        field[width - 1 - i] = t;
    }
}

// Explicit little-endian reads and writes; `p` must hold the field's bytes.
inline std::uint16_t readU16le(const std::uint8_t* p)
{
    // p[0] is the low byte, so the bytes 0x34, 0x12 read as 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// The cast reinterprets the unsigned value, so 0xFFFF reads as -1.
inline std::int16_t readI16le(const std::uint8_t* p) { return static_cast<std::int16_t>(readU16le(p)); }
inline std::uint32_t readU32le(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// bit_cast keeps the bit pattern, so a float written with writeF32le reads back unchanged.
inline float readF32le(const std::uint8_t* p) { return std::bit_cast<float>(readU32le(p)); }

inline void writeU16le(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void writeI16le(std::uint8_t* p, std::int16_t v) { writeU16le(p, static_cast<std::uint16_t>(v)); }
inline void writeU32le(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void writeF32le(std::uint8_t* p, float v) { writeU32le(p, std::bit_cast<std::uint32_t>(v)); }

} // namespace base
