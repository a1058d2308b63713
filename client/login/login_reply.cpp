/*
 * Decodes the server's Login reply and copies an accepted one into the client's game mirror.
 * readLoginReply reads the fixed head bytes and the ball record, then as many player and mine
 * records as are present. It rejects the reply on a bad count, a non-finite number, a team above 4
 * or an out-of-range own id. applyLoginReply expects a reply that passed those checks: it resets
 * all slots, fills them from the entries, and rebuilds the mines and ball.
 */
#include "client/login/login_reply.h"

#include <algorithm>

#include "protocol/game_bounds.h"

namespace {

constexpr std::uint8_t maxTeam = 4;
constexpr std::int16_t fullLives = 10;

// Reads one record at `offset`, its numbers held to the server's ranges;
// false when its bytes are missing or a field is not finite (which also sets
// `notFinite`).
template <class R>
bool readRecord(std::span<const std::uint8_t> payload, std::size_t offset, R& record, bool& notFinite)
{
    // A record that would run past the payload's end is reported as missing and is not read.
    if (offset + R::size > payload.size())
        return false;
    msg::detail::Reader reader(payload, offset);
    R::fields(reader, record);
    // The flag is OR-ed in, so one non-finite record anywhere keeps it set for every later read.
    notFinite = notFinite || reader.problem() == msg::Problem::NotFinite;
    if (reader.problem() != msg::Problem::Ok)
        return false;
    // Values are clamped only after the reader reported no problem, so a record is either clamped
    // in full or rejected.
    msg::holdInBounds(record);
    return true;
}

} // namespace

bool isAccepted(std::uint8_t result)
{
    return result == loginresult::accepted || result == loginresult::acceptedAsSpectator;
}

std::optional<LoginReply> readLoginReply(std::span<const std::uint8_t> payload, std::string& problem)
{
    // Cutting the payload here bounds all later offsets. Trailing bytes never reach a record read.
    payload = payload.first(std::min(payload.size(), maxLoginReplyBytes));
    if (payload.size() < msg::loginPlayersOffset) {
        problem = "reply of " + std::to_string(payload.size()) + " bytes, its head needs " +
                  std::to_string(msg::loginPlayersOffset);
        return std::nullopt;
    }
    LoginReply reply;
    reply.result = payload[0];
    reply.playerId = payload[1];
    // The version, game-over and admin bytes sit at fixed positions in the head, after the ball
    // record that starts at byte 4.
    reply.version = payload[24];
    reply.gameOver = payload[25];
    reply.adminId = payload[26];
    const std::size_t playerCount = payload[msg::loginPlayerCountOffset];
    bool notFinite = false;
    // The result is ignored here because the head-length check above already guarantees the ball's
    // bytes. Only a non-finite value matters, and it is reported below.
    readRecord(payload, 4, reply.ball, notFinite);

    // The count is checked before any player record is read.
    if (playerCount > msg::maxLoginPlayers) {
        problem = std::to_string(playerCount) + " players, at most 32";
        return std::nullopt;
    }
    std::size_t offset = msg::loginPlayersOffset;
    // The loop also stops at the first non-finite record or at a record cut short by the payload's
    // end. A short reply therefore keeps only its whole records.
    for (std::size_t i = 0; i < playerCount && !notFinite; ++i, offset += msg::playerEntrySize) {
        msg::PlayerEntry entry;
        if (!readRecord(payload, offset, entry, notFinite))
            break;
        reply.players.push_back(entry);
    }
    // The mine count is placed by the declared player count, not by the number of records read.
    // Its records begin 4 bytes after the count. When the payload ends before the count, there are
    // no mines.
    const std::size_t mineCountAt = msg::loginPlayersOffset + playerCount * msg::playerEntrySize;
    const std::size_t mineCount = mineCountAt < payload.size() ? payload[mineCountAt] : 0;
    offset = mineCountAt + 4;
    for (std::size_t i = 0; i < mineCount && !notFinite; ++i, offset += msg::mineEntrySize) {
        msg::MineEntry mine;
        if (!readRecord(payload, offset, mine, notFinite))
            break;
        reply.mines.push_back(mine);
    }

    if (notFinite) {
        problem = "a number that is not finite";
        return std::nullopt;
    }
    // Every team field is checked: the ball's, each player's current and next team, and each
    // mine's. A value of 5, for example, rejects the whole reply.
    const auto badTeam = [](std::uint8_t team) { return team > maxTeam; };
    bool teamsOk = !badTeam(reply.ball.teamInPlay);
    for (const msg::PlayerEntry& p : reply.players)
        teamsOk = teamsOk && !badTeam(p.team) && !badTeam(p.nextTeam);
    for (const msg::MineEntry& m : reply.mines)
        teamsOk = teamsOk && !badTeam(m.team);
    if (!teamsOk) {
        problem = "a team outside 0..4";
        return std::nullopt;
    }
    // Only accepted results need a usable own id, because applyLoginReply indexes the slots with
    // it. A refusal may carry any id.
    if (isAccepted(reply.result) && reply.playerId >= playerSlotCount) {
        problem = "own player id " + std::to_string(reply.playerId);
        return std::nullopt;
    }
    return reply;
}

void applyLoginReply(const LoginReply& reply, const std::string& nickname, GameData& game)
{
    game.myId = reply.playerId;
    game.adminId = reply.adminId;
    game.gameOver = reply.gameOver != 0;
    game.gameRunning = reply.gameOver == 0;
    game.firstDamageAnnounced = false;

    for (std::size_t i = 0; i < playerSlotCount; ++i) {
        cPlayer& slot = game.players[i];
        // Only the brake setting survives the clear; everything else in the slot starts from zero.
        const bool brake = slot.brake;
        slot.clearGameState();
        slot.brake = brake;
        slot.id = 0;
        slot.name.clear();
        slot.team = 0;
        slot.teamNext = 0;
        slot.lives = 0;
        slot.angle = 0;
        slot.speed = 0;
        // A slot takes the entry whose id equals its index. An entry with an id of 32 or more
        // matches no slot, and a duplicate id overwrites the earlier entry.
        for (const msg::PlayerEntry& entry : reply.players) {
            if (entry.id != i)
                continue;
            if (entry.team != 0)
                slot.reset();
            slot.id = entry.id;
            slot.name = entry.name;
            slot.team = entry.team;
            slot.teamNext = entry.nextTeam;
            slot.lives = entry.lives;
            slot.angle = entry.angle;
            slot.speed = entry.speed;
            // Any player below full lives means damage has already happened, so the first-damage
            // announcement is marked as done.
            if (entry.lives != fullLives)
                game.firstDamageAnnounced = true;
        }
    }
    cPlayer& own = game.players[reply.playerId];
    own.id = reply.playerId;
    // The own slot takes the typed nickname even when the reply listed no entry for it.
    own.name = nickname;

    game.powerUps.reset();
    for (const msg::MineEntry& mine : reply.mines) {
        game.powerUps.addMine(mine.team, mine.angle);
        // Each mine is both added and armed.
        game.powerUps.armMine(mine.angle);
    }

    game.ball.team = reply.ball.teamInPlay;
    game.ball.x = reply.ball.x;
    game.ball.y = reply.ball.y;
    game.ball.vx = reply.ball.vx;
    game.ball.vy = reply.ball.vy;
    // Asks for one full state update after this snapshot.
    game.requestStateOnce = true;
}
