/*
 * Moves paddles around the ring, handles jumps, landings, paddle collisions and stun, and turns
 * client steering messages into checked changes. movePaddle runs for each player each tick. It
 * moves the angle by the speed, slows the paddle with friction only while it is on the ground,
 * folds the angle, and resolves a collision; it then ends a due jump or counts down stun. Steering
 * is refused unless canSteer holds. Every position and stun broadcast first clamps the speed and
 * stamps lastPosTime, which stunStep uses to pace its refreshes.
 */
#include <cmath>
#include <utility>

#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "protocol/game_bounds.h"
#include "server/server.h"

namespace {

// At speed 1 a paddle turns 10 degrees per second.
constexpr double degreesPerSpeedUnit = 10;  // per second
constexpr double friction = 5;              // speed units per second
constexpr double brakeFriction = 40;        // added while the brake is held
constexpr float speedLimit = bounds::paddleSpeed;
constexpr double touchingDistance = 20;     // degrees between paddle centres
constexpr std::uint64_t jumpMs = 600;
constexpr std::uint64_t landingMs = 300;
// Every third landing on the same paddle costs that paddle a life.
constexpr std::int32_t landingsPerDamage = 3;
// Speeds that differ by 6 after a collision stun both paddles for 300 ms.
constexpr double stunMsPerSpeedUnit = 50;
constexpr std::uint64_t stunRefreshMs = 100;
constexpr double stunRefreshMinimum = 0.08; // seconds of stun left

bool canSteer(const cNetPlayer& p) { return !p.jumping && !p.stunned && p.team != 0; }

} // namespace

void cServer::movePaddle(cNetPlayer& player, double dt)
{
    if (player.team == 0)
        return;
    const std::uint64_t now = base::nowMs();

    if (player.speed != 0) {
        const float oldAngle = player.angle;
        player.angle = static_cast<float>(player.angle + player.speed * dt * degreesPerSpeedUnit);
        // A jumping paddle keeps its speed; friction acts only on the ground.
        if (!player.jumping) {
            // A speed below one tick of friction (0.1 at dt = 0.02) snaps to 0 rather than
            // crossing it.
            if (-friction * dt < player.speed && player.speed < friction * dt) {
                player.speed = 0;
            } else {
                // The brake can carry a small speed past 0; it then swings
                // around 0 until the brake is released.
                const double slowdown = (friction + (player.brake ? brakeFriction : 0)) * dt;
                player.speed = static_cast<float>(player.speed > 0 ? player.speed - slowdown : player.speed + slowdown);
            }
        }
        player.angle = foldAngle(player.angle);
        // The old angle is passed in so that a colliding mover can be put back where it was.
        findPlayer([&](cNetPlayer& other) { return collidePaddles(player, other, oldAngle); });
    }

    if (player.jumping && now >= player.jumpEnd)
        endJumpStep(player, now);
    if (player.stunned)
        stunStep(player, dt, now);
}

// The jump time is up: land on a paddle below (and jump on), or come down.
void cServer::endJumpStep(cNetPlayer& player, std::uint64_t now)
{
    // Any touching paddle counts as the one below. With none, the jump ends with phase 2. With
    // one, the jump goes on for another 300 ms with phase 1, and the paddle below counts a
    // landing.
    cNetPlayer* below = findPlayer([&](const cNetPlayer& other) { return paddlesTouch(player, other); });
    if (!below) {
        player.jumping = 0;
        sendJump(player, 2);
        clearBounceCounts(player.id);
        return;
    }
    player.jumpEnd = now + landingMs;
    sendJump(player, 1);
    below->lastJumper = player.id;
    // On the third landing the counter restarts and one life is taken, after which elimination is
    // checked.
    if (++below->bounceCounter >= landingsPerDamage) {
        below->bounceCounter = 0;
        below->lives = static_cast<std::int16_t>(below->lives - 1);
        const std::uint8_t victimId = below->id;
        checkEliminated(*below);
        sendBounceDamage(victimId, player.id);
    }
}

// Called when the jumper lands on the ground or is eliminated, so landings from an earlier jump
// never add up toward damage.
void cServer::clearBounceCounts(std::uint8_t jumperId)
{
    forEachPlayer([jumperId](cNetPlayer& p) {
        if (p.lastJumper == jumperId)
            p.bounceCounter = 0;
    });
}

void cServer::stunStep(cNetPlayer& player, double dt, std::uint64_t now)
{
    player.stunTimeLeft -= dt;
    if (player.stunTimeLeft <= 0)
        setStun(player, false);
    else if (player.stunTimeLeft >= stunRefreshMinimum && now >= player.lastPosTime + stunRefreshMs)
        sendPlayerPos(player);
}

// The team is passed in so that placement can test a team the player has not joined yet. A paddle
// in teleport phase 1 touches nothing. Touching means at most 20 degrees apart, inclusive.
bool cServer::wouldTouch(const cNetPlayer& player, std::uint8_t team, float angle, const cNetPlayer& other)
{
    return player.id != other.id && team != 0 && other.team != 0 && !powerUps.isTeleporting(player.id) &&
           !powerUps.isTeleporting(other.id) && getAngleDistance(angle, other.angle) <= touchingDistance;
}

bool cServer::touchesAnyAt(const cNetPlayer& player, std::uint8_t team, float angle)
{
    return findPlayer([&](const cNetPlayer& other) { return wouldTouch(player, team, angle, other); }) != nullptr;
}

bool cServer::paddlesTouch(const cNetPlayer& a, const cNetPlayer& b) { return wouldTouch(a, a.team, a.angle, b); }

bool cServer::paddlesTouch(const cNetPlayer& a) { return touchesAnyAt(a, a.team, a.angle); }

// The speeds are swapped and the mover goes back to its old angle; both paddles are stunned in
// proportion to the speed difference, which the swap leaves the same. Speeds 4 and -2 give 300 ms
// each.
bool cServer::collidePaddles(cNetPlayer& mover, cNetPlayer& other, float oldAngle)
{
    // A jumping paddle passes through paddles on the ground.
    if (!paddlesTouch(mover, other) || mover.jumping != other.jumping)
        return false;
    std::swap(mover.speed, other.speed);
    mover.angle = oldAngle;
    const float difference = std::fabs(mover.speed - other.speed);
    const auto ms = static_cast<std::uint32_t>(difference * stunMsPerSpeedUnit);
    setStun(mover, true, ms);
    setStun(other, true, ms);
    return true;
}

// The sum may exceed the limit; sendPlayerPos clamps it right after.
void cServer::addSpeed(cNetPlayer* player, float delta)
{
    if (!player || !canSteer(*player))
        return;
    player->speed += delta;
    sendPlayerPos(*player);
}

void cServer::setSpeed(cNetPlayer* player, float value)
{
    if (!player || !canSteer(*player))
        return;
    player->speed = value;
    sendPlayerPos(*player);
}

void cServer::jump(cNetPlayer* player)
{
    // A paddle touching another cannot take off.
    if (!player || !canSteer(*player) || paddlesTouch(*player))
        return;
    player->jumping = 1;
    player->jumpEnd = base::nowMs() + jumpMs;
    sendJump(*player, 0);
}

void cServer::setBrake(cNetPlayer* player, std::uint8_t flag)
{
    // An unchanged brake sends nothing. Unlike steering, the brake works while the paddle is
    // jumping or stunned.
    if (!player || player->team == 0 || player->brake == flag)
        return;
    player->brake = flag;
    sendPlayerState(*player, flag);
}

void cServer::setStun(cNetPlayer& player, bool on, std::uint32_t ms)
{
    // Turning stun on always replaces the time left; turning it off clears only a paddle that is
    // stunned. The state is broadcast in both cases.
    if (on) {
        player.stunned = 1;
        player.stunTimeLeft = ms * 0.001;
    } else if (player.stunned) {
        player.stunned = 0;
        player.stunTimeLeft = 0;
    }
    sendPlayerStun(player);
}

namespace {

// Whatever a client sent, a paddle moves only with a finite speed within the
// limit: anything not at least -10 (NaN included) becomes -10.
void clampSpeed(cNetPlayer& p)
{
    if (p.speed > speedLimit)
        p.speed = speedLimit;
    if (!(p.speed >= -speedLimit))
        p.speed = -speedLimit;
}

} // namespace

void cServer::sendPlayerPos(cNetPlayer& player)
{
    clampSpeed(player);
    player.lastPosTime = base::nowMs();
    broadcast(msg::PlayerPos{player.id, player.angle, player.speed});
}

void cServer::sendPlayerStun(cNetPlayer& player)
{
    clampSpeed(player);
    player.lastPosTime = base::nowMs();
    broadcast(msg::PlayerStun{player.id, player.stunned, player.angle, player.speed});
}

void cServer::sendJump(const cNetPlayer& player, std::uint8_t phase)
{
    broadcast(msg::Jump{player.id, phase, player.angle, player.speed});
}

void cServer::sendPlayerState(const cNetPlayer& player, std::uint8_t flag)
{
    broadcast(msg::PlayerState{player.id, flag, player.angle, player.speed});
}

void cServer::sendBounceDamage(std::uint8_t victimId, std::uint8_t jumperId)
{
    broadcast(msg::BounceDamage{victimId, jumperId});
}

// Steering requests. Every wire value is checked here: short or non-finite
// speeds and brake bytes other than 0 and 1 are dropped.

void cServer::onSetSpeed(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    cNetPlayer* sender = senderOf(connection);
    if (!sender)
        return;
    if (const auto request = msg::decodeOrLog<msg::SetSpeed>(payload, connection.address()))
        setSpeed(sender, request->speed);
}

void cServer::onAddSpeed(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    cNetPlayer* sender = senderOf(connection);
    if (!sender)
        return;
    if (const auto request = msg::decodeOrLog<msg::AddSpeed>(payload, connection.address()))
        addSpeed(sender, request->delta);
}

// The payload carries nothing to check, so it is not read.
void cServer::onRequestJump(const net::Bytes&, const net::ConnectionHandle& connection) { jump(senderOf(connection)); }

void cServer::onBrake(const net::Bytes& payload, const net::ConnectionHandle& connection)
{
    cNetPlayer* sender = senderOf(connection);
    if (!sender)
        return;
    const auto request = msg::decodeOrLog<msg::Brake>(payload, connection.address());
    if (!request)
        return;
    if (request->pressed > 1) {
        base::logPeerf(connection.address(), "Dropping Brake from %s: brake byte %u is neither 0 nor 1\n",
                       connection.address().c_str(), static_cast<unsigned>(request->pressed));
        return;
    }
    setBrake(sender, request->pressed);
}
