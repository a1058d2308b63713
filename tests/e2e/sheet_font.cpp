/*
 * Loads a bitmap font's glyph cells from a resource file inside the game's zip archive, then
 * predicts how text set in it looks on screen. sheetFont reads the cells once; textPoints lays the
 * letters of a string side by side from the sheet image, classifying each pixel as ink, outline or
 * blank. findText then slides that pattern around an expected spot on a screenshot until every
 * class shows the right colour. width gives the same advance per letter without reading the sheet.
 */
#include "tests/e2e/sheet_font.h"

#include <ClanLib/core.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

namespace e2e {

// Each letter's advance is truncated to an int separately. For example, letters 10 and 8 wide with
// outline 1 (spacing -2) give 8 + 6 = 14 at scale 1, and 12 + 9 = 21 at scale 1.5.
int SheetFont::width(const std::string& text, float scale, int extraSpacing) const
{
    int total = 0;
    for (char c : text)
        total += static_cast<int>(
            (static_cast<float>(c == ' ' ? spaceLength : cells.at(c).width) + spacing() + extraSpacing) * scale);
    return total;
}

namespace {
// Splits "x,y" at the first comma; std::stoi throws when either side is not a number.
std::pair<int, int> pairOf(const std::string& text)
{
    const std::size_t comma = text.find(',');
    return {std::stoi(text.substr(0, comma)), std::stoi(text.substr(comma + 1))};
}
} // namespace

SheetFont sheetFont(const std::string& archive, const std::string& name, const std::string& resourceFile)
{
    CL_Zip_Archive zip(archive);
    // The resource file is read from inside the archive, so the library's core must already be
    // initialised.
    CL_ResourceManager rm(resourceFile, &zip, false);
    // The font resource's first child is expected to be the bitmap element carrying the letters,
    // spacelen and glyphs attributes.
    CL_DomElement element = rm.get_resource(name).get_element();
    CL_DomElement bitmap = element.get_first_child().to_element();
    const std::string letters = bitmap.get_attribute("letters");
    SheetFont font;
    font.outline = std::stoi(element.get_attribute("outline", "0"));
    font.spaceLength = std::stoi(bitmap.get_attribute("spacelen"));
    // glyphs names a second resource whose first child is the sheet image; its grid children give
    // the cells in the same order as the letters string.
    CL_DomElement image = rm.get_resource(bitmap.get_attribute("glyphs")).get_element().get_first_child().to_element();
    font.sheetFile = image.get_attribute("file");
    std::size_t i = 0;
    for (CL_DomNode n = image.get_first_child(); !n.is_null(); n = n.get_next_sibling()) {
        if (!n.is_element() || n.to_element().get_tag_name() != "grid")
            continue;
        // Cells pair up with letters by position, so their counts must match exactly in both
        // directions.
        if (i >= letters.size())
            throw std::runtime_error("font " + name + " has more cells than letters");
        const auto [x, y] = pairOf(n.to_element().get_attribute("pos"));
        const auto [width, height] = pairOf(n.to_element().get_attribute("size"));
        // A letter repeated in the letters string keeps the cell of its last grid.
        font.cells[letters[i++]] = {x, y, width, height};
        // The line height is the tallest cell, which findText uses as the height of the clear
        // strip after the text.
        font.lineHeight = std::max(font.lineHeight, height);
    }
    if (i != letters.size())
        throw std::runtime_error("font " + name + " has fewer cells than letters");
    return font;
}

TextPoints textPoints(const SheetFont& font, const Image& sheet, const std::string& text, int minAlpha)
{
    enum class Kind { Blank, Ink, Outline, Soft };
    // The map is ordered, so each output list comes out sorted by x, then y.
    std::map<std::pair<int, int>, Kind> kinds; // (x, y) -> what the last letter over it left
    int x0 = 0;
    for (char c : text) {
        if (c == ' ') {
            x0 += font.spaceLength + font.spacing();
            continue;
        }
        const GlyphCell& cell = font.cells.at(c);
        for (int y = 0; y < cell.height; ++y)
            for (int x = 0; x < cell.width; ++x) {
                const int sx = cell.x + x, sy = cell.y + y;
                if (sx < 0 || sy < 0 || sx >= sheet.width || sy >= sheet.height)
                    throw std::out_of_range("glyph cell outside its sheet");
                const std::uint8_t* p = &sheet.rgba[(static_cast<std::size_t>(sy) * sheet.width + sx) * 4];
                // A new position starts as blank. A later letter's alpha-0 pixel leaves the kind
                // unchanged, while any covering pixel overwrites it, so the last visible letter
                // decides.
                Kind& kind = kinds.try_emplace({x0 + x, y}, Kind::Blank).first->second;
                // Ink is the fill (all of a sheet without an outline), the
                // outline black; what the outline and the fill share counts
                // as neither.
                if (p[3] >= minAlpha && (font.outline == 0 || p[0] >= 240))
                    kind = Kind::Ink;
                else if (p[3] >= minAlpha && p[0] <= 15)
                    kind = Kind::Outline;
                else if (p[3] > 0)
                    kind = Kind::Soft;
            }
        // The negative spacing of outlined fonts pulls the next cell back over this one's outline.
        x0 += cell.width + font.spacing();
    }
    TextPoints points;
    // Soft pixels (faint alpha, or strong alpha with a mid red in an outlined font) go into no
    // list and are never checked.
    for (const auto& [at, kind] : kinds) {
        const PixelPoint p{at.first, at.second};
        if (kind == Kind::Ink)
            points.ink.push_back(p);
        else if (kind == Kind::Outline)
            points.outline.push_back(p);
        else if (kind == Kind::Blank)
            points.blank.push_back(p);
    }
    // Adds the last letter's spacing back so width spans the drawn pixels. For example, cells 10
    // and 8 wide with spacing -2 end with x0 = 14, giving width 16, the columns 0 through 15.
    points.width = x0 - font.spacing();
    return points;
}

std::string findText(const Image& screen, const SheetFont& font, const Image& sheet, const TextOnScreen& want,
                     int tolerance, int minAlpha)
{
    const TextPoints points = textPoints(font, sheet, want.text, minAlpha);
    // Text made only of spaces has no ink and is reported as not found.
    if (points.ink.empty())
        return "\"" + want.text + "\" has no ink";
    const auto colourAt = [&](int x, int y, std::uint32_t& rgb) {
        if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
            return false;
        rgb = screen.rgbAt(x, y);
        return true;
    };
    std::size_t bestMisses = 0;
    std::string best;
    // Tries every offset within the slack, (2 × 4 + 1)² = 81 placements by default, and stops at
    // the first one with no misses.
    for (int dy = -want.slack; dy <= want.slack; ++dy)
        for (int dx = -want.slack; dx <= want.slack; ++dx) {
            const int left = want.left + dx, top = want.top + dy;
            std::size_t missedInk = 0, missedOutline = 0, inkInBlank = 0, inkAfter = 0;
            std::uint32_t rgb = 0;
            for (const PixelPoint& p : points.ink)
                if (!colourAt(left + p.x, top + p.y, rgb) || !nearColour(rgb, want.rgb, tolerance))
                    ++missedInk;
            for (const PixelPoint& p : points.outline)
                if (!colourAt(left + p.x, top + p.y, rgb) || !nearColour(rgb, 0x000000, tolerance))
                    ++missedOutline;
            for (const PixelPoint& p : points.blank)
                if (colourAt(left + p.x, top + p.y, rgb) && nearColour(rgb, want.rgb, tolerance))
                    ++inkInBlank;
            // The strip to the right is lineHeight rows tall and clearAfter columns wide, so a
            // clearAfter of 0 skips it.
            for (int y = top; y < top + font.lineHeight; ++y)
                for (int x = left + points.width; x < left + points.width + want.clearAfter; ++x)
                    if (colourAt(x, y, rgb) && nearColour(rgb, want.rgb, tolerance))
                        ++inkAfter;
            // All four kinds of miss weigh the same in choosing the best placement.
            const std::size_t misses = missedInk + missedOutline + inkInBlank + inkAfter;
            if (misses == 0)
                return {};
            // Only strictly fewer misses replace the best, so among ties the earliest placement in
            // scan order is reported.
            if (best.empty() || misses < bestMisses) {
                bestMisses = misses;
                char text[240];
                std::snprintf(text, sizeof text,
                              "at best (%d, %d): %zu of %zu ink points and %zu of %zu outline points missing, %zu "
                              "blank points and %zu after the text in the colour",
                              left, top, missedInk, points.ink.size(), missedOutline, points.outline.size(),
                              inkInBlank, inkAfter);
                best = "\"" + want.text + "\" not found near (" + std::to_string(want.left) + ", " +
                       std::to_string(want.top) + "); " + text;
            }
        }
    return best;
}

} // namespace e2e
