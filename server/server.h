#pragma once
// The authoritative game server: its session, players, ball, power-ups and
// the tick that drives a game. One object per program; tests make several.
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "net/session.h"
#include "protocol/message_records.h"
#include "protocol/messages.h"
#include "replay/replay_recorder.h"
#include "server/announcer/announcer.h"
#include "server/game/ai.h"
#include "server/game/power_ups.h"
#include "server/game/server_ball.h"
#include "server/guess_throttle.h"
#include "server/net_player.h"

// Dedicated servers record replays and take remote-administration commands;
// a server embedded in the game program does neither.
enum class ServerRole { Embedded, Dedicated };

inline constexpr const char* defaultSpectatorPassword = "_Obs3rvM0de#Kq9x!";
inline constexpr std::size_t maxPasswordLength = 19;
inline constexpr std::size_t maxRconPasswordLength = 74;
inline constexpr std::size_t maxServerNameLength = 64;
inline constexpr std::uint8_t noPlayer = 255;
inline constexpr std::uint8_t maxPlayerCount = 32;

class cServer {
public:
    explicit cServer(ServerRole role, cAnnouncerSetup announcerSetup = {});
    ~cServer();
    cServer(const cServer&) = delete;
    cServer& operator=(const cServer&) = delete;

    ServerRole role() const { return role_; }

    // Opens the session on `port` and starts the game. Throws net::Error when
    // the port cannot be opened; a failed start leaves the server stopped.
    bool start();
    // Tells every player that the server stops and takes everything down.
    // Safe to call twice or without a start.
    void stop();
    // One tick: computer players, physics in sub-steps, keep-alive.
    void update();
    // Nothing to simulate for anybody: no connection in any state and no
    // computer player. A loop may then wait long for the network.
    bool idle() const;

    // The lowest id 0..31 used by no player (networked or computer) other than
    // `except`; 255 when all 32 are in use.
    std::uint8_t getFreeId(const cNetPlayer* except = nullptr) const;

    // Settings (read from the configuration before a start).
    std::uint8_t maxPlayers = 4;
    std::uint8_t maxSpecs = 8;
    std::int32_t mode = 0; // 0 public internet server, 1 local network only
    bool powerUpsEnabled = true;
    std::string name = "Unnamed Server";
    std::string port = "8738";
    std::string password;          // join password, at most 19 characters; empty = none
    std::string rconPassword;
    std::string spectatorPassword = defaultSpectatorPassword; // empty = nobody
    std::int32_t autoRecord = 0;
    std::string masterHost; // master server for public mode; empty = none
    std::uint16_t masterPort = 80;

    // Game state.
    cPlayerTable players;
    std::list<cNetPlayer> computerPlayers;
    std::list<cAI> brains; // one per computer player, in the same order
    cServerBall ball;
    cServerPowerUps powerUps;
    std::array<std::int16_t, 4> gamesWon{};
    bool running = false;
    bool gameOver = false;
    std::uint8_t adminId = noPlayer;
    std::uint8_t rconAdminId = noPlayer;

    // The dedicated server's recorder; not owned; null in the embedded role.
    ReplayRecorder* recorder = nullptr;

    // The port the session listens on while running (tests start on "0").
    std::uint16_t listenPort() const;
    // The UDP port the announcer answers discovery on, or 0 (tests).
    std::uint16_t discoveryPort() const { return announcer_ ? announcer_->boundPort() : 0; }

    // Sending. A broadcast goes to every networked player in table order and,
    // on a dedicated server, to the recorder first when the kind is recorded.
    void broadcast(msg::Kind kind, const net::Bytes& payload);
    void sendTo(const net::ConnectionHandle& connection, msg::Kind kind, const net::Bytes& payload);
    template <typename Record> void broadcast(const Record& record) { broadcast(Record::kind, msg::encode(record)); }
    template <typename Record> void sendTo(const net::ConnectionHandle& connection, const Record& record)
    {
        sendTo(connection, Record::kind, msg::encode(record));
    }

    // The player of a connection, or null when it has not logged in.
    cNetPlayer* senderOf(const net::ConnectionHandle& connection) { return players.findByComputer(connection); }

    // Session events and message handlers (each in the file of its concern).
    void onComputerConnected(const net::ConnectionHandle& connection);
    void onComputerDisconnected(const net::ConnectionHandle& connection);
    void onLogin(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void onPong(const net::Bytes& payload, const net::ConnectionHandle& connection);

    // Chat. A line goes to every player, the sender included; the dedicated
    // server records it. sendChat answers one player with a line from the
    // server (id 255), not recorded.
    void onChat(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void broadcastChat(std::uint8_t senderId, const std::string& text);
    void sendChat(const cNetPlayer& receiver, const std::string& text);

    // Game rules used by other parts of the server.
    void setTeam(cNetPlayer& player, std::uint8_t team, bool eliminated);
    void removeAllComputerPlayers();

    // Computer players. Teams 1..4 and difficulties 1..3 (255 = any when
    // removing); the handlers check what comes from the network.
    void onAddAI(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void onRemoveAI(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void addComputerPlayer(std::uint8_t team, std::uint8_t difficulty);
    void removeComputerPlayer(std::uint8_t team, std::uint8_t difficulty);
    // Says PlayerQuit and removes the brain's player; the caller removes the brain.
    void dropComputerPlayer(cAI& brain);

    // Every player in walking order: networked players in table order, then
    // computer players in list order. A walk never inserts or erases.
    template <typename F> void forEachPlayer(F&& f)
    {
        for (auto& [connection, player] : players)
            f(player);
        for (cNetPlayer& player : computerPlayers)
            f(player);
    }
    // The first player in walking order for which `pred` holds, or null.
    template <typename Pred> cNetPlayer* findPlayer(Pred&& pred)
    {
        for (auto& [connection, player] : players)
            if (pred(player))
                return &player;
        for (cNetPlayer& player : computerPlayers)
            if (pred(player))
                return &player;
        return nullptr;
    }

    // Teams, game start and game over.
    void onChangeTeam(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void onStartGame(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void onRequestBall(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void onRequestScores(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void startGame();
    // Lost-ball damage for one player: its lives drop by the ball's points
    // unless it has no team or is in the team in play.
    void damagePlayer(cNetPlayer& player);
    // A player below 1 life drops out of the game; the game may end.
    void checkEliminated(cNetPlayer& player);
    // 0 while two teams have players, else the one team left (1..4), or 255
    // when nobody is in a team.
    std::uint8_t findWinnerTeam();
    // Counts a team's players and lives; `best` becomes the first player with
    // the most lives (above 0). Whether the team has players.
    bool getTeamSummary(std::uint8_t team, int& count, int& lives, std::uint8_t& best);
    void checkGameOver();
    // Draws angles for a paddle until it, taken as a member of `team`,
    // touches no other paddle (at most 100 draws; the last one stays).
    void placePaddle(cNetPlayer& player, std::uint8_t team);

    // Ball messages and lost-ball damage.
    void sendBall(std::uint8_t wallFlag);
    void sendBallHit(const cNetPlayer& hitter);
    void applyLostBall();

    // Paddles. The steering operations accept a missing player.
    void onSetSpeed(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void onAddSpeed(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void onRequestJump(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void onBrake(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void movePaddle(cNetPlayer& player, double dt);
    bool paddlesTouch(const cNetPlayer& a, const cNetPlayer& b);
    bool paddlesTouch(const cNetPlayer& a);
    bool collidePaddles(cNetPlayer& mover, cNetPlayer& other, float oldAngle);
    void addSpeed(cNetPlayer* player, float delta);
    void setSpeed(cNetPlayer* player, float value);
    void jump(cNetPlayer* player);
    void setBrake(cNetPlayer* player, std::uint8_t flag);
    void setStun(cNetPlayer& player, bool on, std::uint32_t ms = 0);
    void sendPlayerPos(cNetPlayer& player);
    void sendPlayerStun(cNetPlayer& player);
    void sendJump(const cNetPlayer& player, std::uint8_t phase);
    void sendPlayerState(const cNetPlayer& player, std::uint8_t flag);
    void sendBounceDamage(std::uint8_t victimId, std::uint8_t jumperId);

    // Calls step(dt) once per physics sub-step of an elapsed time: 5 ms steps,
    // then the remainder of 1 to 4 ms as one shorter step.
    template <typename Step>
    static void forEachSubStep(std::uint64_t elapsedMs, Step step)
    {
        while (elapsedMs > 0) {
            if (elapsedMs >= 5) {
                elapsedMs -= 5;
                step(static_cast<double>(0.005f));
            } else {
                step(static_cast<double>(static_cast<float>(elapsedMs) * 0.001f));
                elapsedMs = 0;
            }
        }
    }
    // The most time one tick makes up; a longer pause (or a clock that jumped)
    // is cut to this.
    static constexpr std::uint64_t maxTickMs = 1000;
    // A connection that has not logged in this long after its handshake is closed.
    static constexpr std::uint64_t loginDeadlineMs = 10000;

private:
    using Handler = void (cServer::*)(const net::Bytes&, const net::ConnectionHandle&);
    using PowerUpHandler = void (cServerPowerUps::*)(const net::Bytes&, const net::ConnectionHandle&);
    using PacketHandler = std::function<void(const net::Bytes&, const net::ConnectionHandle&)>;
    void subscribe(msg::Kind kind, Handler handler);
    void subscribe(msg::Kind kind, PowerUpHandler handler);
    void subscribeChannel(msg::Kind kind, PacketHandler handler);
    void physicsStep(double dt);
    void placeJoiningPaddle(cNetPlayer& player, std::uint8_t team);
    std::uint8_t changeTeam(cNetPlayer& sender, std::uint8_t wanted);
    bool touchesAnyAt(const cNetPlayer& player, std::uint8_t team, float angle);
    bool wouldTouch(const cNetPlayer& player, std::uint8_t team, float angle, const cNetPlayer& other);
    void endJumpStep(cNetPlayer& player, std::uint64_t now);
    void stunStep(cNetPlayer& player, double dt, std::uint64_t now);
    // Bounce counts of every paddle on which this jumper landed last go to 0.
    void clearBounceCounts(std::uint8_t jumperId);
    bool recordsGames() const;
    void keepAlive(std::uint64_t now);
    void closeLateLogins(std::uint64_t now);
    // Counts a wrong password or a failed "/rcon" of the connection's address.
    void countGuessFailure(const net::ConnectionHandle& connection);
    void closeConnection(const net::ConnectionHandle& connection);
    void onSessionClosed(const net::ConnectionHandle& connection);
    std::uint8_t checkLogin(const msg::LoginRequest& request, const net::ConnectionHandle& connection,
                            bool& spectator);
    msg::Login loginReply(std::uint8_t result, const cNetPlayer& newcomer) const;
    // "/pw" with what follows it, and "/rcon" with what follows it.
    void onPasswordCommand(const cNetPlayer& sender, std::string_view rest);
    void onRconCommand(const cNetPlayer& sender, std::string_view argument);

    void startAnnouncer();
    void stopAnnouncer();

    ServerRole role_;
    cAnnouncerSetup announcerSetup_;
    std::unique_ptr<cServerAnnouncer> announcer_;
    std::unique_ptr<std::thread> announcerThread_;
    std::unique_ptr<net::Session> session_;
    std::uint64_t lastTick_ = 0;
    // Connections the server has closed: nothing more from them is handled.
    std::set<net::ConnectionHandle> closing_;
    // Wrong join passwords per connection, for its whole life.
    std::map<net::ConnectionHandle, int> wrongPasswords_;
    // Wrong "/rcon" passwords per connection, for its whole life.
    std::map<net::ConnectionHandle, int> rconFailures_;
    // When each connection that has not logged in yet completed its handshake.
    std::map<net::ConnectionHandle, std::uint64_t> awaitingLogin_;
    cGuessThrottle guesses_;

    friend class ServerTestAccess;
};
