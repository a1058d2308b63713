/*
 * Parses one connection's received bytes incrementally. Bytes sit in buf_ between pos_, the next
 * unread byte, and end_, the end of what is stored. next() picks a parser by stage: the hello or
 * the answer comes first, then frames, and any violation switches to Broken for good. Items point
 * into buf_ rather than copying, so a reserve(), which shifts the bytes, ends their validity.
 */
#include "net/frame_reader.h"

#include "base/byte_order.h"
#include "net/wire_format.h"

#include <algorithm>
#include <cstring>

namespace net {

FrameReader::FrameReader(Start start) : stage_(start == Start::Hello ? Stage::Hello : Stage::Answer) {}

std::uint8_t* FrameReader::reserve(std::size_t n)
{
    // Unread bytes move to the front before the buffer grows: pos_ 10 and end_ 30 move 20 bytes to
    // offsets 0 to 20.
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    // The buffer only grows; it is never shrunk.
    if (buf_.size() < end_ + n)
        buf_.resize(end_ + n);
    return buf_.data() + end_;
}

// The clamp keeps end_ inside the buffer when more is committed than was reserved.
void FrameReader::commit(std::size_t n) { end_ = std::min(end_ + n, buf_.size()); }

void FrameReader::append(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    std::memcpy(reserve(size), data, size);
    commit(size);
}

FrameReader::Item FrameReader::bad(const char* problem)
{
    stage_ = Stage::Broken;
    brokenBy_ = problem;
    return Item{Item::Kind::Bad, {}, nullptr, 0, problem};
}

bool FrameReader::magicMismatch() const
{
    // Only the bytes received so far are compared, so a wrong start is rejected before the whole
    // magic has arrived.
    const std::size_t n = std::min(buffered(), wire::magicSize);
    return std::memcmp(buf_.data() + pos_, wire::magic, n) != 0;
}

FrameReader::Item FrameReader::nextHello()
{
    if (magicMismatch())
        return bad("bad handshake");
    // The magic and the length byte after it are needed first.
    if (buffered() <= wire::magicSize)
        return {};
    // The byte after the magic is the id's length, which must be 1 to maxAppId.
    const std::size_t idSize = buf_[pos_ + wire::magicSize];
    if (idSize == 0 || idSize > maxAppId)
        return bad("bad handshake");
    if (buffered() < wire::magicSize + 1 + idSize)
        return {};
    Item item;
    item.kind = Item::Kind::Hello;
    item.name = std::string_view(reinterpret_cast<const char*>(buf_.data() + pos_ + wire::magicSize + 1), idSize);
    pos_ += wire::magicSize + 1 + idSize;
    stage_ = Stage::Frames;
    return item;
}

FrameReader::Item FrameReader::nextAnswer()
{
    if (magicMismatch())
        return bad("bad handshake answer");
    if (buffered() < wire::answerSize)
        return {};
    // The byte after the magic must be helloAccepted; any other value is a refusal.
    if (buf_[pos_ + wire::magicSize] != wire::helloAccepted)
        return bad("handshake refused");
    pos_ += wire::answerSize;
    stage_ = Stage::Frames;
    return Item{Item::Kind::Answer, {}, nullptr, 0, nullptr};
}

FrameReader::Item FrameReader::nextFrame()
{
    if (buffered() < wire::frameHeaderSize)
        return {};
    const std::uint8_t* header = buf_.data() + pos_;
    // The header holds a little-endian 16-bit payload length, then the channel length in byte 2.
    // Both are checked before waiting for the body, so a bad header fails at once instead of being
    // buffered.
    const std::size_t payloadSize = base::readU16le(header);
    const std::size_t channelSize = header[2];
    if (payloadSize > maxPayload)
        return bad("frame too large");
    if (channelSize == 0 || channelSize > maxChannelName)
        return bad("bad channel name");
    // A 4-byte channel and a 10-byte payload make frameHeaderSize + 14 bytes.
    const std::size_t total = wire::frameHeaderSize + channelSize + payloadSize;
    if (buffered() < total)
        return {};
    Item item;
    item.kind = Item::Kind::Frame;
    item.name = std::string_view(reinterpret_cast<const char*>(header + wire::frameHeaderSize), channelSize);
    item.payload = header + wire::frameHeaderSize + channelSize;
    item.size = payloadSize;
    pos_ += total;
    return item;
}

FrameReader::Item FrameReader::next()
{
    switch (stage_) {
    case Stage::Hello:
        return nextHello();
    case Stage::Answer:
        return nextAnswer();
    case Stage::Frames:
        return nextFrame();
    case Stage::Broken:
        break;
    }
    // A broken stream keeps reporting the problem that broke it.
    return Item{Item::Kind::Bad, {}, nullptr, 0, brokenBy_};
}

} // namespace net
