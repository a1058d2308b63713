/*
 * Steps a board's angle toward a resting angle with a spring that stiffens at each crossing, or
 * drops it away with growing speed. Both methods use the time of the previous call, so start must
 * set time before the first swing.
 */
#include "client/options/board_swing.h"

namespace {

// Milliseconds since `then`; a clock that went back counts as none.
std::int64_t elapsedSince(std::uint64_t now, std::uint64_t then)
{
    const auto elapsed = static_cast<std::int64_t>(now - then);
    return elapsed > 0 ? elapsed : 0;
}

} // namespace

void BoardSwing::start(float startAngle, std::uint64_t now)
{
    angle = startAngle;
    velocity = 0.1f;
    stiffness = 0.1f;
    time = now;
}

void BoardSwing::swingIn(float rest, std::uint64_t now)
{
    const std::int64_t elapsed = elapsedSince(now, time);
    // Runs one fixed step per elapsed millisecond, so the motion does not depend on the frame
    // rate; it stops early once the board is stiff enough to rest.
    for (std::int64_t ms = 0; ms < elapsed && stiffness < restStiffness; ++ms) {
        const float next = angle + velocity * 0.2f;
        // Each crossing of rest raises stiffness by less as stiffness grows; at 0.1 it adds about
        // 0.27, which makes the next swings shorter.
        if ((angle < rest && next >= rest) || (angle >= rest && next < rest))
            stiffness += 0.08f / (3.0f * stiffness);
        if (next < rest)
            velocity += stiffness * 0.2f;
        else
            velocity -= stiffness * 0.2f;
        angle = next;
    }
    if (stiffness >= restStiffness)
        angle = rest;
    time = now;
}

void BoardSwing::swingOut(float rest, float direction, std::uint64_t now)
{
    const double dt = static_cast<double>(elapsedSince(now, time)) * 0.001;
    // A board still exactly at rest gets a small push in the chosen direction, so that it starts
    // moving.
    if (angle == rest)
        velocity = 0.01f * direction;
    velocity += static_cast<float>(direction * dt * 5.0);
    angle += static_cast<float>(velocity * dt * 500.0);
    time = now;
}
