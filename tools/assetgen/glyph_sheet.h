#pragma once
// Bitmap fonts: one cell per letter, each as wide as the letter's advance and
// one line high, packed into a sheet.
#include <string>
#include <vector>

#include "tools/assetgen/canvas.h"
#include "tools/assetgen/manifest.h"
#include "tools/assetgen/typeface.h"

namespace assets {

struct GlyphCell {
    int x, y, width, height;
};

struct GlyphSheet {
    Canvas image;
    std::vector<GlyphCell> cells; // one per letter of fontLetters()
    int spaceAdvance;
};

GlyphSheet buildGlyphSheet(const GlyphSheetSpec& entry, Typeface& face);

// The <sprite> resource of a sheet.
std::string spriteXml(const GlyphSheetSpec& entry, const GlyphSheet& sheet);
// The <font> resource (without its section).
std::string fontXml(const std::string& name, const GlyphSheetSpec& entry, const GlyphSheet& sheet);

// Escapes text for an attribute of an iso-8859-1 XML file.
std::string xmlAttribute(const std::string& latin1);

} // namespace assets
