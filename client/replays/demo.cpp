/*
 * Plays replay files into the game view's packet handlers and adds player-side recording rules to
 * cDemo. play() opens a reader and holds its first record pending; update(), once per frame,
 * advances playTime by the real time elapsed times speed and hands over each record that has come
 * due, reading the next after it. Pausing freezes paddles and ball and counts the paused time,
 * which recordingClock() subtracts so that cuts leave it out; closeReplay() ends every playback
 * path.
 */
#include "client/replays/demo.h"

#include <algorithm>

#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "client/client_network.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "replay/replay_extension.h"
#include "replay/replay_folder.h"

cClientDemo::cClientDemo(const ReplayGameSource& source, GameData& game) : cDemo(source), game_(game) {}

cClientDemo::~cClientDemo() = default;

void cClientDemo::startRecording(std::string name)
{
    // An already running recording or cut is left as it is.
    if (recording())
        return;
    if (!playing_) {
        cDemo::startRecording(std::move(name));
        return;
    }
    // A cut's name is built by replacing the watched file's extension, so a file without one
    // cannot be cut.
    if (!name.empty() || replayExtensionAt(playName_) == std::string::npos)
        return;
    speed = 1.0;
    // For example, "replays/a.fcd" gives "replays/a CUT 1.fcd" for n 1.
    startRecordingAs(
        [this](int n) { return replaceReplayExtension(playName_, " CUT " + std::to_string(n) + ".fcd"); },
        replaceReplayExtension(playName_, " CUT n.fcd"));
}

void cClientDemo::stopRecording(bool complete) { finishRecording(complete, !playing_); }

void cClientDemo::gameStarted(bool autoRecord)
{
    if (autoRecord && !playing_)
        startRecording();
}

void cClientDemo::gameEnded(bool autoRecord)
{
    if (autoRecord)
        stopRecording(true);
}

void cClientDemo::leaveGame()
{
    // The recording ends first, while playing_ still holds, so finishRecording sees that a replay
    // was playing.
    stopRecording(false);
    stopPlayback();
}

std::uint64_t cClientDemo::recordingClock() const
{
    const std::uint64_t now = base::nowMs();
    std::uint64_t paused = pausedTotal_;
    if (pauseCounted_)
        paused += now - pauseStart_;
    // For example, at now 10000 with 3000 ms of finished pauses and one running since 9000, the
    // clock gives 6000; min() keeps the result from going below zero.
    return now - std::min(paused, now);
}

void cClientDemo::play(std::string name)
{
    if (recording() || playing_)
        return;
    name = inReplayFolder(name);
    auto reader = std::make_unique<ReplayReader>(name);
    reader->handOutEndRecords();
    ReplayRecord first;
    // The reader is still local at this point, so a failure leaves any earlier playback state
    // untouched.
    if (!reader->next(first)) {
        const std::string reason = reader->problem().empty() ? "it holds no record" : reader->problem();
        base::logf("Could not play replay %s: %s\n", base::printable(name).c_str(), base::printable(reason).c_str());
        return;
    }
    checkVersion(reader->version());
    playName_ = name;
    reader_ = std::move(reader);
    nextKind_ = first.kind;
    nextRecordTime = first.time;
    packet_.assign(first.payload.begin(), first.payload.end());
    playing_ = true;
    paused = false;
    pauseCounted_ = false;
    playTime = 0;
    // Time before play() never counts as replay time.
    lastUpdateTime = base::nowMs();
    base::logf("Playing demo from file: %s\n", base::printable(playName_).c_str());
}

void cClientDemo::update()
{
    const std::uint64_t now = base::nowMs();
    if (!playing_ || paused) {
        // Kept current while idle or paused, so resuming does not jump ahead.
        lastUpdateTime = now;
        return;
    }
    const std::uint64_t elapsed = now > lastUpdateTime ? now - lastUpdateTime : 0;
    lastUpdateTime = now;
    // For example, 16 ms at speed 2 adds 32; the speed is clamped to 0.25..10 here, whatever value
    // was stored.
    playTime = std::max(0.0, playTime + static_cast<double>(elapsed) * std::clamp(speed, minSpeed, maxSpeed));

    // A handler may end playback (leaving the game view): nothing of the
    // replay is touched after that. One slice of time a pass: what is due
    // beyond it is read in the passes that follow. The handlers' console
    // lines count against the replay, as a server's count against its address.
    const base::PeerLogSource source("replay " + playName_);
    while (playing_ && !paused && nextRecordTime <= playTime) {
        handOver();
        // A handler may have stopped playback, so the reader is used only while playing_ still
        // holds.
        if (playing_ && !readNext())
            reachEnd();
        // The check comes after a hand-over, so each pass hands over at least one record.
        if (base::nowMs() - now >= sliceMs)
            break;
    }
}

void cClientDemo::handOver()
{
    const msg::KindInfo* kind = msg::findKind(nextKind_);
    // Unknown or unrecorded kinds are skipped, but readNext still moves past them.
    if (!kind || !msg::recordedByClient(kind->kind))
        return;
    ClientNetwork* target = network ? network : theApp.network.get();
    if (target)
        target->sigPacket(kind->kind).call(packet_, net::ConnectionHandle{});
}

bool cClientDemo::readNext()
{
    ReplayRecord record;
    if (!reader_->next(record)) {
        // A clean end of file is silent; only a damaged record is logged, with its byte offset.
        if (reader_->status() != ReplayReader::Status::Clean)
            base::logf("Replay %s damaged at byte %llu: %s\n", base::printable(playName_).c_str(),
                       static_cast<unsigned long long>(reader_->offset()), reader_->problem().c_str());
        return false;
    }
    nextKind_ = record.kind;
    nextRecordTime = record.time;
    packet_.assign(record.payload.begin(), record.payload.end());
    return true;
}

void cClientDemo::reachEnd()
{
    // Unlike stopPlayback, the end of the file also stops paddles and ball.
    for (cPlayer& player : game_.players) {
        player.speed = 0;
        player.stunned = false;
        player.jumping = false;
    }
    game_.ball.vx = 0;
    game_.ball.vy = 0;
    closeReplay();
}

void cClientDemo::togglePause()
{
    const std::uint64_t now = base::nowMs();
    if (!paused) {
        paused = true;
        // Outside playback, only the flag changes: nothing is saved, and no paused time is
        // counted.
        if (!playing_)
            return;
        pauseStart_ = now;
        pauseCounted_ = true;
        for (std::size_t i = 0; i < game_.players.size(); ++i) {
            savedPaddleSpeeds[i] = game_.players[i].speed;
            game_.players[i].speed = 0;
        }
        savedBallVx = static_cast<float>(game_.ball.vx);
        savedBallVy = static_cast<float>(game_.ball.vy);
        game_.ball.vx = 0;
        game_.ball.vy = 0;
        return;
    }
    paused = false;
    if (!playing_)
        return;
    lastUpdateTime = now; // time spent paused never counts
    if (pauseCounted_)
        pausedTotal_ += now - pauseStart_;
    pauseCounted_ = false;
    for (std::size_t i = 0; i < game_.players.size(); ++i)
        game_.players[i].speed = savedPaddleSpeeds[i];
    game_.ball.vx = savedBallVx;
    game_.ball.vy = savedBallVy;
}

void cClientDemo::stopPlayback()
{
    if (!playing_)
        return;
    paused = false;
    closeReplay();
}

void cClientDemo::closeReplay()
{
    // A pause still open when the replay closes is added now, so a cut that runs on keeps a
    // correct clock.
    if (pauseCounted_)
        pausedTotal_ += base::nowMs() - pauseStart_;
    pauseCounted_ = false;
    reader_.reset();
    playing_ = false;
    base::logText("Stopped replaying demo!\n");
}

void cClientDemo::raiseSpeed()
{
    // For example, 0.75 goes to 1.0, then 1.5; 9.5 goes to 10, the cap.
    if (speed < maxSpeed)
        speed += speed < 1.0 ? 0.25 : 0.5;
    speed = std::min(speed, maxSpeed);
}

void cClientDemo::lowerSpeed()
{
    // For example, 1.25 goes to 1.0, then 0.75; 1.5 goes to 1.0.
    if (speed > minSpeed)
        speed -= speed <= 1.25 ? 0.25 : 0.5;
    speed = std::max(speed, minSpeed);
}
