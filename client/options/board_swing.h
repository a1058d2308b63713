#pragma once
// A board hung from a pivot below or above the screen that swings into view
// like a pendulum, each swing stiffer and shorter until it rests, and falls
// away when it leaves.
#include <cstdint>

struct BoardSwing {
    float angle = 0;     // degrees, clockwise
    float velocity = 0;  // degrees per step
    float stiffness = 0; // spring strength; the board rests from 0.7 on
    std::uint64_t time = 0; // clock time of the last update

    void start(float startAngle, std::uint64_t now);
    bool resting(float rest) const { return stiffness >= restStiffness && angle == rest; }
    // Swings toward `rest`, one step per elapsed millisecond, until it rests.
    void swingIn(float rest, std::uint64_t now);
    // Falls away from `rest`, speeding up; `direction` +1 clockwise, -1 the other way.
    void swingOut(float rest, float direction, std::uint64_t now);

    static constexpr float restStiffness = 0.7f;
};
