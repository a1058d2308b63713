// What the options screen draws: the swinging board with its two pages and
// the items of both, the credits board, and the music banner.
#include <string>

#include "base/clock.h"
#include "client/audio/sound_sink.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/options/scene_options.h"
#include "server/server.h"

namespace {

// Shown after "VERSION: " in the board's corner by drawSharedItems.
constexpr const char* gameVersion = "1.6";
// Indices into graphics()'s fonts and textures; each draw call below picks its font or image by
// these numbers.
constexpr int textFont = 2;
constexpr int versionFont = 1;
constexpr int boardTexture = 7;
constexpr int mainPageTexture = 8;
constexpr int morePageTexture = 21;
constexpr int boardFrameTexture = 33;
constexpr int smallTextTag = 47;

// These two carry no alpha byte: ink() adds it, while titleColour and nameColour are already
// opaque.
constexpr Argb itemColour = 0xAD6117;
constexpr Argb hoverColour = 0xF09028;
constexpr Argb titleColour = 0xFFF0C228;
constexpr Argb nameColour = 0xFFF09028;

// Where the boards hang: the pivot in a board's own frame.
constexpr double pivotX = 445;
constexpr double pivotY = 740;

// Each table is indexed by the stored setting; nameOf yields "" for a value outside the table, and
// the draw lambdas skip an empty text.
const char* const mouseModeNames[] = {"Only X-axis", "Only X-axis Invert", "Circle movements"};
const char* const musicModeNames[] = {"No change", "Fit ball speed", "Fit panel speed"};
const char* const serverModeNames[] = {"Public Internet Server", "Local Server"};
const char* const demoModeNames[] = {"No auto replay recording", "Enable auto replay recording"};

// The array's size picks the overload, so a three-entry table is never read with a two-entry
// bound; for example, mouseMode 3 yields "" and nothing is drawn.
const char* nameOf(const char* const (&names)[3], int value) { return value >= 0 && value < 3 ? names[value] : ""; }
const char* nameOf(const char* const (&names)[2], int value) { return value >= 0 && value < 2 ? names[value] : ""; }

// The alpha goes into the top byte; for example, alpha 128 while hovered gives 0x80000000 |
// 0xF09028 = 0x80F09028.
Argb ink(bool hovered, int alpha)
{
    return (static_cast<Argb>(alpha) << 24) | (hovered ? hoverColour : itemColour);
}

// Rotates the frame by `degrees` about a point of it.
void rotateAbout(Graphics& g, double x, double y, double degrees)
{
    // Moving the point to the origin, turning, then moving back keeps that point fixed while
    // everything else turns about it.
    g.translate(x, y);
    g.rotate(degrees);
    g.translate(-x, -y);
}

// A text at half the font's size lies on a white tag, drawn without the
// outline that would smear into its letters; the light colour under the
// pointer keeps it.
void drawOnTag(GameFont& font, bool hovered, int x, int y, const std::string& text)
{
    // The tag reaches 6 pixels beyond the text on each side and spans y+7 to y+31 below the text's
    // top.
    graphics().drawStretched(smallTextTag, {x - 6, y + 7, x + 6 + font.width(text), y + 31});
    font.setOnPlate(!hovered);
    font.draw(x, y, text);
    // The outline is switched back on at once, so later text drawn with the same font keeps it.
    font.setOnPlate(false);
}

void drawCentred(GameFont& font, int x, int y, const std::string& text)
{
    // x is the text's middle; for example, a width of 100 at x 512 starts at 462.
    font.draw(x - font.width(text) / 2, y, text);
}

struct CreditLine {
    const char* text;
    float scale;
    Argb colour;
    int x, y;
};

// drawCredits draws these in order, each centred on its own x, at its own scale and colour.
const CreditLine creditLines[] = {
    {"Credits", 1.2f, titleColour, 512, 167},
    {"Code", 0.8f, titleColour, 512, 243},
    {"Floeclash team: server", 0.5f, nameColour, 512, 296},
    {"Floeclash team: game", 0.5f, nameColour, 512, 332},
    {"Floeclash team: lobby", 0.5f, nameColour, 512, 368},
    {"SoundFX", 0.8f, titleColour, 642, 409},
    {"Music", 0.8f, titleColour, 262, 444},
    {"Floeclash asset generator", 0.5f, nameColour, 642, 462},
    {"Your own tracks", 0.5f, nameColour, 262, 497},
    {"Speaker", 0.8f, titleColour, 642, 500},
    {"espeak-ng", 0.5f, nameColour, 642, 553},
    {"Special Thanks", 0.65f, 0xFFF0C828, 512, 598},
    {"ClanLib, DejaVu fonts, espeak-ng and Debian", 0.4f, 0xFFF09428, 512, 643},
};

} // namespace

// Boards move before drawing, so each frame shows this frame's angle; the credits board is drawn
// over the options board and the music banner over both; the scene always asks to go on.
bool cSceneOptions::frame()
{
    const std::uint64_t now = base::nowMs();
    updateBoards(now);
    drawBoard(now);
    if (creditsShown)
        drawCredits();
    game_.drawMusicBanner();
    return true;
}

void cSceneOptions::drawBoard(std::uint64_t now)
{
    Graphics& g = graphics();
    // The board's transform stays pushed through the pages and shared items, so all text swings
    // with the board.
    g.pushTransform();
    g.translate(88, 77);
    rotateAbout(g, pivotX, pivotY, board.angle);
    g.draw(boardTexture, 0, 0);
    g.draw(boardFrameTexture, 46, 15);
    // The shift back happens after the rotation, so text below is placed in screen-like
    // coordinates but still turns about the board's pivot.
    g.translate(-88, -77);

    GameFont& font = g.font(textFont);
    font.setScale(1.5f, 1.5f);
    font.setColour(titleColour);
    drawCentred(font, 512, titleY, "Options");

    // While the pages cross-fade, both are drawn, each at its own opacity.
    if (const int a = mainPageAlpha(now); a > 0)
        drawMainPage(font, a);
    if (const int b = morePageAlpha(now); b > 0)
        drawMorePage(font, b);
    drawSharedItems(font);
    g.popTransform();
}

void cSceneOptions::drawMainPage(GameFont& font, int alpha)
{
    Graphics& g = graphics();
    SurfaceLook look;
    // Alpha 0..255 maps to 0..1; for example, 128 gives about 0.5.
    look.alpha = static_cast<float>(alpha) / 255.0f;
    g.draw(mainPageTexture, 136, 193, look);

    const auto label = [&](bool hovered, int x, int y, const char* text, float scale = 0.8f) {
        font.setScale(scale, scale);
        font.setColour(ink(hovered, alpha));
        font.draw(x, y, text);
    };
    const auto value = [&](bool hovered, const Rect& area, const std::string& text) {
        if (text.empty())
            return;
        font.setScale(0.5f, 0.5f);
        font.setColour(ink(hovered, alpha));
        font.drawIn(area, text);
    };

    label(hoverSpeed, 338, 205, "Speed:");
    // The sliders are dereferenced unchecked, so init() must have built them before the first
    // frame.
    speedSlider->draw();
    label(hoverMode, 345, 263, "Mode:");
    value(hoverMode, modeArea, nameOf(mouseModeNames, game_.mouseMode));
    label(hoverVolume, 282, 338, "Volume:");
    volumeSlider->draw();
    label(hoverPitch, 340, 396, "Pitch:");
    value(hoverPitch, pitchArea, nameOf(musicModeNames, game_.musicMode));
    label(hoverMusic, 177, 465, "Custom Music:", 0.64f);
    const std::string& music = game_.customMusic;
    // A name of four characters or more loses its last four, so "song.ogg" shows as "song"; a
    // shorter name gives "" and nothing is drawn, while noMusic is shown unchanged.
    value(hoverMusic, musicArea,
          music == noMusic ? std::string(noMusic) : music.size() >= 4 ? music.substr(0, music.size() - 4) : "");
}

void cSceneOptions::drawMorePage(GameFont& font, int alpha)
{
    Graphics& g = graphics();
    SurfaceLook look;
    look.alpha = static_cast<float>(alpha) / 255.0f;
    g.draw(morePageTexture, 136, 193, look);

    // The text lambda never sets the scale, so this one size holds for every line on this page.
    font.setScale(0.57f, 0.57f);
    const auto text = [&](bool hovered, int x, int y, const std::string& t) {
        if (t.empty())
            return;
        font.setColour(ink(hovered, alpha));
        font.draw(x, y, t);
    };
    // "Max" is never highlighted, since it belongs to both limits.
    text(false, 270, 212, "Max");
    text(hoverPlayers, 370, 212, "players:");
    // The numbers stand on their labels' line.
    text(hoverPlayers, 550, 212, std::to_string(embedded_.maxPlayers));
    text(hoverSpectators, 601, 212, "spectators:");
    text(hoverSpectators, 841, 212, std::to_string(embedded_.maxSpecs));
    text(hoverServerMode, 270, 315, "Mode:");
    text(hoverServerMode, 395, 315, nameOf(serverModeNames, embedded_.mode));
    // Focus lights the label as well as hovering does, but the field's own colour follows focus
    // only.
    const bool focused = focusedField == &nameField;
    text(focused || hoverName, 160, 365, "Server Name:");
    font.setColour(ink(focused, alpha));
    nameField.draw(focused);
    // The scale is set again after the name field is drawn, so the last two lines match the lines
    // above.
    font.setScale(0.57f, 0.57f);
    text(hoverAutoReplay, 260, 460, nameOf(demoModeNames, game_.demoMode));
    text(hoverPowerUps, 270, 265, embedded_.powerUpsEnabled ? "PowerUPs are enabled" : "PowerUPs are disabled");
}

namespace {
constexpr int fullScreenMiddle = 220; // between the full-screen switch's brackets
} // namespace

void cSceneOptions::drawSharedItems(GameFont& font)
{
    // The shared items ignore the page alpha and stay opaque during a cross-fade.
    font.setScale(1.0f, 1.0f);
    font.setColour(ink(hoverOk, 255));
    font.drawIn(okArea, "[ OK ]");
    font.setScale(0.5f, 0.5f);
    font.setColour(ink(hoverCredits, 255));
    drawOnTag(font, hoverCredits, creditsArea.left, creditsArea.top, "[Credits]");

    GameFont& version = graphics().font(versionFont);
    version.setScale(1.0f, 1.0f);
    version.setColour(0xFF000000);
    version.draw(757, 145, std::string("VERSION: ") + gameVersion);

    font.setColour(ink(hoverFullScreen, 255));
    // The brackets are stretched to half again their height, to enclose the tagged label.
    font.setScale(1.0f, 1.5f);
    font.draw(147, 105, "[");
    font.draw(282, 105, "]");
    // One line between the brackets, at their middle.
    font.setScale(0.5f, 0.5f);
    const std::string label = "Full Screen";
    // The label is centred on fullScreenMiddle; for example, a width of 80 starts it at 180.
    drawOnTag(font, hoverFullScreen, fullScreenMiddle - font.width(label) / 2, 141, label);
    font.setScale(0.8f, 0.8f);
    font.setColour(ink(hoverMore, 255));
    font.drawIn(moreArea, "[More Options]");
}

void cSceneOptions::drawCredits()
{
    Graphics& g = graphics();
    g.pushTransform();
    // The credits board is placed far above the screen and turns about the same pivot as the
    // options board.
    g.translate(88, -845);
    rotateAbout(g, pivotX, pivotY, credits.angle);
    g.draw(boardTexture, 0, 0);
    // The frame image is stretched in two pieces to cover the board's inner edge.
    g.drawStretched(boardFrameTexture, {45, 14, 795, 535});
    g.drawStretched(boardFrameTexture, {793, 14, 797, 535});
    g.translate(-88, -77);
    // A half turn about (512, 384) sends a line's (x, y) to (1024 − x, 768 − y) of the frame
    // before that turn.
    rotateAbout(g, 512, 384, 180);
    GameFont& font = g.font(textFont);
    for (const CreditLine& line : creditLines) {
        font.setScale(line.scale, line.scale);
        font.setColour(line.colour);
        drawCentred(font, line.x, line.y, line.text);
    }
    g.popTransform();
}
