/*
 * Sells power-ups and runs their effects. A player on the team in play trades the ball's points
 * for a teleport, a mine or a flashbang, and then spends its uses. Running effects are kept in
 * three lists (teleports, flashbangs, mines). update advances them by the milliseconds since the
 * last call, and reset clears them at the start of a game. A teleport goes through phases 0 to 3,
 * 50 ms apart, and moves the paddle opposite in phase 2. A flashbang lasts 7.5 s and warns its
 * thrower early. A mine arms after 2 s, then explodes under the first grounded, non-teleporting
 * paddle within 12 degrees.
 */
#include "server/game/power_ups.h"

#include <algorithm>

#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "protocol/geometry.h"
#include "server/server.h"

namespace {

// A kind's number equals the ball points it costs.
enum PowerUpKind : std::int32_t { None = 0, Teleport = 1, Mine = 2, Flashbang = 3 };

constexpr std::int32_t teleportPhaseMs = 50;
constexpr std::int32_t flashbangMs = 7500;
constexpr std::int32_t throwerNoticeBelowMs = 6500;
constexpr std::int32_t mineArmingMs = 2000;
constexpr double mineReach = 12;           // degrees, inclusive
constexpr double mineAngleStep = 0.0001;   // degrees
constexpr float mineSpeedFactor = 0.33333334f;
constexpr std::uint32_t mineStunMs = 1000;
constexpr int teleportSearchStep = 3;      // degrees
constexpr int teleportSearchReach = 180;   // degrees either way

// A bought mine can be laid twice; the other kinds once.
std::uint8_t usesOf(std::int32_t kind)
{
    switch (kind) {
    case Teleport:
        return 1;
    case Mine:
        return 2;
    case Flashbang:
        return 1;
    default:
        return 0;
    }
}

// A countdown less the elapsed time, in 64 bits: a long pause never wraps it.
std::int64_t countedDown(std::int32_t left, std::int64_t elapsed) { return std::int64_t{left} - elapsed; }

} // namespace

// Returning null while power-ups are disabled makes every handler ignore the message.
cNetPlayer* cServerPowerUps::playerOf(const net::ConnectionHandle& connection)
{
    return server_.powerUpsEnabled ? server_.senderOf(connection) : nullptr;
}

void cServerPowerUps::onBuyPowerUp(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    cNetPlayer* player = playerOf(connection);
    if (!player || !msg::decodeOrLog<msg::BuyPowerUp>(payload, connection.address()))
        return;
    // Buying while a power-up is held uses that power-up instead.
    if (player->powerUpKind != None) {
        use(*player);
        return;
    }
    cServerBall& ball = server_.ball;
    if (player->team == 0 || player->team != ball.teamInPlay || ball.points <= 0 || player->dead) {
        base::logPeer(connection.address(), "PowerUp buy ignored\n");
        return;
    }
    // The kind is min(points, 3). With 5 points the player gets a flashbang and 2 points stay;
    // with 2 points, a mine, and none stay.
    const std::int16_t kind = std::min<std::int16_t>(ball.points, Flashbang);
    player->powerUpKind = kind;
    player->powerUpUses = usesOf(kind);
    ball.points = static_cast<std::int16_t>(ball.points - kind);
    server_.broadcast(msg::PowerUpBought{player->id, static_cast<std::uint8_t>(kind),
                                         static_cast<std::uint8_t>(ball.points)});
}

void cServerPowerUps::onUsePowerUp(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    cNetPlayer* player = playerOf(connection);
    if (player && msg::decodeOrLog<msg::UsePowerUp>(payload, connection.address()))
        use(*player);
}

void cServerPowerUps::use(cNetPlayer& player)
{
    if (player.powerUpKind == None || player.stunned || player.dead || player.powerUpUses == 0) {
        base::logPeer(player.connection.address(), "PowerUp use ignored\n");
        return;
    }
    // Copied because a last use clears powerUpKind before the broadcast.
    const std::int32_t kind = player.powerUpKind;
    // An effect that cannot start, such as a mine refused while jumping, keeps its use and sends
    // nothing.
    if (!startEffect(player))
        return;
    --player.powerUpUses;
    if (player.powerUpUses == 0)
        player.powerUpKind = None;
    server_.broadcast(msg::PowerUpUsed{player.id, static_cast<std::uint8_t>(kind), player.powerUpUses});
}

bool cServerPowerUps::startEffect(cNetPlayer& player)
{
    switch (player.powerUpKind) {
    case Teleport:
        teleports.push_back({player.id, player.angle, teleportPhaseMs, 0});
        sendTeleport(player.id, 0, 0);
        return true;
    case Mine: {
        // A jumping paddle cannot lay a mine, and the ring holds no more than
        // a Login can carry: the use is kept for later.
        if (player.jumping || mines.size() >= maxMines)
            return false;
        const float angle = uniqueMineAngle(player.angle);
        mines.push_back({player.team, angle, 0, mineArmingMs});
        sendMine(player.team, angle, 0);
        return true;
    }
    default: // Flashbang: no other kind has uses
        flashbangs.push_back({flashbangMs, 0, player.id});
        sendFlashbang(player.id, 1);
        return true;
    }
}

void cServerPowerUps::update()
{
    const std::uint64_t now = base::nowMs();
    // If the clock has not moved on, elapsed is 0 and the countdowns stay put.
    const std::int64_t elapsed = now > lastTick_ ? static_cast<std::int64_t>(now - lastTick_) : 0;
    updateTeleports(elapsed);
    updateFlashbangs(elapsed);
    updateMines(elapsed);
    lastTick_ = now;
}

void cServerPowerUps::reset()
{
    mines.clear();
    flashbangs.clear();
    teleports.clear();
    lastTick_ = base::nowMs();
}

void cServerPowerUps::updateTeleports(std::int64_t elapsed)
{
    for (auto it = teleports.begin(); it != teleports.end();) {
        // The teleport of a player who has left is dropped without any message.
        cNetPlayer* player = server_.players.findById(it->playerId);
        if (!player) {
            it = teleports.erase(it);
            continue;
        }
        const std::int64_t left = countedDown(it->countdown, elapsed);
        // A phase ends only once its countdown drops below 0, not at 0.
        if (left >= 0) {
            it->countdown = static_cast<std::int32_t>(left);
            ++it;
            continue;
        }
        switch (it->phase) {
        case 0:
            it->countdown = teleportPhaseMs;
            it->phase = 1;
            sendTeleport(player->id, 1, 0);
            ++it;
            break;
        case 1:
            it->countdown = teleportPhaseMs;
            // Out of phase 1 first: a paddle still gone would touch nothing.
            it->phase = 2;
            // A dead player is not moved, but still gets the phase 2 message with its current
            // angle.
            if (!player->dead)
                teleportPlayer(*player);
            sendTeleport(player->id, 2, player->angle);
            ++it;
            break;
        // The end of phase 2 sends phase 3 and removes the record, so every teleport sends phases
        // 0 to 3 in order.
        default:
            sendTeleport(player->id, 3, 0);
            it = teleports.erase(it);
            break;
        }
    }
}

void cServerPowerUps::updateFlashbangs(std::int64_t elapsed)
{
    for (auto it = flashbangs.begin(); it != flashbangs.end();) {
        const std::int64_t left = countedDown(it->timeLeft, elapsed);
        if (left < 0) {
            sendFlashbang(it->thrower, 0);
            it = flashbangs.erase(it);
            continue;
        }
        it->timeLeft = static_cast<std::int32_t>(left);
        // The notice goes out once, on the first tick below 6.5 s, which is about 1 s after the
        // throw.
        if (it->timeLeft < throwerNoticeBelowMs && !it->warned)
            warnThrower(*it);
        ++it;
    }
}

// The thrower sees again well before the others: Flashbang off to it alone.
// The replay keeps that notice too, as the thrower saw it.
void cServerPowerUps::warnThrower(cFlashbang& flashbang)
{
    // Marked as warned even when the thrower is gone, so the search is not repeated.
    flashbang.warned = 1;
    const cNetPlayer* thrower = server_.players.findById(flashbang.thrower);
    if (!thrower)
        return;
    const msg::Flashbang notice{flashbang.thrower, 0};
    // Recorded only on a dedicated server with a recorder, and only if the message rules say the
    // server records this one-player flashbang.
    if (server_.recorder && server_.role() == ServerRole::Dedicated &&
        msg::recordedByServer(msg::Kind::Flashbang, msg::Audience::OnePlayer))
        server_.recorder->recordPacket(msg::Kind::Flashbang, msg::encode(notice));
    server_.sendTo(thrower->connection, notice);
}

void cServerPowerUps::updateMines(std::int64_t elapsed)
{
    for (auto it = mines.begin(); it != mines.end();) {
        // The arming countdown stops at 0 rather than going negative.
        if (it->armingLeft > 0)
            it->armingLeft = static_cast<std::int32_t>(std::max<std::int64_t>(countedDown(it->armingLeft, elapsed), 0));
        // A mine arms on the tick its countdown reaches 0, but it is first tested against paddles
        // on the next tick.
        if (!it->armed) {
            if (it->armingLeft == 0) {
                it->armed = 1;
                sendMine(it->team, it->angle, 1);
            }
            ++it;
        } else if (checkMines(it->angle)) {
            it = mines.erase(it);
        } else {
            ++it;
        }
    }
}

// Flashbangs stay so the others still see them end; marking them warned stops a notice to a
// thrower who is gone.
void cServerPowerUps::playerLeft(std::uint8_t id)
{
    teleports.remove_if([id](const cTeleport& t) { return t.playerId == id; });
    for (cFlashbang& flashbang : flashbangs)
        if (flashbang.thrower == id)
            flashbang.warned = 1;
}

bool cServerPowerUps::isTeleporting(std::uint8_t id) const
{
    return std::any_of(teleports.begin(), teleports.end(),
                       [id](const cTeleport& t) { return t.playerId == id && t.phase == 1; });
}

bool cServerPowerUps::checkMines(float angle)
{
    cNetPlayer* victim = server_.findPlayer([&](const cNetPlayer& p) {
        // The mine's team is not checked here, so a paddle of the layer's own team sets it off
        // too.
        return p.team != 0 && !p.jumping && !isTeleporting(p.id) && getAngleDistance(angle, p.angle) <= mineReach;
    });
    if (!victim)
        return false;
    explodeMine(*victim, angle);
    return true;
}

void cServerPowerUps::explodeMine(cNetPlayer& player, float mineAngle)
{
    // The order matters: the life is taken and elimination checked, then the forced jump, then the
    // stun, because jump refuses a paddle that is already stunned.
    player.speed *= mineSpeedFactor;
    player.lives = static_cast<std::int16_t>(player.lives - 1);
    server_.broadcast(msg::MineExplosion{player.id, player.lives, player.angle, player.speed, mineAngle});
    server_.checkEliminated(player);
    server_.jump(&player);
    server_.setStun(player, true, mineStunMs);
}

void cServerPowerUps::teleportPlayer(cNetPlayer& player)
{
    player.speed = 0;
    const float opposite = player.angle + 180.0f;
    const auto touchesAnother = [&] {
        return server_.findPlayer([&](const cNetPlayer& other) {
            // Only paddles in the same jumping state count, matching collidePaddles.
            return (other.jumping != 0) == (player.jumping != 0) && server_.paddlesTouch(player, other);
        }) != nullptr;
    };
    // Offsets 0, +3, -3, +6, -6, ... +180, -180.
    for (int step = 0; step <= teleportSearchReach; step += teleportSearchStep) {
        // The search tries offsets 0, +3, -3, up to ±180 degrees, and each candidate angle is
        // folded back onto the ring.
        for (const int offset : {step, -step}) {
            player.angle = foldAngle(opposite + static_cast<float>(offset));
            if (!touchesAnother())
                return;
            if (step == 0)
                break;
        }
    }
    // No free place anywhere: the exact opposite point.
    player.angle = foldAngle(opposite);
}

float cServerPowerUps::uniqueMineAngle(float angle) const
{
    // Each step passes one mine's angle for good, so this ends.
    for (auto it = mines.begin(); it != mines.end();) {
        // Mines at 90 and 90.0001 push a new mine laid at 90 to about 90.0002. The scan restarts
        // after each bump so that earlier mines are checked again.
        if (it->angle == angle) {
            angle = static_cast<float>(angle + mineAngleStep);
            it = mines.begin();
        } else {
            ++it;
        }
    }
    return angle;
}

void cServerPowerUps::sendFlashbang(std::uint8_t throwerId, std::uint8_t on)
{
    server_.broadcast(msg::Flashbang{throwerId, on});
}

void cServerPowerUps::sendTeleport(std::uint8_t playerId, std::uint8_t phase, float angle)
{
    server_.broadcast(msg::Teleport{playerId, phase, angle});
}

void cServerPowerUps::sendMine(std::uint8_t team, float angle, std::uint8_t armed)
{
    server_.broadcast(msg::MineEntry{team, angle, armed});
}
