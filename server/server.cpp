/*
 * The server's lifecycle and tick. start builds the session, subscribes handlers and listens, then
 * resets game state and starts the announcer thread. update clamps the elapsed time, runs AI
 * brains, physics substeps, keep-alive, late-login closing and power-ups, and publishes a
 * snapshot. Packets pass through subscribeChannel, which skips closing connections and contains
 * handler exceptions. stop tells players, clears every table, then drops the session and
 * announcer.
 */
#include "server/server.h"

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <exception>
#include <system_error>

#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "server/announcer/announce_snapshot.h"

cServer::cServer(ServerRole role, cAnnouncerSetup announcerSetup)
    : powerUps(*this), role_(role), announcerSetup_(announcerSetup)
{
    ball.init();
}

cServer::~cServer() { stop(); }

bool cServer::idle() const { return computerPlayers.empty() && !(session_ && session_->hasConnections()); }

std::uint16_t cServer::listenPort() const { return session_ ? session_->listenPort() : 0; }

bool cServer::start()
{
    // Restarting begins from a stopped server.
    stop();
    auto session = std::make_unique<net::Session>("Floeclash");
    session->onConnected([this](const net::ConnectionHandle& c) { onComputerConnected(c); });
    session->onDisconnected([this](const net::ConnectionHandle& c) { onSessionClosed(c); });
    session_ = std::move(session);
    subscribe(msg::Kind::LoginRequest, &cServer::onLogin);
    subscribe(msg::Kind::ChangeTeam, &cServer::onChangeTeam);
    subscribe(msg::Kind::SetSpeed, &cServer::onSetSpeed);
    subscribe(msg::Kind::AddSpeed, &cServer::onAddSpeed);
    subscribe(msg::Kind::RequestJump, &cServer::onRequestJump);
    subscribe(msg::Kind::Brake, &cServer::onBrake);
    subscribe(msg::Kind::StartGame, &cServer::onStartGame);
    subscribe(msg::Kind::AddAI, &cServer::onAddAI);
    subscribe(msg::Kind::RemoveAI, &cServer::onRemoveAI);
    subscribe(msg::Kind::Pong, &cServer::onPong);
    subscribe(msg::Kind::RequestBall, &cServer::onRequestBall);
    subscribe(msg::Kind::RequestScores, &cServer::onRequestScores);
    subscribe(msg::Kind::SendChat, &cServer::onChat);
    subscribe(msg::Kind::BuyPowerUp, &cServerPowerUps::onBuyPowerUp);
    subscribe(msg::Kind::UsePowerUp, &cServerPowerUps::onUsePowerUp);
    // On a listen failure the session is dropped before rethrowing, so the server counts as
    // stopped and stop returns early.
    try {
        session_->startListen(port);
    } catch (...) {
        session_.reset();
        throw;
    }

    // A zero lastTick_ makes the first update measure an elapsed time of 0.
    lastTick_ = 0;
    gameOver = false;
    adminId = noPlayer;
    rconAdminId = noPlayer;
    gamesWon = {};
    ball.init();
    ball.serveDelay = 1.0;
    ball.server = this;
    running = true;
    powerUps.reset();
    startAnnouncer();
    return true;
}

void cServer::stop()
{
    if (!session_)
        return;
    // Shutdown goes out while the table still holds every player.
    broadcast(msg::Shutdown{});
    if (recorder)
        recorder->stopRecording(false);
    // Power-ups drop each player's state while the ids are still known.
    for (const auto& [connection, player] : players)
        powerUps.playerLeft(player.id);
    players.clear();
    brains.clear();
    computerPlayers.clear();
    ball.server = nullptr;
    running = false;
    closing_.clear();
    wrongPasswords_.clear();
    rconFailures_.clear();
    awaitingLogin_.clear();
    guesses_.clear();
    // Destroying the session flushes what is queued (Shutdown included) for a
    // bounded time and raises no further events.
    session_.reset();
    // After the flush: withdrawing from the master server can take seconds,
    // and the players should not wait for it.
    stopAnnouncer();
}

void cServer::subscribe(msg::Kind kind, Handler handler)
{
    subscribeChannel(kind, [this, handler](const net::Bytes& payload, const net::ConnectionHandle& from) {
        (this->*handler)(payload, from);
    });
}

void cServer::subscribe(msg::Kind kind, PowerUpHandler handler)
{
    subscribeChannel(kind, [this, handler](const net::Bytes& payload, const net::ConnectionHandle& from) {
        (powerUps.*handler)(payload, from);
    });
}

void cServer::subscribeChannel(msg::Kind kind, PacketHandler handler)
{
    session_->subscribe(msg::channelOf(kind), [this, kind, handler = std::move(handler)](
                                                  const net::Bytes& payload, const net::ConnectionHandle& from) {
        // Packets that arrive after closeConnection marked their sender are ignored.
        if (closing_.count(from))
            return;
        // One peer's bad packet costs that packet only; it never reaches the
        // dedicated server's restart loop.
        try {
            handler(payload, from);
        } catch (const std::exception& e) {
            base::logPeerf(from.address(), "Dropping %s from %s: %s\n", msg::nameOf(kind), from.address().c_str(),
                       base::printable(e.what()).c_str());
        } catch (...) {
            base::logPeerf(from.address(), "Dropping %s from %s: unknown error\n", msg::nameOf(kind),
                           from.address().c_str());
        }
    });
}

void cServer::broadcast(msg::Kind kind, const net::Bytes& payload)
{
    // Only a dedicated server records, and only kinds marked recordedByServer; sendTo never
    // records.
    if (recorder && role_ == ServerRole::Dedicated && msg::recordedByServer(kind))
        recorder->recordPacket(kind, payload);
    players.broadcast(msg::channelOf(kind), payload);
}

void cServer::sendTo(const net::ConnectionHandle& connection, msg::Kind kind, const net::Bytes& payload)
{
    connection.send(msg::channelOf(kind), payload);
}

void cServer::closeConnection(const net::ConnectionHandle& connection)
{
    // Marked before disconnecting so packets already queued from it are ignored.
    closing_.insert(connection);
    connection.disconnect("No reason given");
}

std::uint8_t cServer::getFreeId(const cNetPlayer* except) const
{
    // Gives the lowest id in [0, maxPlayerCount) unused by anyone but `except`, so a player's own
    // id counts as free. Example: used 0, 1, 3 gives 2.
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
    // A clock that went back gives 0. A stall is capped at maxTickMs, so physics never takes one
    // huge step.
    std::uint64_t elapsed = now >= lastTick_ ? now - lastTick_ : 0;
    lastTick_ = now;
    if (elapsed > maxTickMs)
        elapsed = maxTickMs;

    // Everything the tick sends leaves in one write per connection when it
    // ends, as a handler's sends do.
    const net::DeferredWrites oneWritePerConnection;
    const double seconds = static_cast<double>(elapsed) * 0.001;
    // Brains decide before physics moves anything this tick.
    for (cAI& brain : brains)
        brain.update(seconds);
    // forEachSubStep splits the elapsed time into the dt of each physicsStep.
    forEachSubStep(elapsed, [this](double dt) { physicsStep(dt); });
    keepAlive(now);
    closeLateLogins(now);
    powerUps.update();
    if (announcer_)
        announcer_->publish(snapshotOf(*this));
    if (recorder)
        recorder->flushIfDue();
    base::flushPeerLog();
}

// The ball moves first, then every paddle in walking order.
void cServer::physicsStep(double dt)
{
    ball.step(dt);
    forEachPlayer([this, dt](cNetPlayer& p) { movePaddle(p, dt); });
}

void cServer::keepAlive(std::uint64_t now)
{
    // A removal changes the table, so the walk starts again after each one.
    for (bool restart = true; restart;) {
        restart = false;
        for (auto& [connection, player] : players) {
            // A player is dropped when its ping is over 30 s old with no pong since. Example:
            // pinged at 100000, no pong, dropped from 130001.
            if (player.lastPingTime != 0 && now > player.lastPingTime + 30000 &&
                player.lastPongTime < player.lastPingTime) {
                // Copied because the disconnect erases the entry that `connection` refers to.
                const net::ConnectionHandle gone = connection;
                onComputerDisconnected(gone);
                restart = true;
                break;
            }
            // Pings go out when none was sent yet or the last is over 60 s old.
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

void cServer::startAnnouncer()
{
    if (!announcer_)
        announcer_ = std::make_unique<cServerAnnouncer>(announcerSetup_);
    announcer_->publish(snapshotOf(*this));
    if (announcerThread_)
        return;
    // Stop signals go to the main thread, so that they end its wait at once.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        announcerThread_ = std::make_unique<std::thread>([announcer = announcer_.get()] { announcer->run(); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    } catch (const std::system_error& e) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        base::logf("Cannot start the announcer: %s\n", e.what());
        announcer_.reset();
    }
}

void cServer::stopAnnouncer()
{
    if (announcerThread_) {
        announcer_->requestStop();
        // Waits up to 300 × 10 ms = 3 s for the announcer to finish, then joins it.
        for (int poll = 0; poll < 300 && announcer_->isRunning(); ++poll)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        announcerThread_->join();
    }
    // Also drops an announcer whose thread never started.
    announcerThread_.reset();
    announcer_.reset();
}
