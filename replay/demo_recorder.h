#pragma once
// cDemo's recorder: writes the game messages a program sends or receives
// into a replay file (docs/replays.md), behind a snapshot of the game at the
// start, and names the finished file after the date and the players.
//
// Both programs use it with their own ReplayGameSource; tests replace the
// local time and the file writes through RecorderSeams, and the clock through
// base::ScopedClock. It reports no failure to its caller: a file that cannot
// be created, written or renamed costs one log line and the game goes on.
#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "net/session.h"
#include "protocol/messages.h"
#include "replay/replay_recorder.h"

// One message for the start snapshot.
struct ReplayPacket {
    msg::Kind kind;
    net::Bytes payload;
};

// What a recording takes from the game it records.
class ReplayGameSource {
public:
    virtual ~ReplayGameSource() = default;
    // The records that open a file, in order: Scores; NewPlayer of every
    // player with a name, each followed by its PlayerJoin when it is in a
    // team; every Mine; Ball.
    virtual std::vector<ReplayPacket> snapshot() const = 0;
    // The names that go into the finished file's name, in order: every
    // player with a name that is in a team or has chosen one for the next game.
    virtual std::vector<std::string> listedNames() const = 0;
};

// The local date and time now (localtime_r).
std::tm localTimeNow();

// What the recorder takes from the system; tests replace it.
struct RecorderSeams {
    // The local date and time that names a recording.
    std::function<std::tm()> localTime = localTimeNow;
    // Writes one record to the open file, as write(2) does.
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write = ::write;
    // Called with each rename target just before the rename is tried.
    std::function<void(const std::string& target)> beforeRename;
};

class cDemo : public ReplayRecorder {
public:
    // Counters of numbered names: "x - 2.fcd" .. "x - 9999.fcd".
    static constexpr int maxNameCounter = 9999;
    // A file never grows past this size.
    static constexpr std::uint64_t maxFileSize = 256u << 20;

    explicit cDemo(const ReplayGameSource& game, RecorderSeams seams = {});
    // Closes a file still being written; it stays readable without its end record.
    ~cDemo() override;
    cDemo(const cDemo&) = delete;
    cDemo& operator=(const cDemo&) = delete;

    // Starts a recording unless one runs. An empty name takes the date name
    // "replays/YYYY-MM-DD HH-MM.fcd"; a name without "/" or "\" goes into
    // "replays/". A taken name gets the first free number.
    void startRecording(std::string name);
    void startRecording() override { startRecording(std::string()); }
    // Appends a message while a recording runs; does nothing otherwise.
    void recordPacket(msg::Kind kind, const net::Bytes& payload) override;
    // Ends a running recording with the end record and renames the file to
    // carry the player list (and " - Incomplete" unless `complete`). When
    // nobody is listed any more, the players listed last before somebody
    // left name it; "[]" when there never was anybody. The list is cut so
    // that the file name stays within 255 bytes, numbered or not.
    void stopRecording(bool complete) override;
    // Records wait in memory and go to the file in one write at most every
    // flushIntervalMs (so a crash loses at most that much), and at every
    // stop. A pause of playback is the game program's to flush with flush().
    void flushIfDue() override;
    void flush();
    static constexpr std::uint64_t flushIntervalMs = 100;
    static constexpr std::size_t maxPendingBytes = 1 << 20;

    // The name itself when nothing exists under it (not even a dangling
    // link), else the first free of "stem - 2.ext" .. "stem - 9999.ext" (the
    // extension is looked for in the last path component; without one
    // " - N" is appended); empty when all are taken.
    static std::string makeUniqueFileName(const std::string& name);
    // makeUniqueFileName's numbering: n = 1 is the name itself.
    static std::string numberedName(const std::string& name, int n);

    // A file created exclusively under the first of nameOf(1), nameOf(2), ...
    // (up to maxNameCounter) that no entry holds, not even a dangling link.
    struct CreatedFile {
        int fd = -1; // -1 when none could be created
        std::string name;
        std::string reason; // why not
    };
    static CreatedFile createFirstFree(const std::function<std::string(int)>& nameOf);

    bool recording() const { return recording_; }
    // The file being written; empty while idle.
    const std::string& recordName() const { return recordName_; }

    // Set while playback is paused (game program); recording leaves it alone.
    bool paused = false;

protected:
    // Starts a recording into the first free of nameOf(1), nameOf(2), ...;
    // `name` is what a failure names.
    void startRecordingAs(const std::function<std::string(int)>& nameOf, const std::string& name);
    // Ends a running recording; `rename` gives it its final name.
    void finishRecording(bool complete, bool rename);
    // The clock that record times count on.
    virtual std::uint64_t recordingClock() const;

private:
    std::int32_t recordTime() const;
    void writeRecord(std::int32_t time, std::uint8_t kind, std::span<const std::uint8_t> payload);
    // Adds bytes to what waits for the next write unless writing has
    // stopped; bytes that would take the file past maxFileSize stop it.
    void writeBytes(std::span<const std::uint8_t> bytes);
    // Writes what waits with one write call; the first failure stops writing.
    void writePending();
    void stopWriting(const std::string& reason);
    void renameFinished(const std::string& target);
    void closeFile();

    const ReplayGameSource& game_;
    RecorderSeams seams_;
    bool recording_ = false;
    std::string recordName_;
    int fd_ = -1;
    std::uint64_t recordStartTime_ = 0;
    std::uint64_t written_ = 0;
    bool writing_ = false;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint8_t> pending_;
    std::uint64_t pendingSince_ = 0;
    // The players listed at the start or before the latest PlayerQuit.
    std::vector<std::string> listedNames_;
};
