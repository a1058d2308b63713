/*
 * Writes the session protocol's bytes onto the end of a growing buffer. The hello is the magic
 * followed by a length-prefixed app id, and the answer is the magic plus an accept byte. A frame
 * is a little-endian u16 payload length and a u8 channel-name length, then the name and the
 * payload. frameProblem is the check appendFrame's callers must pass first.
 */
#include "net/wire_format.h"

#include "base/byte_order.h"

namespace net::wire {

const char* frameProblem(std::string_view channel, std::size_t payloadSize)
{
    if (channel.empty() || channel.size() > maxChannelName)
        return "bad channel name";
    if (payloadSize > maxPayload)
        return "payload too large";
    return nullptr;
}

void appendHello(Bytes& out, std::string_view appId)
{
    out.insert(out.end(), magic, magic + magicSize);
    out.push_back(static_cast<std::uint8_t>(appId.size()));
    out.insert(out.end(), appId.begin(), appId.end());
}

void appendAnswer(Bytes& out)
{
    out.insert(out.end(), magic, magic + magicSize);
    out.push_back(helloAccepted);
}

void appendFrame(Bytes& out, std::string_view channel, const std::uint8_t* data, std::size_t size)
{
    const std::size_t start = out.size();
    out.resize(start + frameHeaderSize);
    // These casts keep only the low bits, which is why a frame must pass frameProblem before it is
    // appended.
    base::writeU16le(out.data() + start, static_cast<std::uint16_t>(size));
    out[start + 2] = static_cast<std::uint8_t>(channel.size());
    out.insert(out.end(), channel.begin(), channel.end());
    // The size check means data may be null for an empty payload.
    if (size > 0)
        out.insert(out.end(), data, data + size);
}

} // namespace net::wire
