#include "server/server.h"

#include <exception>

#include "base/clock.h"
#include "base/log.h"

cServer::cServer(ServerRole role) : powerUps(*this), role_(role) { ball.init(); }

cServer::~cServer() { stop(); }

std::uint16_t cServer::listenPort() const { return session_ ? session_->listenPort() : 0; }

bool cServer::start()
{
    stop();
    auto session = std::make_unique<net::Session>("Floeclash");
    session->onConnected([this](const net::ConnectionHandle& c) { onComputerConnected(c); });
    session->onDisconnected([this](const net::ConnectionHandle& c) { onSessionClosed(c); });
    session_ = std::move(session);
    subscribe(msg::Kind::LoginRequest, &cServer::onLogin);
    subscribe(msg::Kind::Pong, &cServer::onPong);
    try {
        session_->startListen(port);
    } catch (...) {
        session_.reset();
        throw;
    }

    lastTick_ = 0;
    gameOver = false;
    adminId = noPlayer;
    gamesWon = {};
    ball.init();
    ball.serveDelay = 1.0;
    ball.server = this;
    running = true;
    powerUps.reset();
    return true;
}

void cServer::stop()
{
    if (!session_)
        return;
    broadcast(msg::Shutdown{});
    if (recorder)
        recorder->stopRecording(false);
    players.clear();
    computerPlayers.clear();
    ball.server = nullptr;
    running = false;
    closing_.clear();
    wrongPasswords_.clear();
    // Destroying the session flushes what is queued (Shutdown included) for a
    // bounded time and raises no further events.
    session_.reset();
}

void cServer::subscribe(msg::Kind kind, Handler handler)
{
    session_->subscribe(msg::channelOf(kind), [this, kind, handler](const net::Bytes& payload,
                                                                   const net::ConnectionHandle& from) {
        if (closing_.count(from))
            return;
        // One peer's bad packet costs that packet only; it never reaches the
        // dedicated server's restart loop.
        try {
            (this->*handler)(payload, from);
        } catch (const std::exception& e) {
            base::logf("Dropping %s from %s: %s\n", msg::nameOf(kind), from.address().c_str(),
                       base::printable(e.what()).c_str());
        }
    });
}

void cServer::broadcast(msg::Kind kind, const net::Bytes& payload)
{
    if (recorder && msg::recordedByServer(kind))
        recorder->recordPacket(kind, payload);
    players.broadcast(msg::channelOf(kind), payload);
}

void cServer::sendTo(const net::ConnectionHandle& connection, msg::Kind kind, const net::Bytes& payload)
{
    connection.send(msg::channelOf(kind), payload);
}

void cServer::closeConnection(const net::ConnectionHandle& connection)
{
    closing_.insert(connection);
    connection.disconnect("No reason given");
}

std::uint8_t cServer::getFreeId(const cNetPlayer* except) const
{
    std::array<bool, maxPlayerCount> used{};
    const auto mark = [&](const cNetPlayer& p) {
        if (&p != except && p.id < maxPlayerCount)
            used[p.id] = true;
    };
    for (const auto& [connection, player] : players)
        mark(player);
    for (const auto& player : computerPlayers)
        mark(player);
    for (std::uint8_t id = 0; id < maxPlayerCount; ++id)
        if (!used[id])
            return id;
    return noPlayer;
}

void cServer::update()
{
    const std::uint64_t now = base::nowMs();
    if (lastTick_ == 0)
        lastTick_ = now;
    std::uint64_t elapsed = now >= lastTick_ ? now - lastTick_ : 0;
    lastTick_ = now;
    if (elapsed > maxTickMs)
        elapsed = maxTickMs;

    forEachSubStep(elapsed, [this](double dt) { physicsStep(dt); });
    keepAlive(now);
}

void cServer::physicsStep(double) {}

void cServer::keepAlive(std::uint64_t now)
{
    // A removal changes the table, so the walk starts again after each one.
    for (bool restart = true; restart;) {
        restart = false;
        for (auto& [connection, player] : players) {
            if (player.lastPingTime != 0 && now > player.lastPingTime + 30000 &&
                player.lastPongTime < player.lastPingTime) {
                const net::ConnectionHandle gone = connection;
                onComputerDisconnected(gone);
                restart = true;
                break;
            }
            if (player.lastPingTime == 0 || now > player.lastPingTime + 60000) {
                sendTo(connection, msg::Ping{});
                player.lastPingTime = now;
            }
        }
    }
}

void cServer::onPong(const net::Bytes&, const net::ConnectionHandle& connection)
{
    if (cNetPlayer* player = senderOf(connection))
        player->lastPongTime = base::nowMs();
}
