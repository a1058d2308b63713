/*
 * Converts between PNG bytes and the packed RGBA Image with libpng's simplified API, and inspects
 * a screenshot against archive images. The checks either compare chosen points of an image with
 * the screen at an offset (comparePoints), or count the pixels of a box that are near a colour or
 * inside channel limits. Box helpers clamp the box to the image, so a box hanging off an edge only
 * counts its overlap, and an empty or negative box counts zero.
 */
#include "tests/e2e/pixels.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace e2e {

std::uint32_t Image::rgbAt(int x, int y) const
{
    // Four bytes per pixel, rows packed with no padding; x and y must lie inside the image because
    // nothing here checks them.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return static_cast<std::uint32_t>(rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]);
}

Image decodePng(const std::vector<std::uint8_t>& bytes)
{
    png_image png;
    // The simplified API needs the struct zeroed and its version set before the first read call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        throw std::runtime_error("not a PNG");
    // The format is set after the header is read, so PNG_IMAGE_SIZE below yields width × height ×
    // 4 bytes and the pixels are converted to RGBA whatever the file holds.
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    // A stride of 0 asks for tightly packed rows, which matches rgbAt's indexing.
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        throw std::runtime_error("PNG does not decode");
    }
    return image;
}

void writePng(const Image& image, const std::string& path)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // Stride 0 again: rows are read packed, top to bottom.
    png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr);
}

bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance)
{
    // Compares red, green and blue separately; for example 0x102030 against 0x132030 with
    // tolerance 3 passes (red differs by exactly 3), but 0x142030 fails.
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

std::string comparePoints(const Image& screen, const Image& image, int left, int top,
                          const std::vector<PixelPoint>& points, int tolerance)
{
    for (const PixelPoint& p : points) {
        const int sx = left + p.x, sy = top + p.y;
        // Checks both the image and the screen coordinate before rgbAt, and reports a fixed
        // message on the first point that falls outside either.
        if (p.x < 0 || p.y < 0 || p.x >= image.width || p.y >= image.height || sx < 0 || sy < 0 ||
            sx >= screen.width || sy >= screen.height)
            return "point outside the images";
        const std::uint32_t want = image.rgbAt(p.x, p.y), got = screen.rgbAt(sx, sy);
        // Returns at the first mismatch, so the message names only that one point.
        if (!nearColour(want, got, tolerance)) {
            char text[128];
            std::snprintf(text, sizeof text, "screen (%d, %d) is %06x, image (%d, %d) is %06x", sx, sy, got, p.x, p.y, want);
            return text;
        }
    }
    return {};
}

int countColour(const Image& image, int left, int top, int width, int height, std::uint32_t rgb, int tolerance)
{
    int count = 0;
    // Both bounds are clamped: for example, left -5 with width 10 on any image scans only x 0
    // through 4.
    for (int y = std::max(0, top); y < std::min(image.height, top + height); ++y)
        for (int x = std::max(0, left); x < std::min(image.width, left + width); ++x)
            if (nearColour(image.rgbAt(x, y), rgb, tolerance))
                ++count;
    return count;
}

std::vector<PixelPoint> opaquePoints(const Image& image, int left, int top, int width, int height, int step,
                                     int minAlpha)
{
    std::vector<PixelPoint> points;
    // Stepping starts at the clamped corner, and step must be at least 1 for the loops to end.
    for (int y = std::max(0, top); y < std::min(image.height, top + height); y += step)
        for (int x = std::max(0, left); x < std::min(image.width, left + width); x += step)
            if (image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3] >= minAlpha)
                points.push_back({x, y});
    return points;
}

int countWithin(const Image& image, int left, int top, int width, int height, const ChannelLimits& limits)
{
    int count = 0;
    for (int y = std::max(0, top); y < std::min(image.height, top + height); ++y)
        for (int x = std::max(0, left); x < std::min(image.width, left + width); ++x) {
            const std::uint32_t c = image.rgbAt(x, y);
            const int r = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF),
                      b = static_cast<int>(c & 0xFF);
            // Every limit is inclusive, so the default limits accept any pixel and the count is
            // then the clamped box's area.
            if (r >= limits.redMin && r <= limits.redMax && g >= limits.greenMin && g <= limits.greenMax &&
                b >= limits.blueMin && b <= limits.blueMax)
                ++count;
        }
    return count;
}

} // namespace e2e
