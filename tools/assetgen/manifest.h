#pragma once
// What the data archive FLOECLASH.DAT holds: every texture, font and sound the
// game asks for. The generator builds from this list and the archive tests
// check against it.
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

inline constexpr const char* archiveName = "FLOECLASH.DAT";
inline constexpr const char* texturesXml = "resTextures.xml";
inline constexpr const char* fontsXml = "resFonts.xml";
inline constexpr const char* soundsXml = "resSounds.xml";
inline constexpr const char* guiXml = "resGui.xml";

struct TextureSpec {
    int id;
    int width;
    int height;
};

enum class Face { Sans, SansCondensedBold };

// One glyph sheet: a sprite with one frame per letter.
struct GlyphSheetSpec {
    const char* sprite;   // sprite resource name
    Face face;
    int pixelSize;
    int lineHeight;       // cell height of every glyph
    std::uint32_t colour; // ARGB of the ink
    int baseline = 0;     // baseline's distance from the cell top; 0: the face's ascender
    // Width of the dark outline around every glyph, 0 for none. The cells (and
    // the space length) are that much wider on each side than the letters'
    // advance, the ink at least that far inside the cell; the font resource
    // names the width in its attribute "outline", and the game draws the font
    // with a letter spacing of -2 x outline, so that every letter still
    // advances by its own width and the outlines overlap the neighbours'.
    int outline = 1;
    // The cells of an outlined sheet without the outline's ink: a twin with
    // the same letters and metrics, for texts too dark for a dark outline.
    bool plain = false;
};

// A font resource over a glyph sheet of the same resource file.
struct FontSpec {
    const char* resourceFile; // fontsXml or guiXml
    const char* section;      // "" or the section of a GUI font ("TreeView")
    const char* name;         // resource name inside the section
    const char* sprite;
};

enum class SoundKind { Effect, Voice, Music };

struct SoundSpec {
    int id;
    SoundKind kind;
    const char* words;    // spoken text of a voice line; empty otherwise
    const char* voice;    // espeak-ng voice of a voice line
    int pitch;            // espeak-ng pitch 0..99 of a voice line
    double seconds;       // length of an effect, the longest allowed voice line
    double rmsDb = 0;     // loudness (RMS, dB of full scale) it is levelled to; 0: its peak at -3 dB only
};

const std::vector<TextureSpec>& textures();
const std::vector<GlyphSheetSpec>& glyphSheets();
const std::vector<FontSpec>& fonts();
const std::vector<SoundSpec>& sounds();

const GlyphSheetSpec* findGlyphSheet(const std::string& sprite);

// The letters of every font, in frame order: printable ASCII without the blank
// and the printable Latin-1 range (0xA0..0xFF), one byte each.
std::string fontLetters();

// Paths of the entries inside the archive.
std::string texturePath(int id);
std::string soundPath(int id);
std::string glyphSheetPath(const std::string& sprite);

// The full resource name of a font ("2", "TreeView/font").
std::string fontResourceName(const FontSpec& font);

} // namespace assets
