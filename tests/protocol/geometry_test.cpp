/*
 * Checks the protocol geometry helpers: folding angles into [0, 360), mirroring them, the
 * shorter-way distance between two angles, line–circle crossings and 2D vector operations. Most
 * tests run a table of inputs and expected results through one function. Separate tests push huge,
 * infinite and NaN inputs through the same functions and require a result in range, 0, 180 or NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protocol/geometry.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Each expected value is the negated angle taken into [0, 360): 90 mirrors to 270, and 725 mirrors
// to 355. The tiny negative case expects exactly 0.
TEST(MirrorAngle, FoldsIntoZeroTo360)
{
    const struct {
        float in, out;
    } cases[] = {{0, 0}, {360, 0}, {720, 0}, {180, 180}, {359.5f, 0.5f}, {-90, 90}, {725, 355}, {90, 270}, {-1e-7f, 0}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(mirrorAngle(c.in), c.out) << c.in;
}

TEST(MirrorAngle, HugeAndNonFiniteAnglesReturnAtOnce)
{
    for (float huge : {1e30f, -1e30f, 8.6e9f}) {
        const float m = mirrorAngle(huge);
        EXPECT_GE(m, 0) << huge;
        EXPECT_LT(m, 360) << huge;
    }
    EXPECT_EQ(mirrorAngle(inf), 0);
    EXPECT_EQ(mirrorAngle(-inf), 0);
    EXPECT_EQ(mirrorAngle(nan), 0);
}

// The result is the shorter arc as a double: 350 and 10 are 20 apart, not 340, and 0 and 360 are
// the same direction.
TEST(AngleDistance, ShorterWayRound)
{
    const struct {
        float a, b;
        double d;
    } cases[] = {{350, 10, 20}, {10, 350, 20}, {0, 180, 180}, {90, 270.5f, 179.5},
                 {-10, 10, 20}, {0, 360, 0},   {-720, 0, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(getAngleDistance(c.a, c.b), c.d, 1e-9) << c.a << " " << c.b;
}

// Non-finite input on either side yields 180, so it always reads as the farthest possible
// distance.
TEST(AngleDistance, HugeAnglesStayInRangeAndNonFiniteIsNeverNear)
{
    const double d = getAngleDistance(1e30f, 0);
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 180);
    for (float bad : {inf, -inf, nan}) {
        EXPECT_EQ(getAngleDistance(bad, 0), 180);
        EXPECT_EQ(getAngleDistance(0, bad), 180);
    }
}

// Mirroring both angles must keep their distance. The grid crosses several turns in both
// directions, and 1e-4 allows for float rounding in the folded angles.
TEST(AngleDistance, DoesNotDependOnOrientation)
{
    for (float a = -400; a <= 800; a += 37.5f)
        for (float b = -400; b <= 800; b += 41.25f)
            EXPECT_NEAR(getAngleDistance(mirrorAngle(a), mirrorAngle(b)), getAngleDistance(a, b), 1e-4)
                << a << " " << b;
}

// The −1e-6 case expects 0 because 360 − 1e-6 rounds to 360 in float, and 360 itself must not be
// returned.
TEST(AngleFold, FoldsAnyAngleIntoACircle)
{
    EXPECT_NEAR(foldAngle(360.4f), 0.4f, 1e-4);
    EXPECT_NEAR(foldAngle(-0.3f), 359.7f, 1e-4);
    EXPECT_EQ(foldAngle(0), 0);
    EXPECT_EQ(foldAngle(359.99f), 359.99f);
    EXPECT_EQ(foldAngle(-1e-6f), 0);
    for (float huge : {1e12f, -1e12f, 1e30f, -3.4e38f}) {
        EXPECT_GE(foldAngle(huge), 0) << huge;
        EXPECT_LT(foldAngle(huge), 360) << huge;
    }
    EXPECT_EQ(foldAngle(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(foldAngle(std::nanf("")), 0);
}

// A double folds in double precision: what rounds to 360 as a float does not
// as a double.
TEST(AngleFold, ADoubleFoldsInItsOwnPrecision)
{
    // In double, 360 − 1e-6 stays below 360 and is kept, while −1e-20 is below double spacing at
    // 360 and still folds to 0.
    const struct {
        double in, out;
    } cases[] = {{-1e-6, 360 - 1e-6}, {-0.3, 359.7}, {720.5, 0.5}, {360, 0}, {-720, 0}, {-1e-20, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(foldAngle(c.in), c.out) << c.in;
    for (double huge : {1e300, -1e300, 8.6e9}) {
        EXPECT_GE(foldAngle(huge), 0) << huge;
        EXPECT_LT(foldAngle(huge), 360) << huge;
    }
    EXPECT_EQ(foldAngle(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(foldAngle(-std::numeric_limits<double>::infinity()), 0);
    // The distance folds its angles as doubles: -0.3f is 0.3000000119 from 0.
    EXPECT_DOUBLE_EQ(getAngleDistance(-0.3f, 0), static_cast<double>(0.3f));
}

// Roots are the t at which point + t·direction meets the circle, smaller first. Doubling the
// direction halves them, so radius 356 gives ∓356 with {1, 0} and ∓178 with {2, 0}.
TEST(LineCircleRoots, CrossingsAlongTheDirection)
{
    const cVector2 centre{512, 384};
    EXPECT_DOUBLE_EQ(getLineCircleRoot1(centre, centre, {1, 0}, 356), -356);
    EXPECT_DOUBLE_EQ(getLineCircleRoot2(centre, centre, {1, 0}, 356), 356);
    EXPECT_DOUBLE_EQ(getLineCircleRoot1(centre, centre, {2, 0}, 356), -178);
    EXPECT_DOUBLE_EQ(getLineCircleRoot2(centre, centre, {2, 0}, 356), 178);
    // A point off the centre: the exit lies where the circle is.
    const cVector2 point{512 + 100, 384};
    // The point is 100 right of the centre, so moving along y the exit t satisfies 100² + t² =
    // 200², giving t ≈ 173.2.
    const double t = getLineCircleRoot2(centre, point, {0, 1}, 200);
    EXPECT_NEAR(std::hypot(100.0, t), 200, 1e-9);
}

TEST(LineCircleRoots, MissOrZeroDirectionIsNotANumber)
{
    EXPECT_TRUE(std::isnan(getLineCircleRoot1({0, 10}, {0, 0}, {1, 0}, 5)));
    EXPECT_TRUE(std::isnan(getLineCircleRoot2({0, 10}, {0, 0}, {1, 0}, 5)));
    EXPECT_TRUE(std::isnan(getLineCircleRoot1({0, 0}, {1, 1}, {0, 0}, 5)));
    EXPECT_TRUE(std::isnan(getLineCircleRoot2({0, 0}, {1, 1}, {0, 0}, 5)));
}

TEST(Vector2, NormalizeAndLength)
{
    const struct {
        cVector2 in, out;
    } cases[] = {{{3, 4}, {0.6, 0.8}}, {{0, 0}, {0, 0}}, {{0, -2}, {0, -1}}};
    for (const auto& c : cases) {
        const cVector2 n = c.in.normalize();
        EXPECT_DOUBLE_EQ(n.x, c.out.x);
        EXPECT_DOUBLE_EQ(n.y, c.out.y);
    }
    EXPECT_DOUBLE_EQ((cVector2{3, 4}).length(), 5);
    const cVector2 s = cVector2{3, 4}.scale(-2);
    EXPECT_DOUBLE_EQ(s.x, -6);
    EXPECT_DOUBLE_EQ(s.y, -8);
}

TEST(Vector2, AngleToIsTheClockwiseTurnOnTheScreen)
{
    // Angles run from 0 to under 2π, clockwise with y pointing down: +x to +y is π/2, and the
    // reverse turn is 3π/2 rather than −π/2. From a zero vector the result is the same as from +x.
    const struct {
        cVector2 from, to;
        double angle;
    } cases[] = {{{1, 0}, {0, 1}, pi / 2},  {{0, 1}, {1, 0}, 3 * pi / 2}, {{1, 0}, {-1, 0}, pi},
                 {{1, 0}, {1, 0}, 0},       {{0, 0}, {0, -1}, 3 * pi / 2}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.from.angleTo(c.to), c.angle, 1e-12) << c.to.x << " " << c.to.y;
}

} // namespace
