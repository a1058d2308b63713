#pragma once
// A font of the data archive measured from its glyph sheet, the way the
// library measures a bitmap font: each letter advances its cell's width (a
// blank the font's space length) plus the letter spacing, times the scale,
// truncated letter by letter. Needs the library's core set up.
#include <map>
#include <string>

namespace e2e {

struct SheetFont {
    std::map<char, int> cells; // cell width of each letter
    int spaceLength = 0;
    int lineHeight = 0;

    // Throws std::out_of_range for a letter the font lacks.
    int width(const std::string& text, float scale = 1.0f, int spacing = 0) const;
};

// The font resource `name` of resFonts.xml in the archive file.
SheetFont sheetFont(const std::string& archive, const std::string& name);

} // namespace e2e
