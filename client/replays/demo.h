#pragma once
// Replays in the game program: the recorder the server shares (cDemo,
// server/demo_recorder.h) with the player side added: playback into the game
// view's message handlers, pause and speed, cuts of the replay being
// watched, and joining two replay files into one.
//
// Playback hands every due record to the handlers subscribed on
// ClientNetwork::sigPacket(kind), with an empty sender, exactly as a message
// from the server arrives; only the kinds a game view records are handed
// over. The game view calls update() once per frame, scales its own time
// steps by `speed` (0 while `paused`), and calls the recording entries below
// from its handlers and keys.
#include <cstdint>
#include <memory>
#include <string>

#include "net/session.h"
#include "replay/demo_recorder.h"
#include "replay/replay_reader.h"

class ClientNetwork;
struct GameData;

class cClientDemo : public cDemo {
public:
    static constexpr double minSpeed = 0.25;
    static constexpr double maxSpeed = 10.0;
    // The time one update may spend reading and handing over records, in ms.
    static constexpr std::uint64_t sliceMs = 4;

    // `source` gives recordings their snapshot and names; `game` is what
    // pause and the end of a playback stop and start.
    cClientDemo(const ReplayGameSource& source, GameData& game);
    ~cClientDemo() override;

    // Recording. While a replay plays, an empty name starts a cut of it into
    // "<replay> CUT n.fcd" (the first free n from 1) at speed 1.0, and a
    // given name nothing; a replay whose name holds no ".fcd" (in any letter
    // case) is not cut.
    void startRecording(std::string name);
    void startRecording() override { startRecording(std::string()); }
    // While a replay plays, a cut keeps its name; otherwise as cDemo's.
    void stopRecording(bool complete) override;
    // The game view's NewRound handler, after its resets: with automatic
    // recording on, a recording of the new game unless a replay plays.
    void gameStarted(bool autoRecord);
    // The game view's GameOver handler, at its end: with automatic
    // recording on, the running recording (or cut) ends complete.
    void gameEnded(bool autoRecord);
    // Leaving the game view: the recording ends incomplete, then playback.
    void leaveGame();

    // Playback. Starts when idle and the file ("replays/" in front of a
    // bare name) holds a header and a whole first record; otherwise a log
    // line and nothing changes.
    void play(std::string name);
    // Hands the records due by now to their handlers, for at most sliceMs
    // of the program's clock (after at least one record); the rest follow in
    // the next calls, in order. A damaged record or the end of the file ends
    // playback. Call once per frame, whatever the state.
    void update();
    // Pauses or resumes; while playing, paddles and ball stop and get their
    // speeds back.
    void togglePause();
    // Ends playback; paddles and ball keep moving.
    virtual void stopPlayback();
    // The speed keys: up by 0.25 below 1, else by 0.5, at most 10; down by
    // 0.25 up to 1.25, else by 0.5, at least 0.25.
    void raiseSpeed();
    void lowerSpeed();

    // Joining: writes `first` then `second` into a new file named after
    // `first` without its ".fcd" (any case), plus " - Combined.fcd" (made
    // unique). The second's times follow
    // the first's last record, 2000 ms later with a NewRound of 10 lives
    // when the first holds a GameOver. Bare names are looked up in
    // "replays". Only whole records are copied; a file nothing went into is
    // removed again.
    void combine(std::string first, std::string second);
    // Copies the whole records of `source` into the open file `out`, times
    // raised by `offset`, and returns the last time written (`offset` when
    // none was). Copying stops at a damaged record and before a time past
    // 2^31-1. Only while idle. `copied` counts the records written.
    std::int32_t appendFile(int out, std::int32_t offset, std::string source, bool gapAfterGameOver,
                            std::size_t* copied = nullptr);
    // Every version is played.
    static bool checkVersion(std::int32_t) { return true; }

    // Virtual, as recording(), so that tests of the game view can set them.
    virtual bool playing() const { return playing_; }
    virtual bool recording() const { return cDemo::recording(); }
    // The file being played, or the last one played.
    const std::string& playName() const { return playName_; }

    double speed = 1.0;
    // Replay time reached, in ms.
    double playTime = 0;
    // Where records are handed over; null: the program's network.
    ClientNetwork* network = nullptr;

protected:
    // Record times of a cut leave out the time the watched replay stood paused.
    std::uint64_t recordingClock() const override;

private:
    // Reads the next record into the pending one; false at the end.
    bool readNext();
    void handOver();
    // The end of the file (or of its whole records): everything stops.
    void reachEnd();
    void closeReplay();

    GameData& game_;
    bool playing_ = false;
    std::string playName_;
    std::unique_ptr<ReplayReader> reader_;
    std::uint8_t nextKind_ = 0;
    std::int32_t nextRecordTime = 0;
    net::Bytes packet_; // the pending record's payload, reused
    std::uint64_t lastUpdateTime = 0;
    float savedPaddleSpeeds[32] = {};
    float savedBallVx = 0;
    float savedBallVy = 0;
    // Time spent paused while playing, for the record times of a cut.
    std::uint64_t pausedTotal_ = 0;
    std::uint64_t pauseStart_ = 0;
    bool pauseCounted_ = false;
};
