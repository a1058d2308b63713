// Under a real X server: every surface and font of the archive constructs in
// the library, and the fonts have the heights the screens are laid out for.
#include <gtest/gtest.h>

// After the test framework: the library's OpenGL header brings X11's None.
#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/gl.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "client/app/display/font_manager.h"
#include "tests/e2e/sheet_font.h"
#include "tests/e2e/xvfb.h"
#include "tools/assetgen/manifest.h"

namespace {

TEST(ArchiveOnDisplay, SurfacesAndFontsConstruct)
{
    if (!e2e::xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    e2e::Xvfb xvfb;
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    {
        CL_SetupCore core;
        CL_SetupGL gl;
        CL_SetupDisplay display;
        CL_DisplayWindow window("archive test", 1024, 768, false, false, 2);
        CL_Zip_Archive zip(FLOECLASH_ARCHIVE);
        {
            CL_ResourceManager rm(assets::texturesXml, &zip, false);
            for (const assets::TextureSpec& entry : assets::textures()) {
                CL_Surface surface(std::to_string(entry.id), &rm);
                EXPECT_EQ(surface.get_width(), entry.width) << entry.id;
                EXPECT_EQ(surface.get_height(), entry.height) << entry.id;
            }
        }
        for (const char* file : {assets::fontsXml, assets::guiXml}) {
            CL_ResourceManager rm(file, &zip, false);
            for (const assets::FontSpec& font : assets::fonts()) {
                if (std::string(font.resourceFile) != file)
                    continue;
                std::optional<CL_Font> loaded;
                ASSERT_NO_THROW(loaded.emplace(assets::fontResourceName(font), &rm)) << assets::fontResourceName(font);
                EXPECT_TRUE(loaded->is_glyph(':'));
                EXPECT_FALSE(loaded->is_glyph(' '));
                EXPECT_EQ(loaded->get_height(), assets::findGlyphSheet(font.sprite)->lineHeight)
                    << assets::fontResourceName(font);
            }
        }
        CL_ResourceManager rm(assets::fontsXml, &zip, false);
        CL_Font main("2", &rm);
        EXPECT_TRUE(main.is_glyph(0xE4));
        EXPECT_EQ(CL_Font("1", &rm).get_height(), 16);
        EXPECT_EQ(main.get_height(), 56);
        EXPECT_EQ(CL_Font("3", &rm).get_height(), 14);
        {
            // The game's loader sets each font's letter spacing for its outline:
            // the library then measures as the glyph sheets say.
            OutlinedFontLoader loader;
            loader.open(assets::fontsXml, &zip);
            // A plain twin (font n + 100) measures as its font does.
            for (const char* name : {"1", "2", "3", "101", "102", "103"}) {
                const std::unique_ptr<CL_Font> font = loader.create(name);
                const e2e::SheetFont sheet = e2e::sheetFont(FLOECLASH_ARCHIVE, name);
                const e2e::SheetFont outlined = e2e::sheetFont(FLOECLASH_ARCHIVE, std::to_string(std::stoi(name) % 100));
                EXPECT_GT(sheet.outline, 0) << name;
                EXPECT_EQ(font->get_width_offset(), -2 * sheet.outline) << name;
                for (const std::string text : {"-", "Only X-axis", "2026-12-14 23-12", "Team 3 Won!"}) {
                    EXPECT_EQ(font->get_width(text), sheet.width(text)) << name << ": " << text;
                    EXPECT_EQ(font->get_width(text), outlined.width(text)) << name << ": " << text;
                }
            }
            loader.close();
        }
    }
    unsetenv("DISPLAY");
}

} // namespace
