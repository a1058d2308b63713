/*
 * Builds the records a recording starts with, and the names it lists, from the server's live
 * state. snapshot emits scores, then each named player's NewPlayer (plus PlayerJoin when in a
 * team), the mines and the ball, so a player's record comes before any join for it.
 */
#include "server/server_replay_source.h"

#include "protocol/message_records.h"
#include "server/server.h"

std::vector<ReplayPacket> ServerReplaySource::snapshot() const
{
    std::vector<ReplayPacket> records;
    const auto add = [&records](const auto& record) { records.push_back({record.kind, msg::encode(record)}); };

    add(msg::Scores{server_.gamesWon});
    server_.forEachPlayer([&](const cNetPlayer& player) {
        // Players with an empty name produce no records at all.
        if (player.name.empty())
            return;
        add(msg::NewPlayer{player.id, player.name});
        if (player.team != 0)
            add(msg::PlayerJoin{player.id, player.team, player.lives, player.angle, player.speed});
    });
    for (const cMine& mine : server_.powerUps.mines)
        add(msg::Mine{mine.team, mine.angle, mine.armed});
    const cServerBall& ball = server_.ball;
    add(msg::Ball{{ball.teamInPlay, static_cast<float>(ball.x), static_cast<float>(ball.y),
                   static_cast<float>(ball.velocity.x), static_cast<float>(ball.velocity.y)},
                  0});
    return records;
}

std::vector<std::string> ServerReplaySource::listedNames() const
{
    std::vector<std::string> names;
    server_.forEachPlayer([&names](const cNetPlayer& player) {
        // A player whose team is 0 is still listed when teamBeforeDeath is non-zero.
        if (!player.name.empty() && (player.team != 0 || player.teamBeforeDeath != 0))
            names.push_back(player.name);
    });
    return names;
}
