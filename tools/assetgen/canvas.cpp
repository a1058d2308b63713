/*
 * Implements the float RGBA canvas used for drawing textures. blend composites one colour onto a
 * pixel with straight alpha, and draw, like the header's paint template, calls it for every pixel.
 * toRgba8 quantises the result to the bytes that get PNG-encoded.
 */
#include "tools/assetgen/canvas.h"

#include <algorithm>
#include <cmath>

namespace assets {

Rgba rgb(std::uint32_t hex, float alpha)
{
    // The colour is 0xRRGGBB, so 0xFF8000 gives (1, 0.502, 0) with the given alpha.
    return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, alpha};
}

Rgba mix(const Rgba& a, const Rgba& b, float t)
{
    // All four channels, alpha included, are interpolated, with t = 0 giving a and t = 1 giving b.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill)
{
}

void Canvas::blend(int x, int y, Rgba colour, float coverage)
{
    // Pixels off the canvas are ignored, so shapes can extend past its edges.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    const float sa = std::clamp(colour.a * coverage, 0.0f, 1.0f);
    if (sa <= 0.0f)
        return;
    Rgba& d = at(x, y);
    const float outA = sa + d.a * (1.0f - sa);
    if (outA <= 0.0f)
        return;
    const float keep = d.a * (1.0f - sa);
    // Straight-alpha source-over: weight each colour by its alpha share, then divide by the output
    // alpha. For example, half-alpha white over opaque black gives mid grey with alpha 1.
    d.r = (colour.r * sa + d.r * keep) / outA;
    d.g = (colour.g * sa + d.g * keep) / outA;
    d.b = (colour.b * sa + d.b * keep) / outA;
    d.a = outA;
}

void Canvas::draw(const Canvas& source, int x, int y)
{
    for (int sy = 0; sy < source.height(); ++sy)
        for (int sx = 0; sx < source.width(); ++sx)
            blend(x + sx, y + sy, source.at(sx, sy));
}

std::vector<std::uint8_t> Canvas::toRgba8() const
{
    std::vector<std::uint8_t> out;
    out.reserve(pixels_.size() * 4);
    // Values are clamped and rounded, so 0.5 becomes 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (const Rgba& p : pixels_) {
        out.push_back(byte(p.r));
        out.push_back(byte(p.g));
        out.push_back(byte(p.b));
        out.push_back(byte(p.a));
    }
    return out;
}

} // namespace assets
