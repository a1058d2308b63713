/*
 * Packs the surfaces left to right into one zeroed RGBA pixel buffer, records the rectangle each
 * id landed in, and makes one surface from the buffer; place then looks an id up in that record.
 */
#include "client/app/display/surface_sheet.h"

#include <algorithm>
#include <cstring>

namespace {

// Transparent pixels between and round the images, so that the renderer's
// filtering at an image's edge finds nothing of its neighbour.
constexpr int gap = 2;

} // namespace

std::unique_ptr<SurfaceSheet> SurfaceSheet::of(const std::vector<std::pair<int, CL_Surface*>>& surfaces)
{
    // Width covers every image plus a gap before, between and after them; height is the tallest
    // plus a gap above and below. A 10x8 and a 20x5 give 36 by 12, placed at (2,2)-(12,10) and
    // (14,2)-(34,7).
    int width = gap, height = 0;
    for (const auto& [id, surface] : surfaces) {
        if (!surface)
            return nullptr;
        width += surface->get_width() + gap;
        height = std::max(height, surface->get_height());
    }
    height += 2 * gap;
    CL_PixelBuffer pixels(width, height, width * 4, CL_PixelFormat::rgba8888);
    auto sheet = std::make_unique<SurfaceSheet>();
    pixels.lock();
    // Zeroing leaves the gaps, and the space below images shorter than the tallest, fully
    // transparent.
    std::memset(pixels.get_data(), 0, static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height));
    int left = gap;
    for (const auto& [id, surface] : surfaces) {
        const int w = surface->get_width(), h = surface->get_height();
        CL_PixelBuffer image = surface->get_pixeldata();
        image.lock();
        image.convert(pixels.get_data(), CL_PixelFormat::rgba8888, width * 4, CL_Rect(left, gap, left + w, gap + h),
                      CL_Rect(0, 0, w, h));
        image.unlock();
        sheet->places_[id] = CL_Rect(left, gap, left + w, gap + h);
        left += w + gap;
    }
    pixels.unlock();
    sheet->sheet_ = std::make_unique<CL_Surface>(pixels);
    return sheet;
}

std::optional<CL_Rect> SurfaceSheet::place(int id) const
{
    const auto found = places_.find(id);
    return found == places_.end() ? std::nullopt : std::optional<CL_Rect>(found->second);
}
