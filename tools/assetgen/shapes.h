#pragma once
// Signed distances (negative inside) of the shapes the textures are drawn
// from, and the antialiased coverage of a distance.
#include <cmath>
#include <cstdint>
#include <vector>

namespace assets {

struct Point {
    float x, y;
};

inline float coverage(float distance) { return std::fmin(1.0f, std::fmax(0.0f, 0.5f - distance)); }
inline float smooth(float edge0, float edge1, float v)
{
    const float t = std::fmin(1.0f, std::fmax(0.0f, (v - edge0) / (edge1 - edge0)));
    return t * t * (3.0f - 2.0f * t);
}

float sdCircle(float x, float y, float cx, float cy, float r);
float sdRing(float x, float y, float cx, float cy, float r, float halfWidth);
float sdRoundRect(float x, float y, float left, float top, float right, float bottom, float radius);
float sdSegment(float x, float y, Point a, Point b, float halfWidth);
// Distance to a closed polygon (any winding, may be concave).
float sdPolygon(float x, float y, const std::vector<Point>& polygon);
// Distance to an open polyline of the given half width.
float sdPolyline(float x, float y, const std::vector<Point>& line, float halfWidth);

std::vector<Point> star(Point centre, float outer, float inner, int points, float turnDegrees = -90.0f);

// Deterministic value noise in 0..1; `octaves` layers of fractal noise.
float valueNoise(float x, float y, std::uint32_t seed);
float fractalNoise(float x, float y, float scale, int octaves, std::uint32_t seed);

// A small seeded generator for jagged shapes.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    std::uint32_t next();
    float uniform(float lo, float hi);

private:
    std::uint32_t state_;
};

// A jagged line from `from` to `to` by midpoint displacement.
std::vector<Point> lightning(Point from, Point to, float roughness, int depth, Rng& rng);

} // namespace assets
