/*
 * Tests ReplayReader on replay bytes made of a header and records, each record a 9-byte head
 * (time, kind, payload length) followed by its payload. A table of inputs is read through next()
 * until it returns false, and the handed-out records, the final status and the problem text are
 * compared with each row. A replaced global operator new records the largest allocation made while
 * reading, to show that no buffer is sized from a length in the file. Further tests read the same
 * bytes from disk, with cuts placed around 16384-byte boundaries, and check that a missing file
 * and a folder come out Unreadable.
 */
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replay/replay_file_format.h"
#include "replay/replay_reader.h"
#include "tests/replay/replay_test_files.h"

// The largest single allocation while `watchAllocations` is set: a reader
// that sized a buffer from a length in the file would show here.
namespace {
bool watchAllocations = false;
std::size_t largestAllocation = 0;
} // namespace

// Every allocation in the test program passes through here. A zero-size request asks malloc for
// one byte, because malloc(0) may return null and would then be turned into a false bad_alloc.
void* operator new(std::size_t size)
{
    if (watchAllocations && size > largestAllocation)
        largestAllocation = size;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
// Both delete forms must free with std::free to pair with the malloc above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace replay_test;
using Status = ReplayReader::Status;

// Header bytes from the format's own encoder, returned as Bytes so they can be joined with cat.
Bytes header(std::int32_t version = 6)
{
    const auto h = replay::encodeHeader(version);
    return Bytes(h.begin(), h.end());
}

Bytes record(std::int32_t time, std::uint8_t kind, const Bytes& payload)
{
    Bytes out;
    replay::encodeRecord(out, time, kind, payload);
    return out;
}

// A record head with any length field, followed by `payload`.
Bytes rawRecord(std::int32_t time, std::uint8_t kind, std::int32_t length, const Bytes& payload)
{
    // Time goes at bytes 0..3, kind at byte 4 and length at 5..8, both numbers little-endian;
    // unlike encodeRecord, the length may disagree with the payload.
    Bytes out(9);
    base::writeU32le(out.data(), static_cast<std::uint32_t>(time));
    out[4] = kind;
    base::writeU32le(out.data() + 5, static_cast<std::uint32_t>(length));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Strips the 9-byte head of an encoded record, leaving its payload.
Bytes payloadOf(const Bytes& recordBytes) { return Bytes(recordBytes.begin() + 9, recordBytes.end()); }

// The records the worked example must yield, all at time 0.
const ReadRecord scores{0, 0x35, payloadOf(workedExampleScores)};
const ReadRecord newPlayer{0, 0x06, payloadOf(workedExampleNewPlayer)};
const ReadRecord playerJoin{0, 0x26, payloadOf(workedExamplePlayerJoin)};
const ReadRecord ball{0, 0x13, payloadOf(workedExampleBall)};
// Given as raw bytes rather than through the encoder; the reader must accept it as Clean and hand
// out no records.
const Bytes smallest = {0x46, 0x43, 0x44, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x00};

// One table row: the input, the records next() must hand out before stopping, and the status after
// the last call.
struct ReaderCase {
    const char* what;
    Bytes input;
    std::vector<ReadRecord> records;
    Status status;
};

std::vector<ReaderCase> readerCases()
{
    const Bytes example = workedExample();
    // A valid prefix that ends after the first record, so each damaged row can show that the
    // records before a fault still come out.
    const Bytes afterScores = cat({header(), workedExampleScores});
    // 1024 bytes is the largest payload accepted; the L = 1025 row lies one byte past it.
    const Bytes kilobyte(1024, 0xAB);
    // From the rows: a cut file is Truncated; a length outside 0..1024, a negative time or a time
    // that goes backwards is Damaged; a wrong magic or short header is NotAReplay. Unknown kinds
    // and any version are accepted, and end records are skipped whatever their payload, yet their
    // times still take part in the ordering check.
    return {
        {"smallest file", smallest, {}, Status::Clean},
        {"worked example", example, {scores, newPlayer, playerJoin, ball}, Status::Clean},
        {"header only", header(), {}, Status::Clean},
        {"empty file", {}, {}, Status::NotAReplay},
        {"6 bytes", drop(header(), 1), {}, Status::NotAReplay},
        {"magic FCE", {0x46, 0x43, 0x45, 0x06, 0x00, 0x00, 0x00}, {}, Status::NotAReplay},
        {"cut inside a payload", cat({afterScores, drop(workedExampleNewPlayer, 10)}), {scores}, Status::Truncated},
        {"cut inside a record head", cat({afterScores, {0x00, 0x00, 0x00, 0x00, 0x06}}), {scores},
         Status::Truncated},
        {"L = -1", cat({afterScores, rawRecord(5, 0x12, -1, zeros(12))}), {scores}, Status::Damaged},
        {"L = 0x7FFFFFFF", cat({afterScores, rawRecord(5, 0x12, 0x7FFFFFFF, zeros(64))}), {scores},
         Status::Damaged},
        {"L = 1025", cat({afterScores, rawRecord(5, 0x12, 1025, zeros(1025))}), {scores}, Status::Damaged},
        {"unknown kind 0x7F with L = 1024", cat({header(), record(3, 0x7F, kilobyte)}), {{3, 0x7F, kilobyte}},
         Status::Clean},
        {"time 1000 then 999",
         cat({header(), record(1000, 0x19, {1, 0}), record(999, 0x19, {2, 0})}),
         {{1000, 0x19, {1, 0}}},
         Status::Damaged},
        {"time -1", cat({afterScores, record(-1, 0x19, {1, 0})}), {scores}, Status::Damaged},
        {"end records in the middle, L = 0 and L = 3",
         cat({afterScores, record(10, 0x22, {}), record(20, 0x20, {10}), record(30, 0x22, {1, 2, 3}),
              record(40, 0x19, {1, 0}), record(50, 0x22, {})}),
         {scores, {20, 0x20, {10}}, {40, 0x19, {1, 0}}},
         Status::Clean},
        {"an end record's time counts too",
         cat({afterScores, record(100, 0x22, {}), record(99, 0x20, {10})}),
         {scores},
         Status::Damaged},
        {"version 0x7FFFFFFF", cat({header(0x7FFFFFFF), workedExampleScores, workedExampleEnd}), {scores},
         Status::Clean},
    };
}

TEST(ReplayReader, HandsOutWholeRecordsAndStopsAtTheFirstBadOne)
{
    for (const ReaderCase& c : readerCases()) {
        ReplayReader reader(c.input);
        largestAllocation = 0;
        // Watching starts after the reader is built, so only allocations made while reading count;
        // the payload copies pushed here are at most 1024 bytes.
        watchAllocations = true;
        ReadResult result;
        ReplayRecord record;
        while (reader.next(record))
            result.records.push_back({record.time, record.kind, Bytes(record.payload.begin(), record.payload.end())});
        watchAllocations = false;

        EXPECT_EQ(reader.status(), c.status) << c.what << ": " << reader.problem();
        EXPECT_EQ(result.records, c.records) << c.what;
        // A reader that allocated by the length field would show 0x7FFFFFFF or 1025 here.
        EXPECT_LE(largestAllocation, 1024u) << c.what;
        EXPECT_FALSE(reader.next(record)) << c.what << ": reading stays ended";
        // A problem text is given exactly when the status is not Clean.
        EXPECT_EQ(reader.problem().empty(), c.status == Status::Clean) << c.what << ": " << reader.problem();
    }
}

TEST(ReplayReader, AcceptsEveryVersionAndTellsWhereAFileIsDamaged)
{
    // The header claims the largest version, and reading still goes on.
    const Bytes input = cat({header(0x7FFFFFFF), workedExampleScores, rawRecord(5, 0x12, 1025, {})});
    ReplayReader reader(input);
    ReplayRecord record;
    ASSERT_TRUE(reader.next(record));
    EXPECT_EQ(reader.version(), 0x7FFFFFFF);
    EXPECT_FALSE(reader.next(record));
    // offset() points at the head of the rejected record: the header and the scores record before
    // it take 24 bytes.
    EXPECT_EQ(reader.offset(), 24u);
    EXPECT_EQ(reader.problem(), "record at byte 24: payload length 1025 outside 0..1024");
}

// Runs each test in TempWorkingDirectory, so relative paths such as example.fcd are created there.
class ReplayReaderFile : public TempWorkingDirectory {};

TEST_F(ReplayReaderFile, ReadsAFileAsItReadsMemory)
{
    writeFile("example.fcd", workedExample());
    // Given a path, readAll reads the file from disk; given Bytes, it reads memory.
    const ReadResult result = readAll(std::filesystem::path("example.fcd"));
    EXPECT_EQ(result.status, Status::Clean);
    EXPECT_EQ(result.records, (std::vector<ReadRecord>{scores, newPlayer, playerJoin, ball}));
}

// Records of every length cross the reader's file buffer at every offset;
// a cut anywhere gives the same records and status from a file as from memory.
TEST_F(ReplayReaderFile, BufferBoundariesChangeNothing)
{
    Bytes input = header();
    // 3000 records with payloads of 0..36 bytes and rising times, so heads and payloads cross
    // every buffer boundary at many offsets.
    for (int i = 0; i < 3000; ++i)
        replay::encodeRecord(input, i, static_cast<std::uint8_t>(0x40 + i % 0x30),
                             Bytes(static_cast<std::size_t>(i % 37), static_cast<std::uint8_t>(i)));
    const ReadResult whole = readAll(input);
    ASSERT_EQ(whole.status, Status::Clean);
    ASSERT_EQ(whole.records.size(), 3000u);

    // Cuts one byte before, at and after 16384, two bytes past 32768, one byte short of the end,
    // and at the end.
    for (const std::size_t cut : {std::size_t{16383}, std::size_t{16384}, std::size_t{16385}, std::size_t{32770},
                                  input.size() - 1, input.size()}) {
        // The cast converts the cut to the iterator's signed difference type.
        const Bytes part(input.begin(), input.begin() + static_cast<long>(cut));
        writeFile("part.fcd", part);
        const ReadResult fromFile = readAll(std::filesystem::path("part.fcd"));
        const ReadResult fromMemory = readAll(part);
        EXPECT_EQ(fromFile.status, fromMemory.status) << cut;
        EXPECT_EQ(fromFile.records, fromMemory.records) << cut;
    }
}

TEST_F(ReplayReaderFile, WhatCannotBeReadIsUnreadable)
{
    // A folder with a replay name exists but cannot be read as a file.
    std::filesystem::create_directory("folder.fcd");
    for (const char* path : {"missing.fcd", "folder.fcd"}) {
        ReplayReader reader(path);
        ReplayRecord record;
        EXPECT_FALSE(reader.next(record)) << path;
        EXPECT_EQ(reader.status(), Status::Unreadable) << path;
        EXPECT_FALSE(reader.problem().empty()) << path;
    }
}

} // namespace
