#pragma once
// Comparing what the screen shows with the archive's images.
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // rows top to bottom

    std::uint32_t rgbAt(int x, int y) const; // 0xRRGGBB
};

// Throws std::runtime_error when the bytes are not a PNG.
Image decodePng(const std::vector<std::uint8_t>& bytes);
void writePng(const Image& image, const std::string& path);

// Each channel of the two 0xRRGGBB colours within `tolerance`.
bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance = 3);

struct PixelPoint {
    int x, y;
};

// Compares the screen at (left + p.x, top + p.y) with the image at p for
// every point, each channel within `tolerance`. Returns a description of the
// first mismatch, or empty when all match.
std::string comparePoints(const Image& screen, const Image& image, int left, int top,
                          const std::vector<PixelPoint>& points, int tolerance = 3);

// Pixels in the box whose colour is within `tolerance` of `rgb`.
int countColour(const Image& image, int left, int top, int width, int height, std::uint32_t rgb, int tolerance = 3);

// The points of the image's box (image coordinates) with an alpha of at least
// `minAlpha` (opaque by default), every `step`-th in x and y.
std::vector<PixelPoint> opaquePoints(const Image& image, int left, int top, int width, int height, int step = 1,
                                     int minAlpha = 255);

// Per-channel limits, each inclusive.
struct ChannelLimits {
    int redMin = 0, redMax = 255;
    int greenMin = 0, greenMax = 255;
    int blueMin = 0, blueMax = 255;
};
// Pixels in the box whose every channel lies within its limits.
int countWithin(const Image& image, int left, int top, int width, int height, const ChannelLimits& limits);

} // namespace e2e
