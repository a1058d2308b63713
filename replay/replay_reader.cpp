/*
 * Implements the replay reader over either a memory span or a file descriptor read through a fixed
 * buffer, with read() hiding which of the two is in use. The constructors check the header; after
 * that, each call of next() pulls one record head and its payload, checks the length and the time
 * order, and advances offset_. Every failure goes through fail(), which sets status_ and problem_.
 * Once status_ is no longer Reading, every later call of next() returns false at once.
 */
#include "replay/replay_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "base/byte_order.h"

namespace {

std::string reasonOf(int error) { return std::generic_category().message(error); }

} // namespace

// Memory input keeps fd_ at -1, which is what read() tests to pick the span.
ReplayReader::ReplayReader(std::span<const std::uint8_t> bytes) : memory_(bytes) { readHeader(); }

ReplayReader::ReplayReader(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO planted under a replay's name from blocking the
    // open; only regular files are read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // On any early return status_ is Unreadable and readHeader never runs, so version() stays 0;
    // the destructor still closes fd_ whenever open succeeded.
    if (fd_ < 0) {
        fail(Status::Unreadable, "cannot open: " + reasonOf(errno));
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        fail(Status::Unreadable, "cannot open: " + reasonOf(errno));
        return;
    }
    // fstat on the open descriptor checks the very file that was opened, not whatever the path
    // names later.
    if (!S_ISREG(info.st_mode)) {
        fail(Status::Unreadable, "not a regular file");
        return;
    }
    readHeader();
}

ReplayReader::~ReplayReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Returns false so that bool methods can end with return fail(...).
bool ReplayReader::fail(Status status, std::string problem)
{
    status_ = status;
    problem_ = std::move(problem);
    return false;
}

bool ReplayReader::failAtRecord(Status status, const std::string& problem)
{
    // offset_ still holds the start of the failing record, because next() advances it only after a
    // whole record was read. For example, a bad second record after a first record with a 20-byte
    // payload is reported at headerSize + recordHeadSize + 20.
    return fail(status, "record at byte " + std::to_string(offset_) + ": " + problem);
}

std::size_t ReplayReader::read(std::uint8_t* out, std::size_t size)
{
    if (fd_ < 0) {
        // memoryAt_ never passes memory_.size(), so the subtraction cannot wrap; at the end count
        // is 0.
        const std::size_t count = std::min(size, memory_.size() - memoryAt_);
        std::copy_n(memory_.data() + memoryAt_, count, out);
        memoryAt_ += count;
        return count;
    }
    std::size_t done = 0;
    while (done < size) {
        // Refills only when the buffer is used up; a request larger than the buffer takes several
        // refills.
        if (bufferAt_ == bufferEnd_) {
            const ssize_t got = ::read(fd_, fileBuffer_.data(), fileBuffer_.size());
            // A signal interrupting the read retries without losing the bytes already copied.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                // Returns the bytes copied so far; callers check status_ first to tell an error
                // from the end of the file.
                fail(Status::Unreadable, "cannot read: " + reasonOf(errno));
                return done;
            }
            // Zero means end of file: the short count alone tells callers that the input ended.
            if (got == 0)
                return done;
            bufferAt_ = 0;
            bufferEnd_ = static_cast<std::size_t>(got);
        }
        const std::size_t count = std::min(size - done, bufferEnd_ - bufferAt_);
        std::copy_n(fileBuffer_.data() + bufferAt_, count, out + done);
        bufferAt_ += count;
        done += count;
    }
    return done;
}

void ReplayReader::readHeader()
{
    std::uint8_t header[replay::headerSize];
    const std::size_t got = read(header, sizeof header);
    // A read error (Unreadable) takes precedence over the short-header message.
    if (status_ != Status::Reading)
        return;
    if (got < sizeof header) {
        fail(Status::NotAReplay, "shorter than a replay header");
        return;
    }
    if (!std::equal(replay::magic.begin(), replay::magic.end(), header)) {
        fail(Status::NotAReplay, "does not start with \"FCD\"");
        return;
    }
    // The version is the little-endian 32 bits at byte 3 of the header; no value is rejected.
    version_ = static_cast<std::int32_t>(base::readU32le(header + 3));
    // offset_ counts the header, so record offsets are absolute file positions.
    offset_ = replay::headerSize;
}

bool ReplayReader::next(ReplayRecord& record)
{
    // Each round consumes at least one record head, so the loop ends with
    // the input.
    while (status_ == Status::Reading) {
        std::uint8_t head[replay::recordHeadSize];
        const std::size_t got = read(head, sizeof head);
        if (status_ != Status::Reading)
            return false;
        // Zero bytes at a record boundary is the normal end: status becomes Clean with an empty
        // problem.
        if (got == 0)
            return fail(Status::Clean, "");
        if (got < sizeof head)
            return failAtRecord(Status::Truncated, "the file ends inside the record head");

        const auto time = static_cast<std::int32_t>(base::readU32le(head));
        const std::uint8_t kind = head[4];
        const auto length = static_cast<std::int32_t>(base::readU32le(head + 5));
        // The length is checked before any payload is read, so payload_ (maxPayload bytes) is
        // never overrun.
        if (length < 0 || static_cast<std::size_t>(length) > replay::maxPayload)
            return failAtRecord(Status::Damaged, "payload length " + std::to_string(length) + " outside 0..1024");
        // lastTime_ starts at 0, so a negative first time is Damaged too; equal times are allowed.
        if (time < lastTime_)
            return failAtRecord(Status::Damaged, "time " + std::to_string(time) + " ms is below " +
                                                     std::to_string(lastTime_) + " ms");

        const auto size = static_cast<std::size_t>(length);
        // A read error here leaves the status Unreadable rather than Truncated.
        if (read(payload_.data(), size) < size) {
            if (status_ != Status::Reading)
                return false;
            return failAtRecord(Status::Truncated, "the file ends inside the payload");
        }
        // lastTime_ and offset_ move only after the whole record is in, so skipped end records
        // also take part in the time order.
        lastTime_ = time;
        offset_ += replay::recordHeadSize + size;
        // A skipped end record loops on to the next head instead of returning.
        if (kind == replay::endRecordKind && !handOutEndRecords_)
            continue;
        record.time = time;
        record.kind = kind;
        // The span points into payload_, which the next call overwrites.
        record.payload = std::span<const std::uint8_t>(payload_.data(), size);
        return true;
    }
    return false;
}

const char* describe(ReplayReader::Status status)
{
    switch (status) {
    case ReplayReader::Status::Reading:
        return "reading";
    case ReplayReader::Status::Clean:
        return "clean";
    case ReplayReader::Status::NotAReplay:
        return "not a replay";
    case ReplayReader::Status::Truncated:
        return "truncated";
    case ReplayReader::Status::Damaged:
        return "damaged";
    case ReplayReader::Status::Unreadable:
        return "unreadable";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}
