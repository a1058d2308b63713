/*
 * Builds the records that open a recording from the client's copy of the game, and the player
 * names for the finished file. Both walk game_.players by slot index, and a slot's index is the id
 * its NewPlayer and PlayerJoin records carry. A slot with an empty name counts as unused in both.
 */
#include "client/replays/replay_source.h"

#include "client/game_data.h"
#include "protocol/message_records.h"

namespace {

// 0 is no team, and so is the mark of a slot that never had one.
bool inTeam(std::uint8_t team) { return team != 0 && team != noTeam; }

} // namespace

std::vector<ReplayPacket> ClientReplaySource::snapshot() const
{
    std::vector<ReplayPacket> records;
    // Each record is encoded and paired with its kind.
    const auto add = [&records](const auto& record) { records.push_back({record.kind, msg::encode(record)}); };

    // Scores always comes first; with no view set every count is 0.
    add(msg::Scores{view ? view->gamesWon() : std::array<std::int16_t, 4>{}});
    for (std::size_t slot = 0; slot < game_.players.size(); ++slot) {
        const cPlayer& player = game_.players[slot];
        if (player.name.empty())
            continue;
        const auto id = static_cast<std::uint8_t>(slot);
        add(msg::NewPlayer{id, player.name});
        if (inTeam(player.team))
            add(msg::PlayerJoin{id, player.team, player.lives, player.angle, player.speed});
    }
    for (const cMine& mine : game_.powerUps.mines)
        add(msg::Mine{mine.team, mine.angle, mine.armed});
    const cBall& ball = game_.ball;
    // The ball's position and velocity are narrowed to float for the record.
    add(msg::Ball{{ball.team, static_cast<float>(ball.x), static_cast<float>(ball.y), static_cast<float>(ball.vx),
                   static_cast<float>(ball.vy)},
                  0});
    return records;
}

std::vector<std::string> ClientReplaySource::listedNames() const
{
    std::vector<std::string> names;
    for (const cPlayer& player : game_.players)
        if (!player.name.empty() && (inTeam(player.team) || inTeam(player.teamNext)))
            names.push_back(player.name);
    return names;
}
