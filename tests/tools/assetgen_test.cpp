/*
 * Tests for the asset generator and its parts. One test reruns the generator program in a child
 * process and compares its output with the archive the build made. Others read the archive's font
 * sheets to check the outline on each glyph and the matching plain twins. The rest cover the zip
 * writer, read back through the library's reader, and the sound finishing and WAV coding code.
 * Tests that touch the filesystem make their own temporary directory and remove it at the end.
 */
#include <ClanLib/core.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "tests/e2e/archive_entries.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/sheet_font.h"
#include "tools/assetgen/audio.h"
#include "tools/assetgen/manifest.h"
#include "tools/assetgen/zip_writer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(AssetGenerator, TwoRunsGiveTheSameBytes)
{
    // The 100 s limit allows for a full archive build. Byte-for-byte equality with the build's
    // archive shows the generator gives the same output every time.
    const fs::path dir = e2e::makeTempDirectory("floeclash_assetgen");
    e2e::ChildProcess run(FLOECLASH_ASSETGEN,
                          {(dir / "again.dat").string(), FLOECLASH_DEJAVU_SANS, FLOECLASH_DEJAVU_BOLD,
                           FLOECLASH_DEJAVU_CONDENSED_BOLD, FLOECLASH_ESPEAK},
                          {dir, {}, {}, dir});
    ASSERT_EQ(run.waitForExit(100s), 0) << run.standardError();
    EXPECT_TRUE(e2e::readFile(dir / "again.dat") == e2e::readFile(FLOECLASH_ARCHIVE));
    fs::remove_all(dir);
}

// Every glyph of an outlined sheet: its ink (light texels) has dark outline
// texels all around it up to the outline's width, so no ink touches a
// transparent texel of its cell.
std::string outlineFaults(const e2e::SheetFont& font, const e2e::Image& sheet)
{
    std::string faults;
    // Each texel is four bytes in row-major order, so texel (x, y) starts at byte (y * width + x)
    // * 4.
    const auto texel = [&](int x, int y) { return &sheet.rgba[(static_cast<std::size_t>(y) * sheet.width + x) * 4]; };
    for (const auto& [letter, cell] : font.cells) {
        int ink = 0, outline = 0, bare = 0;
        for (int y = 0; y < cell.height; ++y)
            for (int x = 0; x < cell.width; ++x) {
                const std::uint8_t* p = texel(cell.x + x, cell.y + y);
                // A texel counts as outline when it is mostly opaque (alpha 128 or more) and near
                // black (every channel 40 or below). It is counted whether or not it lies next to
                // ink.
                if (p[3] >= 128 && p[0] <= 40 && p[1] <= 40 && p[2] <= 40)
                    ++outline;
                // Ink is a texel with alpha at least 64 and red at least 128. Everything else is
                // skipped.
                if (p[3] < 64 || p[0] < 128)
                    continue;
                ++ink;
                // Every texel within `outline` of an ink texel, clipped to the cell, is checked.
                // With outline 2 that is a 5 by 5 square, and any fully transparent texel there
                // counts as bare.
                for (int dy = -font.outline; dy <= font.outline; ++dy)
                    for (int dx = -font.outline; dx <= font.outline; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx >= 0 && ny >= 0 && nx < cell.width && ny < cell.height &&
                            texel(cell.x + nx, cell.y + ny)[3] == 0)
                            ++bare;
                    }
            }
        // A glyph with no ink, such as a space, is never reported. An inked glyph fails when any
        // bare texel touches its ink or when it has no outline texel at all.
        if (ink > 0 && (bare > 0 || outline == 0))
            faults += std::string(1, letter) + " (" + std::to_string(bare) + " bare texels by the ink, " +
                      std::to_string(outline) + " outline texels for " + std::to_string(ink) + " of ink) ";
    }
    // An empty string means every glyph passed, so the test can compare with "" and print the list
    // of faults when it fails.
    return faults;
}

TEST(AssetGenerator, GlyphsOfTheGamesFontsAreOutlined)
{
    CL_SetupCore core;
    for (const char* name : {"1", "2", "3"}) {
        const e2e::SheetFont font = e2e::sheetFont(FLOECLASH_ARCHIVE, name);
        EXPECT_GE(font.outline, 1) << name;
        EXPECT_LE(font.outline, 2) << name;
        const e2e::Image sheet = e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, font.sheetFile));
        EXPECT_EQ(outlineFaults(font, sheet), "") << "font " << name;
    }
}

// Each outlined font's plain twin (font n + 100): the same cells, spacing
// and ink, and no outline texel.
TEST(AssetGenerator, PlainTwinsAreTheFontsWithoutTheirOutline)
{
    CL_SetupCore core;
    for (const char* name : {"1", "2", "3"}) {
        // The twin of font "1" is "101".
        const std::string twinName = std::to_string(100 + std::stoi(name));
        const e2e::SheetFont font = e2e::sheetFont(FLOECLASH_ARCHIVE, name);
        const e2e::SheetFont twin = e2e::sheetFont(FLOECLASH_ARCHIVE, twinName);
        EXPECT_EQ(twin.outline, font.outline) << name;
        EXPECT_EQ(twin.spaceLength, font.spaceLength) << name;
        EXPECT_EQ(twin.lineHeight, font.lineHeight) << name;
        const e2e::Image sheet = e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, font.sheetFile));
        const e2e::Image twinSheet = e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, twin.sheetFile));
        int dark = 0;
        for (const auto& [letter, cell] : font.cells) {
            // `at` throws if the twin lacks a letter the outlined font has.
            const e2e::GlyphCell& other = twin.cells.at(letter);
            ASSERT_TRUE(cell.width == other.width && cell.height == other.height) << name << " " << letter;
            for (int y = 0; y < cell.height; ++y)
                for (int x = 0; x < cell.width; ++x) {
                    const std::uint8_t* p = &sheet.rgba[((cell.y + y) * sheet.width + cell.x + x) * 4];
                    const std::uint8_t* q = &twinSheet.rgba[((other.y + y) * twinSheet.width + other.x + x) * 4];
                    // Over its outline a letter's ink is its brightness; in
                    // the twin, its alpha.
                    if (q[3] > 0) {
                        // Only texels visible in the twin are compared: the red channel of the
                        // outlined sheet must lie within 16 of the twin's alpha.
                        EXPECT_NEAR(p[0], q[3], 16) << name << " " << letter;
                    }
                    // Any visible twin texel with red below 128 would be a dark outline texel, so
                    // the count must stay at zero.
                    dark += q[3] > 0 && q[0] < 128;
                }
        }
        EXPECT_EQ(dark, 0) << twinName;
    }
}

TEST(AssetGenerator, ZipEntriesReadBackThroughTheLibrary)
{
    // A 5000-byte run of one letter and a short run of binary bytes are added under a nested path
    // and a flat name.
    const std::vector<std::uint8_t> text(5000, 'a'), binary = {0, 1, 2, 255, 254};
    assets::ZipWriter zip;
    zip.add("sub/text.txt", text);
    zip.add("stored.bin", binary);
    const std::vector<std::uint8_t> bytes = zip.finish();
    const fs::path dir = e2e::makeTempDirectory("floeclash_zip");
    const std::string file = (dir / "test.zip").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the library reads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    CL_SetupCore core;
    EXPECT_EQ(e2e::archiveEntryNames(file), (std::vector<std::string>{"sub/text.txt", "stored.bin"}));
    EXPECT_EQ(e2e::archiveEntry(file, "sub/text.txt"), text);
    EXPECT_EQ(e2e::archiveEntry(file, "stored.bin"), binary);
    // Entry lookup is case-sensitive, so the upper-case name is not found.
    EXPECT_THROW(e2e::archiveEntry(file, "STORED.BIN"), std::runtime_error);
    fs::remove_all(dir);
}

TEST(AssetGenerator, SoundsPeakAtMinusThreeDecibelsAndFadeUnlessTheyLoop)
{
    // 4410 samples is 0.1 s. The +0.1 offset makes the positive peak (0.3) the largest magnitude,
    // so normalising must use the absolute value.
    assets::Samples tone(4410);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.2f * std::sin(i * 0.05f) + 0.1f;
    assets::Samples loop = tone;
    assets::finishSound(tone, false);
    assets::finishSound(loop, true);
    float peak = 0;
    for (float s : loop)
        peak = std::max(peak, std::fabs(s));
    // The looped copy is not faded, so its peak is exactly the normalised one: 0.708, which is
    // about -3.0 dB.
    EXPECT_NEAR(20 * std::log10(peak), -3.0, 0.1);
    EXPECT_EQ(tone.front(), 0.0f);
    EXPECT_NEAR(tone.back(), 0.0f, 0.01f);
    // Without the fade, the first sample keeps its value: 0.1 scaled by 0.708 / 0.3, about 0.236.
    EXPECT_NE(loop.front(), 0.0f);

    const assets::PcmMono16 pcm = assets::decodeWav(assets::encodeWav(tone));
    EXPECT_EQ(pcm.rate, 44100);
    ASSERT_EQ(pcm.samples.size(), tone.size());
    // A 16-bit step is about 3e-5, well inside the 1e-4 tolerance.
    EXPECT_NEAR(pcm.samples[2000] / 32767.0, tone[2000], 1e-4);
}

TEST(AssetGenerator, BrokenWavFilesAreRejected)
{
    std::vector<std::uint8_t> wav = assets::encodeWav(assets::Samples(10, 0.5f));
    // The encoded file is 64 bytes. Cuts at 0 and 11 fail the 12-byte RIFF check. A cut at 30
    // leaves the 16-byte fmt chunk running past the end. A cut at 43 ends the chunk walk before
    // the data chunk header, which gives "without data".
    for (std::size_t cut : {0u, 11u, 30u, 43u}) {
        const std::vector<std::uint8_t> shortened(wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(assets::decodeWav(shortened), std::runtime_error) << cut;
    }
    // This raises the data size from 20 to 255, more than the 20 bytes left after the data chunk
    // header.
    wav[40] = 0xFF; // data length beyond the file
    EXPECT_THROW(assets::decodeWav(wav), std::runtime_error);
}

} // namespace
