// The options screen over a recording screen: what each click and key
// changes and plays, the bars, the swinging boards and the page fade.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "base/clock.h"
#include "client/game_data.h"
#include "client/globals.h"
#include "client/options/scene_options.h"
#include "server/config.h"
#include "server/server.h"
#include "tests/client/client_fakes.h"
#include "tests/support/scripted_random.h"

namespace {

// Every hook succeeds and does nothing; it stands in the login slot so the options scene has a
// background and a scene to hand back to when it swings out.
class StubScene : public cScene {
public:
    bool init() override { return true; }
    bool deinit() override { return true; }
    bool frame() override { return true; }
    bool connectInput() override { return true; }
};

// Each fake (graphics, sounds, clock, random, keyboard) is installed by its scoped member before
// the constructor body runs, so the scene is built and loaded against fakes only. The scene edits
// `game` and the `embedded` server directly, and the tests read results from those two objects and
// from the recorded sounds and draw calls.
class OptionsTest : public testing::Test {
protected:
    OptionsTest()
    {
        // The fake graphics report width 100 for surfaces 8, 19 and 21; 8 and 21 are the two pages
        // whose draws the cross-fade test counts.
        for (int id : {8, 19, 21})
            graphics.surfaceWidths[id] = 100;
        graphics.fonts[2].widths['-'] = 23; // 12 px a hyphen on the bar, as font 2 draws it
        // 0.9 of 19 steps is 17.1, so the speed bar starts on position 17.
        game.sensitivity = 0.9f;
        scene = new cSceneOptions(game, embedded);
        // Replaced before any input, so Alt+Return and the switch only bump a counter.
        scene->toggleFullscreen = [this] { ++fullscreenToggles; };
        sceneManager.addScene(sceneid::login, new StubScene);
        sceneManager.addScene(sceneid::options, scene);
        // Login as background and options as current: the swing-out test expects login to become
        // current and the background to be cleared.
        sceneManager.setBackground(sceneid::login);
        sceneManager.setCurrent(sceneid::options);
        scene->load(true);
    }
    // Deletes both registered scenes, `scene` included, since the manager owns them.
    ~OptionsTest() override { sceneManager.deleteAll(); }

    // Button 0 is the plain click; the tests show button 1 closes from anywhere and button 2 does
    // nothing.
    void click(int x, int y, int button = 0) { scene->onMouseDown(InputEvent{button, "", x, y}); }
    void key(int keysym, const std::string& text = "") { scene->onKeyDown(InputEvent{keysym, text, 0, 0}); }
    // Returns and empties the recorded sound ids, so each check sees only what played since the
    // previous take.
    std::vector<int> takeSounds() { return std::exchange(sounds.played, {}); }
    // Switches to the second page and lets 600 ms pass, beyond the 500 ms cross-fade, then drops
    // the switch's sounds.
    void openMorePage()
    {
        click(370, 567);
        clock.advance(600);
        takeSounds();
    }

    fakes::FakeGraphics graphics;
    ScopedGraphics graphicsScope{graphics};
    fakes::RecordingSounds sounds;
    ScopedSoundSink soundScope{sounds};
    // Time starts at 100000 ms and moves only when a test calls advance or set.
    base::ManualClock clock{100000};
    base::ScopedClock clockScope{clock};
    testing_support::ScriptedRandom random;
    base::ScopedRandom randomScope{random};
    fakes::FakeKeyboard keyboard;
    keys::ScopedKeyboard keyboardScope{keyboard};
    GameData game;
    cServer embedded{ServerRole::Embedded};
    cSceneOptions* scene = nullptr; // owned by sceneManager
    int fullscreenToggles = 0;
};

TEST_F(OptionsTest, LimitsWrapAndNeverSumAbove32)
{
    openMorePage();
    struct Case {
        int players, specs;
        bool onPlayers;
        int wantPlayers, wantSpecs;
    };
    // Start counts, which side is clicked, expected counts. {24,8,players}: players rise to 25, so
    // specs fall to 7 and the sum stays 32. {32,0,players} wraps players to 2. {2,30,specs} wraps
    // specs to 0. {3,29,specs}: specs rise to 30 and players drop to their floor of 2.
    const Case cases[] = {
        {32, 0, true, 2, 0},   {24, 8, true, 25, 7},  {20, 12, true, 21, 11}, {2, 30, false, 2, 0},
        {31, 1, false, 30, 2}, {3, 29, false, 2, 30}, {32, 0, false, 31, 1},
    };
    for (const Case& c : cases) {
        embedded.maxPlayers = static_cast<std::uint8_t>(c.players);
        embedded.maxSpecs = static_cast<std::uint8_t>(c.specs);
        c.onPlayers ? click(485, 232) : click(755, 232);
        EXPECT_EQ(embedded.maxPlayers, c.wantPlayers) << c.players << "/" << c.specs;
        EXPECT_EQ(embedded.maxSpecs, c.wantSpecs) << c.players << "/" << c.specs;
    }
    // Every one of the seven clicks plays sound 7 and nothing else.
    EXPECT_EQ(takeSounds(), std::vector<int>(7, 7));
}

TEST_F(OptionsTest, ModesCycleThroughTheirNamedValuesOnly)
{
    for (int* mode : {&game.mouseMode, &game.musicMode}) {
        // The mouse "Mode:" item or the "Pitch:" item.
        const int x = mode == &game.mouseMode ? 715 : 720;
        const int y = mode == &game.mouseMode ? 292 : 425;
        std::vector<int> seen;
        for (int i = 0; i < 3; ++i) {
            click(x, y);
            seen.push_back(*mode);
        }
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
        *mode = 3;
        // 3 is outside the cycle, so a click leaves it unchanged.
        click(x, y);
        EXPECT_EQ(*mode, 3);
    }
    // A mode outside the names shows no text.
    graphics.clear();
    scene->frame();
    for (const auto& drawn : graphics.fonts[2].drawn)
        EXPECT_FALSE(drawn.into && *drawn.into == cSceneOptions::modeArea) << drawn.text;

    openMorePage();
    // Two clicks on each item bring server mode and demo mode back to 0; a third sets each to 1.
    for (int i = 0; i < 2; ++i) {
        click(650, 332);
        click(585, 480);
    }
    EXPECT_EQ(embedded.mode, 0);
    EXPECT_EQ(game.demoMode, 0);
    click(650, 332);
    click(585, 480);
    EXPECT_EQ(embedded.mode, 1);
    EXPECT_EQ(game.demoMode, 1);
    embedded.powerUpsEnabled = true;
    click(590, 285);
    EXPECT_FALSE(embedded.powerUpsEnabled);
    click(590, 285);
    EXPECT_TRUE(embedded.powerUpsEnabled);
}

TEST_F(OptionsTest, OnlyTheShownPageActsButHoverSoundsAnyArea)
{
    // A click on a hidden page's item changes nothing and plays nothing: maxPlayers keeps 4.
    click(485, 232); // "players:" while the main page shows
    EXPECT_EQ(embedded.maxPlayers, 4);
    EXPECT_TRUE(takeSounds().empty());
    openMorePage();
    click(720, 425); // "Pitch:" while the other page shows
    EXPECT_EQ(game.musicMode, 0);
    EXPECT_TRUE(takeSounds().empty());

    // Entering an area plays 6 once, even an area on the hidden page; moving inside it is silent,
    // and leaving clears the flag.
    scene->onMouseMove(InputEvent{0, "", 720, 425});
    EXPECT_EQ(takeSounds(), std::vector<int>{6});
    EXPECT_TRUE(scene->hoverPitch);
    scene->onMouseMove(InputEvent{0, "", 721, 426}); // still inside: no new sound
    EXPECT_TRUE(takeSounds().empty());
    scene->onMouseMove(InputEvent{0, "", 10, 10});
    EXPECT_FALSE(scene->hoverPitch);
}

TEST_F(OptionsTest, ClicksAndKeysPlayTheirSounds)
{
    click(766, 576); // [ OK ]
    EXPECT_EQ(takeSounds(), (std::vector<int>{7, 18}));
    EXPECT_TRUE(scene->closing);
    // While closing, the Mode click still changes the mode and plays 7 and 18 again.
    click(715, 292); // Mode: while closing
    EXPECT_EQ(takeSounds(), (std::vector<int>{7, 18}));
    EXPECT_EQ(game.mouseMode, 1);

    // connectInput clears `closing`, so each block below starts from an open board.
    scene->connectInput();
    click(10, 10, 1);
    EXPECT_EQ(takeSounds(), std::vector<int>{18});
    EXPECT_TRUE(scene->closing);
    scene->connectInput();
    click(715, 292, 2);
    EXPECT_TRUE(takeSounds().empty());
    EXPECT_FALSE(scene->closing);
    EXPECT_EQ(game.mouseMode, 1);

    for (const std::uint32_t draw : {1u, 2u}) {
        scene->connectInput();
        // The random draw picks the credits sound: odd gives 62, even 63.
        random.push({draw});
        click(800, 120); // [Credits]
        EXPECT_EQ(takeSounds(), (std::vector<int>{7, 15, draw % 2 ? 62 : 63}));
        EXPECT_TRUE(scene->creditsShown);
        // While the credits show, OK and Escape close only the credits, playing 18 and 61, and
        // leave the board open.
        click(766, 576); // only closes the credits
        EXPECT_EQ(takeSounds(), (std::vector<int>{18, 61}));
        EXPECT_TRUE(scene->creditsClosing);
        EXPECT_FALSE(scene->closing);
        key(XK_Escape);
        EXPECT_EQ(takeSounds(), (std::vector<int>{18, 61}));
        EXPECT_FALSE(scene->closing);
    }

    // Both Escape and Return close with sound 18 alone.
    for (const int k : {XK_Escape, XK_Return}) {
        scene->connectInput();
        key(k);
        EXPECT_EQ(takeSounds(), std::vector<int>{18});
        EXPECT_TRUE(scene->closing);
    }
    scene->connectInput();
    // With Alt held, Return toggles full screen instead of closing, silently.
    keys::keyPressed(XK_Alt_L);
    key(XK_Return);
    EXPECT_EQ(fullscreenToggles, 1);
    EXPECT_FALSE(scene->closing);
    EXPECT_TRUE(takeSounds().empty());
    keys::keyReleased(XK_Alt_L);
    click(200, 150); // the switch
    EXPECT_EQ(fullscreenToggles, 2);
    EXPECT_FALSE(scene->closing);
}

TEST_F(OptionsTest, TheServerNameFollowsEachKeyUpTo64Characters)
{
    openMorePage();
    click(670, 385);
    EXPECT_EQ(scene->focusedField, &scene->nameField);
    // Fourteen backspaces empty the starting name.
    for (int i = 0; i < 14; ++i)
        key(XK_BackSpace);
    EXPECT_EQ(embedded.name, "");
    std::vector<std::string> names;
    for (const char* letter : {"I", "c", "e"}) {
        // The server's name follows each key at once, not only when the field loses focus.
        key(letter[0], letter);
        names.push_back(embedded.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"I", "Ic", "Ice"}));
    for (int i = 0; i < 70; ++i)
        key('x', "x");
    EXPECT_EQ(embedded.name.size(), maxServerNameLength);

    click(10, 700); // anywhere else
    EXPECT_EQ(scene->focusedField, nullptr);
    click(670, 385);
    // Reconnecting input keeps the field that had focus.
    scene->connectInput(); // closed and opened again
    EXPECT_EQ(scene->focusedField, &scene->nameField);
}

TEST_F(OptionsTest, BarsSetVolumeAndSpeedInNineteenSteps)
{
    // The bar spans x 520 to 760; 20 cells of 12 px, positions 0 to 19.
    EXPECT_EQ(scene->speedArea, (Rect{520, 205, 760, 247}));
    click(520, 350);
    EXPECT_EQ(scene->volumeSlider->value, 0);
    EXPECT_FLOAT_EQ(sounds.globalVolume, 0.0f);
    click(760, 350);
    EXPECT_EQ(scene->volumeSlider->value, 19);
    EXPECT_FLOAT_EQ(sounds.globalVolume, 1.0f);
    // x 643 is 123 px into the bar, inside cell 10, so the speed becomes 10/19.
    click(520 + 12 * 10 + 3, 220);
    EXPECT_EQ(scene->speedSlider->value, 10);
    EXPECT_FLOAT_EQ(game.sensitivity, 10.0f / 19.0f);

    struct Case {
        double fraction;
        int position;
    };
    // 0.473684 is 9/19, and 0.9×19 = 17.1 gives 17. Values above 1 clamp to 19, negatives and NaN
    // give 0. 2/19, 4/19 and 18/19 must land exactly on their own step despite float error.
    const Case cases[] = {{0.473684f, 9}, {0.9f, 17}, {5, 19}, {1e30, 19}, {-2, 0}, {NAN, 0},
                          {2.0 / 19, 2},  {4.0 / 19, 4}, {18.0 / 19, 18}};
    for (const Case& c : cases)
        EXPECT_EQ(barPosition(c.fraction), c.position) << c.fraction;
    // Every step survives a write to the config text and a read back.
    for (int i = 0; i <= 19; ++i) // every saved position comes back
        EXPECT_EQ(barPosition(*readConfigFraction(writeConfigFraction(i / 19.0f))), i) << i;
}

TEST(BoardSwing, SwingsInOvershootingWithStifferSwingsUntilItRests)
{
    BoardSwing board;
    // Starts at -147 degrees, aiming for 0, at time 0.
    board.start(-147, 0);
    int crossings = 0;
    float firstOvershoot = 0;
    std::uint64_t restedAt = 0;
    for (std::uint64_t t = 1; t <= 2000 && !restedAt; ++t) {
        const float stiffness = board.stiffness;
        board.swingIn(0, t);
        if (board.stiffness != stiffness) // it stiffens at each crossing
            ++crossings;
        if (crossings == 1)
            firstOvershoot = std::max(firstOvershoot, board.angle);
        if (board.resting(0))
            restedAt = t;
    }
    // Rests at 999 ms after eight crossings; the first overshoot peaks near 39.9 degrees.
    EXPECT_EQ(restedAt, 999u);
    EXPECT_EQ(crossings, 8);
    EXPECT_NEAR(firstOvershoot, 39.9, 0.05);

    // One long frame swings as far as many short ones.
    BoardSwing once;
    once.start(-147, 0);
    once.swingIn(0, 500);
    BoardSwing steps;
    steps.start(-147, 0);
    for (std::uint64_t t = 1; t <= 500; ++t)
        steps.swingIn(0, t);
    // Exact float equality: one jump to 500 ms must integrate in the same steps as 500 calls 1 ms
    // apart.
    EXPECT_EQ(once.angle, steps.angle);
    EXPECT_EQ(once.velocity, steps.velocity);

    BoardSwing credits;
    // The credits board from -57 to rest at -180 takes 922 ms.
    credits.start(-57, 0);
    std::uint64_t t = 0;
    while (!credits.resting(-180) && t < 3000)
        credits.swingIn(-180, ++t);
    EXPECT_EQ(t, 922u);
}

TEST(BoardSwing, FallsAwayFasterWithLongerFrames)
{
    // t counts whole frames, so 336 is 21 frames of 16 ms and 350 is 7 frames of 50 ms; 1 ms
    // frames need 341.
    for (const auto& [frame, expected] : {std::pair{1, 341}, {16, 336}, {50, 350}}) {
        BoardSwing board;
        board.start(0, 0);
        board.stiffness = BoardSwing::restStiffness;
        std::uint64_t t = 0;
        while (board.angle < 147 && t < 5000) {
            t += static_cast<std::uint64_t>(frame);
            board.swingOut(0, 1, t);
        }
        EXPECT_EQ(t, static_cast<std::uint64_t>(expected)) << frame;
    }
}

TEST_F(OptionsTest, TheSwingOutHandsBackToTheLoginScreen)
{
    clock.advance(1000); // the board rests
    scene->frame();
    EXPECT_EQ(scene->board.angle, 0.0f);
    key(XK_Escape);
    // Frames of 16 ms until the scene hands over; the angle bound ends the loop if it never does.
    while (sceneManager.getCurrent() == scene && scene->board.angle < 1000) {
        clock.advance(16);
        scene->frame();
    }
    EXPECT_EQ(sceneManager.getCurrent(), sceneManager.getScene(sceneid::login));
    EXPECT_EQ(sceneManager.getBackground(), nullptr);
    EXPECT_FALSE(scene->inputConnected);
    EXPECT_TRUE(scene->initialised); // the next visit keeps the bars and the field
}

TEST_F(OptionsTest, PagesCrossFadeOverHalfASecond)
{
    const std::uint64_t start = clock.nowMs();
    click(370, 567);
    struct Case {
        std::uint64_t at;
        int main, more;
    };
    // Alpha is 255 scaled by the elapsed share of 500 ms and truncated: 250 ms gives 127 (127.5),
    // 499 ms gives 254 (254.49). A page at alpha 0 is not drawn at all.
    for (const Case& c : {Case{0, 255, 0}, {250, 127, 127}, {499, 0, 254}, {500, 0, 255}}) {
        clock.set(start + c.at);
        EXPECT_EQ(scene->mainPageAlpha(clock.nowMs()), c.main) << c.at;
        EXPECT_EQ(scene->morePageAlpha(clock.nowMs()), c.more) << c.at;
        graphics.clear();
        scene->frame();
        EXPECT_EQ(graphics.drawsOf(8).size(), c.main ? 1u : 0u) << c.at;
        EXPECT_EQ(graphics.drawsOf(21).size(), c.more ? 1u : 0u) << c.at;
        if (c.more) {
            EXPECT_EQ(fakes::alphaOf(graphics.drawsOf(21)[0].look), c.more);
        }
    }
    // A second click during the fade: the page that was coming leaves from full.
    clock.set(start + 250);
    // Reversing mid-fade restarts the fade, with the leaving page at full alpha.
    click(370, 567);
    EXPECT_FALSE(scene->morePage);
    EXPECT_EQ(scene->morePageAlpha(clock.nowMs()), 255);
    EXPECT_EQ(scene->mainPageAlpha(clock.nowMs()), 0);
}

// The drawing transform the recorded calls build up to `end`.
struct Affine {
    // A 2D affine map: column (a,b) is the image of x, (c,d) of y, (tx,ty) the offset.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    std::pair<double, double> apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    void translate(double x, double y)
    {
        // Moves the origin along the current axes, as a drawing translate does.
        tx += a * x + c * y;
        ty += b * x + d * y;
    }
    void rotate(double degrees)
    {
        // Turns the axes by the angle, composed on the right like a drawing rotate.
        const double r = degrees * M_PI / 180, cs = std::cos(r), sn = std::sin(r);
        const Affine m = *this;
        a = m.a * cs + m.c * sn;
        b = m.b * cs + m.d * sn;
        c = -m.a * sn + m.c * cs;
        d = -m.b * sn + m.d * cs;
    }
};

// Replays push, pop, translate and rotate calls before `end` on a stack of maps and returns the
// top; other calls are ignored.
Affine transformBefore(const std::vector<fakes::FakeGraphics::Call>& calls, std::size_t end)
{
    std::vector<Affine> stack{Affine{}};
    for (std::size_t i = 0; i < end; ++i) {
        const auto& call = calls[i];
        if (call.what == "push")
            stack.push_back(stack.back());
        else if (call.what == "pop")
            stack.pop_back();
        else if (call.what == "translate")
            stack.back().translate(call.a, call.b);
        else if (call.what == "rotate")
            stack.back().rotate(call.a);
    }
    return stack.back();
}

// Index of the nth (0-based) call matching both name and id, or calls.size() when there is none;
// nth drops only on matches because && stops early.
std::size_t indexOf(const std::vector<fakes::FakeGraphics::Call>& calls, const std::string& what, int id, int nth = 0)
{
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].what == what && calls[i].id == id && nth-- == 0)
            return i;
    return calls.size();
}

TEST_F(OptionsTest, TheBoardsTurnAboutPivotsOffTheScreen)
{
    for (const float angle : {-147.0f, 0.0f, 39.9f}) {
        scene->board.angle = angle;
        scene->board.stiffness = 1; // keep it where it is
        graphics.clear();
        scene->frame();
        const Affine board = transformBefore(graphics.calls, indexOf(graphics.calls, "draw", 7));
        // Whatever the angle, local (445,740) maps to screen (533,817): the pivot the board turns
        // about.
        const auto [px, py] = board.apply(445, 740);
        EXPECT_NEAR(px, 533, 1e-6) << angle;
        EXPECT_NEAR(py, 817, 1e-6) << angle;
        if (angle == 0) {
            const auto [x, y] = board.apply(0, 0);
            // At rest the board's corner is at (88,77), and 88+445 and 77+740 give the pivot.
            EXPECT_NEAR(x, 88, 1e-6);
            EXPECT_NEAR(y, 77, 1e-6);
        }
    }

    random.push({1});
    click(800, 120);
    scene->credits.angle = -180;
    scene->credits.stiffness = 1;
    graphics.clear();
    scene->frame();
    // The credits' texts are drawn after their board's last turn.
    std::size_t end = indexOf(graphics.calls, "draw", 7, 1);
    // The second draw of texture 7 is the credits board; extends to its pop so every call before
    // the texts is replayed.
    while (end < graphics.calls.size() && graphics.calls[end].what != "pop")
        ++end;
    const Affine texts = transformBefore(graphics.calls, end);
    for (const auto& [x, y] : {std::pair{512.0, 167.0}, {262.0, 497.0}}) {
        const auto [sx, sy] = texts.apply(x, y);
        // At -180 the texts are shifted by (42,-56) with no turn, checked at two points.
        EXPECT_NEAR(sx, x + 42, 1e-6);
        EXPECT_NEAR(sy, y - 56, 1e-6);
    }
    ASSERT_TRUE(graphics.fonts[2].find("Floeclash team: game"));
}

// "[Credits]" and "Full Screen", at half the font's size, lie on white tags
// (texture 47) round their letters and are drawn without the outline; under
// the pointer their light colour keeps it. The larger items keep it always.
TEST_F(OptionsTest, TheSmallItemsLieOnWhiteTagsWithoutTheOutline)
{
    fakes::FakeFont& font = graphics.fonts[2];
    for (const bool hovered : {false, true}) {
        // The first move hovers "[Credits]", the second leaves it for "Full Screen", so at most
        // Full Screen is under the pointer.
        scene->onMouseMove(InputEvent{0, "", hovered ? 800 : 10, hovered ? 120 : 10});
        scene->onMouseMove(InputEvent{0, "", hovered ? 220 : 10, hovered ? 158 : 10});
        graphics.clear();
        font.drawn.clear();
        scene->frame();
        std::vector<Rect> tags;
        for (const auto& c : graphics.callsNamed("stretch"))
            if (c.id == 47)
                tags.push_back(c.rect);
        EXPECT_EQ(tags.size(), 2u);
        for (const char* text : {"[Credits]", "Full Screen"}) {
            const auto* d = font.find(text);
            ASSERT_TRUE(d) << text;
            EXPECT_EQ(d->onPlate, !(hovered && std::string(text) == "Full Screen")) << text;
            // Measures at the scale the text was drawn with, so the width matches the half-size
            // drawing.
            font.setScale(d->scale, d->scale);
            const int width = font.width(text);
            const bool onTag = std::any_of(tags.begin(), tags.end(), [&](const Rect& r) {
                // The tag must cover the whole width and the rows y+10 to y+27 of the letters.
                return r.left <= d->x && r.right >= d->x + width && r.top <= d->y + 10 && r.bottom >= d->y + 27;
            });
            EXPECT_TRUE(onTag) << text;
        }
        EXPECT_FALSE(font.find("[ OK ]")->onPlate);
        EXPECT_FALSE(font.find("Speed:")->onPlate);
    }
}

} // namespace
