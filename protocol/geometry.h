#pragma once
// Angles and the arena ring. Screen angles are degrees at the arena centre,
// measured from the positive x axis with y pointing down (clockwise on the
// screen); a mirrored angle is 360 minus a screen angle.
#include <concepts>

// A two-component vector in screen pixels (y grows downwards).
struct cVector2 {
    double x = 0;
    double y = 0;

    double length() const;
    cVector2 scale(double factor) const;
    // The unit vector of the same direction; the zero vector stays zero.
    cVector2 normalize() const;
    // The clockwise turn on the screen from this direction to `other`'s, in
    // radians in [0, 2*pi); a zero vector counts as pointing along +x.
    double angleTo(const cVector2& other) const;
};

// Where point + t * direction crosses the circle of `radius` around `centre`:
// the smaller (Root1) and the larger (Root2) t, in multiples of the
// direction. Both are NaN when the line misses the circle or the direction
// is zero; callers decide what that means.
double getLineCircleRoot1(const cVector2& centre, const cVector2& point, const cVector2& direction, double radius);
double getLineCircleRoot2(const cVector2& centre, const cVector2& point, const cVector2& direction, double radius);

// 360 - a, folded into [0, 360); 0 and 360 both give 0. A non-finite angle
// gives 0.
float mirrorAngle(float angle);

// The shorter way round between two angles, in [0, 180]. A non-finite
// argument gives 180, so a bad angle is never near anything.
double getAngleDistance(float a, float b);

// Any angle folded into [0, 360) by its remainder, so that no value makes
// it loop; an angle already in range comes back unchanged. A non-finite
// angle gives 0.
float foldAngle(float angle);
// The same fold in double precision, taken by a double argument only (an
// integer goes to the float one): -1e-6f folds to 0, -1e-6 to 359.999999.
template <std::same_as<double> T>
T foldAngle(T angle);

// Degrees and radians.
inline constexpr double pi = 3.14159265358979323846;
inline constexpr double radians(double degrees) { return degrees * pi / 180.0; }
inline constexpr double degrees(double radians) { return radians * 180.0 / pi; }
