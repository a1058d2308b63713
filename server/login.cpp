/*
 * Handles LoginRequest. checkLogin runs the checks in order and may itself answer and close a
 * connection after repeated wrong passwords. onLogin sends refusals, or inserts the player, picks
 * the admin and sends loginReply with the full game state.
 */
#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "server/server.h"

namespace {

enum LoginResult : std::uint8_t {
    Accepted = 0,
    ServerFull = 1,
    AlreadyLoggedIn = 2,
    WrongVersion = 3,
    WrongPassword = 4,
    AcceptedAsSpectator = 5,
};

// Wrong passwords allowed per connection before it is closed; the address-wide throttle counts
// separately.
constexpr int maxWrongPasswords = 5;

std::string cut(const std::string& text) { return text.substr(0, maxPasswordLength); }

} // namespace

// The checks of a login, in order: version, capacity, password, already
// logged in. Answers the result; `spectator` tells whether the password was
// the spectator password.
std::uint8_t cServer::checkLogin(const msg::LoginRequest& request, const net::ConnectionHandle& connection,
                                 bool& spectator)
{
    const std::string joinPassword = cut(password);
    const std::string watchPassword = cut(spectatorPassword);
    std::string submitted = request.password;

    // Version 5 clients are let in only when there is no join password; whatever password they
    // sent is ignored.
    if (request.version == 5) {
        if (!joinPassword.empty())
            return WrongVersion;
        submitted.clear();
    } else if (request.version != msg::protocolVersion) {
        return WrongVersion;
    }

    // Networked and computer players count together against both limits.
    const std::size_t total = players.size() + computerPlayers.size();
    if (total >= maxPlayerCount || total >= std::size_t{maxPlayers} + maxSpecs)
        return ServerFull;

    // An address that guessed too often has its guesses refused unseen.
    const bool refusedUnseen = !submitted.empty() && guesses_.throttled(connection.addressBlock(), base::nowMs());
    // An empty spectator password never makes anyone a spectator.
    spectator = !refusedUnseen && !watchPassword.empty() && submitted == watchPassword;
    if (refusedUnseen || (submitted != joinPassword && !spectator)) {
        // An empty submission against a set join password is refused without being counted.
        if (!submitted.empty()) {
            base::logPeer(connection.address(), "Client Login - client submitted wrong password\n");
            countGuessFailure(connection);
            // On the fifth wrong password the reply goes out here and the connection closes.
            // noPlayer tells onLogin that nothing more is to be sent.
            if (++wrongPasswords_[connection] >= maxWrongPasswords) {
                sendTo(connection, loginReply(WrongPassword, {}));
                base::logPeerf(connection.address(),
                               "Client Login - too many wrong passwords from %s, connection closed\n",
                               connection.address().c_str());
                closeConnection(connection);
                return noPlayer;
            }
        }
        return WrongPassword;
    }

    // Checked only after the password, so a logged-in connection still pays for wrong guesses.
    if (senderOf(connection))
        return AlreadyLoggedIn;
    if (getFreeId() == noPlayer)
        return ServerFull;
    return spectator ? AcceptedAsSpectator : Accepted;
}

void cServer::onLogin(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    const auto request = msg::decodeOrLog<msg::LoginRequest>(payload, connection.address());
    if (!request)
        return;

    bool spectator = false;
    const std::uint8_t result = checkLogin(*request, connection, spectator);
    if (result == noPlayer)
        return; // already answered and closed
    // WrongPassword keeps the connection open for another try; every other refusal closes it.
    if (result != Accepted && result != AcceptedAsSpectator) {
        sendTo(connection, loginReply(result, {}));
        if (result != WrongPassword)
            closeConnection(connection);
        return;
    }

    const std::string nickname = request->nickname.empty() ? "Player" : request->nickname;
    const std::uint8_t id = getFreeId();
    // The newcomer is not in the table yet, so this broadcast misses it. It learns of itself from
    // the Login reply, built after the insert.
    broadcast(msg::NewPlayer{id, nickname});
    base::logPeerf(connection.address(), "Client JoinGame - Nickname: %s\n", base::printable(nickname).c_str());

    awaitingLogin_.erase(connection);
    connection.setAdmitted();
    cNetPlayer& player = players.insert(cNetPlayer(connection, nickname));
    player.id = id;
    player.lives = 10;
    player.lastPingTime = player.lastPongTime = base::nowMs();
    player.spectatorClient = spectator ? 1 : 0;

    // The first non-spectator to be alone in the table (humans counts the newcomer) becomes admin,
    // and the scores start over.
    if (!spectator) {
        std::size_t humans = 0;
        for (const auto& [c, p] : players)
            humans += p.spectatorClient ? 0 : 1;
        if (humans == 1) {
            adminId = id;
            gamesWon = {};
        }
    }
    sendTo(connection, loginReply(result, player));
}

// The Login reply: a refusal carries only its result and the protocol
// version; an acceptance the whole game state.
msg::Login cServer::loginReply(std::uint8_t result, const cNetPlayer& newcomer) const
{
    msg::Login reply;
    reply.result = result;
    if (result != Accepted && result != AcceptedAsSpectator) {
        reply.adminId = 0;
        return reply;
    }
    reply.playerId = newcomer.id;
    reply.ball = ball.state();
    reply.gameOver = gameOver ? 1 : 0;
    reply.adminId = adminId;
    const auto entry = [](const cNetPlayer& p) {
        return msg::PlayerEntry{p.id, p.name, p.team, p.teamBeforeDeath, p.lives, p.angle, p.speed};
    };
    for (const auto& [connection, player] : players)
        reply.players.push_back(entry(player));
    for (const auto& player : computerPlayers)
        reply.players.push_back(entry(player));
    // The mine list is capped at msg::maxLoginMines; mines beyond it are left out of the reply.
    for (const cMine& mine : powerUps.mines) {
        if (reply.mines.size() == msg::maxLoginMines)
            break;
        reply.mines.push_back(msg::MineEntry{mine.team, mine.angle, 0});
    }
    return reply;
}
