/*
 * Builds a zip archive in one growing byte buffer. add appends a local header and the raw data for
 * each entry and records its name, checksum, size and offset. finish appends the central directory
 * built from those records and the end record, then moves the buffer out, so the writer's bytes
 * are spent after it.
 */
#include "tools/assetgen/zip_writer.h"

#include <zlib.h>

#include <stdexcept>

#include "base/byte_order.h"

namespace assets {

namespace {

constexpr std::uint16_t stored = 0;                          // compression method
constexpr std::uint16_t dosTime = 0;                         // 00:00:00
constexpr std::uint16_t dosDate = (2020 - 1980) << 9 | 1 << 5 | 1; // 2020-01-01

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    std::uint8_t b[2];
    base::writeU16le(b, v);
    out.insert(out.end(), b, b + 2);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t b[4];
    base::writeU32le(b, v);
    out.insert(out.end(), b, b + 4);
}

} // namespace

void ZipWriter::add(const std::string& name, const std::vector<std::uint8_t>& data)
{
    // Keeping sizes and the current offset below 2^31 lets the 32-bit fields below hold them, and
    // the name length must fit its 16-bit field.
    if (data.size() > 0x7FFFFFFF || bytes_.size() > 0x7FFFFFFF || name.size() > 0xFFFF)
        throw std::runtime_error("zip entry too large: " + name);
    // zlib's crc32 started from 0 gives the checksum of the whole data.
    Entry entry{name, static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))),
                static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(bytes_.size())};
    put32(bytes_, 0x04034b50);
    put16(bytes_, 20);
    put16(bytes_, 0);
    put16(bytes_, stored);
    put16(bytes_, dosTime);
    put16(bytes_, dosDate);
    put32(bytes_, entry.crc);
    // Compressed and uncompressed sizes are written with the same value because entries are
    // stored.
    put32(bytes_, entry.size);
    put32(bytes_, entry.size);
    put16(bytes_, static_cast<std::uint16_t>(name.size()));
    put16(bytes_, 0);
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    entries_.push_back(entry);
}

std::vector<std::uint8_t> ZipWriter::finish()
{
    const auto directoryStart = static_cast<std::uint32_t>(bytes_.size());
    for (const Entry& e : entries_) {
        put32(bytes_, 0x02014b50);
        put16(bytes_, 20);
        put16(bytes_, 20);
        put16(bytes_, 0);
        put16(bytes_, stored);
        put16(bytes_, dosTime);
        put16(bytes_, dosDate);
        put32(bytes_, e.crc);
        put32(bytes_, e.size);
        put32(bytes_, e.size);
        put16(bytes_, static_cast<std::uint16_t>(e.name.size()));
        put16(bytes_, 0);
        put16(bytes_, 0);
        put16(bytes_, 0);
        put16(bytes_, 0);
        // Zero external attributes come next, then the offset of the entry's local header as
        // recorded by add.
        put32(bytes_, 0);
        put32(bytes_, e.offset);
        bytes_.insert(bytes_.end(), e.name.begin(), e.name.end());
    }
    // The end record carries the directory's size and start offset so that a reader can find it
    // from the end of the file.
    const auto directorySize = static_cast<std::uint32_t>(bytes_.size() - directoryStart);
    put32(bytes_, 0x06054b50);
    put16(bytes_, 0);
    put16(bytes_, 0);
    put16(bytes_, static_cast<std::uint16_t>(entries_.size()));
    put16(bytes_, static_cast<std::uint16_t>(entries_.size()));
    put32(bytes_, directorySize);
    put32(bytes_, directoryStart);
    put16(bytes_, 0);
    return std::move(bytes_);
}

} // namespace assets
