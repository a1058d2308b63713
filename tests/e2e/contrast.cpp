/*
 * Measures how well text on a screenshot reads. measureText sorts the pixels in and around the
 * text's box into fill, edge and surround by their step distance from the nearest fill pixel. It
 * converts each pixel to relative luminance through linear and relativeLuminance, then forms two
 * contrast ratios from medians and quartiles taken by percentile. percentile reorders the vector
 * it is given, so each group is built fresh on every call.
 */
#include "tests/e2e/contrast.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace e2e {

namespace {

double linear(int channel)
{
    // The sRGB transfer curve: a channel of 10 gives c ≈ 0.039, under 0.04045, so the result is
    // 0.039 / 12.92 ≈ 0.0030, while 255 gives exactly 1.
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The value below which `share` of the values lie.
double percentile(std::vector<double>& values, double share)
{
    if (values.empty())
        return 0;
    // The index is truncated, not rounded: with 4 values, share 0.25 gives (4 - 1) * 0.25 = 0.75,
    // which picks index 0 (the smallest), and share 0.5 picks index 1.
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(values.size() - 1) * share);
    // nth_element only partitions around the chosen position, so the vector is left reordered but
    // not sorted.
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

} // namespace

double relativeLuminance(std::uint32_t rgb)
{
    // The three weights sum to 1, so white (0xffffff) gives 1 and black gives 0.
    return 0.2126 * linear(static_cast<int>(rgb >> 16 & 0xff)) + 0.7152 * linear(static_cast<int>(rgb >> 8 & 0xff)) +
           0.0722 * linear(static_cast<int>(rgb & 0xff));
}

// The order of the arguments does not matter; equal luminances give 1, and white against black
// gives 1.05 / 0.05 = 21.
double contrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

std::string TextContrast::describe() const
{
    char text[120];
    std::snprintf(text, sizeof text, "%.2f (fill/edge %.2f, edge/surround %.2f, %d fill pixels)", ratio(), fillToEdge,
                  edgeToSurround, fillPixels);
    return text;
}

TextContrast measureText(const Image& screen, const TextArea& area)
{
    // The window is the box widened by reach on every side and clipped to the screen; a box near
    // the screen's edge simply gets fewer surround pixels.
    constexpr int reach = 7;
    const int left = std::max(0, area.left - reach), top = std::max(0, area.top - reach);
    const int right = std::min(screen.width, area.right + reach), bottom = std::min(screen.height, area.bottom + reach);
    const int w = right - left, h = bottom - top;
    TextContrast result;
    // An empty or wholly off-screen window leaves the defaults: 0 fill pixels and both ratios 1.
    if (w <= 0 || h <= 0)
        return result;
    // Steps from the nearest fill pixel, up to reach + 1.
    std::vector<int> steps(static_cast<std::size_t>(w) * h, reach + 1);
    std::vector<double> fill, edge, surround;
    // Only pixels inside the box itself, and on the screen, can count as fill.
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, screen.height); ++y)
        for (int x = std::max(area.left, 0); x < std::min(area.right, screen.width); ++x) {
            const std::uint32_t rgb = screen.rgbAt(x, y);
            if (!nearColour(rgb, area.rgb, area.tolerance))
                continue;
            fill.push_back(relativeLuminance(rgb));
            // Each fill pixel stamps a 15 by 15 square, keeping the smallest max(|dx|, |dy|) per
            // cell; a pixel two right of and one below a fill pixel gets 2.
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int nx = x + dx - left, ny = y + dy - top;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    int& s = steps[static_cast<std::size_t>(ny) * w + nx];
                    s = std::min(s, std::max(std::abs(dx), std::abs(dy)));
                }
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int s = steps[static_cast<std::size_t>(y) * w + x];
            const std::uint32_t rgb = screen.rgbAt(left + x, top + y);
            // Pixels in the fill colour outside the box count in no group, and pixels never
            // stamped keep reach + 1 = 8, so both branches below skip them.
            if (s == 0 || nearColour(rgb, area.rgb, area.tolerance))
                continue;
            if (s <= 3)
                edge.push_back(relativeLuminance(rgb));
            else if (s <= reach)
                surround.push_back(relativeLuminance(rgb));
        }
    result.fillPixels = static_cast<int>(fill.size());
    // Without all three groups no ratio is computed, but fillPixels is still set, so describe()
    // shows how much fill was found.
    if (fill.empty() || edge.empty() || surround.empty())
        return result;
    const double f = percentile(fill, 0.5), s = percentile(surround, 0.5);
    // The outline is a thin dark stroke among the edge's pixels: their
    // darkest quarter stands for it. The fill counts against the quarter of
    // the edge furthest from it: the outline round a light fill, what lies
    // round a dark one.
    const double dark = percentile(edge, 0.25), light = percentile(edge, 0.75);
    // The edge's median picks the side: a fill at luminance 0.8 with an edge median of 0.3 is
    // compared with the dark quarter, and a darker fill with the light quarter.
    result.fillToEdge = contrastRatio(f, f >= percentile(edge, 0.5) ? dark : light);
    result.edgeToSurround = contrastRatio(dark, s);
    return result;
}

} // namespace e2e
