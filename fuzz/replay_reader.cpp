// Reads the input as a replay file and decodes every record of a known kind
// with the catalogue's decoders, as playback does. Aborts when a handed-out
// record breaks the reader's promises (payload of at most 1024 bytes, times
// that never decrease, no byte handed out twice or never read), or when the
// records, written again with the recorder's record writer, do not read back
// the same.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "protocol/message_records.h"
#include "protocol/messages.h"
#include "replay/replay_file_format.h"
#include "replay/replay_reader.h"

namespace {

struct Copy {
    std::int32_t time;
    std::uint8_t kind;
    std::vector<std::uint8_t> payload;
    bool operator==(const Copy&) const = default;
};

void check(bool holds)
{
    if (!holds)
        std::abort();
}

std::vector<Copy> readAll(ReplayReader& reader, std::size_t inputSize)
{
    std::vector<Copy> records;
    std::size_t consumed = replay::headerSize;
    std::int32_t lastTime = 0;
    ReplayRecord record;
    while (reader.next(record)) {
        check(record.payload.size() <= replay::maxPayload);
        check(record.time >= lastTime);
        consumed += replay::recordHeadSize + record.payload.size();
        check(consumed <= inputSize);
        lastTime = record.time;
        if (msg::findKind(record.kind)) {
            msg::withRecordType(static_cast<msg::Kind>(record.kind),
                                [&]<class R>() { (void)msg::decode<R>(record.payload); });
        }
        records.push_back({record.time, record.kind, {record.payload.begin(), record.payload.end()}});
    }
    check(reader.status() != ReplayReader::Status::Reading);
    check(reader.offset() <= inputSize);
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ReplayReader reader(std::span<const std::uint8_t>(data, size));
    const std::vector<Copy> records = readAll(reader, size);
    if (reader.status() == ReplayReader::Status::NotAReplay)
        return 0;

    const auto header = replay::encodeHeader(reader.version());
    std::vector<std::uint8_t> again(header.begin(), header.end());
    for (const Copy& record : records)
        replay::encodeRecord(again, record.time, record.kind, record.payload);
    ReplayReader second(again);
    check(readAll(second, again.size()) == records);
    check(second.status() == ReplayReader::Status::Clean);
    check(second.version() == reader.version());
    return 0;
}
