// Decodes the input as a payload of one message kind (the first byte picks
// the kind), then checks that whatever decodes encodes back to a payload that
// decodes to the same record. Also runs the byte-order swap over the raw
// payload, which must stay inside it.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/message_records.h"
#include "protocol/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto kinds = msg::catalogue();
    const msg::Kind kind = kinds[data[0] % kinds.size()].kind;
    net::Bytes payload(data + 1, data + size);

    msg::withRecordType(kind, [&]<class R>() {
        const std::optional<R> record = msg::decode<R>(payload);
        if (!record)
            return;
        const net::Bytes again = msg::encode(*record);
        const std::optional<R> back = msg::decode<R>(again);
        if (!back || !(*back == *record) || again.size() != msg::layoutLength(kind, again))
            std::abort();
    });

    msg::swapByteOrder(payload, msg::channelOf(kind));
    return 0;
}
