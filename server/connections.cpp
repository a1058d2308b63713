#include "base/log.h"
#include "server/server.h"

void cServer::onComputerConnected(const net::ConnectionHandle& connection)
{
    base::logf("A computer connected from %s\n", connection.address().c_str());
}

void cServer::onSessionClosed(const net::ConnectionHandle& connection)
{
    onComputerDisconnected(connection);
    closing_.erase(connection);
    wrongPasswords_.erase(connection);
    rconFailures_.erase(connection);
}

// Also called by the keep-alive for a player that stopped answering: the
// player leaves the game, its connection stays open.
void cServer::onComputerDisconnected(const net::ConnectionHandle& connection)
{
    base::logf("Computer %s disconnected\n", connection.address().c_str());
    std::uint8_t newAdmin = noPlayer;
    if (const cNetPlayer* leaving = players.findByComputer(connection)) {
        const std::uint8_t id = leaving->id;
        powerUps.playerLeft(id);
        if (id == rconAdminId)
            rconAdminId = noPlayer;
        if (id == adminId) {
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
    players.erase(connection);
    if (newAdmin != noPlayer)
        broadcast(msg::AdminPlayer{newAdmin});
}

void cServer::removeAllComputerPlayers()
{
    for (const cNetPlayer& player : computerPlayers)
        broadcast(msg::PlayerQuit{player.id});
    brains.clear();
    computerPlayers.clear();
}
