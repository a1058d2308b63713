#include "replay/demo_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "base/clock.h"
#include "base/log.h"
#include "replay/replay_extension.h"
#include "replay/replay_file_format.h"
#include "replay/replay_folder.h"

namespace {

std::string reasonOf(int error) { return std::generic_category().message(error); }

// Any directory entry counts, a dangling symbolic link included.
bool entryExists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

enum class Claim { Claimed, Taken, Failed };

struct ClaimResult {
    std::string name; // empty unless claimed
    std::string reason;
};

// Tries `claim` on the name and its numbered variants that no entry holds,
// in order, until one is claimed or a claim fails for another reason than
// the name being taken. `claim` sets errno when it fails.
template <class ClaimFn>
ClaimResult claimFirstFree(const std::function<std::string(int)>& nameOf, ClaimFn claim)
{
    for (int n = 1; n <= cDemo::maxNameCounter; ++n) {
        const std::string candidate = nameOf(n);
        if (entryExists(candidate))
            continue;
        switch (claim(candidate)) {
        case Claim::Claimed:
            return {candidate, {}};
        case Claim::Taken:
            continue;
        case Claim::Failed:
            return {{}, reasonOf(errno)};
        }
    }
    return {{}, "every numbered name up to " + std::to_string(cDemo::maxNameCounter) + " is taken"};
}

// Tries `claim` on the name and its numbered variants.
template <class ClaimFn> ClaimResult claimFirstFree(const std::string& name, ClaimFn claim)
{
    return claimFirstFree([&name](int n) { return cDemo::numberedName(name, n); }, claim);
}

// Moves `from` to `to` unless something exists at `to`.
Claim renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Claim::Claimed;
    if (errno == EEXIST)
        return Claim::Taken;
    if (errno != EINVAL && errno != ENOSYS)
        return Claim::Failed;
    // A file system without RENAME_NOREPLACE: link refuses an existing target too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno == EEXIST ? Claim::Taken : Claim::Failed;
    ::unlink(from.c_str());
    return Claim::Claimed;
}

std::string dateName(const std::tm& t)
{
    char text[96];
    std::snprintf(text, sizeof text, "replays/%d-%02d-%02d %02d-%02d.fcd", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min);
    return text;
}

// The ASCII letters and digits of each name, one blank between names.
std::string listedLetters(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names) {
        if (&name != &names.front())
            list += ' ';
        for (const char c : name)
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                list += c;
    }
    return list;
}

// " - [Bob Al2]" for the players, " - []" for nobody. The names are cut so
// that the last path component of `name` with the list, `mark` and the
// longest counter " - 9999" inserted stays within a file name's 255 bytes;
// the list holds ASCII only, so every cut falls between two characters.
std::string playerList(const std::vector<std::string>& names, const std::string& name, const std::string& mark)
{
    constexpr std::size_t maxFileName = 255;
    const std::size_t slash = name.rfind('/');
    const std::size_t component = slash == std::string::npos ? name.size() : name.size() - slash - 1;
    const std::size_t fixed = component + std::string(" - []").size() + mark.size() +
                              std::string(" - ").size() + std::to_string(cDemo::maxNameCounter).size();
    const std::string letters = listedLetters(names);
    std::string kept = letters.substr(0, fixed < maxFileName ? maxFileName - fixed : 0);
    if (kept.size() < letters.size())
        while (!kept.empty() && kept.back() == ' ')
            kept.pop_back();
    return " - [" + kept + "]";
}

std::string kindName(msg::Kind kind)
{
    if (const msg::KindInfo* entry = msg::findKind(static_cast<std::uint8_t>(kind)))
        return entry->name;
    return "kind " + std::to_string(static_cast<int>(kind));
}

} // namespace

cDemo::cDemo(const ReplayGameSource& game, RecorderSeams seams) : game_(game), seams_(std::move(seams)) {}

cDemo::~cDemo()
{
    writePending();
    closeFile();
}

std::tm localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// "name - n" with the counter in front of the extension of the last path
// component; n = 1 is the name itself.
std::string cDemo::numberedName(const std::string& name, int n)
{
    if (n == 1)
        return name;
    const std::string counter = " - " + std::to_string(n);
    const std::size_t slash = name.rfind('/');
    const std::size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < componentStart)
        return name + counter;
    return name.substr(0, dot) + counter + name.substr(dot);
}

cDemo::CreatedFile cDemo::createFirstFree(const std::function<std::string(int)>& nameOf)
{
    // Exclusive creation: a file another writer holds (or a planted link)
    // is never opened, the next free number is taken instead.
    int fd = -1;
    const ClaimResult created = claimFirstFree(nameOf, [&fd](const std::string& candidate) {
        fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return Claim::Claimed;
        return errno == EEXIST ? Claim::Taken : Claim::Failed;
    });
    if (created.name.empty())
        return {-1, {}, created.reason};
    return {fd, created.name, {}};
}

std::uint64_t cDemo::recordingClock() const { return base::nowMs(); }

std::string cDemo::makeUniqueFileName(const std::string& name)
{
    return claimFirstFree(name, [](const std::string&) { return Claim::Claimed; }).name;
}

void cDemo::startRecording(std::string name)
{
    if (recording_)
        return;
    if (name.empty())
        name = dateName(seams_.localTime());
    name = inReplayFolder(name);

    startRecordingAs([&name](int n) { return numberedName(name, n); }, name);
}

void cDemo::startRecordingAs(const std::function<std::string(int)>& nameOf, const std::string& name)
{
    if (recording_)
        return;
    const CreatedFile created = createFirstFree(nameOf);
    if (created.fd < 0) {
        base::logf("Could not record replay to %s: %s\n", base::printable(name).c_str(), created.reason.c_str());
        return;
    }

    fd_ = created.fd;
    recordName_ = created.name;
    recording_ = true;
    writing_ = true;
    written_ = 0;
    writeBytes(replay::encodeHeader());
    recordStartTime_ = recordingClock();
    listedNames_ = game_.listedNames();
    for (const ReplayPacket& packet : game_.snapshot())
        writeRecord(0, static_cast<std::uint8_t>(packet.kind), packet.payload);
    writePending();
    base::logf("Starting Demo Recording to File: %s\n", base::printable(recordName_).c_str());
}

void cDemo::recordPacket(msg::Kind kind, const net::Bytes& payload)
{
    if (!recording_)
        return;
    if (payload.size() > replay::maxPayload) {
        base::logf("Not recording %s of %zu bytes into %s: longer than %zu bytes\n", kindName(kind).c_str(),
                   payload.size(), base::printable(recordName_).c_str(), replay::maxPayload);
        return;
    }
    // Before a player leaves: the list the file is named after, should
    // everybody be gone by its end.
    if (kind == msg::Kind::PlayerQuit) {
        std::vector<std::string> names = game_.listedNames();
        if (!names.empty())
            listedNames_ = std::move(names);
    }
    writeRecord(recordTime(), static_cast<std::uint8_t>(kind), payload);
}

void cDemo::stopRecording(bool complete) { finishRecording(complete, true); }

void cDemo::finishRecording(bool complete, bool rename)
{
    if (!recording_)
        return;
    buffer_.clear();
    replay::encodeRecord(buffer_, recordTime(), replay::endRecordKind, {});
    writeBytes(buffer_);
    writePending();
    closeFile();

    const std::size_t fcd = replayExtensionAt(recordName_);
    if (rename && fcd != std::string::npos) {
        std::vector<std::string> names = game_.listedNames();
        if (names.empty())
            names = std::move(listedNames_);
        const std::string mark = complete ? "" : " - Incomplete";
        std::string target = recordName_;
        target.insert(fcd, playerList(names, recordName_, mark) + mark);
        renameFinished(target);
    }
    recording_ = false;
    recordName_.clear();
    listedNames_.clear();
    base::logText("Stopping Demo Recording\n");
}

void cDemo::renameFinished(const std::string& target)
{
    const ClaimResult renamed = claimFirstFree(target, [this](const std::string& candidate) {
        if (seams_.beforeRename)
            seams_.beforeRename(candidate);
        return renameNoReplace(recordName_, candidate);
    });
    if (renamed.name.empty())
        base::logf("Could not rename replay %s to %s: %s\n", base::printable(recordName_).c_str(),
                   base::printable(target).c_str(), renamed.reason.c_str());
}

std::int32_t cDemo::recordTime() const
{
    const std::uint64_t now = recordingClock();
    const std::uint64_t elapsed = now > recordStartTime_ ? now - recordStartTime_ : 0;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(elapsed, replay::maxTime));
}

void cDemo::writeRecord(std::int32_t time, std::uint8_t kind, std::span<const std::uint8_t> payload)
{
    buffer_.clear();
    replay::encodeRecord(buffer_, time, kind, payload);
    writeBytes(buffer_);
}

void cDemo::writeBytes(std::span<const std::uint8_t> bytes)
{
    if (!writing_)
        return;
    if (written_ + pending_.size() + bytes.size() > maxFileSize) {
        writePending();
        if (writing_)
            stopWriting("the file has reached " + std::to_string(maxFileSize >> 20) + " MiB");
        return;
    }
    if (pending_.empty())
        pendingSince_ = base::nowMs();
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    if (pending_.size() >= maxPendingBytes)
        writePending();
    else
        flushIfDue();
}

void cDemo::flushIfDue()
{
    const std::uint64_t now = base::nowMs();
    if (!pending_.empty() && (now < pendingSince_ || now - pendingSince_ >= flushIntervalMs))
        writePending();
}

void cDemo::flush() { writePending(); }

void cDemo::writePending()
{
    if (pending_.empty() || !writing_) {
        pending_.clear();
        return;
    }
    ssize_t done;
    do {
        done = seams_.write(fd_, pending_.data(), pending_.size());
    } while (done < 0 && errno == EINTR);
    const std::size_t size = pending_.size();
    pending_.clear();
    if (done < 0) {
        stopWriting(reasonOf(errno));
        return;
    }
    written_ += static_cast<std::uint64_t>(done);
    if (static_cast<std::size_t>(done) < size)
        stopWriting("only " + std::to_string(done) + " of " + std::to_string(size) + " bytes written");
}

// Nothing more goes into the file; the recording itself runs on, so that
// the stop still closes and names it.
void cDemo::stopWriting(const std::string& reason)
{
    writing_ = false;
    base::logf("Could not record replay to %s: %s\n", base::printable(recordName_).c_str(), reason.c_str());
}

void cDemo::closeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
