// The session layer's input parser on outside bytes, read both as a server
// (hello first) and as a client (answer first), delivered in chunks whose size
// the first byte picks.
#include "net/frame_reader.h"
#include "net/wire_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Keeps the payload reads from being optimised away.
volatile unsigned sink;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void readAll(net::FrameReader::Start start, const std::uint8_t* data, std::size_t size)
{
    using Kind = net::FrameReader::Item::Kind;
    net::FrameReader reader(start);
    const std::size_t chunk = size > 0 ? data[0] % 31 + 1 : 1;
    unsigned sum = 0;
    for (std::size_t pos = 0; pos < size;) {
        const std::size_t n = std::min(chunk, size - pos);
        reader.append(data + pos, n);
        pos += n;
        for (;;) {
            const net::FrameReader::Item item = reader.next();
            if (item.kind == Kind::None)
                break;
            if (item.kind == Kind::Bad) {
                check(item.problem != nullptr);
                check(reader.next().kind == Kind::Bad);
                return;
            }
            if (item.kind == Kind::Hello)
                check(!item.name.empty() && item.name.size() <= net::maxAppId);
            if (item.kind == Kind::Frame) {
                check(!item.name.empty() && item.name.size() <= net::maxChannelName);
                check(item.size <= net::maxPayload);
                for (std::size_t i = 0; i < item.size; ++i)
                    sum += item.payload[i];
            }
            for (char c : item.name)
                sum += static_cast<unsigned char>(c);
        }
        check(reader.buffered() < net::wire::maxFrameSize + chunk);
    }
    sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readAll(net::FrameReader::Start::Hello, data, size);
    readAll(net::FrameReader::Start::Answer, data, size);
    return 0;
}
