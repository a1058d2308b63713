// Reads the input as a master server's reply to an announce and to a
// de-announce. The result must be one the announcer knows, and a body found
// must be the tail of the reply.
#include <cstdint>
#include <cstdlib>

#include "net/http_client.h"
#include "protocol/announcer_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    net::HttpReply reply;
    reply.bytes.assign(reinterpret_cast<const char*>(data), size);
    reply.overLimit = size > 0 && data[0] == 0xFF;

    const std::uint8_t announced = masterResult(reply, false);
    const std::uint8_t withdrawn = masterResult(reply, true);
    if (announced > 2 || withdrawn > 1 || (withdrawn == 1 && announced != 1))
        std::abort();

    if (const auto body = net::httpOkBody(reply.bytes)) {
        if (body->size() > size || body->data() + body->size() != reply.bytes.data() + reply.bytes.size())
            std::abort();
    }
    return 0;
}
