#pragma once
// Reads a replay file (or a replay held in memory) record by record. Every
// use of a replay goes through this reader: playing, joining, listing.
//
//   ReplayReader reader("replays/x.fcd");
//   ReplayRecord record;
//   while (reader.next(record))
//       handle(record.kind, record.payload);
//   if (reader.status() != ReplayReader::Status::Clean)
//       base::logf("%s\n", reader.problem().c_str());
//
// The reader trusts nothing in the file. It checks the magic, accepts any
// version, and hands out whole records only: a payload length outside
// 0..1024 or a time that is negative or below the previous record's ends
// reading as Damaged; a record cut short by the end of the file ends it as
// Truncated; a file that ends between two records ends Clean. End records
// (kind 0x22) are skipped wherever they are, unless handOutEndRecords asks
// for them (a file that copies another keeps them). Payloads pass through a fixed
// buffer inside the reader: no allocation and no loop depends on a number
// read from the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "replay/replay_file_format.h"

struct ReplayRecord {
    std::int32_t time = 0; // ms since the recording started
    std::uint8_t kind = 0; // the message code
    // Valid until the next call of ReplayReader::next.
    std::span<const std::uint8_t> payload;
};

class ReplayReader {
public:
    enum class Status {
        Reading,    // records may follow
        Clean,      // the file ended between two records
        NotAReplay, // shorter than the header, or not "FCD"
        Truncated,  // the file ends inside a record
        Damaged,    // a record's length or time cannot be right
        Unreadable, // the file cannot be opened or read
    };

    // Reads the bytes in memory (not copied; they must outlive the reader).
    explicit ReplayReader(std::span<const std::uint8_t> bytes);
    // Opens and reads a file.
    explicit ReplayReader(const std::string& path);
    ~ReplayReader();
    ReplayReader(const ReplayReader&) = delete;
    ReplayReader& operator=(const ReplayReader&) = delete;

    // The next record that is not an end record; false when reading has
    // ended, with status() telling why.
    bool next(ReplayRecord& record);
    // From now on next() hands out end records too.
    void handOutEndRecords() { handOutEndRecords_ = true; }

    Status status() const { return status_; }
    // The header's version (any value is accepted); 0 before a header was read.
    std::int32_t version() const { return version_; }
    // Bytes consumed so far: the end of the last whole record.
    std::uint64_t offset() const { return offset_; }
    // Why reading stopped early, for a log line ("record at byte 52: payload
    // length 1025 outside 0..1024"); empty while reading or after a clean end.
    const std::string& problem() const { return problem_; }

private:
    void readHeader();
    // Reads up to `size` bytes; fewer only at the end of the input (or on a
    // read error, which ends reading as Unreadable).
    std::size_t read(std::uint8_t* out, std::size_t size);
    bool fail(Status status, std::string problem);
    // fail() naming the record that starts at offset().
    bool failAtRecord(Status status, const std::string& problem);

    // Memory input.
    std::span<const std::uint8_t> memory_;
    std::size_t memoryAt_ = 0;
    // File input, read through a fixed buffer.
    int fd_ = -1;
    std::array<std::uint8_t, 16384> fileBuffer_;
    std::size_t bufferAt_ = 0;
    std::size_t bufferEnd_ = 0;

    std::array<std::uint8_t, replay::maxPayload> payload_;
    Status status_ = Status::Reading;
    std::int32_t version_ = 0;
    std::int32_t lastTime_ = 0;
    std::uint64_t offset_ = 0;
    std::string problem_;
    bool handOutEndRecords_ = false;
};

// "clean", "not a replay", "truncated", "damaged", "unreadable", "reading".
const char* describe(ReplayReader::Status status);
