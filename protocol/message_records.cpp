/*
 * Writer and Reader place little-endian fields at fixed offsets from a base within a byte buffer.
 * Writer grows the buffer with zeros up to each field it writes, so fields may be written in any
 * order. Reader bounds-checks every field. A read past the end leaves the value untouched and
 * records TooShort. Only the first problem is kept, so a record can be read field by field and
 * checked once at the end.
 */
#include "protocol/message_records.h"

#include <algorithm>
#include <cmath>

#include "base/byte_order.h"

namespace msg::detail {

void Writer::grow(std::size_t end)
{
    // The buffer only ever grows, and gaps between fields are filled with zeros.
    if (out_.size() < base_ + end)
        out_.resize(base_ + end, 0);
}

std::uint8_t* Writer::at(std::size_t offset, std::size_t width)
{
    grow(offset + width);
    return out_.data() + base_ + offset;
}

void Writer::u8(std::size_t offset, std::uint8_t value) { *at(offset, 1) = value; }

void Writer::i16(std::size_t offset, std::int16_t value) { base::writeI16le(at(offset, 2), value); }

void Writer::f32(std::size_t offset, float value) { base::writeF32le(at(offset, 4), value); }

void Writer::chars(std::size_t offset, std::size_t size, const std::string& value)
{
    std::uint8_t* field = at(offset, size);
    // size - 1 keeps the last byte zero. For example, "abcdefghij" in an 8-byte field writes seven
    // characters and a 0.
    const std::size_t count = std::min(value.size(), size - 1);
    std::copy_n(value.begin(), count, field);
    std::fill(field + count, field + size, 0);
}

void Writer::text(std::size_t lengthOffset, const std::string& value)
{
    // The length byte holds at most 255, so longer text is cut.
    const std::size_t count = std::min<std::size_t>(value.size(), 255);
    u8(lengthOffset, static_cast<std::uint8_t>(count));
    std::copy_n(value.begin(), count, at(lengthOffset + 1, count));
}

void Reader::fail(Problem problem)
{
    // Later problems are ignored, so the first one recorded is the one reported.
    if (problem_ == Problem::Ok)
        problem_ = problem;
}

const std::uint8_t* Reader::at(std::size_t offset, std::size_t width)
{
    // For example, an input of 10 bytes with base 4, offset 4 and width 4 needs 12 bytes, so the
    // read fails with TooShort.
    if (base_ + offset + width > in_.size()) {
        fail(Problem::TooShort);
        return nullptr;
    }
    return in_.data() + base_ + offset;
}

void Reader::u8(std::size_t offset, std::uint8_t& value)
{
    if (const std::uint8_t* p = at(offset, 1))
        value = *p;
}

void Reader::i16(std::size_t offset, std::int16_t& value)
{
    if (const std::uint8_t* p = at(offset, 2))
        value = base::readI16le(p);
}

void Reader::f32(std::size_t offset, float& value)
{
    if (const std::uint8_t* p = at(offset, 4)) {
        value = base::readF32le(p);
        // A non-finite value is still stored but flags the record.
        if (!std::isfinite(value))
            fail(Problem::NotFinite);
    }
}

void Reader::chars(std::size_t offset, std::size_t size, std::string& value)
{
    if (const std::uint8_t* p = at(offset, size)) {
        // Reading stops at the first zero within size - 1 bytes, so the field's last byte never
        // reaches the value.
        const std::uint8_t* end = std::find(p, p + size - 1, 0);
        value.assign(p, end);
    }
}

void Reader::text(std::size_t lengthOffset, std::string& value)
{
    std::uint8_t count = 0;
    u8(lengthOffset, count);
    if (const std::uint8_t* p = at(lengthOffset + 1, count))
        value.assign(p, p + count);
}

} // namespace msg::detail
