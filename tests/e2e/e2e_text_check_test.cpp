// The screenshot text check on a synthetic screen: letters of a small glyph
// sheet drawn over a busy background, found where they are and only as the
// text they spell.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/pixels.h"
#include "tests/e2e/sheet_font.h"

namespace {

// Size of one glyph cell on the test sheet before any outline widens it.
constexpr int cellWidth = 7, cellHeight = 12;
// The dark text colour, used to draw the text, to look it up, and for the blot.
constexpr std::uint32_t ink = 0x202020;

// Writes one pixel in RGBA byte order without a bounds check, so callers keep x and y inside the
// image.
void put(e2e::Image& image, int x, int y, std::uint32_t rgb, int alpha)
{
    std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    p[0] = static_cast<std::uint8_t>(rgb >> 16);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb);
    p[3] = static_cast<std::uint8_t>(alpha);
}

e2e::Image blank(int width, int height)
{
    e2e::Image image;
    image.width = width;
    image.height = height;
    // All bytes zero is transparent black; draw() blends it with alpha 0, so such sheet pixels
    // leave the screen as it was.
    image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return image;
}

// A sheet of one cell per letter, in a row with gaps as the generator packs
// them; each letter's ink a pattern of its own with a soft edge.
struct Sheet {
    e2e::SheetFont font;
    // Room for ten cells of width up to 9 with 2-pixel gaps: 2 + 10 * 11 = 112 pixels wide.
    e2e::Image image = blank(200, 20);
};

// With `outline`, each cell is that much wider on both sides and its ink
// ringed by opaque black, as the game's sheets are.
Sheet makeSheet(int outline = 0)
{
    Sheet sheet;
    // An outline adds outline pixels on each side of a glyph, so the space grows by the same two
    // sides.
    sheet.font.spaceLength = 4 + 2 * outline;
    sheet.font.lineHeight = cellHeight;
    sheet.font.outline = outline;
    const std::string letters = "0/48EServ2";
    const int width = cellWidth + 2 * outline;
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // Cells sit in one row from x = 2, each followed by a 2-pixel gap; without outline, letter
        // i starts at 2 + 9 * i, so 'E' (index 4) starts at 38.
        const e2e::GlyphCell cell{2 + static_cast<int>(i) * (width + 2), 2, width, cellHeight};
        sheet.font.cells[letters[i]] = cell;
        // Multiplying the letter's code by a fixed constant gives each letter its own bits;
        // unsigned overflow wraps, which is defined.
        const unsigned seed = static_cast<unsigned char>(letters[i]) * 2654435761u;
        const auto inked = [&](int x, int y) {
            // Ink is confined to rows 2 to 10 and columns 1 to 5; bit (y * 5 + x) mod 29 of the
            // seed decides each pixel, so the shape depends only on the letter.
            return y >= 2 && y < 11 && x >= 1 && x < 6 && ((seed >> ((y * 5 + x) % 29)) & 1u) != 0;
        };
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < cellWidth; ++x) {
                if (inked(x, y)) {
                    // Ink in the outer ink columns 1 and 5 is drawn at half alpha, giving the soft
                    // edge.
                    const bool edge = x == 1 || x == 5;
                    put(sheet.image, cell.x + outline + x, cell.y + y, 0xffffff, edge ? 128 : 255);
                    continue;
                }
                // With outline 0 the loops test only (x, y) itself, which is not inked here, so no
                // black is drawn.
                bool near = false;
                for (int dy = -outline; dy <= outline; ++dy)
                    for (int dx = -outline; dx <= outline; ++dx)
                        near = near || inked(x + dx, y + dy);
                if (near)
                    put(sheet.image, cell.x + outline + x, cell.y + y, 0x000000, 255);
            }
        if (outline > 0) // the ring beyond the ink's columns
            for (int y = 0; y < cellHeight; ++y)
                for (int x : {-1, cellWidth})
                    for (int dy = -outline; dy <= outline; ++dy)
                        if (inked(x + (x < 0 ? 1 : -1), y + dy))
                            put(sheet.image, cell.x + outline + x, cell.y + y, 0x000000, 255);
    }
    return sheet;
}

// The text drawn as the library draws a bitmap font at scale 1.
void draw(e2e::Image& screen, const Sheet& sheet, const std::string& text, int left, int top, std::uint32_t rgb)
{
    int x = left;
    for (char c : text) {
        if (c == ' ') {
            x += sheet.font.spaceLength + sheet.font.spacing();
            continue;
        }
        // at() throws std::out_of_range for a letter that has no cell on the sheet.
        const e2e::GlyphCell& cell = sheet.font.cells.at(c);
        for (int y = 0; y < cell.height; ++y)
            for (int dx = 0; dx < cell.width; ++dx) {
                const std::size_t at = static_cast<std::size_t>(cell.y + y) * sheet.image.width + cell.x + dx;
                // The sheet's alpha blends the tinted texel over what the screen already shows.
                const int alpha = sheet.image.rgba[at * 4 + 3];
                const std::uint32_t under = screen.rgbAt(x + dx, top + y);
                // The font's colour tints the sheet: white ink takes it, the outline stays black.
                const std::uint8_t* texel = &sheet.image.rgba[at * 4];
                std::uint32_t out = 0;
                for (int shift : {16, 8, 0}) {
                    // texel[2 - shift / 8] picks the texel's red, green or blue for shifts 16, 8
                    // and 0; for red 240 on white ink at alpha 128 over a background of 150, (240
                    // * 128 + 150 * 127) / 255 = 195.
                    const int a = static_cast<int>(rgb >> shift & 0xff) * texel[2 - shift / 8] / 255;
                    const int b = static_cast<int>(under >> shift & 0xff);
                    out |= static_cast<std::uint32_t>((a * alpha + b * (255 - alpha)) / 255) << shift;
                }
                // The blended result is written opaque, as a screen is.
                put(screen, x + dx, top + y, out, 255);
            }
        x += cell.width + sheet.font.spacing();
    }
}

// A light, uneven background, as the lobby's board is.
e2e::Image background()
{
    e2e::Image screen = blank(240, 60);
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            put(screen, x, y, 0x908070 + static_cast<std::uint32_t>((x * 7 + y * 13) % 48) * 0x010101, 255);
    return screen;
}

struct Case {
    const char* name;
    std::string text;
    int left, top;
    std::uint32_t rgb;
    int clearAfter;
    // True when findText is expected to return an empty string.
    bool found;
};

TEST(TextCheck, FindsTheDrawnTextOnlyNearItsPlaceAndInItsColour)
{
    const Sheet sheet = makeSheet();
    e2e::Image screen = background();
    draw(screen, sheet, "0/4", 30, 20, ink);
    draw(screen, sheet, "E2E Server", 100, 20, ink);
    // Solid ink covers the places where every letter's ink would be; the "a blot" case expects it
    // not to pass for "0/4".
    for (int y = 40; y < 56; ++y) // a blot that holds every letter's ink
        for (int x = 150; x < 200; ++x)
            put(screen, x, y, ink, 255);

    // The cases expect a match up to 4 pixels off the given place on each axis, and none at 5 or
    // for a changed, missing or extra letter, a missing blank or another colour.
    const Case cases[] = {
        {"exact", "0/4", 30, 20, ink, 8, true},
        {"3 px off each way", "0/4", 33, 17, ink, 8, true},
        {"4 px off", "0/4", 26, 24, ink, 8, true},
        {"5 px off", "0/4", 35, 20, ink, 8, false},
        {"a wrong letter", "0/8", 30, 20, ink, 8, false},
        {"a prefix", "0/", 30, 20, ink, 8, false},
        {"a prefix where the text may go on", "0/", 30, 20, ink, 0, true},
        {"a letter more", "0/44", 30, 20, ink, 8, false},
        {"another colour", "0/4", 30, 20, 0x640000, 8, false},
        {"with a blank", "E2E Server", 100, 20, ink, 8, true},
        {"the blank left out", "E2EServer", 100, 20, ink, 8, false},
        {"letters swapped", "E2E Sevrer", 100, 20, ink, 8, false},
        {"nothing there", "0/4", 60, 40, ink, 8, false},
        {"a blot", "0/4", 160, 42, ink, 0, false},
    };
    for (const Case& c : cases) {
        const std::string result =
            e2e::findText(screen, sheet.font, sheet.image, {c.text, c.left, c.top, c.rgb, 4, c.clearAfter});
        // An empty result means found; any other result is printed with the case's name.
        EXPECT_EQ(result.empty(), c.found) << c.name << ": " << result;
    }
}

TEST(TextCheck, OutlinedLettersAreFoundWithTheirOutlineOnly)
{
    // Both sheets share the same ink patterns; only the outlined one rings them with black.
    const Sheet outlined = makeSheet(1);
    const Sheet bare = makeSheet();
    e2e::Image screen = background();
    draw(screen, outlined, "E2E Server", 20, 5, 0xf0c228);
    draw(screen, bare, "E2E Server", 20, 30, 0xf0c228);
    draw(screen, outlined, "0/4", 150, 5, 0xf0c228);
    EXPECT_EQ(e2e::findText(screen, outlined.font, outlined.image, {"E2E Server", 20, 5, 0xf0c228}), "");
    EXPECT_EQ(e2e::findText(screen, outlined.font, outlined.image, {"0/4", 150, 5, 0xf0c228}), "");
    // The same letters without their outline.
    EXPECT_NE(e2e::findText(screen, outlined.font, outlined.image, {"E2E Server", 20, 30, 0xf0c228}), "");
    EXPECT_NE(e2e::findText(screen, outlined.font, outlined.image, {"0/8", 150, 5, 0xf0c228}), "");
}

TEST(TextCheck, TextOverTheScreensEdgeIsNotFound)
{
    const Sheet sheet = makeSheet();
    e2e::Image screen = background();
    draw(screen, sheet, "0/4", 0, 0, ink);
    EXPECT_EQ(e2e::findText(screen, sheet.font, sheet.image, {"0/4", 0, 0, ink}), "");
    // At x = -8 the text would begin off the screen; the test expects no match there.
    EXPECT_NE(e2e::findText(screen, sheet.font, sheet.image, {"0/4", -8, 0, ink}), "");
    // The test expects findText to throw std::out_of_range for 'x', which has no cell on the
    // sheet.
    EXPECT_THROW(e2e::findText(screen, sheet.font, sheet.image, {"0/x", 0, 0, ink}), std::out_of_range);
}

} // namespace
