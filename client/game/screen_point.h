#pragma once
// Screen points computed from angles and radii that may come from outside:
// every coordinate is clamped to the 16-bit range before it becomes an int.
#include <algorithm>
#include <cmath>

#include "client/app/display/graphics.h"

// Degrees to radians as the game view has always converted them.
inline constexpr double screenRadiansPerDegree = 0.01745329238474369;

// A computed screen coordinate: one clamp to the 16-bit range, NaN to its bottom.
inline int screenCoordinate(double v)
{
    if (std::isnan(v))
        return -32768;
    return static_cast<int>(std::clamp(v, -32768.0, 32767.0));
}

// The point at `degrees` on a circle of `radius` round the arena centre,
// shifted by (dx, dy), each coordinate truncated.
inline Point ringPoint(double degrees, double radius, int dx = 0, int dy = 0)
{
    const double a = degrees * screenRadiansPerDegree;
    return {screenCoordinate(std::cos(a) * radius + dx + 512), screenCoordinate(std::sin(a) * radius + dy + 384)};
}
