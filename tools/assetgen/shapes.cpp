/*
 * Supplies signed-distance functions for circles, rings, rounded rectangles, segments, polygons
 * and polylines, along with point generators for stars and jagged lines and seeded value noise. A
 * distance is negative inside its shape and becomes antialiased coverage through coverage() in the
 * header. The noise hashes integer lattice corners with a seed and blends between them. lightning
 * draws its offsets from an Rng passed by reference, so the same seed and the same call order give
 * the same line.
 */
#include "tools/assetgen/shapes.h"

#include <algorithm>
#include <numbers>

namespace assets {

float sdCircle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

float sdRing(float x, float y, float cx, float cy, float r, float halfWidth)
{
    // The distance to the circle of radius r is folded by fabs, so the ring is the band r ±
    // halfWidth; with r 10 and halfWidth 2, a point 13 away gives 1 and one 10 away gives -2.
    return std::fabs(std::hypot(x - cx, y - cy) - r) - halfWidth;
}

float sdRoundRect(float x, float y, float left, float top, float right, float bottom, float radius)
{
    // The point is folded into one quadrant about the centre and measured to a box shrunk by the
    // radius, and then the radius is subtracted; for box 0..10 with radius 2, the point (12,5)
    // gives qx 4 and qy -3, so the result is 4 - 2 = 2.
    const float cx = (left + right) / 2, cy = (top + bottom) / 2;
    const float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    return std::hypot(std::fmax(qx, 0.0f), std::fmax(qy, 0.0f)) + std::fmin(std::fmax(qx, qy), 0.0f) - radius;
}

namespace {
float distanceToSegment(float x, float y, Point a, Point b)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // The point is projected onto the segment with t clamped to 0..1, so points past an end
    // measure to that endpoint; a zero-length segment uses t = 0, which is the distance to a.
    float t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}
} // namespace

float sdSegment(float x, float y, Point a, Point b, float halfWidth) { return distanceToSegment(x, y, a, b) - halfWidth; }

float sdPolygon(float x, float y, const std::vector<Point>& polygon)
{
    float best = 1e9f;
    bool inside = false;
    const std::size_t n = polygon.size();
    // j trails i and starts at the last vertex, so the closing edge from the last vertex to the
    // first is measured too; an empty polygon skips the loop and returns 1e9.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point a = polygon[j], b = polygon[i];
        best = std::min(best, distanceToSegment(x, y, a, b));
        // This is an even-odd crossing test: each edge crossed by a ray running toward positive x
        // flips inside. The first condition excludes horizontal edges, so the divisor a.y - b.y is
        // never zero.
        if ((b.y > y) != (a.y > y) && x < (a.x - b.x) * (y - b.y) / (a.y - b.y) + b.x)
            inside = !inside;
    }
    // The magnitude is always the distance to the nearest edge; only the sign comes from the
    // crossing test.
    return inside ? -best : best;
}

float sdPolyline(float x, float y, const std::vector<Point>& line, float halfWidth)
{
    float best = 1e9f;
    // A line with fewer than two points has no segments and yields 1e9 - halfWidth.
    for (std::size_t i = 1; i < line.size(); ++i)
        best = std::min(best, distanceToSegment(x, y, line[i - 1], line[i]));
    return best - halfWidth;
}

// Emits 2 * points vertices that alternate outer and inner radius, 180/points degrees apart,
// starting at turnDegrees; five points give ten vertices 36 degrees apart.
std::vector<Point> star(Point centre, float outer, float inner, int points, float turnDegrees)
{
    std::vector<Point> out;
    for (int i = 0; i < points * 2; ++i) {
        const float angle = (turnDegrees + 180.0f * i / points) * std::numbers::pi_v<float> / 180.0f;
        const float r = (i % 2 == 0) ? outer : inner;
        out.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
    }
    return out;
}

namespace {
std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed)
{
    std::uint32_t h = seed * 374761393u + static_cast<std::uint32_t>(x) * 668265263u +
                      static_cast<std::uint32_t>(y) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// The low 16 bits of the hash are scaled to 0..1.
float lattice(std::int32_t x, std::int32_t y, std::uint32_t seed) { return (hash(x, y, seed) & 0xFFFF) / 65535.0f; }
} // namespace

float valueNoise(float x, float y, std::uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    // The fractional parts are eased by smooth, so the bilinear blend of the four corners has no
    // creases along lattice lines.
    const float tx = smooth(0, 1, x - fx), ty = smooth(0, 1, y - fy);
    const float top = lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * tx;
    const float bottom = lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

float fractalNoise(float x, float y, float scale, int octaves, std::uint32_t seed)
{
    // Each octave halves both weight and scale and uses seed + 101 * i, and the sum is divided by
    // the total weight so the result stays in 0..1; three octaves weigh 1, 0.5 and 0.25, for a
    // total of 1.75.
    float sum = 0, weight = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += valueNoise(x / scale, y / scale, seed + static_cast<std::uint32_t>(i) * 101u) * weight;
        total += weight;
        weight *= 0.5f;
        scale *= 0.5f;
    }
    return sum / total;
}

std::uint32_t Rng::next()
{
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// The low 24 bits are divided by 2^24 - 1, so both lo and hi themselves can come out.
float Rng::uniform(float lo, float hi) { return lo + (hi - lo) * ((next() & 0xFFFFFF) / 16777215.0f); }

std::vector<Point> lightning(Point from, Point to, float roughness, int depth, Rng& rng)
{
    // Each level splits every segment at its midpoint and moves that point along the perpendicular
    // by a random amount in ±spread. The point count goes 2, 3, 5, 9 and so on, reaching 2^depth +
    // 1, while spread shrinks by 0.55 per level.
    std::vector<Point> line = {from, to};
    float spread = roughness;
    for (int level = 0; level < depth; ++level) {
        std::vector<Point> finer;
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const Point a = line[i], b = line[i + 1];
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float len = std::hypot(dx, dy);
            const float offset = rng.uniform(-spread, spread);
            finer.push_back(a);
            finer.push_back({(a.x + b.x) / 2 - dy / len * offset, (a.y + b.y) / 2 + dx / len * offset});
        }
        // The loop adds only each segment's start and midpoint, so the final endpoint is appended
        // once here.
        finer.push_back(line.back());
        line = std::move(finer);
        spread *= 0.55f;
    }
    return line;
}

} // namespace assets
