#pragma once
// A font of the data archive measured from its glyph sheet, the way the
// library measures a bitmap font: each letter advances its cell's width (a
// blank the font's space length) plus the letter spacing, times the scale,
// truncated letter by letter. Needs the library's core set up.
#include <cstdint>
#include <map>
#include <string>

#include "tests/e2e/pixels.h"

namespace e2e {

// A letter's cell in the glyph sheet: its ink lies inside, the letter's
// top-left at the cell's top-left.
struct GlyphCell {
    int x = 0, y = 0, width = 0, height = 0;
};

struct SheetFont {
    std::map<char, GlyphCell> cells; // cell of each letter
    int spaceLength = 0;
    int lineHeight = 0;
    std::string sheetFile; // archive entry of the glyph sheet's image

    // Throws std::out_of_range for a letter the font lacks.
    int width(const std::string& text, float scale = 1.0f, int spacing = 0) const;
};

// The font resource `name` of `resourceFile` (resFonts.xml, or resGui.xml
// with a "Section/font" name) in the archive file.
SheetFont sheetFont(const std::string& archive, const std::string& name,
                    const std::string& resourceFile = "resFonts.xml");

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
// ink point of its letters (a sheet pixel of at least `minAlpha`) in its
// cell shows the colour within `tolerance`, no blank point of the cells
// (alpha 0) does, nor does the strip after the text. Returns empty when
// found, else what the best placement missed. Throws std::out_of_range for
// a letter the font lacks.
std::string findText(const Image& screen, const SheetFont& font, const Image& sheet, const TextOnScreen& want,
                     int tolerance = 24, int minAlpha = 240);

} // namespace e2e
