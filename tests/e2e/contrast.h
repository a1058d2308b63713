#pragma once
// How well a text on a screenshot reads: the contrast ratio of relative
// luminances (sRGB, as defined by WCAG 2) between the text's strokes and the
// pixels just around them.
#include <cstdint>
#include <string>

#include "tests/e2e/pixels.h"

namespace e2e {

// Relative luminance of an 0xRRGGBB colour, 0 (black) to 1 (white).
double relativeLuminance(std::uint32_t rgb);
// (lighter + 0.05) / (darker + 0.05): 1 to 21.
double contrastRatio(double luminanceA, double luminanceB);

// A text on the screen: the box it lies in and the colour its fill shows.
struct TextArea {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::uint32_t rgb = 0;
    // Each channel of a fill pixel within this much of the colour.
    int tolerance = 40;
};

struct TextContrast {
    int fillPixels = 0;
    double fillToEdge = 1;     // the fill against its edge (the outline, if any)
    double edgeToSurround = 1; // the edge against what lies around it
    // The better of the two: the fill reads against its outline, or the
    // outline against what lies around it.
    double ratio() const { return fillToEdge > edgeToSurround ? fillToEdge : edgeToSurround; }
    std::string describe() const;
};

// Fill pixels are those of the box in the text's colour; the edge, the
// pixels one to three steps (8-neighbourhood) from the fill that are not
// fill; the surround, those four to seven steps away. Fill and surround count
// by their median luminance. The edge, where the glyphs' dark outline is a
// thin stroke among blended pixels, counts by its darkest quarter against
// the surround; the fill is set against the edge's quarter furthest from it.
TextContrast measureText(const Image& screen, const TextArea& area);

} // namespace e2e
