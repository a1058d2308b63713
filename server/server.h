#pragma once
// The authoritative game server: its session, players, ball, power-ups and
// the tick that drives a game. One object per program; tests make several.
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "net/session.h"
#include "server/message_records.h"
#include "server/messages.h"
#include "server/net_player.h"
#include "server/power_ups.h"
#include "server/replay_recorder.h"
#include "server/server_ball.h"

// Dedicated servers record replays and take remote-administration commands;
// a server embedded in the game program does neither.
enum class ServerRole { Embedded, Dedicated };

inline constexpr const char* defaultSpectatorPassword = "_Obs3rvM0de#Kq9x!";
inline constexpr std::size_t maxPasswordLength = 19;
inline constexpr std::size_t maxServerNameLength = 64;
inline constexpr std::uint8_t noPlayer = 255;
inline constexpr std::uint8_t maxPlayerCount = 32;

class cServer {
public:
    explicit cServer(ServerRole role);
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

    // Game state.
    cPlayerTable players;
    std::list<cNetPlayer> computerPlayers;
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

    // Game rules used by other parts of the server.
    void setTeam(cNetPlayer& player, std::uint8_t team, bool eliminated);
    void removeAllComputerPlayers();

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

private:
    using Handler = void (cServer::*)(const net::Bytes&, const net::ConnectionHandle&);
    void subscribe(msg::Kind kind, Handler handler);
    void physicsStep(double dt);
    void keepAlive(std::uint64_t now);
    void closeConnection(const net::ConnectionHandle& connection);
    void onSessionClosed(const net::ConnectionHandle& connection);
    std::uint8_t checkLogin(const msg::LoginRequest& request, const net::ConnectionHandle& connection,
                            bool& spectator);
    msg::Login loginReply(std::uint8_t result, const cNetPlayer& newcomer) const;

    ServerRole role_;
    std::unique_ptr<net::Session> session_;
    std::uint64_t lastTick_ = 0;
    // Connections the server has closed: nothing more from them is handled.
    std::set<net::ConnectionHandle> closing_;
    // Wrong join passwords per connection, for its whole life.
    std::map<net::ConnectionHandle, int> wrongPasswords_;

    friend class ServerTestAccess;
};
