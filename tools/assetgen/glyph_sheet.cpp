#include "tools/assetgen/glyph_sheet.h"

#include <algorithm>

namespace assets {

namespace {
constexpr int sheetWidth = 1024;
constexpr int padding = 2; // keeps neighbours apart when a scaled font filters
} // namespace

namespace {

// Coverage of a glyph's ink in its cell, row by row.
std::vector<float> inkOf(const Glyph& g, int inkOffset, int baseline, int width, int height)
{
    std::vector<float> ink(static_cast<std::size_t>(width) * height, 0.0f);
    for (int gy = 0; gy < g.rows; ++gy)
        for (int gx = 0; gx < g.width; ++gx) {
            const int cx = inkOffset + g.left + gx;
            const int cy = baseline - g.top + gy;
            if (cx < 0 || cy < 0 || cx >= width || cy >= height)
                continue; // ink stays inside its cell
            ink[static_cast<std::size_t>(cy) * width + cx] = g.coverage[static_cast<std::size_t>(gy) * g.width + gx] / 255.0f;
        }
    return ink;
}

// The ink grown by `radius` pixels in every direction (a square pen), at
// twice its strength, so that faint strokes of small letters get a full
// outline too.
std::vector<float> grown(const std::vector<float>& ink, int width, int height, int radius)
{
    std::vector<float> out(ink.size(), 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float most = 0.0f;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height)
                        most = std::max(most, ink[static_cast<std::size_t>(ny) * width + nx]);
                }
            out[static_cast<std::size_t>(y) * width + x] = std::min(1.0f, 2.0f * most);
        }
    return out;
}

} // namespace

GlyphSheet buildGlyphSheet(const GlyphSheetSpec& entry, Typeface& face)
{
    face.setPixelSize(entry.pixelSize);
    const int baseline = std::min(entry.baseline > 0 ? entry.baseline : face.ascender(), entry.lineHeight - 1);
    const std::string letters = fontLetters();
    const int margin = entry.outline;

    std::vector<Glyph> glyphs;
    std::vector<int> inkOffsets;
    std::vector<GlyphCell> cells;
    int x = padding, y = padding;
    for (unsigned char c : letters) {
        glyphs.push_back(face.glyph(c));
        const Glyph& g = glyphs.back();
        const int advance = std::max(1, g.advance);
        // The ink of an outlined letter keeps the outline's width from both
        // edges of the cell: a letter whose ink overhangs its advance moves
        // by the overhang, and one wider than its advance gets a wider cell.
        // A letter without an outline keeps a cell of its advance.
        int offset = margin;
        if (margin > 0 && g.width > 0) {
            offset = std::max(offset, margin - g.left);
            offset = std::min(offset, std::max(margin - g.left, advance + margin - g.left - g.width));
        }
        inkOffsets.push_back(offset);
        const int cellWidth =
            margin > 0 ? std::max(advance + 2 * margin, offset + g.left + g.width + margin) : advance;
        if (x + cellWidth + padding > sheetWidth) {
            x = padding;
            y += entry.lineHeight + padding;
        }
        cells.push_back({x, y, cellWidth, entry.lineHeight});
        x += cellWidth + padding;
    }
    Canvas image(sheetWidth, y + entry.lineHeight + padding);

    const Rgba fill = rgb(entry.colour & 0xFFFFFF, ((entry.colour >> 24) & 0xFF) / 255.0f);
    const Rgba outline = rgb(0x000000);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const GlyphCell& cell = cells[i];
        const std::vector<float> ink = inkOf(glyphs[i], inkOffsets[i], baseline, cell.width, cell.height);
        const std::vector<float> edge =
            margin > 0 && !entry.plain ? grown(ink, cell.width, cell.height, margin) : std::vector<float>{};
        for (int cy = 0; cy < cell.height; ++cy)
            for (int cx = 0; cx < cell.width; ++cx) {
                const std::size_t at = static_cast<std::size_t>(cy) * cell.width + cx;
                if (!edge.empty())
                    image.blend(cell.x + cx, cell.y + cy, outline, edge[at]);
                image.blend(cell.x + cx, cell.y + cy, fill, ink[at]);
            }
    }
    const int space = face.glyph(' ').advance + 2 * margin;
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
    const std::string outline = entry.outline > 0 ? " outline=\"" + std::to_string(entry.outline) + "\"" : "";
    return "<font name=\"" + name + "\"" + outline + "><bitmap glyphs=\"" + entry.sprite + "\" letters=\"" +
           xmlAttribute(fontLetters()) + "\" spacelen=\"" + std::to_string(sheet.spaceAdvance) +
           "\" monospace=\"0\"/></font>\n";
}

} // namespace assets
