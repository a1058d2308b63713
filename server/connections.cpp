/*
 * Tracks each connected computer from connect to close. A new connection is timed in
 * awaitingLogin_, and closeLateLogins closes any that stays there past loginDeadlineMs.
 * onSessionClosed lets the player leave the game and then clears the connection from every
 * per-connection table. A leaving player gives up its power-ups and admin roles, and the admin
 * role passes to the first other non-spectator in table order. When nobody can take the role, the
 * computer players are removed and any recording stops. Wrong passwords are counted per address
 * block.
 */
#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "server/server.h"

void cServer::onComputerConnected(const net::ConnectionHandle& connection)
{
    // The arrival time is what closeLateLogins measures the login deadline from; a second connect
    // of the same handle restarts it.
    awaitingLogin_[connection] = base::nowMs();
    base::logPeerf(connection.address(), "A computer connected from %s\n", connection.address().c_str());
}

void cServer::onSessionClosed(const net::ConnectionHandle& connection)
{
    // The player leaves first, while its connection is still in players, so that none of the
    // tables below keeps the closed connection.
    onComputerDisconnected(connection);
    closing_.erase(connection);
    wrongPasswords_.erase(connection);
    rconFailures_.erase(connection);
    awaitingLogin_.erase(connection);
}

void cServer::closeLateLogins(std::uint64_t now)
{
    for (auto it = awaitingLogin_.begin(); it != awaitingLogin_.end();) {
        // An entry is kept only while its time is not in the future and younger than
        // loginDeadlineMs. With a 10000 ms deadline, arrival 1000 is kept at now 10999 and closed
        // at 11000. A clock earlier than the stored time also closes the connection.
        if (now >= it->second && now - it->second < loginDeadlineMs) {
            ++it;
            continue;
        }
        // The handle is copied before the erase because the erased iterator's key can no longer be
        // read.
        const net::ConnectionHandle late = it->first;
        it = awaitingLogin_.erase(it);
        base::logPeerf(late.address(), "Client %s did not log in, connection closed\n", late.address().c_str());
        closeConnection(late);
    }
}

void cServer::countGuessFailure(const net::ConnectionHandle& connection)
{
    // Failures are counted per address block, so neighbouring addresses share one count; the line
    // is logged only when addFailure returns true.
    if (guesses_.addFailure(connection.addressBlock(), base::nowMs()))
        base::logf("Too many wrong passwords from %s: its guesses are refused unseen for a while\n",
                   connection.address().c_str());
}

// Also called by the keep-alive for a player that stopped answering: the
// player leaves the game, its connection stays open.
void cServer::onComputerDisconnected(const net::ConnectionHandle& connection)
{
    base::logPeerf(connection.address(), "Computer %s disconnected\n", connection.address().c_str());
    // This stays noPlayer unless the admin left and a successor was found, which is announced only
    // after the leaving player is erased.
    std::uint8_t newAdmin = noPlayer;
    if (const cNetPlayer* leaving = players.findByComputer(connection)) {
        const std::uint8_t id = leaving->id;
        powerUps.playerLeft(id);
        if (id == rconAdminId)
            rconAdminId = noPlayer;
        if (id == adminId) {
            // The leaving connection is still in the table here, so it is skipped by hand.
            for (const auto& [other, player] : players) {
                if (!(other == connection) && !player.spectatorClient) {
                    newAdmin = player.id;
                    break;
                }
            }
            adminId = newAdmin;
            if (newAdmin == noPlayer) {
                removeAllComputerPlayers();
                if (recorder)
                    recorder->stopRecording(false);
            }
        }
        broadcast(msg::PlayerQuit{id});
    }
    // The connection is erased even when no player was found for it.
    players.erase(connection);
    if (newAdmin != noPlayer)
        broadcast(msg::AdminPlayer{newAdmin});
}

void cServer::removeAllComputerPlayers()
{
    // Every computer player is announced as quitting before the brains go; the brains are cleared
    // together with computerPlayers because each cAI refers to a player there.
    for (const cNetPlayer& player : computerPlayers)
        broadcast(msg::PlayerQuit{player.id});
    brains.clear();
    computerPlayers.clear();
}
