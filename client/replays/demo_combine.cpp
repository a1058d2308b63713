// Joining two replay files into one.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "base/log.h"
#include "client/replays/demo.h"
#include "replay/replay_file_format.h"
#include "replay/replay_extension.h"
#include "replay/replay_folder.h"

namespace {

// Time added after the last record written from the first file, when that file held a GameOver, to
// place the NewRound record that starts the second file's game.
constexpr std::int64_t gapAfterGameOverMs = 2000;
// The single payload byte of the inserted NewRound record.
constexpr std::uint8_t livesOfANewGame = 10;
// The buffer is flushed once it holds at least this many bytes, so one piece can exceed it by up
// to one record.
constexpr std::size_t writePieceSize = 64 * 1024;

// Writes all of `bytes`; false on an error or a full disk.
bool writeAll(int fd, const std::vector<std::uint8_t>& bytes)
{
    // A short write resumes where it stopped and an interrupted call is retried; a return of 0
    // counts as failure, so the loop cannot spin without progress.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// "<first without its extension> - Combined.fcd", in "replays" when bare.
std::string combinedName(const std::string& first)
{
    const std::string name = replaceReplayExtension(first, " - Combined.fcd");
    return inReplayFolder(name);
}

} // namespace

// The first file's records keep their times and the second's are shifted to follow the last time
// written from the first. If no record at all was written, the output file is removed again.
void cClientDemo::combine(std::string first, std::string second)
{
    base::logf("combining demos: %s - and - %s\n", base::printable(first).c_str(), base::printable(second).c_str());
    const std::string name = combinedName(first);
    // The lambda gives the candidate name for each number n; out.name is the name actually
    // created.
    const CreatedFile out = createFirstFree([&name](int n) { return numberedName(name, n); });
    if (out.fd < 0) {
        base::logf("Could not create %s: %s\n", base::printable(name).c_str(), out.reason.c_str());
        return;
    }
    // Counts records written from both files, an inserted NewRound included.
    std::size_t copied = 0;
    const auto header = replay::encodeHeader();
    // If the header cannot be written, neither file is appended, copied stays 0 and the file is
    // unlinked below.
    if (writeAll(out.fd, std::vector<std::uint8_t>(header.begin(), header.end()))) {
        // The first file starts at 0 and is the only one given the gap. Example: it ends at 90000
        // ms with a GameOver, so NewRound goes at 92000 and the second file's record at 500 ms
        // lands at 92500.
        const std::int32_t end = appendFile(out.fd, 0, first, true, &copied);
        appendFile(out.fd, end, second, false, &copied);
    }
    ::close(out.fd);
    if (copied == 0) {
        ::unlink(out.name.c_str());
        base::logf("Nothing to combine from %s and %s\n", base::printable(first).c_str(),
                   base::printable(second).c_str());
    }
}

// While recording or playing, nothing is read and `offset` comes back unchanged, so a combine then
// leaves copied at 0 and deletes its file.
std::int32_t cClientDemo::appendFile(int out, std::int32_t offset, std::string source, bool gapAfterGameOver,
                                     std::size_t* copied)
{
    if (recording() || playing_)
        return offset;
    source = inReplayFolder(source);
    ReplayReader reader(source);
    reader.handOutEndRecords();

    // Whole records are gathered and written in large pieces.
    std::vector<std::uint8_t> buffer;
    // `buffered` runs ahead of `last`, which advances only after a successful flush, so the
    // returned time is always that of the last record on disk.
    std::int64_t buffered = offset; // the last time in the buffer
    std::size_t bufferedRecords = 0;
    std::int64_t last = offset;     // the last time written
    bool wroteAny = false;
    // An empty buffer counts as success; on failure the buffer is kept and the caller returns
    // `last`.
    const auto flush = [&] {
        if (buffer.empty())
            return true;
        if (!writeAll(out, buffer)) {
            base::logf("Could not write the combined replay: %s\n", std::strerror(errno));
            return false;
        }
        last = buffered;
        wroteAny = true;
        if (copied)
            *copied += bufferedRecords;
        buffer.clear();
        bufferedRecords = 0;
        return true;
    };

    bool gameOver = false;
    ReplayRecord record;
    while (reader.next(record)) {
        // Widened to 64 bits before the offset is added, so a sum beyond the 32-bit record time is
        // caught by the maxTime test instead of wrapping.
        const std::int64_t time = std::int64_t{record.time} + offset;
        // Reading stops at the first record that would pass maxTime; the records buffered before
        // it are still flushed below.
        if (time > replay::maxTime) {
            base::logf("Combining stops inside %s: a time would pass %lld ms\n", base::printable(source).c_str(),
                       static_cast<long long>(replay::maxTime));
            break;
        }
        replay::encodeRecord(buffer, static_cast<std::int32_t>(time), record.kind, record.payload);
        buffered = time;
        ++bufferedRecords;
        gameOver = gameOver || record.kind == static_cast<std::uint8_t>(msg::Kind::GameOver);
        // A failed write returns at once, skipping the rest of the file and the NewRound.
        if (buffer.size() >= writePieceSize && !flush())
            return static_cast<std::int32_t>(last);
    }
    if (!flush())
        return static_cast<std::int32_t>(last);
    // Any other reader status means the file was copied only up to the reported byte offset; the
    // records read before it stay in the output.
    if (reader.status() != ReplayReader::Status::Clean && reader.status() != ReplayReader::Status::Reading)
        base::logf("Combining copies %s up to byte %llu: %s\n", base::printable(source).c_str(),
                   static_cast<unsigned long long>(reader.offset()), reader.problem().c_str());

    // Only when this file wrote something, held a GameOver and the caller asked for the gap. The
    // time is capped, so a last time 500 ms below maxTime gives a NewRound at exactly maxTime.
    if (wroteAny && gameOver && gapAfterGameOver) {
        const std::int64_t time = std::min(last + gapAfterGameOverMs, replay::maxTime);
        buffer.clear();
        const std::uint8_t lives[] = {livesOfANewGame};
        replay::encodeRecord(buffer, static_cast<std::int32_t>(time), static_cast<std::uint8_t>(msg::Kind::NewRound),
                             lives);
        // If this write fails, `last` and the count stay as they were, so the second file follows
        // the last real record.
        if (writeAll(out, buffer)) {
            last = time;
            if (copied)
                ++*copied;
        }
    }
    return static_cast<std::int32_t>(last);
}
