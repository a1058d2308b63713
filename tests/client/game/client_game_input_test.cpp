// The player's input on the game view: the key rows, typing, chat macros,
// settings keys, held flags across the team panel, received
// chat lines with emotes, and the chat history overlay.
#include "tests/client/game_view_fixture.h"

#include <ClanLib/display.h>

#include <X11/keysym.h>

namespace {

using namespace gameview;

InputEvent key(int id, std::string text = "") { return InputEvent{id, std::move(text), 0, 0}; }
InputEvent button(int id) { return InputEvent{id, "", 0, 0}; }

net::Bytes chatPayload(std::uint8_t sender, const std::string& text)
{
    net::Bytes p{sender, static_cast<std::uint8_t>(text.size())};
    p.insert(p.end(), text.begin(), text.end());
    return p;
}

// Scene 3 as the game view sees it: a place to hand over to.
class PanelProbe : public cScene {
public:
    bool init() override { return true; }
    bool deinit() override { return true; }
    bool frame() override { return true; }
    bool connectInput() override { return true; }
};

class GameInput : public GameViewTest {
protected:
    GameInput() { game.myId = 0; }
    void press(int id, std::string text = "") { scene.onKeyDown(key(id, std::move(text))); }
    void release(int id) { scene.onKeyUp(key(id)); }
    void chat(const net::Bytes& payload) { scene.onReciveChat(payload, net::ConnectionHandle()); }
    std::vector<std::string> messageTexts() const
    {
        std::vector<std::string> out;
        for (const auto& m : scene.messages)
            out.push_back(m.text);
        return out;
    }
};

TEST_F(GameInput, EnterSendsTheLineAndAltEnterSwitchesTheScreenInstead)
{
    scene.chatInput = "hi";
    keys::keyPressed(CL_KEY_MENU);
    press(CL_KEY_RETURN, "\r");
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(scene.chatInput, "hi");
    keys::keyReleased(CL_KEY_MENU);

    press(XK_KP_Enter, "\r");
    EXPECT_EQ(link.sentOf(msg::Kind::SendChat), (std::vector<net::Bytes>{{2, 'h', 'i'}}));
    EXPECT_EQ(scene.chatInput, "");
    press(CL_KEY_RETURN, "\r"); // an empty line sends nothing
    EXPECT_EQ(link.sent.size(), 1u);

    // Without a connection the rows of a game do nothing.
    link.open = false;
    scene.chatInput = "hi";
    press(CL_KEY_RETURN, "\r");
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(scene.chatInput, "hi");

    // While a replay plays, Enter posts a comment: shown, not sent.
    link.open = true;
    demo.playingFlag = true;
    press(CL_KEY_RETURN, "\r");
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(scene.chatInput, "");
    ASSERT_EQ(scene.messages.size(), 1u);
    EXPECT_EQ(scene.messages[0].kind, 2);
    EXPECT_EQ(scene.messages[0].text, "hi");
    EXPECT_EQ(demo.recorded, std::vector<msg::Kind>{msg::Kind::Chat});
}

TEST_F(GameInput, BrakeJumpStartAndDisplayKeys)
{
    // A held Down repeats as key-downs: one Brake, then its release.
    press(CL_KEY_DOWN);
    press(CL_KEY_DOWN);
    release(CL_KEY_DOWN);
    EXPECT_EQ(link.sentOf(msg::Kind::Brake), (std::vector<net::Bytes>{{1}, {0}}));

    // The left button brakes the same way.
    link.sent.clear();
    scene.onMouseDown(button(CL_MOUSE_LEFT));
    scene.onMouseDown(button(CL_MOUSE_LEFT));
    scene.onMouseUp(button(CL_MOUSE_LEFT));
    EXPECT_EQ(link.sentOf(msg::Kind::Brake), (std::vector<net::Bytes>{{1}, {0}}));

    // Up in the air queues one jump; its release cancels it.
    link.sent.clear();
    game.players[0].jumping = true;
    press(CL_KEY_UP);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_TRUE(scene.jumpQueued);
    release(CL_KEY_UP);
    EXPECT_FALSE(scene.jumpQueued);
    scene.onMouseDown(button(CL_MOUSE_RIGHT));
    EXPECT_TRUE(scene.jumpQueued);
    scene.onMouseUp(button(CL_MOUSE_RIGHT));
    EXPECT_FALSE(scene.jumpQueued);
    game.players[0].jumping = false;
    press(CL_KEY_UP);
    scene.onMouseDown(button(CL_MOUSE_RIGHT));
    EXPECT_EQ(link.sentOf(msg::Kind::RequestJump), (std::vector<net::Bytes>{{0}, {0}}));

    press(CL_KEY_INSERT);
    EXPECT_EQ(link.sentOf(msg::Kind::StartGame), std::vector<net::Bytes>{{1}});
    EXPECT_EQ(sounds.played, std::vector<int>{7});

    // F3 switches automatic recording, also without a connection.
    link.open = false;
    press(CL_KEY_F3);
    EXPECT_EQ(scene.demoMode, 1);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Auto Replay Recording Enabled",
                                                        "The next demo will record on next game start or when F2 is pressed"}));
    press(CL_KEY_F3);
    EXPECT_EQ(scene.demoMode, 0);
    EXPECT_EQ(scene.messages.back().text, "Auto Replay Recording Disabled");
    link.open = true;

    for (const auto& [id, flag] : std::vector<std::pair<int, bool*>>{
             {CL_KEY_F5, &scene.showParticles}, {CL_KEY_F6, &scene.showBallPoints}, {CL_KEY_F7, &scene.showHud},
             {CL_KEY_F8, &scene.showFps}}) {
        const bool before = *flag;
        press(id);
        EXPECT_NE(*flag, before) << id;
    }

    // Keypad plus with no music tracks: the music goes off.
    press(CL_KEY_NUMPAD_ADD, "+");
    EXPECT_EQ(game.customMusic, "No Music");
    EXPECT_EQ(scene.chatInput, "");
}

// A move counts once, however its events and the frames interleave: the
// events queued before a re-centring carry places measured before it and
// must not count their distance from the centre again. Eight 5-px moves
// steer as one 40-px move whether they reach the view in one batch, one a
// frame, or with more moves made while the warp back is under way.
TEST_F(GameInput, PointerMovesCountOnceAtAnyFrameRate)
{
    sceneManager.setCurrent(sceneid::game);
    scene.load(true);
    using Pass = std::function<void()>;
    const auto moves = [&](int n, int dx) {
        return [this, n, dx] {
            for (int i = 0; i < n; ++i)
                mouse.move(dx, 0);
        };
    };
    const auto events = [&](std::size_t n) { return [this, n] { deliverPointer(n); }; };
    const Pass allEvents = [&] { deliverPointer(); };
    const Pass frame = [&] { scene.frame(); };
    const Pass eventsReachOnlyThePointer = [&] { mouse.deliver(); };
    struct Case {
        const char* name;
        int mode;
        std::vector<Pass> passes;
        int steering;
    };
    std::vector<Case> cases = {
        {"one 40-px move", 0, {moves(1, 40), allEvents, frame, frame}, 40},
        {"eight 5-px moves in one batch", 0, {moves(8, 5), allEvents, frame, frame}, 40},
        {"mode 1", 1, {moves(8, 5), allEvents, frame}, -40},
        {"two batches, frames between", 0, {moves(8, 5), events(3), frame, frame, allEvents, frame}, 40},
        {"moves made while the warp is under way", 0,
         {moves(4, 5), events(1), frame, moves(4, 5), events(2), frame, allEvents, frame}, 40},
        {"one event a frame", 0, {moves(8, 5), events(1), frame, events(1), frame, events(1), frame, events(1), frame,
                                  events(1), frame, events(1), frame, events(1), frame, events(1), frame, allEvents, frame},
         40},
        {"only the frames read the pointer", 0,
         {moves(5, 5), eventsReachOnlyThePointer, frame, moves(3, 5), eventsReachOnlyThePointer, frame,
          eventsReachOnlyThePointer, frame},
         40},
        {"there and part of the way back", 0, {moves(8, 5), events(4), frame, moves(3, -10), allEvents, frame}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game.mouseMode = c.mode;
        scene.steerAccumulator = 0;
        scene.lastSteerSendTime = clock.nowMs(); // nothing sent meanwhile
        for (const Pass& pass : c.passes)
            pass();
        deliverPointer(); // whatever the last warp left waiting
        scene.frame();
        EXPECT_EQ(scene.steerAccumulator, c.steering);
        EXPECT_EQ(mouse.x(), 512);
        EXPECT_EQ(mouse.waiting(), 0u);
    }
}

// Without focus or with the pointer released, moves steer nothing then or later.
TEST_F(GameInput, APointerTheViewDoesNotHoldSteersNothing)
{
    sceneManager.setCurrent(sceneid::game);
    scene.load(true);
    for (const bool focus : {false, true}) {
        SCOPED_TRACE(focus ? "released" : "no focus");
        mouse.focus = focus;
        scene.mouseReleased = focus;
        mouse.move(40, 0);
        deliverPointer();
        scene.frame();
        EXPECT_EQ(scene.steerAccumulator, 0);
        EXPECT_TRUE(mouse.warps.empty());
        mouse.place(512, 384);
    }
}

// Moves made while the window has no focus never steer: when the focus comes
// back the pointer is put back at the centre first, and only later moves count.
TEST_F(GameInput, MovesWithoutTheFocusNeverSteer)
{
    sceneManager.setCurrent(sceneid::game);
    scene.load(true);
    // Who sees the focus lost: the view's move handler, or only its frames.
    for (const bool eventsReachTheView : {true, false}) {
        SCOPED_TRACE(eventsReachTheView ? "move events" : "frames");
        scene.steerAccumulator = 0;
        scene.lastSteerSendTime = clock.nowMs();
        mouse.focus = false;
        for (int i = 0; i < 30; ++i)
            mouse.move(10, 3);
        if (eventsReachTheView) {
            deliverPointer();
        } else {
            mouse.deliver();
            scene.frame();
        }
        EXPECT_EQ(scene.steerAccumulator, 0);
        mouse.focus = true;
        scene.frame();
        deliverPointer(); // the re-centring's own event
        scene.frame();
        EXPECT_EQ(scene.steerAccumulator, 0);
        EXPECT_EQ(std::make_pair(mouse.x(), mouse.y()), std::make_pair(512, 384));

        mouse.move(10, 0);
        deliverPointer();
        scene.frame();
        EXPECT_EQ(scene.steerAccumulator, 10);
        deliverPointer();
    }
}

// "/" frees the pointer; pressed again, steering takes up from the centre,
// wherever the free pointer was left, and counts only the moves after it.
TEST_F(GameInput, SteeringResumesFromTheCentreAfterTheFreePointer)
{
    sceneManager.setCurrent(sceneid::game);
    scene.load(true);
    struct Case {
        const char* name;
        std::pair<int, int> leftAt; // where the free pointer ends
        bool warpWaiting;           // a move was counted and its warp is still under way at "/"
        int after;                  // moved right after resuming
        int steering;
    };
    const Case cases[] = {
        {"left far away", {900, 700}, false, 0, 0},
        {"left far away, then moved", {100, 50}, false, 10, 10},
        {"left at the centre", {512, 384}, false, 7, 7},
        {"freed with a warp under way", {800, 384}, true, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.steerAccumulator = 0;
        scene.lastSteerSendTime = clock.nowMs();
        int counted = 0;
        if (c.warpWaiting) {
            mouse.move(30, 0);
            deliverPointer(1);
            counted = 30;
            ASSERT_EQ(mouse.waiting(), 1u);
        }
        press(XK_slash, "/");
        EXPECT_TRUE(mouse.visible);
        mouse.moveTo(c.leftAt.first, c.leftAt.second);
        deliverPointer();
        scene.frame();
        EXPECT_EQ(scene.steerAccumulator, counted);

        mouse.warps.clear();
        press(XK_slash, "/");
        EXPECT_FALSE(mouse.visible);
        EXPECT_EQ(std::make_pair(mouse.x(), mouse.y()), std::make_pair(512, 384));
        mouse.move(c.after, 0);
        deliverPointer();
        scene.frame();
        scene.frame();
        EXPECT_EQ(scene.steerAccumulator - counted, c.steering);
        deliverPointer();
    }
}

TEST_F(GameInput, TabShowsNamesWhileHeldAndShiftTabSwitchesThem)
{
    press(CL_KEY_TAB, "\t");
    EXPECT_TRUE(scene.showNames);
    release(CL_KEY_TAB);
    EXPECT_FALSE(scene.showNames);

    keys::keyPressed(CL_KEY_SHIFT);
    press(CL_KEY_TAB, "\t");
    release(CL_KEY_TAB);
    EXPECT_TRUE(scene.showNames); // kept on while Shift is held at the release
    press(CL_KEY_TAB, "\t");
    EXPECT_FALSE(scene.showNames);
    EXPECT_EQ(scene.chatInput, "");

    keys::keyReleased(CL_KEY_SHIFT);
    press(CL_KEY_Q, "q"); // a letter of the chat line, not a way out
    EXPECT_EQ(scene.chatInput, "q");
    EXPECT_TRUE(link.disconnects.empty());
}

TEST_F(GameInput, TheTypingRuleKeepsTheLineWithinEightyDrawableCharacters)
{
    struct Case {
        const char* name;
        std::string before;
        int id;
        std::string text;
        std::string after;
    };
    const std::string s79(79, 'a'), s80(80, 'a');
    const Case cases[] = {
        {"81st refused", s80, 'x', "x", s80},
        {"two over the edge refused whole", s79, 'x', "xy", s79},
        {"80th taken", s79, 'x', "x", s79 + "x"},
        {"a-umlaut", "", 0xe4, "\xe4", "\xe4"},
        {"no blank glyph to begin with", "", CL_KEY_SPACE, " ", ""},
        {"space on a line", "a", CL_KEY_SPACE, " ", "a "},
        {"space on a full line", s80, CL_KEY_SPACE, " ", s80},
        {"backspace", "ab", CL_KEY_BACKSPACE, "\b", "a"},
        {"no text", "a", CL_KEY_F1, "", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.chatInput = c.before;
        press(c.id, c.text);
        EXPECT_EQ(scene.chatInput, c.after);
    }

    // "/" releases the pointer and shows it instead of typing.
    scene.chatInput.clear();
    press(XK_slash, "/");
    EXPECT_EQ(scene.chatInput, "");
    EXPECT_TRUE(scene.mouseReleased);
    EXPECT_TRUE(mouse.visible);
    press(XK_slash, "/");
    EXPECT_FALSE(scene.mouseReleased);
    EXPECT_FALSE(mouse.visible);

    // Without glyphs in the chat font nothing is typed.
    for (int c = 0; c < 256; ++c)
        graphics.fonts[2].missing.insert(static_cast<char>(c));
    press('a', "a");
    EXPECT_EQ(scene.chatInput, "");
}

TEST_F(GameInput, AltLetterSendsItsMacro)
{
    game.chatMacros['A'] = "gg";
    game.chatMacros['R'] = std::string(100, 'r');
    scene.chatInput = "typed";
    keys::keyPressed(XK_Alt_R);
    press('a', "a");
    press('r', "r");
    press('z', "z");
    keys::keyReleased(XK_Alt_R);
    const auto sent = link.sentOf(msg::Kind::SendChat);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (net::Bytes{2, 'g', 'g'}));
    EXPECT_EQ(sent[1][0], 80);
    EXPECT_EQ(sent[1].size(), 81u);
    EXPECT_EQ(scene.chatInput, "typed");
}

TEST_F(GameInput, SensitivityAndReplaySpeedKeys)
{
    game.sensitivity = 0.9f;
    for (int i = 0; i < 3; ++i)
        press(CL_KEY_PRIOR);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Setting Sensitivity to: 19/20", "Setting Sensitivity to: 20/20",
                                                        "Setting Sensitivity to: 20/20"}));
    EXPECT_EQ(game.sensitivity, 1.0f);
    game.sensitivity = 0;
    press(CL_KEY_NEXT);
    EXPECT_EQ(scene.messages.back().text, "Setting Sensitivity to: 1/20");
    EXPECT_EQ(game.sensitivity, 0.0f);

    demo.playingFlag = true;
    std::vector<double> up;
    for (int i = 0; i < 20; ++i) {
        press(CL_KEY_PRIOR);
        up.push_back(demo.speed);
    }
    EXPECT_EQ(up[0], 1.5);
    EXPECT_EQ(up[1], 2.0);
    EXPECT_EQ(up[17], 10.0);
    EXPECT_EQ(up[19], 10.0);
    EXPECT_EQ(game.sensitivity, 0.0f);
    demo.speed = 1.5;
    press(CL_KEY_NEXT);
    EXPECT_EQ(scene.messages.back().text, "Setting demospeed to: 1.000000");
    std::vector<double> down;
    for (int i = 0; i < 4; ++i) {
        press(CL_KEY_NEXT);
        down.push_back(demo.speed);
    }
    EXPECT_EQ(down, (std::vector<double>{0.75, 0.5, 0.25, 0.25}));
    demo.speed = 1.0;
    press(CL_KEY_PRIOR);
    EXPECT_EQ(scene.messages.back().text, "Setting demospeed to: 1.500000");

    // While a cut is recorded the speed stays.
    demo.recordingFlag = true;
    press(CL_KEY_PRIOR);
    press(CL_KEY_NEXT);
    EXPECT_EQ(demo.speed, 1.5);
}

TEST_F(GameInput, FlagsHeldWhenThePanelOpensDoNotActBehindIt)
{
    auto* panel = new PanelProbe;
    sceneManager.addScene(sceneid::team, panel);
    sceneManager.setCurrent(sceneid::game);
    scene.load(true);
    scene.update();
    press(CL_KEY_LEFT);
    game.players[0].jumping = true;
    press(CL_KEY_UP);
    press(CL_KEY_ESCAPE);
    EXPECT_EQ(sceneManager.getCurrent(), panel);

    for (int i = 0; i < 30; ++i) {
        clock.advance(10);
        scene.update();
    }
    EXPECT_TRUE(link.sentOf(msg::Kind::AddSpeed).empty());
    deliver(msg::Jump{0, 2, 0, 0});
    EXPECT_TRUE(link.sentOf(msg::Kind::RequestJump).empty());
}

TEST_F(GameInput, ReceivedChatLines)
{
    cPlayer& bob = player(3, 1);
    bob.name = "Bob";
    random.value = 7;
    struct Case {
        const char* name;
        net::Bytes payload;
        int kind; // -1: nothing shown
        std::string line;
        std::vector<int> sounds;
    };
    const Case cases[] = {
        {"announcement", chatPayload(255, "Hi"), 2, "Hi", {}},
        {"laugh", chatPayload(3, "/haha"), 3, "[Bob] *Haa haa*", {37}},
        {"a-umlaut phrase", chatPayload(3, "/HART"), 3, "[Bob] *H\xe4rt*", {56}},
        {"code with a blank is a chat line", chatPayload(3, "/HAHA "), 0, "[Bob] /HAHA ", {}},
        {"sender past the slots", chatPayload(40, "x"), -1, "", {}},
        {"length past the payload", {3, 200, 'a', 'b', 'c', 'd', 'e'}, 0, "[Bob] abcde", {}},
        {"length past 80", chatPayload(3, std::string(100, 'x')), 0, "[Bob] " + std::string(80, 'x'), {}},
        {"one byte", {3}, -1, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.messages.clear();
        scene.chatHistory.clear();
        sounds.played.clear();
        demo.recorded.clear();
        chat(c.payload);
        EXPECT_EQ(demo.recorded, std::vector<msg::Kind>{msg::Kind::Chat});
        EXPECT_EQ(sounds.played, c.sounds);
        if (c.kind < 0) {
            EXPECT_TRUE(scene.messages.empty());
            continue;
        }
        ASSERT_EQ(scene.messages.size(), 1u);
        EXPECT_EQ(scene.messages[0].kind, c.kind);
        EXPECT_EQ(scene.messages[0].text, c.line);
        EXPECT_EQ(scene.chatHistory.size(), c.kind == 2 ? 0u : 1u);
    }

    // The log line is printable; the channel reaches the handler.
    testing::internal::CaptureStdout();
    deliver(msg::Kind::Chat, chatPayload(3, "a\x1b"));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("cSceneMain::onReciveChat - Player: 3, Text: [Bob] a?\n"), std::string::npos) << log;
}

TEST_F(GameInput, TheChatHistoryOverlayComesWithTheSlashKey)
{
    graphics.surfaceWidths[46] = 1024;
    for (int i = 0; i < 50; ++i)
        scene.addMessage("line " + std::to_string(i), 0);
    press(XK_slash, "/");
    graphics.clear();
    scene.frame();
    // The plate under the lines comes first: it fades in above the top line
    // and lies even under the rest, down to the bar under the newest line.
    std::vector<fakes::FakeGraphics::Call> plate;
    std::size_t firstGradient = graphics.calls.size();
    for (std::size_t i = 0; i < graphics.calls.size(); ++i) {
        const fakes::FakeGraphics::Call& c = graphics.calls[i];
        if (c.what == "gradient")
            firstGradient = std::min(firstGradient, i);
        if (c.what == "part" && c.id == 46) {
            plate.push_back(c);
            EXPECT_EQ(firstGradient, graphics.calls.size()) << "the plate lies under the overlay";
        }
    }
    ASSERT_EQ(plate.size(), 2u);
    EXPECT_EQ(plate[0].rect, (Rect{0, -36, 1024, -20}));
    EXPECT_EQ(plate[1].rect, (Rect{0, -20, 1024, 672}));
    EXPECT_EQ(plate[0].from, (Rect{0, 0, 1024, 16}));
    EXPECT_EQ(plate[1].from, (Rect{0, 16, 1024, 32}));
    const auto gradients = graphics.callsNamed("gradient");
    ASSERT_EQ(gradients.size(), 2u);
    EXPECT_EQ(gradients[0].rect, (Rect{0, 0, 1024, 668}));
    EXPECT_EQ(gradients[0].corners, (std::vector<Argb>{0xC8124762, 0xC80083C6, 0x64000000, 0x64124762}));
    std::vector<std::pair<std::string, int>> lines;
    for (const auto& d : graphics.fonts[2].drawn)
        if (d.into && d.x == 30)
            lines.emplace_back(d.text, d.y);
    // 0.3 x 56 = 16 pixels a line, the newest lowest, up to the first at -20 or less.
    ASSERT_EQ(lines.size(), 43u);
    EXPECT_EQ(lines[0], std::make_pair(std::string("line 49"), 652));
    EXPECT_EQ(lines[42], std::make_pair(std::string("line 7"), -20));

    // Two lines: the plate begins 32 pixels above the bar.
    scene.chatHistory.resize(2);
    graphics.clear();
    scene.frame();
    const auto twoLines = graphics.callsNamed("part");
    ASSERT_EQ(twoLines.size(), 2u);
    EXPECT_EQ(twoLines[1].rect, (Rect{0, 636, 1024, 672}));

    press(XK_slash, "/");
    graphics.clear();
    scene.frame();
    EXPECT_TRUE(graphics.callsNamed("gradient").empty());
    EXPECT_TRUE(graphics.callsNamed("part").empty());
}

} // namespace
