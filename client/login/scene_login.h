#pragma once
// The start screen (scene 2): nickname and server, Connect, Start Game (a
// game hosted by the embedded server), the password prompt, the menus over
// it, the tutorial and the intro. It owns the client side of the login: it
// connects, sends LoginRequest, reads the Login reply, fills the game data
// and hands over to the team selection or the game view.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <ClanLib/signals.h>

#include "client/app/display/graphics.h"
#include "client/app/input/input_event.h"
#include "client/app/scene.h"
#include "client/client_config.h"
#include "client/lobby/lobby_settings.h"
#include "client/login/input_field.h"
#include "net/session.h"

class CL_InputEvent;
class cClientDemo;
class cServer;
class ClientNetwork;
struct GameData;

// What the status line says.
namespace loginstate {
inline constexpr int idle = 0;
inline constexpr int connecting = 1;
inline constexpr int noNickname = 2;
inline constexpr int noServer = 3;
inline constexpr int connectionFailed = 4;
inline constexpr int serverFull = 5;
inline constexpr int wrongVersion = 6;
inline constexpr int startFailed = 7;
inline constexpr int serverShutDown = 8;
inline constexpr int disconnected = 9;
inline constexpr int noTutorial = 10;
inline constexpr int passwordRequired = 11;
inline constexpr int noAnswer = 12; // no reply to the login within loginReplyTimeoutMs
} // namespace loginstate

// How long after the handshake (or a login sent again with a password) the
// server's reply may take before the login is given up.
inline constexpr std::uint64_t loginReplyTimeoutMs = 10000;

// The status line's text in a state; empty in states 0 and 1.
std::string loginStatusText(int state, int neededVersion);
// The status line's text after Alt+Enter found no full-screen mode.
inline constexpr const char* noFullscreenText = "No full screen mode available";

class cSceneLogin : public cScene {
public:
    cSceneLogin(GameData& game, cServer& embedded, cClientDemo& demo);
    ~cSceneLogin() override;

    // Runs once per program run: fields, settings, textures, configuration.
    bool init() override;
    // Drops the input and network connections only; the scene stays initialised.
    bool deinit() override;
    bool frame() override;
    bool connectInput() override;

    void onKeyDown(const InputEvent& event);
    void onMouseUp(const InputEvent& event);
    void onMouseMove(const InputEvent& event);

    // Checks the fields, then connects (hosting first when asked), or sends
    // the login again with the typed password while the prompt is open (on
    // a new connection when the server closed the old one meanwhile).
    void connectToServer(bool hostLocally);
    void sendLogin(const std::string& password);
    void onConnected(const net::ConnectionHandle& connection);
    void onDisconnected(const net::ConnectionHandle& connection);
    void onReciveLogin(const net::Bytes& payload, const net::ConnectionHandle& connection);
    // Plays "replays/Floeclash Tutorial.fcd", or shows that it is missing.
    void startTutorial();

    // The connection being logged in on; empty while none is.
    const net::ConnectionHandle& attempt() const { return attempt_; }
    const std::string& spectatorPassword() const { return spectatorPassword_; }
    // Cut to the 19 characters a login carries.
    void setSpectatorPassword(const std::string& password);
    void saveConfig();
    // Whether the configuration was read: only then does saving keep the
    // player's settings rather than write the defaults over them.
    bool configLoaded() const { return configLoaded_; }

    bool hoverConnect = false;
    bool hoverStartGame = false;
    bool hoverOptions = false;
    bool hoverExit = false;
    bool overlayOpen = false; // a menu scene is open over this one
    bool nothingHovered = false;
    bool hoverLobby = false;
    bool hoverReplays = false;
    bool hoverTutorial = false;
    int state = loginstate::idle;
    cInputField nickField;
    cInputField serverField;
    cInputField passwordField;
    // The password prompt answers a login that carried a password: the
    // dialog says it was wrong.
    bool wrongPassword = false;
    cInputField* focus = nullptr;

    static constexpr Rect nickRow{1, 406, 1000, 490};
    static constexpr Rect serverRow{140, 491, 1000, 565};
    static constexpr Rect connectButton{700, 675, 1024, 743};
    static constexpr Rect startButton{40, 675, 660, 743};
    static constexpr Rect optionsButton{15, 12, 180, 52};
    static constexpr Rect exitButton{904, 12, 1009, 52};
    static constexpr Rect lobbyArea{49, 480, 414, 601};
    static constexpr Rect replaysButton{15, 54, 190, 94};
    static constexpr Rect tutorialButton{15, 96, 200, 136};
    static constexpr Rect passwordDialog{270, 290, 820, 530};

    // The floating picture.
    double floatX = 0;
    double floatY = 0;
    double floatVX = 0;
    double floatVY = 0;
    float floatLift = 0;
    float floatAngle = 0;
    float dialogSlide = 0; // how far the password dialog has slid in
    std::uint64_t floatStart = 0;
    std::uint64_t lastFrameTime = 0;
    bool lastFrameTimeSet = false;
    // The intro.
    std::uint64_t introEnd = 0;
    std::uint64_t introStart = 0;
    bool introEndSet = false;
    bool introStartSet = false;
    bool introSkipped = false;
    bool introEnabled = true;
    // The intro ended by itself (not cut short) at introEndedAt: input in
    // the next introGraceMs still only ends the intro.
    bool introEndedBySelf = false;
    std::uint64_t introEndedAt = 0;
    static constexpr std::uint64_t introGraceMs = 500;
    float introAlpha = 0; // the splash picture's opacity, kept between frames

    std::uint8_t neededVersion = 0;
    int lobbyMode = 0; // 0 internet lobby, 1 local network
    lobby::LobbySettings lobbySettings; // read and saved with the configuration; the lobby copies them
    bool reopenReplayBrowser = false;
    bool tutorialPlaying = false;
    // The replay browser's chosen file by its name ("" for none) and its
    // scroll position, kept across its visits.
    std::string replaySelection;
    int replayScroll = 0;
    // Alt+Enter; false when no full-screen mode exists (tests replace it).
    std::function<bool()> toggleFullscreen;
    // Alt+Enter found no full-screen mode in this state: the status line
    // says so until the next key or click, or until the state changes.
    int noFullscreenInState = -1;

private:
    // The library's input events, handed on as InputEvents.
    void keyDownSlot(const CL_InputEvent& event);
    void mouseUpSlot(const CL_InputEvent& event);
    void mouseMoveSlot(const CL_InputEvent& event);

    // Opens a menu scene over this one; false (with "Scene not loaded") when
    // no scene has that id.
    bool openOverlay(int sceneId);
    void quit();
    // A key or click while the intro plays cuts it short; one within
    // introGraceMs after it ended by itself is swallowed. True: the input
    // is used up.
    bool inputEndsIntro();
    void cutIntro();
    void loadConfig();
    ClientSettings settings();
    // Closes the current attempt's connection when still open and stops the
    // embedded server when the attempt hosted it.
    void endAttempt();
    // A login that has waited loginReplyTimeoutMs for its reply is given up,
    // in the frame after the one that saw the deadline: events are delivered
    // after each frame, and a reply among those of the deadline's pass counts.
    void checkLoginDeadline(std::uint64_t now);
    // The team selection (or, for a spectator client, the game view) with the
    // game view loaded behind it at once: it handles every message that
    // follows the reply, those read together with it included.
    void acceptLogin(std::uint8_t result);
    bool isAttempt(const net::ConnectionHandle& connection) const;

    // Drawing, one part of the screen each.
    void drawFields(GameFont& font);
    void drawMenu(GameFont& font);
    void drawButtons(GameFont& font);
    void drawStatus(GameFont& font);
    void updateFloating(double dt, std::uint64_t now);
    void drawFloating();
    void drawPasswordDialog(GameFont& font, double dt);
    void drawIntro(std::uint64_t now);

    GameData& game_;
    cServer& embedded_;
    cClientDemo& demo_;
    cClientConfig config_;
    std::string spectatorPassword_;
    std::unique_ptr<CL_SlotContainer> slots_;
    net::ConnectionHandle attempt_; // the connection being logged in on
    bool configLoaded_ = false;
    bool attemptHosts_ = false;     // ... to the embedded server
    bool awaitingReply_ = false;    // a login was sent on it and not answered yet
    std::uint64_t loginSentAt_ = 0;
    bool deadlineReached_ = false;  // a frame has seen the reply overdue
    std::string loginPassword_;     // what the next connection's login carries
    bool passwordSent_ = false;     // the last login sent carried a password
};
