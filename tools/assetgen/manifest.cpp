#include "tools/assetgen/manifest.h"

namespace assets {

const std::vector<TextureSpec>& textures()
{
    static const std::vector<TextureSpec> list = {
        {1, 1024, 768}, {2, 36, 120},   {3, 20, 20},    {4, 1024, 768},  {5, 486, 560},
        {7, 890, 740},  {8, 748, 320},  {10, 590, 250}, {11, 660, 90},   {12, 610, 256},
        {13, 640, 180}, {14, 96, 12},   {15, 24, 24},   {19, 800, 64},   {20, 760, 560},
        {21, 748, 320}, {22, 365, 121}, {23, 300, 95},  {24, 24, 24},    {25, 24, 24},
        {26, 808, 105}, {27, 1024, 692}, {28, 600, 280}, {29, 340, 300},  {30, 24, 24},
        {31, 24, 24},   {32, 240, 85},  {33, 750, 521}, {34, 470, 546},  {35, 64, 16},
        {36, 16, 16},   {37, 16, 16},   {38, 16, 16},   {39, 24, 24},    {40, 32, 32},
        {41, 110, 110}, {44, 240, 180}, {45, 200, 120}, {46, 1024, 32},
        {47, 180, 26},  {48, 840, 26},  {49, 680, 64},  {50, 120, 24},
    };
    return list;
}

namespace {

// The same sheet without the outline's ink, under a sprite name of its own.
GlyphSheetSpec plainTwin(GlyphSheetSpec outlined, const char* sprite)
{
    outlined.sprite = sprite;
    outlined.plain = true;
    return outlined;
}

} // namespace

const std::vector<GlyphSheetSpec>& glyphSheets()
{
    // Outlined, so that a text of any colour reads on any background.
    // Large text: narrow enough for 16 letters of any width in a team box of
    // the team selection.
    static const GlyphSheetSpec large{"glyphs_1", Face::SansCondensedBold, 12, 16, 0xFFFFFFFF};
    // The main font, mostly drawn scaled down, with a wider outline. Narrow
    // enough for 16 letters of any width in the nickname field with its
    // caret; on the baseline and in the line of the screens' layout.
    static const GlyphSheetSpec main{"glyphs_2", Face::SansCondensedBold, 29, 56, 0xFFFFFFFF, 45, 2};
    static const GlyphSheetSpec small{"glyphs_3", Face::Sans, 12, 14, 0xFFFFFFFF};
    static const std::vector<GlyphSheetSpec> list = {
        large,
        main,
        small,
        // Their plain twins: a dark outline would swallow a dark text.
        plainTwin(large, "glyphs_1_plain"),
        plainTwin(main, "glyphs_2_plain"),
        plainTwin(small, "glyphs_3_plain"),
        // The lobby's list and fields: dark ink of its own on light boards;
        // narrow enough for a local server's address with its port
        // ("255.255.255.255:65535") in the list's IP column, and bold, so
        // that letters this small still have solid strokes.
        {"glyphs_dark", Face::SansCondensedBold, 10, 14, 0xFF202020, 0, 0},
        {"glyphs_grey", Face::SansCondensedBold, 10, 14, 0xFF808080, 0, 0},
    };
    return list;
}

const std::vector<FontSpec>& fonts()
{
    static const std::vector<FontSpec> list = {
        {fontsXml, "", "1", "glyphs_1"},
        {fontsXml, "", "2", "glyphs_2"},
        {fontsXml, "", "3", "glyphs_3"},
        // Font n's plain twin is font n + 100.
        {fontsXml, "", "101", "glyphs_1_plain"},
        {fontsXml, "", "102", "glyphs_2_plain"},
        {fontsXml, "", "103", "glyphs_3_plain"},
        {guiXml, "TreeView", "font", "glyphs_dark"},
        {guiXml, "TreeViewItem", "font", "glyphs_dark"},
        {guiXml, "InputBox", "font", "glyphs_dark"},
        {guiXml, "InputBox", "font_disabled", "glyphs_grey"},
    };
    return list;
}

const std::vector<SoundSpec>& sounds()
{
    using K = SoundKind;
    // The interface sounds are levelled by loudness: the hover blip well under
    // the click, typing as loud as the click; the two intro stingers, one of
    // which plays at random, alike.
    static const std::vector<SoundSpec> list = {
        {1, K::Effect, "", "", 0, 0.8},
        {2, K::Effect, "", "", 0, 0.5},
        {3, K::Effect, "", "", 0, 0.25},
        {5, K::Effect, "", "", 0, 0.4},
        {6, K::Effect, "", "", 0, 0.05, -35.0},
        {7, K::Effect, "", "", 0, 0.07, -27.0},
        {9, K::Effect, "", "", 0, 0.15},
        {10, K::Effect, "", "", 0, 0.3},
        {11, K::Effect, "", "", 0, 0.25},
        {15, K::Effect, "", "", 0, 0.4},
        {16, K::Effect, "", "", 0, 0.04, -27.0},
        {17, K::Effect, "", "", 0, 0.7},
        {18, K::Effect, "", "", 0, 0.4},
        {19, K::Effect, "", "", 0, 0.6},
        {20, K::Effect, "", "", 0, 0.04, -27.0},
        {21, K::Effect, "", "", 0, 1.0},
        {22, K::Effect, "", "", 0, 0.5},
        {23, K::Effect, "", "", 0, 0.4},
        {24, K::Effect, "", "", 0, 0.3},
        {25, K::Effect, "", "", 0, 1.0},
        {26, K::Effect, "", "", 0, 0.2},
        {27, K::Effect, "", "", 0, 1.0},
        {28, K::Effect, "", "", 0, 0.4},
        {29, K::Voice, "Three points!", "en", 50, 1.2},
        {30, K::Voice, "Black", "en", 50, 1.2},
        {31, K::Voice, "Brown", "en", 50, 1.2},
        {32, K::Voice, "Double knockout!", "en", 50, 1.5},
        {33, K::Voice, "First damage!", "en", 50, 1.2},
        {34, K::Voice, "Impressive!", "en", 50, 1.2},
        {35, K::Voice, "Haa haa!", "en", 20, 1.2},
        {36, K::Voice, "Haa haa!", "en", 40, 1.2},
        {37, K::Voice, "Haa haa!", "en", 60, 1.2},
        {38, K::Voice, "Haa haa!", "en", 75, 1.2},
        {39, K::Voice, "Haa haa!", "en", 90, 1.2},
        {40, K::Voice, "Multi knockout!", "en", 50, 1.5},
        {41, K::Voice, "Nice catch!", "en", 50, 1.2},
        {42, K::Voice, "Massive damage!", "en", 50, 1.2},
        {43, K::Voice, "Flawless victory!", "en", 50, 1.5},
        {44, K::Voice, "player is", "en", 50, 1.2},
        {45, K::Voice, "Red", "en", 50, 1.2},
        {46, K::Voice, "Payback!", "en", 50, 1.2},
        {47, K::Voice, "Bounce knockout!", "en", 50, 1.2},
        {48, K::Voice, "players are", "en", 50, 1.2},
        {49, K::Voice, "victorious!", "en", 50, 1.5},
        {50, K::Voice, "Yellow", "en", 50, 1.2},
        {51, K::Voice, "Game over!", "en", 50, 1.2},
        {52, K::Music, "", "", 0, 0.8},
        {53, K::Voice, "Horse fucker", "en", 50, 1.2},
        {54, K::Voice, "Gopfertelli", "de", 50, 1.2},
        {55, K::Voice, "on fire!", "en", 50, 1.5},
        {56, K::Voice, "H\xc3\xa4rt", "de", 50, 1.2},
        {57, K::Voice, "Solo save!", "en", 50, 1.2},
        {58, K::Voice, "Shit", "en", 50, 1.2},
        {59, K::Voice, "Choose your team!", "en", 50, 1.5},
        {60, K::Voice, "Stun combo!", "en", 50, 1.2},
        {61, K::Voice, "Woohoo!", "en", 50, 1.2},
        {62, K::Music, "", "", 0, 1.0, -20.0},
        {63, K::Music, "", "", 0, 1.0, -20.0},
    };
    return list;
}

const GlyphSheetSpec* findGlyphSheet(const std::string& sprite)
{
    for (const GlyphSheetSpec& sheet : glyphSheets())
        if (sprite == sheet.sprite)
            return &sheet;
    return nullptr;
}

std::string fontLetters()
{
    std::string letters;
    for (int c = 0x21; c <= 0x7E; ++c)
        letters += static_cast<char>(c);
    for (int c = 0xA0; c <= 0xFF; ++c)
        letters += static_cast<char>(c);
    return letters;
}

std::string texturePath(int id) { return "textures/" + std::to_string(id) + ".png"; }
std::string soundPath(int id) { return "sounds/" + std::to_string(id) + ".wav"; }
std::string glyphSheetPath(const std::string& sprite) { return "fonts/" + sprite + ".png"; }

std::string fontResourceName(const FontSpec& font)
{
    const std::string section = font.section;
    return section.empty() ? std::string(font.name) : section + "/" + font.name;
}

} // namespace assets
