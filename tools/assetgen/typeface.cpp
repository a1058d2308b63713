/*
 * Wraps one FreeType library and face per Typeface, renders single characters into grey coverage
 * bitmaps and lays Latin-1 strings out onto a Canvas from them. setPixelSize fixes the size that
 * ascender, glyph, measure and draw then use, and each string call renders every character afresh
 * through glyph.
 */
#include "tools/assetgen/typeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>

namespace assets {

struct Typeface::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

Typeface::Typeface(const std::string& fontFile) : impl_(std::make_unique<Impl>())
{
    if (FT_Init_FreeType(&impl_->library) != 0)
        throw std::runtime_error("FreeType could not start");
    // A throwing constructor never reaches the destructor, so the library started above has to be
    // released here.
    if (FT_New_Face(impl_->library, fontFile.c_str(), 0, &impl_->face) != 0) {
        FT_Done_FreeType(impl_->library);
        throw std::runtime_error("cannot read font " + fontFile + " (install the Debian packages fonts-dejavu-core and fonts-dejavu-extra)");
    }
}

Typeface::~Typeface()
{
    FT_Done_Face(impl_->face);
    FT_Done_FreeType(impl_->library);
}

void Typeface::setPixelSize(int pixels)
{
    if (FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixels)) != 0)
        throw std::runtime_error("FreeType cannot set the pixel size");
}

int Typeface::ascender() const
{
    // FreeType metrics are 26.6 fixed point, so dividing by 64 gives pixels: 1152 becomes 18.
    return static_cast<int>(std::lround(impl_->face->size->metrics.ascender / 64.0));
}

Glyph Typeface::glyph(unsigned codepoint) const
{
    Glyph g;
    const FT_UInt index = FT_Get_Char_Index(impl_->face, codepoint);
    // A failed load or render returns the empty Glyph, with zero advance and no coverage, so
    // measure and draw pass over that character.
    if (FT_Load_Glyph(impl_->face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(impl_->face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return g;
    const FT_GlyphSlot slot = impl_->face->glyph;
    g.advance = static_cast<int>(std::lround(slot->advance.x / 64.0));
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.rows = static_cast<int>(slot->bitmap.rows);
    g.coverage.resize(static_cast<std::size_t>(g.width) * g.rows);
    // Rows are read pitch bytes apart in the FreeType buffer but stored packed, width bytes apart.
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x)
            g.coverage[static_cast<std::size_t>(y) * g.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    return g;
}

int Typeface::measure(const std::string& latin1) const
{
    int width = 0;
    // Each byte is taken as its own code point, which is how Latin-1 maps onto Unicode.
    for (unsigned char c : latin1)
        width += glyph(c).advance;
    return width;
}

void Typeface::draw(Canvas& canvas, const std::string& latin1, int x, int baselineY, Rgba colour) const
{
    for (unsigned char c : latin1) {
        const Glyph g = glyph(c);
        for (int gy = 0; gy < g.rows; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
                canvas.blend(x + g.left + gx, baselineY - g.top + gy, colour,
                             g.coverage[static_cast<std::size_t>(gy) * g.width + gx] / 255.0f);
        x += g.advance;
    }
}

void Typeface::drawCentred(Canvas& canvas, const std::string& latin1, int centreX, int baselineY, Rgba colour) const
{
    // Integer halving: a 101-pixel string centred at 200 starts at 150.
    draw(canvas, latin1, centreX - measure(latin1) / 2, baselineY, colour);
}

} // namespace assets
