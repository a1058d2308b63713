#include "server/announcer/announce_snapshot.h"

#include "server/server.h"

// Builds the announcer's view of the server from its live state: it counts human and computer
// players as players or spectators and copies the settings that the announcements need.
cAnnounceInfo snapshotOf(const cServer& server)
{
    cAnnounceInfo info;
    // A player knocked out of the running game still counts as a player.
    const auto count = [&info](const cNetPlayer& player) {
        // A nonzero team now, or before death, makes a player; everyone else is a spectator.
        std::uint8_t& counter = player.team != 0 || player.teamBeforeDeath != 0 ? info.players : info.spectators;
        // Counts stop at 255 to fit the byte fields.
        if (counter < 255)
            ++counter;
    };
    for (const auto& [connection, player] : server.players)
        count(player);
    for (const cNetPlayer& player : server.computerPlayers)
        count(player);
    info.maxPlayers = server.maxPlayers;
    info.maxSpecs = server.maxSpecs;
    info.powerUpsEnabled = server.powerUpsEnabled;
    info.hasPassword = !server.password.empty();
    info.mode = server.mode;
    info.name = server.name;
    info.port = server.port;
    info.masterHost = server.masterHost;
    info.masterPort = server.masterPort;
    return info;
}
