// The built data archive holds every id the game asks for, each of the right
// type and form. Headless: the library reads it without a display.
#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/sound.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/archive_entries.h"
#include "tools/assetgen/audio.h"
#include "tools/assetgen/manifest.h"

namespace {

// Every test in the suite shares one library setup and one open archive, created before the first
// test and destroyed after the last, so a test must not keep anything it read from them past
// teardown.
class ArchiveTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        core_ = new CL_SetupCore;
        display_ = new CL_SetupDisplay;
        sound_ = new CL_SetupSound;
        zip_ = new CL_Zip_Archive(FLOECLASH_ARCHIVE);
    }
    // Deletes in the reverse order of creation, so the archive is closed before the library setups
    // it was opened under are destroyed.
    static void TearDownTestSuite()
    {
        delete zip_;
        delete sound_;
        delete display_;
        delete core_;
    }
    // Each call gives a fresh manager over one resource file looked up inside the shared archive;
    // it is usable only between suite setup and teardown.
    static CL_ResourceManager resources(const char* file) { return CL_ResourceManager(file, zip_, false); }

    static CL_SetupCore* core_;
    static CL_SetupDisplay* display_;
    static CL_SetupSound* sound_;
    static CL_Zip_Archive* zip_;
};
CL_SetupCore* ArchiveTest::core_ = nullptr;
CL_SetupDisplay* ArchiveTest::display_ = nullptr;
CL_SetupSound* ArchiveTest::sound_ = nullptr;
CL_Zip_Archive* ArchiveTest::zip_ = nullptr;

// For each manifest entry, the id must name a surface resource whose image file decodes to the
// manifest's width and height. The ASSERT stops at the first missing id, because the lookup after
// it needs the resource to exist.
TEST_F(ArchiveTest, EveryTextureIsASurfaceOfItsSize)
{
    CL_ResourceManager rm = resources(assets::texturesXml);
    for (const assets::TextureSpec& entry : assets::textures()) {
        const std::string id = std::to_string(entry.id);
        ASSERT_TRUE(rm.exists(id)) << id;
        CL_Resource& resource = rm.get_resource(id);
        EXPECT_EQ(resource.get_type(), "surface") << id;
        const std::string file = resource.get_element().get_attribute("file");
        CL_PixelBuffer pixels = CL_ProviderFactory::load(file, "", rm.get_resource_provider());
        EXPECT_EQ(pixels.get_width(), entry.width) << id;
        EXPECT_EQ(pixels.get_height(), entry.height) << id;
    }
}

TEST_F(ArchiveTest, EverySoundIsA44100HzMonoSample)
{
    CL_ResourceManager rm = resources(assets::soundsXml);
    for (const assets::SoundSpec& entry : assets::sounds()) {
        const std::string id = std::to_string(entry.id);
        ASSERT_TRUE(rm.exists(id)) << id;
        CL_Resource& resource = rm.get_resource(id);
        EXPECT_EQ(resource.get_type(), "sample") << id;
        const std::vector<std::uint8_t> wav =
            e2e::archiveEntry(FLOECLASH_ARCHIVE, resource.get_element().get_attribute("file"));
        // A canonical 44-byte header puts the "data" tag at offset 36, so more than 44 bytes means
        // at least one byte of samples follows the header.
        ASSERT_GT(wav.size(), 44u) << id;
        EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0) << id << ": not the 44-byte header";
        const assets::PcmMono16 pcm = assets::decodeWav(wav); // 16-bit mono PCM or it throws
        EXPECT_EQ(pcm.rate, 44100) << id;
        EXPECT_FALSE(pcm.samples.empty()) << id;
        if (entry.kind == assets::SoundKind::Voice) {
            // A voice may run at most its listed seconds: for example, 2 seconds at 44100 Hz
            // allows at most 88200 samples.
            EXPECT_LE(pcm.samples.size(), entry.seconds * 44100) << id;
        }
        CL_SoundBuffer buffer(id, &rm); // the library decodes it
        EXPECT_NE(buffer.get_sound_provider(), nullptr) << id;
    }
}

TEST_F(ArchiveTest, EveryFontHasOneFrameAPerLetter)
{
    for (const assets::FontSpec& font : assets::fonts()) {
        CL_ResourceManager rm = resources(font.resourceFile);
        const std::string name = assets::fontResourceName(font);
        ASSERT_TRUE(rm.exists(name)) << name;
        CL_Resource& resource = rm.get_resource(name);
        EXPECT_EQ(resource.get_type(), "font") << name;
        // The font's first child must be a bitmap element, which names the letters in order and
        // the sprite that holds their glyphs.
        CL_DomElement bitmap = resource.get_element().get_first_child().to_element();
        ASSERT_EQ(bitmap.get_tag_name(), "bitmap") << name;
        const std::string letters = bitmap.get_attribute("letters");
        EXPECT_EQ(letters, assets::fontLetters()) << name;

        const std::string sprite = bitmap.get_attribute("glyphs");
        ASSERT_TRUE(rm.exists(sprite)) << sprite;
        CL_DomElement image = rm.get_resource(sprite).get_element().get_first_child().to_element();
        int frames = 0;
        // Counts the grid children of the sprite's image; each grid is one frame, and there must
        // be one frame per letter.
        for (CL_DomNode n = image.get_first_child(); !n.is_null(); n = n.get_next_sibling())
            if (n.is_element() && n.to_element().get_tag_name() == "grid")
                ++frames;
        EXPECT_EQ(frames, static_cast<int>(letters.size())) << name;
        EXPECT_NO_THROW(CL_ProviderFactory::load(image.get_attribute("file"), "", rm.get_resource_provider())) << name;
    }
}

TEST_F(ArchiveTest, TheMainFontCanTypeWhatTheGameAsksFor)
{
    const std::string letters = assets::fontLetters();
    // Each character of this string must be among the font's letters, or the game could not draw
    // it.
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.:-_*|[]()!?/@#%\xE4"))
        EXPECT_NE(letters.find(c), std::string::npos) << c;
    EXPECT_EQ(letters.find(' '), std::string::npos); // a blank advances spacelen
}

} // namespace
