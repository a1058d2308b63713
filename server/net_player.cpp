/*
 * Per-player game reset and the table of networked players. The table is a std::map keyed by
 * connection, so its walks, lookups by id and broadcasts all run in connection order.
 */
#include "server/net_player.h"

#include "server/server.h"

cNetPlayer::cNetPlayer(net::ConnectionHandle c, std::string n) : name(std::move(n)), connection(std::move(c)) {}

void cNetPlayer::resetForNewGame(cServer& server)
{
    // Lives are restored before setTeam, so a PlayerJoin it broadcasts carries 10.
    lives = 10;
    // A dead player, or a living one without a paddle, goes back to the reserved team. setTeam
    // does nothing when the team is already the same.
    if (dead && teamBeforeDeath != 0)
        server.setTeam(*this, teamBeforeDeath, false);
    else if (!dead && teamBeforeDeath != 0 && team == 0)
        server.setTeam(*this, teamBeforeDeath, false);

    powerUpKind = 0;
    stunTimeLeft = 0;
    stunned = 0;
    jumping = 0;
    brake = 0;
    dead = 0;
    jumpEnd = 0;
    bounceCounter = 0;
    lastJumper = 0;
    // With ping times at 0, keepAlive pings the player on its next tick.
    lastPongTime = 0;
    lastPingTime = 0;
    lastCommandTime = 0;
    lastChatTime = 0;
    powerUpUses = 0;
}

cNetPlayer& cPlayerTable::insert(const cNetPlayer& player)
{
    // The reference points into a map node and stays valid until that entry is erased.
    return players_.insert_or_assign(player.connection, player).first->second;
}

cNetPlayer* cPlayerTable::findByComputer(const net::ConnectionHandle& connection)
{
    const auto it = players_.find(connection);
    return it == players_.end() ? nullptr : &it->second;
}

// Linear scan; the first match in connection order wins.
cNetPlayer* cPlayerTable::findById(std::uint8_t id)
{
    for (auto& [connection, player] : players_)
        if (player.id == id)
            return &player;
    return nullptr;
}

void cPlayerTable::erase(const net::ConnectionHandle& connection) { players_.erase(connection); }

void cPlayerTable::broadcast(std::string_view channel, const net::Bytes& payload) const
{
    for (const auto& [connection, player] : players_)
        connection.send(channel, payload);
}
