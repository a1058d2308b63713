#pragma once
// The game view (scene 4): the client's mirror of the server's game drawn
// every frame, with ball and paddles moved between the server's messages in
// 5 ms steps, the steering and brake sent to the server, the heads-up
// display, announcer sounds and particles. Replay playback feeds its records
// through the same message handlers as the wire.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ClanLib/signals.h>

#include "client/app/input/input_event.h"
#include "client/app/input/keys.h"
#include "client/app/scene.h"
#include "client/audio/sound_session.h"
#include "client/game/frame_rate_counter.h"
#include "client/game/particles.h"
#include "client/game/team_panel.h"
#include "client/replays/replay_source.h"
#include "net/session.h"
#include "protocol/messages.h"

class CL_InputEvent;
class cClientDemo;
class cServer;
struct GameData;

struct cMessageLine {
    int kind = 0; // 0 chat, 1 game event, 2 announcement, 3 emote
    std::string text;
};

// The pointer steering rule: what an offset (dx, dy) of the pointer from the
// screen centre adds to the steering. Mode 0 counts dx, mode 1 -dx, mode 2
// follows the own paddle at `ownAngle` degrees round the ring (an angle
// outside [0, 360] is folded into [0, 360); one that is not finite adds
// nothing); other modes nothing.
int pointerSteering(int mouseMode, float ownAngle, int dx, int dy);

class cSceneMain : public cScene, public ReplayViewState {
public:
    static constexpr std::size_t chatHistoryLimit = 1000;
    static constexpr std::size_t maxChatLength = 80;

    // With `source`, recordings take the games won from this view's panels
    // until the view is gone.
    cSceneMain(GameData& game, cClientDemo& demo, cServer& embedded, ClientReplaySource* source = nullptr);
    ~cSceneMain() override;

    // The games won that the four team panels show, teams 1..4.
    std::array<std::int16_t, 4> gamesWon() const override;

    bool init() override;
    bool deinit() override;
    bool frame() override;
    bool connectInput() override;
    // Drops the input and shows the pointer; the scene stays initialised.
    bool disconnectInput() override;

    void update();
    void leaveGame(bool toReplayBrowser);
    void onReciveShutdown(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onDisconnected(const net::ConnectionHandle& connection);

    // The player's input (connected while the view is current).
    void onKeyDown(const InputEvent& event);
    void onKeyUp(const InputEvent& event);
    void onMouseDown(const InputEvent& event);
    void onMouseUp(const InputEvent& event);
    // Steers by the pointer's offset from the centre as the pointer seam
    // reports it, then puts it back: a move counts once, whatever polls follow.
    void onMouseMove(const InputEvent& event);
    // The power-up key: uses the power-up held, else buys one while the own
    // team is in play with points. Only asks; the server decides. What the
    // program knows it would refuse (no points, power-ups off on the server
    // it hosts) it says in the log instead of asking.
    void usePowerUp();
    // An answer for the own paddle (PowerUpBought or PowerUpUsed): the
    // purchase asked for was not refused, and a refusal line shown for it
    // already is taken back.
    void powerUpAnswered();

    // Message handlers; `from` is empty for replay records and read by Ping only.
    void onReciveNewPlayer(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onRecivePlayerJoin(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onRecivePlayerPos(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveBall(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveBallHit(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveGameOver(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveNewRound(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveLostball(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveBounceDamage(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveJump(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onRecivePlayerState(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveAdminPlayer(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveSCChangeTeam(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveSCChangeTeamBeforeDead(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onRecivePlayerDead(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onRecivePlayerQuit(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveSRChangeTeam(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onRecivePlayerStun(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onRecivePing(const net::Bytes& payload, const net::ConnectionHandle& from);
    void onReciveScores(const net::Bytes& payload, const net::ConnectionHandle& from);
    // A chat line, an emote or (sender 255) an announcement; replay comments too.
    void onReciveChat(const net::Bytes& payload, const net::ConnectionHandle& from);

    void setPlayerTeam(int id, std::uint8_t team);
    void eliminatePlayer(int id);

    // The message log.
    void addMessage(const std::string& text, int kind);
    void popMessage();
    // The log and, while the pointer is released, the chat history over the arena.
    void drawMessages();

    // Sends to the game server while connected.
    void send(msg::Kind kind, const net::Bytes& payload);
    bool replayPlaying() const;

    GameData& game;
    cClientDemo& demo;
    cServer& embedded;

    std::array<cTeamPanel, 4> teamPanels;
    int bestPlayerId = -1; // negative: none
    int winnerTeam = -1;   // 0 draw, negative none
    float gameOverScale = 1.0f;
    FrameRateCounter frameRateCounter; // begun anew by init
    bool showParticles = true;
    bool showBallPoints = true;
    bool showHud = true;
    bool showFps = false;
    std::optional<std::uint64_t> lastUpdateTime;
    std::unique_ptr<CL_SlotContainer> inputSlots;
    std::unique_ptr<CL_SlotContainer> netSlots;
    std::int32_t steerAccumulator = 0;
    std::uint64_t lastSteerSendTime = 0;
    // The window lost the focus since the pointer last steered: the moves
    // made meanwhile are dropped by re-centring before steering resumes.
    bool focusLost = false;
    // The settings and the chat line live in the game's data, where the
    // configuration file and the music banner read them too.
    bool& showNames;
    int& demoMode;
    bool jumpQueued = false;
    std::uint8_t teamChangeResult = 0;
    std::uint64_t teamChangeResultUntil = 0;
    bool steerRightHeld = false;
    bool steerLeftHeld = false;
    cSparkParticles sparkParticles;
    cExplosionParticles ringParticles;
    cLightningParticles lightningParticles;
    float serveCountdown = -1.0f;
    std::uint64_t statusBlinkTime = 0;
    bool statusBlinkOn = false;
    // "finished demo - press esc" was drawn this frame: it lies where the
    // message log's first line goes.
    bool finishedDemoShown = false;
    bool brakeSent = false;
    std::string& chatInput; // the music banner makes room for it
    std::int32_t messageTimer = 0;
    bool cursorBlinkOn = false;
    std::uint64_t cursorBlinkTime = 0;
    std::vector<cMessageLine> messages;
    std::deque<cMessageLine> chatHistory; // the newest chatHistoryLimit lines
    // Announcer sounds waiting their turn, at most announcerQueueLimit: a
    // burst beyond it goes unannounced.
    static constexpr std::size_t announcerQueueLimit = 16;
    std::vector<int> announcerQueue;
    void announce(int sound);
    SoundSession announcerSession;
    int announcerLastSound = 0;
    bool announcerStarted = false;
    bool mouseReleased = false;
    std::int8_t lastHitCount = 0;
    // A power-up asked for: the server answers a purchase with PowerUpBought
    // for the own paddle (PowerUpUsed when it finds one held) and a refusal
    // with nothing, so one unanswered by this time was refused.
    std::optional<std::uint64_t> purchaseAnswerDue;
    static constexpr std::uint64_t purchaseAnswerMs = 1000;
    // The refusal line is in the log and neither an answer nor a new
    // purchase has come since: an answer that comes late takes the line back.
    bool refusalShown = false;
    // Tells the refusal once the purchase's answer is overdue.
    void checkPurchaseAnswer(std::uint64_t now);
    // A line of kind 1 in the log, unless it is the newest line already
    // (a held key repeats).
    void tellOnce(const std::string& text);
    // Removes the newest line with this text from the log and the history.
    void takeBackMessage(const std::string& text);

private:
    void keyDownSlot(const CL_InputEvent& event);
    void keyUpSlot(const CL_InputEvent& event);
    void mouseDownSlot(const CL_InputEvent& event);
    void mouseUpSlot(const CL_InputEvent& event);
    void mouseMoveSlot(const CL_InputEvent& event);
    // The rows that act while a replay plays.
    void replayKey(std::optional<keys::Key> key, const InputEvent& event);
    // The rows of a game; the connection is open.
    void gameKey(std::optional<keys::Key> key, const InputEvent& event);
    // Jumps now, or once the own jump is over.
    void requestJump();
    // Appends a typed text the chat font can draw, while it fits.
    void type(const std::string& text);
    // Sends a chat line of at most 80 characters.
    void sendChat(const std::string& text);
    // A comment on the replay being watched, shown as an announcement.
    void postComment();
    void drawChatHistory();
    // A dark plate of deep water behind the chat history's lines, from `top`
    // down to the bar under them.
    void drawHistoryPlate(int top);
    // Advances ball and paddles by one step of dt seconds.
    void step(double dt);
    void sendSteering(std::uint64_t now);
    // Applies the steering rule to the pointer's offset and re-centres it,
    // while the view is current, focused and steers by the pointer; the
    // first time after the focus came back it only re-centres.
    void pollPointer();
    void pollBrake();
    void playAnnouncer();
    void drawReplayStatus(std::uint64_t now);
    void drawGameOver();
    void drawTeamChangeResult(std::uint64_t now);
    void drawChatInput(std::uint64_t now);
    void drawAdminPrompt();
    void drawServeCountdown();
    void queueCheer();
    // Records the message, fills a short payload with zeros and reads it,
    // its angles, speeds and positions held to the server's ranges; nothing
    // (with a log line) when a float is not finite.
    template <class R> std::optional<R> read(const net::Bytes& payload, bool record = true);
    friend class cPowerUps; // its handlers read through the same helper
    // The slot of an id from outside, or null for 32 and above.
    cPlayer* slot(std::uint8_t id);

    ClientReplaySource* replaySource_ = nullptr;
};

// Counts the main loop's pass on the game view's frame-rate counter and
// draws the rate at (160, 10) when its F8 switch is on. Once per pass.
void drawGameFrameRate();
