#pragma once
// A floating-point RGBA image with the few drawing operations the textures
// are made of. Colours are straight (not premultiplied) alpha in 0..1.
#include <cstdint>
#include <vector>

namespace assets {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba rgb(std::uint32_t hex, float alpha = 1.0f);
Rgba mix(const Rgba& a, const Rgba& b, float t);

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    Rgba& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    const Rgba& at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

    // Source-over compositing of `colour` with its alpha scaled by `coverage`.
    void blend(int x, int y, Rgba colour, float coverage = 1.0f);

    // Calls shader(x + 0.5, y + 0.5) for every pixel and composites the result.
    template <class Shader>
    void paint(Shader shader)
    {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                blend(x, y, shader(x + 0.5f, y + 0.5f));
    }

    // Multiplies every pixel's alpha by mask(x + 0.5, y + 0.5).
    template <class Mask>
    void maskAlpha(Mask mask)
    {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                at(x, y).a *= mask(x + 0.5f, y + 0.5f);
    }

    // Composites `source` with its top-left corner at (x, y).
    void draw(const Canvas& source, int x, int y);

    // 8-bit RGBA rows, top to bottom.
    std::vector<std::uint8_t> toRgba8() const;

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

} // namespace assets
