/*
 * Provides vector arithmetic, the crossing of a line with a circle, and angle folding for the
 * arena. The two root functions share the terms from crossing and differ only in the sign of the
 * square root. foldAngle, in float and in double, goes through the fold template, and mirrorAngle
 * and getAngleDistance build on it.
 */
#include "protocol/geometry.h"

#include <cmath>

double cVector2::length() const { return std::sqrt(x * x + y * y); }

cVector2 cVector2::scale(double factor) const { return {x * factor, y * factor}; }

cVector2 cVector2::normalize() const
{
    // Returning early avoids dividing by a zero length.
    if (x == 0 && y == 0)
        return {};
    const double l = length();
    return {x / l, y / l};
}

namespace {

// The explicit zero check also covers signed zeros, for which atan2 can give pi instead of 0.
double directionOf(const cVector2& v) { return (v.x == 0 && v.y == 0) ? 0.0 : std::atan2(v.y, v.x); }

// Terms of the crossing of a line with a circle: t = (s -+ sqrt(disc)) / q.
struct Crossing {
    double s, disc, q;
};

// With w = centre - point, the equation |point + t*direction - centre|^2 = r^2 gives q t^2 - 2 s t
// + |w|^2 - r^2 = 0, and since s^2 + k^2 = q|w|^2 the discriminant reduces to r^2 q - k^2. For
// example, centre (0,0), point (-5,0), direction (1,0) and r 3 give s 5, k 0, q 1 and disc 9, so
// the roots are 2 and 8.
Crossing crossing(const cVector2& centre, const cVector2& point, const cVector2& direction, double radius)
{
    const double wx = centre.x - point.x;
    const double wy = centre.y - point.y;
    const double s = direction.x * wx + direction.y * wy;
    const double k = direction.x * wy - direction.y * wx;
    const double q = direction.x * direction.x + direction.y * direction.y;
    return {s, radius * radius * q - k * k, q};
}

} // namespace

double cVector2::angleTo(const cVector2& other) const
{
    constexpr double turn = 2 * pi;
    double angle = directionOf(other) - directionOf(*this);
    // The difference of two atan2 results lies within [-2pi, 2pi], so one adjustment suffices;
    // -pi/2 becomes 3pi/2.
    if (angle >= turn)
        angle -= turn;
    if (angle < 0)
        angle += turn;
    return angle;
}

double getLineCircleRoot1(const cVector2& centre, const cVector2& point, const cVector2& direction, double radius)
{
    const Crossing c = crossing(centre, point, direction, radius);
    return (c.s - std::sqrt(c.disc)) / c.q;
}

double getLineCircleRoot2(const cVector2& centre, const cVector2& point, const cVector2& direction, double radius)
{
    const Crossing c = crossing(centre, point, direction, radius);
    return (c.s + std::sqrt(c.disc)) / c.q;
}

namespace {

// By the remainder first, so that no argument makes it loop; ordinary angles
// give the same results as repeated additions of 360. A tiny negative
// remainder rounds up to 360 itself, which folds to 0.
template <class T>
T fold(T angle)
{
    if (!std::isfinite(angle))
        return 0;
    // fmod keeps the sign of its argument, so -30 stays -30 here and becomes 330 below.
    T a = std::fmod(angle, T(360));
    if (a < 0)
        a += T(360);
    // A tiny negative value such as -1e-6f plus 360 rounds to exactly 360.0f, which is returned as
    // 0.
    return a < T(360) ? a : T(0);
}

} // namespace

float foldAngle(float angle) { return fold(angle); }

template <std::same_as<double> T>
T foldAngle(T angle)
{
    return fold(angle);
}
// The explicit instantiation lets other files link to the double version defined here.
template double foldAngle<double>(double);

float mirrorAngle(float angle)
{
    const float a = foldAngle(angle);
    // For example, 90 gives 270, 370 gives 350, and both 0 and 360 give 0.
    return a == 0 ? 0.0f : 360.0f - a;
}

double getAngleDistance(float a, float b)
{
    if (!std::isfinite(a) || !std::isfinite(b))
        return 180;
    // For example, 350 and 10 give d = 340, and the shorter way round is 20.
    const double d = std::fabs(foldAngle(static_cast<double>(a)) - foldAngle(static_cast<double>(b)));
    return d > 180 ? 360 - d : d;
}
