/*
 * Builds the game's data archive as an in-memory zip from the manifest's lists. buildArchive opens
 * the three typefaces, then adds textures, fonts and sounds in that fixed order, which sets the
 * order of the zip entries. Each of those steps adds its PNG or WAV files and then an XML index in
 * the resource format, framed by the shared header and footer. Any failure surfaces as
 * std::runtime_error from the step that hit it.
 */
#include "tools/assetgen/archive_builder.h"

#include <map>
#include <stdexcept>

#include "tools/assetgen/glyph_sheet.h"
#include "tools/assetgen/manifest.h"
#include "tools/assetgen/png_file.h"
#include "tools/assetgen/synth.h"
#include "tools/assetgen/textures.h"
#include "tools/assetgen/voice.h"
#include "tools/assetgen/zip_writer.h"

namespace assets {

namespace {

// Every entry is stored: the library's zip reader keeps the inflate state of
// each deflated entry it reads for good, and sounds barely compress anyway.
const char* xmlHeader = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<resources>\n";
const char* xmlFooter = "</resources>\n";

// Copies the text's bytes unchanged, with no terminator.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A canvas is converted to 8-bit RGBA and then PNG-encoded at its own size.
std::vector<std::uint8_t> png(const Canvas& canvas) { return encodePng(canvas.width(), canvas.height(), canvas.toRgba8()); }

// The index is written only after every texture is added. A texture drawn at a size other than the
// manifest's stops the whole build.
void addTextures(ZipWriter& zip, const Typefaces& faces)
{
    std::string xml = xmlHeader;
    for (const TextureSpec& entry : textures()) {
        const Canvas image = drawTexture(entry, faces);
        if (image.width() != entry.width || image.height() != entry.height)
            throw std::runtime_error("texture " + std::to_string(entry.id) + " came out the wrong size");
        zip.add(texturePath(entry.id), png(image));
        xml += "\t<surface name=\"" + std::to_string(entry.id) + "\" file=\"" + texturePath(entry.id) + "\"/>\n";
    }
    zip.add(texturesXml, bytesOf(xml + xmlFooter));
}

void addFonts(ZipWriter& zip, const Typefaces& faces)
{
    // Each glyph sheet is built once and keyed by sprite name, so fonts that share a sprite in
    // either XML file reuse the same sheet. Specs for the sans face use the sans typeface and all
    // others use the condensed bold one.
    std::map<std::string, GlyphSheet> sheets;
    for (const GlyphSheetSpec& entry : glyphSheets()) {
        Typeface& face = entry.face == Face::Sans ? faces.sans : faces.condensedBold;
        GlyphSheet sheet = buildGlyphSheet(entry, face);
        zip.add(glyphSheetPath(entry.sprite), png(sheet.image));
        sheets.emplace(entry.sprite, std::move(sheet));
    }
    // One pass per XML file takes only the fonts whose resource file is that file.
    for (const char* file : {fontsXml, guiXml}) {
        std::string sprites, fontEntries;
        std::map<std::string, std::string> sections; // section -> its fonts
        for (const FontSpec& font : fonts()) {
            if (std::string(font.resourceFile) != file)
                continue;
            const GlyphSheetSpec& glyphs = *findGlyphSheet(font.sprite);
            const GlyphSheet& sheet = sheets.at(font.sprite);
            // A sprite's XML is emitted once per file. The check looks for the sprite's quoted
            // name in the sprite text already written.
            if (sprites.find("\"" + std::string(font.sprite) + "\"") == std::string::npos)
                sprites += spriteXml(glyphs, sheet);
            const std::string entry = fontXml(font.name, glyphs, sheet);
            // Fonts with no section go at the top level. The others are grouped per section, and
            // the std::map writes the sections in name order.
            if (std::string(font.section).empty())
                fontEntries += "\t" + entry;
            else
                sections[font.section] += "\t\t" + entry;
        }
        std::string xml = xmlHeader + sprites + fontEntries;
        for (const auto& [section, entries] : sections)
            xml += "\t<section name=\"" + section + "\">\n" + entries + "\t</section>\n";
        zip.add(file, bytesOf(xml + xmlFooter));
    }
}

void addSounds(ZipWriter& zip, const BuildInputs& inputs)
{
    std::string xml = xmlHeader;
    for (const SoundSpec& entry : sounds()) {
        // Voice sounds come from espeak-ng run in the work directory, and all others are
        // synthesised from their id.
        Samples samples = entry.kind == SoundKind::Voice
                              ? speak(inputs.espeak, inputs.workDir, {entry.words, entry.voice, entry.pitch, entry.seconds})
                              : synthesise(entry.id, entry.seconds);
        const bool seamless = entry.id == 21; // the looping hum
        // finishSound normalises and fades first, and levelTo then applies a single gain, which
        // keeps the fade's shape. An rmsDb of 0 leaves the sound at the normalised peak.
        finishSound(samples, seamless);
        if (entry.rmsDb != 0) {
            try {
                levelTo(samples, entry.rmsDb);
            } catch (const std::runtime_error& e) {
                // The levelling error is rethrown with the sound's id so the failing entry can be
                // found.
                throw std::runtime_error("sound " + std::to_string(entry.id) + ": " + e.what());
            }
        }
        zip.add(soundPath(entry.id), encodeWav(samples));
        xml += "\t<sample name=\"" + std::to_string(entry.id) + "\" file=\"" + soundPath(entry.id) + "\"/>\n";
    }
    zip.add(soundsXml, bytesOf(xml + xmlFooter));
}

} // namespace

std::vector<std::uint8_t> buildArchive(const BuildInputs& inputs)
{
    // `faces` holds references to these three locals, which stay alive until the zip is finished.
    Typeface sans(inputs.sansFont);
    Typeface bold(inputs.boldFont);
    Typeface condensedBold(inputs.condensedBoldFont);
    const Typefaces faces{sans, bold, condensedBold};
    ZipWriter zip;
    addTextures(zip, faces);
    addFonts(zip, faces);
    addSounds(zip, inputs);
    return zip.finish();
}

} // namespace assets
