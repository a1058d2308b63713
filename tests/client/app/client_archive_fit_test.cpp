// The archive against the screens that show it: font 2's letters in the
// login screen's fields and lines, the pictures around the login screen's
// words, and the loudness of the interface sounds. Read from the generated
// glyph sheets, images and WAV files, so a change of font, picture or sound
// that breaks a screen fails here.
#include <ClanLib/core.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "client/login/scene_login.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/sheet_font.h"
#include "tools/assetgen/audio.h"
#include "tools/assetgen/manifest.h"

namespace {

using e2e::SheetFont;

class ArchiveFit : public testing::Test {
protected:
    static void SetUpTestSuite() { core_ = new CL_SetupCore; }
    static void TearDownTestSuite() { delete core_; }

    // Font 2, the main text of every screen.
    static SheetFont mainFont() { return e2e::sheetFont(FLOECLASH_ARCHIVE, "2"); }
    static e2e::Image texture(int id)
    {
        return e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, assets::texturePath(id)));
    }
    static int alphaAt(const e2e::Image& image, int x, int y)
    {
        return image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3];
    }
    // The highest opacity in a box of the image (clipped to it).
    static int maxAlpha(const e2e::Image& image, int left, int top, int right, int bottom)
    {
        int most = 0;
        for (int y = std::max(0, top); y < std::min(image.height, bottom); ++y)
            for (int x = std::max(0, left); x < std::min(image.width, right); ++x)
                most = std::max(most, alphaAt(image, x, y));
        return most;
    }

    static double loudness(int id)
    {
        const assets::PcmMono16 pcm = assets::decodeWav(e2e::archiveEntry(FLOECLASH_ARCHIVE, assets::soundPath(id)));
        double sum = 0;
        for (std::int16_t s : pcm.samples)
            sum += (s / 32768.0) * (s / 32768.0);
        return 10.0 * std::log10(sum / static_cast<double>(pcm.samples.size()));
    }

    static CL_SetupCore* core_;
};
CL_SetupCore* ArchiveFit::core_ = nullptr;

TEST_F(ArchiveFit, SixteenOfTheWidestLettersFitTheNicknameFieldWithItsCaret)
{
    const SheetFont font = mainFont();
    const int field = 1000 - 515;
    for (char widest : {'W', 'M', 'm', '@'}) {
        const std::string nickname(16, widest);
        EXPECT_LE(font.width(nickname + "_"), field) << widest;
        EXPECT_LE(font.width(nickname + "  "), field) << widest; // the caret's other phase
    }
}

TEST_F(ArchiveFit, EveryStatusLineStartsRightOfTheLobbyButton)
{
    const SheetFont font = mainFont();
    for (int state = loginstate::noNickname; state <= loginstate::passwordRequired; ++state) {
        const std::string text = loginStatusText(state, 255);
        ASSERT_FALSE(text.empty()) << state;
        EXPECT_GE(984 - font.width(text, 0.5f), 380) << text;
    }
}

TEST_F(ArchiveFit, LinesStayInTheLayout)
{
    const SheetFont font = mainFont();
    EXPECT_LE(font.lineHeight, 68);
    EXPECT_GE(font.lineHeight, 40);
}

// The hyphen advances as the face sets it, narrower than the letters around
// it; the options sliders place theirs in cells of their own.
TEST_F(ArchiveFit, TheHyphenHasItsNormalWidth)
{
    const SheetFont font = mainFont();
    struct Case {
        std::string narrower, wider;
    };
    const Case cases[] = {{"-", "n"}, {"-", "X"}, {"-", "2"}, {"Only X-axis", "Only X - axis"},
                          {"2026-12-14 23-12", "2026 - 12 - 14 23 - 12"}};
    for (const Case& c : cases)
        EXPECT_LT(font.width(c.narrower), font.width(c.wider)) << c.narrower << " / " << c.wider;
    EXPECT_GE(font.width("-"), 6);
}

// The password dialog draws texture 7's base strip (0, 556)-(886, 740) into
// (0, 344)-(594, 534) of the dialog, whose origin rests at (260, 284): it lies
// over the status line and the buttons, which must show through.
TEST_F(ArchiveFit, TheDialogsBaseStripLeavesTheStatusLineAndTheButtonsVisible)
{
    const SheetFont font = mainFont();
    const e2e::Image board = texture(7);
    struct Box {
        std::string what;
        int left, top, right, bottom; // on the screen
    };
    const std::string status = loginStatusText(loginstate::passwordRequired, 0);
    const Box boxes[] = {
        {status, 984 - font.width(status, 0.5f), 620, 984, 620 + font.lineHeight / 2},
        {"Connect", 700, 675, 700 + font.width("Connect"), 675 + font.lineHeight},
        {"Start Game", 40, 675, 40 + font.width("Start Game"), 675 + font.lineHeight},
    };
    const auto textureX = [](int screenX) { return static_cast<int>(std::floor((screenX - 260) * 886.0 / 594.0)); };
    const auto textureY = [](int screenY) { return 556 + static_cast<int>(std::floor((screenY - 628) * 184.0 / 190.0)); };
    for (const Box& box : boxes) {
        const int top = std::max(556, textureY(box.top)), bottom = std::min(740, textureY(box.bottom) + 2);
        EXPECT_LE(maxAlpha(board, std::max(0, textureX(box.left) - 1), top, std::min(886, textureX(box.right) + 2), bottom), 8)
            << box.what;
    }
    // The strip is not simply empty: a crystal stands at each end.
    EXPECT_GT(maxAlpha(board, 0, 556, 80, 740), 200);
    EXPECT_GT(maxAlpha(board, 806, 556, 886, 740), 200);
    EXPECT_GT(alphaAt(board, 445, 300), 250); // and the board above it is solid
}

TEST_F(ArchiveFit, TheTitleLiesBelowTheFloatingFloesPath)
{
    const e2e::Image background = texture(4);
    const auto titleInk = [&](int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < background.width; ++x) {
                const std::uint32_t c = background.rgbAt(x, y);
                n += ((c >> 16) & 0xff) >= 0xd8 && ((c >> 8) & 0xff) >= 0xe0 && (c & 0xff) >= 0xe8;
            }
        return n;
    };
    EXPECT_EQ(titleInk(0, 200), 0);
    EXPECT_GT(titleInk(200, 330), 5000);
    EXPECT_EQ(titleInk(330, 404), 0); // nor does it reach the nickname row
}

// Texture 22 lies at (49, 480), over the lobby area (49, 480)-(414, 601); the
// server row (from x 140, y 491..565) takes the clicks it covers, and the
// "Server:" label stands at (138, 490).
TEST_F(ArchiveFit, TheLobbyButtonCoversWhereItReactsAndLeavesTheServerLabelClear)
{
    const SheetFont font = mainFont();
    const e2e::Image lobby = texture(22);
    ASSERT_EQ(lobby.width, 365);
    const auto solid = [&](int left, int top, int right, int bottom) {
        int least = 255;
        for (int y = top - 480; y < bottom - 480; ++y)
            for (int x = left - 49; x < right - 49; ++x)
                least = std::min(least, alphaAt(lobby, x, y));
        return least;
    };
    EXPECT_GE(solid(56, 500, 124, 560), 160);  // left of the server row
    EXPECT_GE(solid(56, 576, 408, 596), 160);  // under it
    // Clear of the label and of the whole server row, with a few pixels to spare.
    EXPECT_LE(maxAlpha(lobby, 138 - 49 - 4, 0, 138 + font.width("Server:") - 49, 546 - 480), 8);
    EXPECT_LE(maxAlpha(lobby, 140 - 49 - 4, 491 - 480, lobby.width, 565 - 480 + 4), 8);
    // "Lobby" in the buttons' orange.
    EXPECT_GT(e2e::countColour(lobby, 90, 87, 275, 34, 0xf09028, 40), 150);
}

TEST_F(ArchiveFit, HelpAndIntroPicturesHaveNoSquareCornersOrCutEdges)
{
    for (int id : {20, 27, 28}) {
        const e2e::Image image = texture(id);
        const int w = image.width, h = image.height;
        for (const auto& [x, y] : {std::pair{0, 0}, {w - 6, 0}, {0, h - 6}, {w - 6, h - 6}})
            EXPECT_LE(maxAlpha(image, x, y, x + 6, y + 6), 8) << "texture " << id << " corner " << x << "," << y;
    }
    const e2e::Image ring = texture(28);
    EXPECT_LE(maxAlpha(ring, 0, 0, 2, ring.height), 8);
    EXPECT_LE(maxAlpha(ring, ring.width - 2, 0, ring.width, ring.height), 8);
    EXPECT_LE(maxAlpha(ring, 0, ring.height - 2, ring.width, ring.height), 8);
    const e2e::Image help = texture(20);
    EXPECT_EQ(alphaAt(help, help.width / 2, help.height / 2), 255);
}

TEST_F(ArchiveFit, InterfaceSoundsAndTheTwoIntroStingersAreLevelled)
{
    const double hover = loudness(6), click = loudness(7);
    EXPECT_LE(hover, click - 6.0);
    for (int typing : {16, 20})
        EXPECT_NEAR(loudness(typing), click, 3.0) << typing;
    EXPECT_NEAR(loudness(62), loudness(63), 1.0);
}

} // namespace
