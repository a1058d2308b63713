#include "tools/assetgen/glyph_sheet.h"

#include <algorithm>

namespace assets {

namespace {
constexpr int sheetWidth = 1024;
constexpr int padding = 2; // keeps neighbours apart when a scaled font filters
} // namespace

GlyphSheet buildGlyphSheet(const GlyphSheetSpec& entry, Typeface& face)
{
    face.setPixelSize(entry.pixelSize);
    const int baseline = std::min(entry.baseline > 0 ? entry.baseline : face.ascender(), entry.lineHeight - 1);
    const std::string letters = fontLetters();

    struct Placed {
        Glyph glyph;
        int cellWidth;
        int inkOffset;
    };
    std::vector<Placed> glyphs;
    for (unsigned char c : letters) {
        Placed p{face.glyph(c), 0, 0};
        p.cellWidth = std::max(1, p.glyph.advance);
        if (c == '-' && entry.dashCell > 0) {
            p.cellWidth = entry.dashCell;
            p.inkOffset = (entry.dashCell - p.glyph.advance) / 2;
        }
        glyphs.push_back(std::move(p));
    }

    std::vector<GlyphCell> cells;
    int x = padding, y = padding;
    for (const Placed& p : glyphs) {
        if (x + p.cellWidth + padding > sheetWidth) {
            x = padding;
            y += entry.lineHeight + padding;
        }
        cells.push_back({x, y, p.cellWidth, entry.lineHeight});
        x += p.cellWidth + padding;
    }
    Canvas image(sheetWidth, y + entry.lineHeight + padding);

    Rgba ink = rgb(entry.colour & 0xFFFFFF, ((entry.colour >> 24) & 0xFF) / 255.0f);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i].glyph;
        const GlyphCell& cell = cells[i];
        for (int gy = 0; gy < g.rows; ++gy) {
            for (int gx = 0; gx < g.width; ++gx) {
                const int cx = glyphs[i].inkOffset + g.left + gx;
                const int cy = baseline - g.top + gy;
                if (cx < 0 || cy < 0 || cx >= cell.width || cy >= cell.height)
                    continue; // ink stays inside its cell
                image.blend(cell.x + cx, cell.y + cy, ink, g.coverage[static_cast<std::size_t>(gy) * g.width + gx] / 255.0f);
            }
        }
    }
    const int space = face.glyph(' ').advance;
    return GlyphSheet{std::move(image), std::move(cells), space};
}

std::string xmlAttribute(const std::string& latin1)
{
    std::string out;
    for (char c : latin1) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string spriteXml(const GlyphSheetSpec& entry, const GlyphSheet& sheet)
{
    std::string xml = "\t<sprite name=\"" + std::string(entry.sprite) + "\">\n\t\t<image file=\"" +
                      glyphSheetPath(entry.sprite) + "\">\n";
    for (const GlyphCell& c : sheet.cells)
        xml += "\t\t\t<grid pos=\"" + std::to_string(c.x) + "," + std::to_string(c.y) + "\" size=\"" +
               std::to_string(c.width) + "," + std::to_string(c.height) + "\" array=\"1,1\"/>\n";
    xml += "\t\t</image>\n\t</sprite>\n";
    return xml;
}

std::string fontXml(const std::string& name, const GlyphSheetSpec& entry, const GlyphSheet& sheet)
{
    return "<font name=\"" + name + "\"><bitmap glyphs=\"" + entry.sprite + "\" letters=\"" +
           xmlAttribute(fontLetters()) + "\" spacelen=\"" + std::to_string(sheet.spaceAdvance) +
           "\" monospace=\"0\"/></font>\n";
}

} // namespace assets
