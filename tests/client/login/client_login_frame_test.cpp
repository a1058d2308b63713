// What the login screen draws, frame by frame, on a recording screen with a
// clock and random numbers under the test's control.
#include "tests/client/login/client_login_support.h"

#include <array>
#include <cmath>

#include "base/clock.h"
#include "base/random.h"

namespace {

using namespace loginsupport;

// Status-line texts are drawn in this colour; states 0 and 1 must draw nothing in it.
constexpr Argb messageColour = 0xffff390a;
// Colour of the menu items that are disabled while connecting.
constexpr Argb greyColour = 0xff616161;

// Returns the same number on every call and counts the calls, so the shake offsets can be worked
// out exactly and the floating picture can be shown to draw nothing while it rests.
class FixedRandom : public base::Random {
public:
    std::uint32_t value = 500;
    int draws = 0;
    std::uint32_t next() override
    {
        ++draws;
        return value;
    }
};

// Time is a manual clock starting at 100000 ms, and random numbers come from FixedRandom; both
// stay in use for as long as the fixture lives.
class LoginFrame : public LoginSceneFixture {
protected:
    LoginFrame()
    {
        // The constructor body runs after the members are built, so nowMs() is already `start`
        // here and the floating picture's timings count from the test's own T + 0.
        scene->floatStart = clock.nowMs();
        scene->lastFrameTimeSet = false;
    }

    // One frame at T + ms.
    void frameAt(std::int64_t ms)
    {
        // Frames take absolute times from `start`, so frameAt(500) after frameAt(0) is 500 ms
        // later. The recorded calls are cleared first, so each check sees only this frame's
        // drawing.
        clock.set(static_cast<std::uint64_t>(start + ms));
        graphics.clear();
        scene->frame();
    }
    fakes::FakeFont& font() { return graphics.fonts[2]; }
    std::vector<fakes::FakeGraphics::Call> splash() const { return graphics.drawsOf(27); }
    // The intro's fade-out: four bands framing the picture instead of the black screen.
    bool fadingOut() const
    {
        // The comparison is exact and in order: the single full-screen black fill of the early
        // intro frames makes this false. The bands surround x 0..1024, y 38..729.
        std::vector<Rect> filled;
        for (const auto& fill : graphics.callsNamed("fill"))
            filled.push_back(fill.rect);
        return filled == std::vector<Rect>{{-100, -100, 1124, 39}, {-100, 38, 0, 730}, {1024, 38, 1124, 730},
                                           {-100, 729, 1124, 868}};
    }

    // A nonzero start keeps the intro's start time away from 0; the zero case has its own test.
    static constexpr std::int64_t start = 100000;
    base::ManualClock clock{start};
    // The clock is declared above its scope and `random` above `randomScope`, so each exists
    // before its scope is built.
    base::ScopedClock clockScope{clock};
    FixedRandom random;
    base::ScopedRandom randomScope{random};
};

// ---------------------------------------------------------------- intro

TEST_F(LoginFrame, TheIntroFadesInShakesFadesOutAndEndsWithItsSound)
{
    scene->introEnabled = true;
    frameAt(0);
    // The first frame paints one opaque black full-screen fill under a fully transparent splash.
    ASSERT_EQ(graphics.callsNamed("fill").size(), 1u);
    EXPECT_EQ(graphics.callsNamed("fill")[0].colour, 0xff000000u);
    ASSERT_EQ(splash().size(), 1u);
    EXPECT_EQ(fakes::alphaOf(splash()[0].look), 0);
    EXPECT_EQ(splash()[0].y, 38);
    EXPECT_FALSE(fadingOut());

    frameAt(500);
    // Halfway through the first second of fade-in, the alpha is 127.
    EXPECT_EQ(fakes::alphaOf(splash()[0].look), 127);
    // The two side pictures take the splash's colour.
    EXPECT_EQ(fakes::alphaOf(graphics.drawsOf(28).at(0).look), 127);
    EXPECT_EQ(fakes::alphaOf(graphics.drawsOf(29).at(0).look), 127);

    frameAt(2000); // keeps its colour after the first second
    EXPECT_EQ(fakes::alphaOf(splash()[0].look), 127);

    frameAt(4500);
    EXPECT_TRUE(fadingOut());
    // By 4500 ms the fade-out has begun: the splash alpha is 142, and the frame bands are
    // half-transparent black.
    EXPECT_EQ(fakes::alphaOf(splash()[0].look), 142);
    const auto fills = graphics.callsNamed("fill");
    ASSERT_EQ(fills.size(), 4u); // the frame around the picture, no black screen
    for (const auto& f : fills)
        EXPECT_EQ(f.colour, 0x7f000000u);

    // Only the sound played at the intro's end should be recorded.
    sounds.played.clear();
    frameAt(5000);
    EXPECT_FALSE(scene->introEnabled);
    EXPECT_EQ(sounds.played, std::vector<int>{52});
    EXPECT_EQ(game.bannerState, 1);
    EXPECT_TRUE(splash().empty());
}

TEST_F(LoginFrame, TheIntroShakesAboutTheScreenCentre)
{
    scene->introEnabled = true;
    random.value = 1750;
    frameAt(0);
    std::vector<double> values;
    // Collects both arguments of every translate and rotate call, in order. Each shake is centre,
    // rotate, back, offset, done once strong and once weak.
    for (const auto& c : graphics.calls) {
        if (c.what == "translate" || c.what == "rotate") {
            values.push_back(c.a);
            values.push_back(c.b);
        }
    }
    // Strong: 750 x 0.01 - 5 degrees, 1750 x 0.01 - 10 pixels; weak: 750 x 0.002 - 1, 1750 x 0.0025 - 5.
    const std::vector<double> expected = {512, 384, 2.5, 0, -512, -384, 7.5,    7.5,
                                          512, 384, 0.5, 0, -512, -384, -0.625, -0.625};
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], expected[i], 1e-9) << i;
    // Balanced push and pop keep the shake's transform from reaching later drawing.
    EXPECT_EQ(graphics.callsNamed("push").size(), graphics.callsNamed("pop").size());
}

TEST_F(LoginFrame, AKeyCutsTheIntroToA200MsFade)
{
    scene->introEnabled = true;
    frameAt(0);
    // The key comes at 300 ms, so the cut fade runs from 300 to 500: alpha 255 at 300, 142 at 400,
    // still playing at 499 and ended at 500.
    clock.set(start + 300);
    key(CL_KEY_A, "a");
    EXPECT_EQ(scene->nickField.text, "e2e"); // the key only cuts the intro
    frameAt(300);
    EXPECT_TRUE(fadingOut());
    EXPECT_EQ(fakes::alphaOf(splash()[0].look), 255);
    frameAt(400);
    EXPECT_EQ(fakes::alphaOf(splash()[0].look), 142);
    frameAt(499);
    EXPECT_TRUE(scene->introEnabled);
    frameAt(500);
    EXPECT_FALSE(scene->introEnabled);
}

// Esc and [Exit] quit on the login screen; while the intro plays, and for
// 500 ms after it ended by itself, they only end the intro.
TEST_F(LoginFrame, InputDuringTheIntroAndJustAfterItsOwnEndOnlyEndsIt)
{
    enum class Input { esc, exitClick };
    const struct {
        const char* name;
        Input input;
        // The intro starts at this case's own frameAt(0); for each case the clock is set back to
        // `start`.
        std::int64_t at;    // ms after the intro's first frame (it ends at 5000)
        std::int64_t cutAt; // a key cut the intro short at this time; -1: none
        bool quits;
    } cases[] = {
        {"esc in the first second", Input::esc, 300, -1, false},
        {"esc in the fade-out", Input::esc, 4500, -1, false},
        {"exit in the fade-out", Input::exitClick, 4990, -1, false},
        {"esc as it ends by itself", Input::esc, 5000, -1, false},
        {"esc 499 ms after its end", Input::esc, 5499, -1, false},
        {"exit 400 ms after its end", Input::exitClick, 5400, -1, false},
        {"esc 500 ms after its end", Input::esc, 5500, -1, true},
        {"exit 600 ms after its end", Input::exitClick, 5600, -1, true},
        {"esc 100 ms after a cut intro ended", Input::esc, 1300, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no quit request and a fresh intro, with its start, end and skip
        // flags cleared. The scene is reloaded only if it is no longer initialised.
        theApp.quitRequested = false;
        if (!scene->initialised)
            scene->load(true);
        scene->introEnabled = true;
        scene->introStartSet = scene->introEndSet = false;
        scene->introSkipped = false;
        frameAt(0);
        // A cut intro has ended by cutAt + 200; otherwise, for late inputs, the intro is left to
        // end by itself at 5000.
        if (c.cutAt >= 0) {
            clock.set(static_cast<std::uint64_t>(start + c.cutAt));
            key(CL_KEY_A, "a");
            frameAt(c.cutAt + 200);
            ASSERT_FALSE(scene->introEnabled);
        } else if (c.at >= 5000) {
            frameAt(5000);
            ASSERT_FALSE(scene->introEnabled);
        }
        clock.set(static_cast<std::uint64_t>(start + c.at));
        if (c.input == Input::esc)
            key(CL_KEY_ESCAPE, "\x1b");
        else
            click(950, 30);
        EXPECT_EQ(theApp.quitRequested, c.quits);
        // Input during a playing intro marks it skipped and ends it within 200 ms. The cut case at
        // 1300, which is 100 ms after its end at 1200, already quits: the 500 ms grace follows
        // only an intro that ended by itself.
        if (c.at < 5000 && c.cutAt < 0) {
            EXPECT_TRUE(scene->introSkipped);
            frameAt(c.at + 200); // cut short: over within 200 ms
            EXPECT_FALSE(scene->introEnabled);
        }
    }
    // A quit request from the last case must not outlast the test.
    theApp.quitRequested = false;
}

TEST_F(LoginFrame, AClockAtZeroStillStartsTheIntroOnce)
{
    // With the clock at 0 the intro starts at 0. The click at 300 cuts it, and introStart must
    // stay 0 across the next frame rather than being taken as unset and restarted; the fade then
    // ends at 500.
    clock.set(0);
    scene->introEnabled = true;
    graphics.clear();
    scene->frame();
    clock.set(300);
    scene->onMouseUp({0, "", 10, 10});
    EXPECT_EQ(scene->introStart, 0u);
    graphics.clear();
    scene->frame();
    EXPECT_EQ(scene->introStart, 0u);
    EXPECT_TRUE(fadingOut());
    EXPECT_EQ(fakes::alphaOf(splash()[0].look), 255);
    clock.set(500);
    scene->frame();
    EXPECT_FALSE(scene->introEnabled);
}

// ---------------------------------------------------------------- the login screen

// Alt+Enter without a full-screen mode says so on the status line, in any
// state, until the next key or click or a change of state.
TEST_F(LoginFrame, AltEnterWithoutAFullScreenModeSaysSoOnTheStatusLine)
{
    bool modeExists = false;
    int toggles = 0;
    // Each call is counted, and the toggle reports whether a full-screen mode existed.
    scene->toggleFullscreen = [&] {
        ++toggles;
        return modeExists;
    };
    // The menu key is held around Return to form Alt+Enter.
    const auto altEnter = [&] {
        keys::keyPressed(CL_KEY_MENU);
        key(CL_KEY_RETURN, "\r");
        keys::keyReleased(CL_KEY_MENU);
    };
    const auto noticeShown = [&] {
        const fakes::FakeFont::Drawn* drawn = font().find(noFullscreenText);
        if (!drawn)
            return false;
        // The status line is drawn at half scale, so the width for right-alignment is measured at
        // 0.5: x = 984 - width, y = 620.
        font().setScale(0.5f, 0.5f);
        EXPECT_EQ(drawn->colour, messageColour);
        EXPECT_EQ(drawn->x, 984 - font().width(noFullscreenText));
        EXPECT_EQ(drawn->y, 620);
        return true;
    };
    for (int state : {loginstate::idle, loginstate::connecting, loginstate::noServer, loginstate::passwordRequired}) {
        SCOPED_TRACE(state);
        scene->state = state;
        altEnter();
        frameAt(0);
        EXPECT_TRUE(noticeShown());
        frameAt(5000); // it stays
        EXPECT_TRUE(noticeShown());
        // A key clears the notice. In passwordRequired the state's own text then shows again.
        key(CL_KEY_A, "a");
        frameAt(5000);
        EXPECT_FALSE(noticeShown());
        EXPECT_EQ(font().find("Password is required!") != nullptr, state == loginstate::passwordRequired);
    }
    scene->state = loginstate::idle;
    altEnter();
    click(5, 300);
    frameAt(0);
    EXPECT_FALSE(noticeShown()); // a click ends it
    altEnter();
    scene->state = loginstate::connectionFailed;
    frameAt(0);
    EXPECT_FALSE(noticeShown()); // a new state shows its own text
    scene->state = loginstate::idle;
    modeExists = true;
    altEnter();
    frameAt(0);
    EXPECT_FALSE(noticeShown()); // a switch that worked says nothing
    // Seven toggles: four in the loop, then after the click, the state change and the working
    // switch.
    EXPECT_EQ(toggles, 7);
}

TEST_F(LoginFrame, StatusTextsAreRightAlignedAboveConnect)
{
    const std::vector<std::pair<int, std::string>> texts = {
        {2, "Chose a nickname first!"},
        {3, "Enter the server name or ip address"},
        {4, "Error connecting to server or lost connection"},
        {5, "Server is full!"},
        {6, "Wrong protocol version. Version 7 needed;"},
        {7, "Unable to start new server!"},
        {8, "Server Shut down"},
        {9, "Disconnected from Server"},
        {10, "Tutorial Demo file not found!"},
        {11, "Password is required!"},
        {12, "The server did not answer"},
    };
    // Fills in the version number of the state-6 text.
    scene->neededVersion = 7;
    for (const auto& [state, text] : texts) {
        scene->state = state;
        frameAt(0);
        const fakes::FakeFont::Drawn* drawn = font().find(text);
        ASSERT_TRUE(drawn) << state;
        EXPECT_EQ(drawn->colour, messageColour);
        EXPECT_EQ(drawn->scale, 0.5f);
        font().setScale(0.5f, 0.5f);
        EXPECT_EQ(drawn->x, 984 - font().width(text));
        EXPECT_EQ(drawn->y, 620);
        // A "  Retry" text is shown only for states 2 to 6.
        EXPECT_EQ(font().find("  Retry") != nullptr, state >= 2 && state <= 6) << state;
    }
    for (int state : {0, 1}) {
        scene->state = state;
        frameAt(0);
        for (const auto& d : font().drawn)
            EXPECT_NE(d.colour, messageColour) << d.text;
    }
}

TEST_F(LoginFrame, ConnectingGreysTheMenuButNotExit)
{
    scene->state = loginstate::connecting;
    frameAt(0);
    // While connecting, these items are grey, [Exit] keeps its usual colour, and Connect is not
    // drawn.
    for (const char* text : {" ............", "Start Game", "[Options]", "[Replays]", "[Tutorial]"}) {
        ASSERT_TRUE(font().find(text)) << text;
        EXPECT_EQ(font().find(text)->colour, greyColour) << text;
    }
    EXPECT_EQ(font().find("[Exit]")->colour, 0xffad6117u);
    EXPECT_FALSE(font().find("Connect"));

    scene->state = loginstate::idle;
    scene->hoverConnect = true;
    frameAt(0);
    EXPECT_EQ(font().find("Connect")->colour, 0xfff09028u);
    EXPECT_EQ(*font().find("Connect")->into, cSceneLogin::connectButton);
    EXPECT_EQ(font().find("Start Game")->colour, 0xffad6117u);
}

TEST_F(LoginFrame, TheLobbyPictureIsTintedByStateAndHover)
{
    struct Case {
        int state;
        bool hovered;
        std::array<int, 4> rgba;
    };
    const Case cases[] = {{1, true, {205, 155, 155, 155}}, {0, true, {255, 255, 255, 255}}, {0, false, {255, 205, 205, 155}}};
    for (const Case& c : cases) {
        scene->state = c.state;
        scene->hoverLobby = c.hovered;
        frameAt(0);
        const auto draws = graphics.drawsOf(22);
        ASSERT_EQ(draws.size(), 1u);
        const SurfaceLook& l = draws[0].look;
        // Channels are floats from 0 to 1. They are scaled to 0..255 and rounded, so 205 matches
        // the stored value even where truncation would give 204.
        EXPECT_EQ((std::array<int, 4>{static_cast<int>(std::lround(l.red * 255)), static_cast<int>(std::lround(l.green * 255)),
                                      static_cast<int>(std::lround(l.blue * 255)), fakes::alphaOf(l)}),
                  c.rgba);
        EXPECT_EQ(draws[0].x, 49);
        EXPECT_EQ(draws[0].y, 480);
    }
}

TEST_F(LoginFrame, ThePasswordDialogSlidesUpAndTakesTheFocus)
{
    scene->state = loginstate::passwordRequired;
    scene->dialogSlide = 0;
    scene->focus = &scene->nickField;
    // The dialog's top is the y of the first translate. It is 768 - dialogSlide: 768 - 1 = 767,
    // and 768 - 484 = 284.
    const auto dialogTop = [&] {
        for (const auto& c : graphics.calls)
            if (c.what == "translate")
                return c.b;
        return -1.0;
    };
    frameAt(0);
    // The first timed frame already moves the focus to the password field.
    frameAt(1); // dt = 0.2
    EXPECT_FLOAT_EQ(scene->dialogSlide, 1.0f);
    EXPECT_EQ(scene->focus, &scene->passwordField);
    EXPECT_DOUBLE_EQ(dialogTop(), 767.0);
    frameAt(11); // 10 ms more: +10
    EXPECT_FLOAT_EQ(scene->dialogSlide, 11.0f);
    frameAt(1000);
    // At 1000 ms the slide stops at 484 instead of growing on.
    EXPECT_FLOAT_EQ(scene->dialogSlide, 484.0f);
    EXPECT_DOUBLE_EQ(dialogTop(), 284.0);
    EXPECT_TRUE(font().find("(Press enter to join spectators)"));
    EXPECT_EQ(font().find("This server needs")->scale, 0.57f);
    EXPECT_FALSE(font().find("Wrong password"));

    scene->wrongPassword = true;
    // A wrong password replaces the prompt text, at the same 0.57 scale.
    frameAt(1010);
    EXPECT_FALSE(font().find("This server needs"));
    ASSERT_TRUE(font().find("Wrong password"));
    EXPECT_EQ(font().find("Wrong password")->scale, 0.57f);
}

TEST_F(LoginFrame, TheFloatingPictureRestsLiftsThenDrifts)
{
    // Until 10000 ms after floatStart the picture rests at x 730, with no lift and no random
    // draws.
    frameAt(0);
    frameAt(9999);
    EXPECT_EQ(scene->floatLift, 0.0f);
    EXPECT_EQ(random.draws, 0);
    EXPECT_EQ(graphics.drawsOf(45).back().x, 730);

    frameAt(11000);
    EXPECT_FLOAT_EQ(scene->floatLift, 5.0f);
    frameAt(12500);
    EXPECT_FLOAT_EQ(scene->floatLift, 5.0f); // kept once lifted
    const double x = scene->floatX;
    EXPECT_NE(x, 730.0);
    // Frames less than 5 ms apart leave the position unchanged, and draw no further random
    // numbers.
    frameAt(12504); // under 5 ms: nothing moves
    EXPECT_EQ(scene->floatX, x);
    EXPECT_EQ(random.draws, 2);
    const auto draws = graphics.drawsOf(45);
    ASSERT_EQ(draws.size(), 2u);
    // Two draws of surface 45: the shadow first, then the picture, turned by floatAngle.
    EXPECT_EQ(fakes::alphaOf(draws[0].look), 85);  // the shadow, 5 x 5 + 60
    EXPECT_EQ(fakes::alphaOf(draws[1].look), 195); // 250 - 5 x 11
    EXPECT_EQ(draws[1].look.angle, scene->floatAngle);
}

TEST_F(LoginFrame, TheDriftCentresOnTheScreenWithoutItsPicture)
{
    // The picture case must run first, because erasing surface 45's width is not undone.
    for (bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "picture 200 wide" : "no picture");
        if (!picture)
            graphics.surfaceWidths.erase(45);
        // floatStart is 20000 ms back, so the picture is already drifting. With a 200-wide picture
        // the centre is 412, and x 450 lies right of it, so the speed drops below 0.5. With no
        // picture the centre is 512, x lies left of it, and the speed does not drop.
        scene->floatStart = start - 20000;
        scene->floatX = 450; // right of 412 = 512 - 200 / 2, left of 512
        scene->floatVX = 0.5;
        frameAt(0);
        frameAt(10);
        EXPECT_EQ(scene->floatVX < 0.5, picture) << scene->floatVX;
        EXPECT_EQ(graphics.drawsOf(45).empty(), !picture);
    }
}

} // namespace
