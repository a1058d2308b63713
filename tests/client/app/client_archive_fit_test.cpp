// The archive against the screens that show it: font 2's letters in the
// login screen's fields and lines, every screen's longest texts in their
// boxes, the pictures around the login screen's words, and the loudness of
// the interface sounds. Read from the generated
// glyph sheets, images and WAV files, so a change of font, picture or sound
// that breaks a screen fails here.
#include <ClanLib/core.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/client_config.h"
#include "client/game/team_lookups.h"
#include "client/login/scene_login.h"
#include "protocol/names.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/contrast.h"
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

// Every text that a screen draws into a box of its own, or before the next
// item on its line, at its longest: drawn into a box, a text wider than the
// box breaks onto a second line; drawn at a point, it runs into its
// neighbour. A nickname is as long as the nickname field takes, in the
// font's widest letter; the computer players' names are taken as they are.
TEST_F(ArchiveFit, TheLongestTextOfEveryBoxFitsIt)
{
    struct Row {
        const char* where;
        const char* font; // resource name; "TreeView/font" from resGui.xml
        float scale;
        std::string text; // "{nick}" stands for the longest nickname
        int room;         // pixels from where the text starts to the box's edge or the next item
    };
    const std::string longestNick = "{nick}";
    std::vector<Row> rows = {
        // Login screen, its buttons and the password dialog.
        {"login label", "2", 1.0f, "Nickname:", 515 - 38},
        {"login label", "2", 1.0f, "Server:", 515 - 138},
        {"login button", "2", 0.5f, "[Options]", 180 - 15},
        {"login button", "2", 0.5f, "[Replays]", 190 - 15},
        {"login button", "2", 0.5f, "[Tutorial]", 200 - 15},
        {"login button", "2", 0.5f, "[Exit]", 1009 - 904},
        {"login button", "2", 1.0f, "Connect", 1024 - 700},
        {"login button", "2", 1.0f, "  Retry", 1024 - 700},
        {"login button", "2", 1.0f, " ............", 1024 - 700},
        {"login button", "2", 1.0f, "Start Game", 660 - 40},
        {"password dialog", "2", 0.57f, "This server needs", 534 - 160},
        {"password dialog", "2", 0.57f, " a password:", 534 - 200},
        {"password dialog", "2", 0.3f, "(Press enter to join spectators)", 534 - 160},
        // Team selection: the panel, its buttons and the game admin's bar.
        {"team selection", "2", 0.6f, "Select your team:", 470},
        {"team selection", "2", 0.6f, "Spectator", 600 - 330},
        {"team selection", "2", 0.6f, "Quit", 727 - 600},
        {"admin bar", "2", 0.6f, "Remove", 900 - 720},
        {"admin bar", "2", 0.6f, "Add", 700 - 580},
        {"admin bar", "2", 0.6f, "medium", 520 - 360},
        {"team box", "1", 1.0f, "Team 4", 200},
        {"team box", "1", 1.0f, longestNick, 210 - 12}, // its shadow 2 px to the right
        // The game view.
        {"team panel", "1", 1.0f, "Team: 9999", 130},
        {"game over", "2", 1.5f, "Game Over", 1024},
        {"game over", "2", 1.5f, "Team 3 Won!", 1024},
        {"team change", "2", 1.2f, "Current game is full!", 1024},
        {"team change", "2", 1.2f, "Your are dead!", 1024},
        {"admin prompt", "2", 0.6f, "Wait till admin starts new game", 1024},
        {"admin prompt", "2", 0.6f, "Press Insert to start new game!", 1024},
        {"admin prompt", "2", 0.6f, longestNick, 1024},
        {"replay status", "2", 0.5f, "finished demo - press esc", 852 - 385},
        {"replay status", "2", 0.5f, "paused", 852 - 732},
        {"replay status", "2", 0.5f, "record", 850 - 732},
        {"replay status", "2", 0.5f, "play", 852 - 767},
        {"game log", "2", 0.4f, longestNick + " joined the server!", 844 - 180},
        // Options board, main page.
        {"options label", "2", 0.8f, "Speed:", 520 - 338},
        {"options label", "2", 0.8f, "Mode:", 520 - 345},
        {"options label", "2", 0.8f, "Volume:", 520 - 282},
        {"options label", "2", 0.8f, "Pitch:", 520 - 340},
        {"options label", "2", 0.64f, "Custom Music:", 520 - 177},
        {"options value", "2", 0.5f, "Only X-axis Invert", 910 - 520},
        {"options value", "2", 0.5f, "Circle movements", 910 - 520},
        {"options value", "2", 0.5f, "Fit panel speed", 920 - 520},
        {"options value", "2", 0.5f, "No Music", 880 - 520},
        // Options board, [More Options] page.
        {"more options", "2", 0.57f, "Max", 370 - 270},
        {"more options", "2", 0.57f, "players:", 550 - 370},
        {"more options", "2", 0.57f, "32", 601 - 550},
        {"more options", "2", 0.57f, "spectators:", 841 - 601},
        {"more options", "2", 0.57f, "30", 910 - 841},
        {"more options", "2", 0.57f, "Mode:", 395 - 270},
        {"more options", "2", 0.57f, "Public Internet Server", 910 - 395},
        {"more options", "2", 0.57f, "Server Name:", 460 - 160},
        {"more options", "2", 0.57f, "Enable auto replay recording", 910 - 260},
        {"more options", "2", 0.57f, "PowerUPs are disabled", 910 - 270},
        // Options board, both pages.
        {"options button", "2", 1.0f, "[ OK ]", 900 - 632},
        {"options button", "2", 0.5f, "[Credits]", 900 - 730},
        {"options button", "2", 0.8f, "[More Options]", 590 - 150},
        {"full screen", "2", 1.0f, "[", 172 - 147},
        {"full screen", "2", 0.5f, "Full", 282 - 186},
        {"full screen", "2", 0.5f, "Screen", 282 - 172},
        {"options version", "1", 1.0f, "VERSION: 1.6", 910 - 757},
        // Replay browser.
        {"replay button", "2", 0.6f, "[Play]", 280 - 100},
        {"replay button", "2", 0.6f, "[Delete]", 630 - 420},
        {"replay button", "2", 0.6f, "[Close]", 910 - 740},
        // Lobby: column titles, the widest cells but the server's name, buttons.
        {"lobby column", "1", 1.1f, "Name", 280},
        {"lobby column", "1", 1.1f, "Players", 90},
        {"lobby column", "1", 1.1f, "Spectators", 130},
        {"lobby column", "1", 1.1f, "IP", 130},
        {"lobby column", "1", 1.1f, "Ping", 70},
        {"lobby column", "1", 1.1f, "Password", 110},
        {"lobby cell", "TreeView/font", 1.0f, "32/32", 90 - 4},
        {"lobby cell", "TreeView/font", 1.0f, "32/32", 130 - 4},
        {"lobby cell", "TreeView/font", 1.0f, "255.255.255.255:65535", 130 - 4}, // a local server's port
        {"lobby cell", "TreeView/font", 1.0f, "999", 70 - 4},
        {"lobby cell", "TreeView/font", 1.0f, "yes", 110 - 4},
        {"lobby button", "2", 0.5f, "[Refresh]", 280 - 100},
        {"lobby button", "2", 0.5f, "[Cancel]", 580 - 420},
        {"lobby button", "2", 0.5f, "[Connect]", 910 - 740},
        {"lobby button", "2", 0.5f, "[Local]", 280 - 100},
        {"lobby button", "2", 0.5f, "[Internet]", 280 - 100},
    };
    for (int difficulty = 1; difficulty <= 3; ++difficulty)
        for (std::size_t i = 0; i < computerNamesPerDifficulty; ++i) {
            rows.push_back({"team box", "1", 1.0f, computerName(difficulty, i), 210 - 12});
            rows.push_back({"team panel", "1", 1.0f, computerName(difficulty, i), 130});
        }
    std::map<std::string, SheetFont> fonts;
    for (const Row& row : rows) {
        if (!fonts.count(row.font)) {
            const bool gui = std::string(row.font).find('/') != std::string::npos;
            fonts.emplace(row.font, e2e::sheetFont(FLOECLASH_ARCHIVE, row.font, gui ? assets::guiXml : assets::fontsXml));
        }
        const SheetFont& font = fonts.at(row.font);
        std::string text = row.text;
        if (const std::size_t at = text.find(longestNick); at != std::string::npos) {
            char widest = 'W';
            for (const auto& [letter, cell] : font.cells)
                if (font.width(std::string(1, letter)) > font.width(std::string(1, widest)))
                    widest = letter;
            text.replace(at, longestNick.size(), std::string(maxNickLength, widest));
        }
        const int width = font.width(text, row.scale);
        EXPECT_LE(width, row.room) << row.where << ": \"" << text << "\" in font " << row.font << " at scale "
                                   << row.scale;
    }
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

// Texture 4's upper pale band holds the lobby picture (texture 22 at
// (49, 480), 121 rows high) whole: none of the band's edges runs through it.
TEST_F(ArchiveFit, TheLobbyPictureLiesWithinOneBandOfTheLoginScreen)
{
    const e2e::Image background = texture(4), lobby = texture(22);
    const std::uint32_t pane = background.rgbAt(60, 440);
    int outside = 0;
    for (int y = 480 - 3; y < 480 + lobby.height + 3; ++y)
        for (int x = 49; x < 49 + lobby.width; x += 4)
            outside += !e2e::nearColour(background.rgbAt(x, y), pane, 24);
    EXPECT_EQ(outside, 0) << "pixels of the lobby picture's place off the band";
}

// Texture 34 lies at (277, 109): its pale strip holds "Select your team:"
// (font 2 at 0.6, its top at y 145) from above its letters to below them.
TEST_F(ArchiveFit, TheTeamTitleLiesWithinItsStrip)
{
    const SheetFont font = mainFont();
    const e2e::Image frame = texture(34);
    const std::string title = "Select your team:";
    const int width = font.width(title, 0.6f);
    const int inkTop = 145 + static_cast<int>(font.lineHeight * 0.6f * 0.2f);
    const int inkBottom = 145 + static_cast<int>(font.lineHeight * 0.6f);
    const std::uint32_t strip = frame.rgbAt(235, 57);
    for (int y = inkTop - 3; y < inkBottom + 3; ++y)
        for (int x = 512 - width / 2 - 4; x < 512 + width / 2 + 4; x += 3)
            ASSERT_TRUE(e2e::nearColour(frame.rgbAt(x - 277, y - 109), strip, 12)) << "screen " << x << "," << y;
}

// Texture 21, the page of more options at (136, 193): each row's letters lie
// within one band, clear of the band's edges.
TEST_F(ArchiveFit, TheMoreOptionsRowsLieAmidTheirBands)
{
    const e2e::Image page = texture(21);
    // The letters' rows on the screen: the limits, power-ups, mode, server
    // name and recording.
    const std::pair<int, int> rows[] = {{224, 241}, {277, 294}, {327, 344}, {377, 394}, {472, 489}};
    for (const auto& [top, bottom] : rows) {
        const int first = alphaAt(page, 300 - 136, top - 4 - 193);
        for (int y = top - 4; y < bottom + 4; ++y)
            EXPECT_NEAR(alphaAt(page, 300 - 136, y - 193), first, 2) << "row " << top << ", screen y " << y;
    }
}

// The intro's card (texture 29 at (660, 58)) ends above the splash's title
// (texture 27 at (0, 38)), whose letters reach up to about screen y 315.
TEST_F(ArchiveFit, TheIntroCardEndsAboveTheTitle)
{
    const e2e::Image card = texture(29), splash = texture(27);
    int titleTop = splash.height;
    for (int y = 0; y < splash.height && titleTop == splash.height; ++y)
        for (int x = 660; x < 1000; ++x)
            if (splash.rgbAt(x, y) == 0xeef8ff) {
                titleTop = y;
                break;
            }
    ASSERT_LT(titleTop, splash.height);
    EXPECT_LE(maxAlpha(card, 0, titleTop + 38 - 58 - 4, card.width, card.height), 8);
    EXPECT_GT(maxAlpha(card, 0, 0, card.width, 200), 200); // the card itself is there
}

// The held power-ups' icons (teleport 36, flashbang 37, mine 38) stand out
// from every team's panel: its fill, the team's colour at alpha 0x78, over
// the deep water outside the ring.
TEST_F(ArchiveFit, ThePowerUpIconsStandOutOnEveryTeamPanel)
{
    const std::uint32_t water = 0x06101f;
    for (int id : {36, 37, 38}) {
        const e2e::Image icon = texture(id);
        std::vector<double> shown;
        for (int y = 0; y < icon.height; ++y)
            for (int x = 0; x < icon.width; ++x)
                if (alphaAt(icon, x, y) > 200)
                    shown.push_back(e2e::relativeLuminance(icon.rgbAt(x, y)));
        ASSERT_FALSE(shown.empty());
        std::nth_element(shown.begin(), shown.begin() + shown.size() / 2, shown.end());
        const double median = shown[shown.size() / 2];
        for (int team = 1; team <= 4; ++team) {
            const std::uint32_t fill = getTeamColor(team, 1);
            std::uint32_t panel = 0;
            for (int shift : {16, 8, 0}) {
                const double c = ((fill >> shift) & 0xff) * (0x78 / 255.0) + ((water >> shift) & 0xff) * (1 - 0x78 / 255.0);
                panel |= static_cast<std::uint32_t>(c) << shift;
            }
            EXPECT_GE(e2e::contrastRatio(median, e2e::relativeLuminance(panel)), 3.0) << "icon " << id << " on team " << team;
        }
    }
}

// The music banner (texture 19) slides over the lower left team panel in the
// game view: its body is opaque, so that none of the panel's names shows
// through round the track's name (drawn from x 10 of the screen, 25 rows
// down).
TEST_F(ArchiveFit, TheMusicBannerHidesWhatLiesBeneathIt)
{
    const e2e::Image banner = texture(19);
    for (int y = 12; y < banner.height - 12; y += 2)
        for (int x = 0; x < banner.width - 40; x += 7)
            ASSERT_EQ(alphaAt(banner, x, y), 255) << x << "," << y;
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
