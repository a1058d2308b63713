/*
 * Pulls the numbers in game records back into the ranges of bounds, changing each record in place.
 * Every angle is folded by foldAngle and every paddle speed is clamped. The ball's position is
 * pulled back along its line to the centre until it is within ballReach, and its velocity is
 * scaled down to at most ballSpeed. Composite records delegate: Login to its ball, players and
 * mines, and Ball to its state.
 */
#include "protocol/game_bounds.h"

#include <algorithm>
#include <cmath>

#include "protocol/geometry.h"

namespace msg {

namespace {

// For example, 14 becomes 10 and -3 stays -3.
float holdSpeed(float speed) { return std::clamp(speed, -bounds::paddleSpeed, bounds::paddleSpeed); }

// Scales (x, y) towards the origin so that its length is at most `limit`.
void holdLength(float& x, float& y, double limit)
{
    // hypot avoids the overflow that squaring could cause. For example, (3, 4) has length 5, and
    // with limit 2.5 it scales by 0.5 to (1.5, 2), keeping its direction.
    const double length = std::hypot(static_cast<double>(x), static_cast<double>(y));
    if (length <= limit)
        return;
    const double scale = limit / length;
    x = static_cast<float>(x * scale);
    y = static_cast<float>(y * scale);
}

} // namespace

void holdInBounds(BallState& ball)
{
    // ballReach is 420 + 2.5 * 200 * 0.005 = 422.5. A ball at (1357, 384) is 845 away, scales by
    // 0.5 and ends at x = 934.5.
    const double dx = ball.x - bounds::centreX, dy = ball.y - bounds::centreY;
    const double distance = std::hypot(dx, dy);
    // The ball moves only along its line to the centre, so its bearing from the centre is kept.
    if (distance > bounds::ballReach) {
        const double scale = bounds::ballReach / distance;
        ball.x = static_cast<float>(bounds::centreX + dx * scale);
        ball.y = static_cast<float>(bounds::centreY + dy * scale);
    }
    holdLength(ball.vx, ball.vy, bounds::ballSpeed);
}

void holdInBounds(PlayerEntry& player)
{
    player.angle = foldAngle(player.angle);
    player.speed = holdSpeed(player.speed);
}

void holdInBounds(MineEntry& mine) { mine.angle = foldAngle(mine.angle); }

void holdInBounds(Login& login)
{
    holdInBounds(login.ball);
    for (PlayerEntry& player : login.players)
        holdInBounds(player);
    for (MineEntry& mine : login.mines)
        holdInBounds(mine);
}

void holdInBounds(PlayerDead& dead) { dead.angle = foldAngle(dead.angle); }

void holdInBounds(PlayerPos& pos)
{
    pos.angle = foldAngle(pos.angle);
    pos.speed = holdSpeed(pos.speed);
}

void holdInBounds(Ball& ball) { holdInBounds(ball.state); }

void holdInBounds(Jump& jump)
{
    jump.angle = foldAngle(jump.angle);
    jump.speed = holdSpeed(jump.speed);
}

void holdInBounds(PlayerStun& stun)
{
    stun.angle = foldAngle(stun.angle);
    stun.speed = holdSpeed(stun.speed);
}

void holdInBounds(PlayerState& state)
{
    state.angle = foldAngle(state.angle);
    state.speed = holdSpeed(state.speed);
}

void holdInBounds(PlayerJoin& join)
{
    join.angle = foldAngle(join.angle);
    join.speed = holdSpeed(join.speed);
}

void holdInBounds(Teleport& teleport) { teleport.angle = foldAngle(teleport.angle); }

void holdInBounds(MineExplosion& explosion)
{
    explosion.angle = foldAngle(explosion.angle);
    explosion.speed = holdSpeed(explosion.speed);
    // Both the player's angle and the mine's angle are folded.
    explosion.mineAngle = foldAngle(explosion.mineAngle);
}

} // namespace msg
