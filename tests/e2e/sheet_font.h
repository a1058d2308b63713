#pragma once
// A font of the data archive measured from its glyph sheet, the way the
// library measures a bitmap font: each letter advances its cell's width (a
// blank the font's space length) plus the letter spacing, times the scale,
// truncated letter by letter. The letter spacing is the one the game sets for
// the font's outline, plus any the caller adds. Needs the library's core set up.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/pixels.h"

namespace e2e {

// A letter's cell in the glyph sheet: its ink and outline lie inside, the
// letter's top-left at the cell's top-left.
struct GlyphCell {
    int x = 0, y = 0, width = 0, height = 0;
};

struct SheetFont {
    std::map<char, GlyphCell> cells; // cell of each letter
    int spaceLength = 0;
    int lineHeight = 0;
    int outline = 0;       // width of the dark outline around the glyphs
    std::string sheetFile; // archive entry of the glyph sheet's image

    // The letter spacing the game draws the font with.
    int spacing() const { return -2 * outline; }
    // Throws std::out_of_range for a letter the font lacks.
    int width(const std::string& text, float scale = 1.0f, int extraSpacing = 0) const;
};

// The font resource `name` of `resourceFile` (resFonts.xml, or resGui.xml
// with a "Section/font" name) in the archive file.
SheetFont sheetFont(const std::string& archive, const std::string& name,
                    const std::string& resourceFile = "resFonts.xml");

// The text's points relative to its top-left, drawn at scale 1: ink,
// outline, and blank cell pixels. A letter is drawn over the one before it.
struct TextPoints {
    std::vector<PixelPoint> ink, outline, blank;
    int width = 0;
};
TextPoints textPoints(const SheetFont& font, const Image& sheet, const std::string& text, int minAlpha = 240);

// Where the screen should show `text` drawn at scale 1 with its top-left
// about at (left, top) in colour `rgb`.
struct TextOnScreen {
    std::string text;
    int left = 0, top = 0;
    std::uint32_t rgb = 0;
    // The whole text may sit this far off in x and in y.
    int slack = 4;
    // Pixels right of the text's last letter that must hold none of its
    // colour (0: the text may go on).
    int clearAfter = 8;
};

// Finds the text on the screen: for one placement within the slack, every
// ink point of its letters (a light sheet pixel of at least `minAlpha`) shows
// the colour within `tolerance`, every outline point (a dark one of at least
// `minAlpha`) shows black within `tolerance`, no blank point of the cells
// (alpha 0) shows the colour, nor does the strip after the text. Letters are
// laid over each other in order, as the library draws them. Returns empty
// when found, else what the best placement missed. Throws std::out_of_range
// for a letter the font lacks.
std::string findText(const Image& screen, const SheetFont& font, const Image& sheet, const TextOnScreen& want,
                     int tolerance = 24, int minAlpha = 240);

} // namespace e2e
