// The team selection panel over the game view: keys, clicks, hover sounds
// and what it draws.
#include "tests/client/game_view_fixture.h"

#include <algorithm>
#include <ClanLib/display.h>

#include "client/team/scene_team.h"

namespace {

using namespace gameview;

// A key event with its pointer fields at 0, 0.
InputEvent key(int id, std::string text = "") { return InputEvent{id, std::move(text), 0, 0}; }
// A press at (x, y), with the left button unless another is given.
InputEvent click(int x, int y, int id = CL_MOUSE_LEFT) { return InputEvent{id, "", x, y}; }

// The login screen that leaving returns to.
class LoginProbe : public cScene {
public:
    // Each hook reports success, so leaving can hand over to this scene without a real login
    // screen.
    bool init() override { return true; }
    bool deinit() override { return true; }
    bool frame() override { return true; }
    bool connectInput() override { return true; }
};

// Each test starts with the panel current and loaded, and with the game view `scene` as its
// background.
class TeamPanel : public GameViewTest {
protected:
    TeamPanel()
    {
        sceneManager.addScene(sceneid::login, login);
        sceneManager.addScene(sceneid::team, &panel);
        open();
    }
    // As the main loop opens it: current, then loaded with input.
    void open()
    {
        // Current first, then `load(true)`, as the main loop does. Tests call `open` again to
        // revisit after the panel closes.
        sceneManager.setCurrent(sceneid::team);
        panel.load(true);
    }
    // Closed means the game view is current again and the panel has dropped both its input and its
    // initialised state.
    bool closed() const { return sceneManager.getCurrent() == &scene && !panel.inputConnected && !panel.initialised; }

    LoginProbe* login = new LoginProbe; // owned by sceneManager
    cSceneTeam& panel = *new cSceneTeam(scene); // owned by sceneManager
};

TEST_F(TeamPanel, KeysChooseCloseOrLeave)
{
    EXPECT_EQ(sceneManager.getBackground(), &scene);
    // Digits 0 to 4 each send one ChangeTeam carrying that digit as its byte, then close. The
    // pointer is put back at (512, 384) and the steering sum is cleared.
    for (int digit = 0; digit <= 4; ++digit) {
        SCOPED_TRACE(digit);
        link.sent.clear();
        // The pointer is placed off the centre and the steering sum set above zero before each
        // digit, so both resets show.
        mouse.place(620, 300);
        scene.steerAccumulator = 25;
        open();
        panel.onKeyDown(key(CL_KEY_0 + digit, std::to_string(digit)));
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_EQ(link.sent[0].first, msg::Kind::ChangeTeam);
        EXPECT_EQ(link.sent[0].second, net::Bytes{static_cast<std::uint8_t>(digit)});
        EXPECT_TRUE(closed());
        EXPECT_EQ(std::make_pair(mouse.x(), mouse.y()), std::make_pair(512, 384));
        EXPECT_EQ(scene.steerAccumulator, 0);
        // The game view's next poll counts nothing of the click's place.
        scene.load(true);
        scene.lastSteerSendTime = clock.nowMs();
        scene.frame();
        // A stale move event back to (620, 300) adds nothing to the steering sum.
        scene.onMouseMove(click(620, 300, 0)); // a move event from before the close
        EXPECT_EQ(scene.steerAccumulator, 0);
    }

    link.sent.clear();
    open();
    // "5" and plain Return choose nothing and keep the panel open.
    panel.onKeyDown(key(CL_KEY_5, "5"));
    panel.onKeyDown(key(CL_KEY_RETURN, "\r"));
    keys::keyPressed(CL_KEY_MENU);
    panel.onKeyDown(key(CL_KEY_RETURN, "\r")); // full screen, nothing else
    keys::keyReleased(CL_KEY_MENU);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(sceneManager.getCurrent(), &panel);

    // Keypad + sets the custom music to "No Music" and the panel stays open.
    panel.onKeyDown(key(CL_KEY_NUMPAD_ADD, "+"));
    EXPECT_EQ(game.customMusic, "No Music");
    EXPECT_EQ(sceneManager.getCurrent(), &panel);

    // Esc closes without sending.
    panel.onKeyDown(key(CL_KEY_ESCAPE, "\x1b"));
    EXPECT_TRUE(link.sent.empty());
    EXPECT_TRUE(closed());
}

TEST_F(TeamPanel, QLeavesTheServerFromInsideItsOwnHandler)
{
    // The handler's own connection goes while it runs, as the window's does.
    CL_Signal_v1<const InputEvent&> keyDown;
    // The key handler is connected through the panel's own inputSlots, so Q disconnects the very
    // slot being called.
    panel.inputSlots->connect(keyDown, &panel, &cSceneTeam::onKeyDown);
    keyDown.call(key(CL_KEY_Q, "q"));
    // Q disconnects with "No reason given", drops inputSlots and goes to login with no background.
    EXPECT_EQ(link.disconnects, std::vector<std::string>{"No reason given"});
    EXPECT_FALSE(panel.inputSlots);
    EXPECT_FALSE(panel.initialised);
    EXPECT_EQ(sceneManager.getCurrent(), login);
    EXPECT_EQ(sceneManager.getBackground(), nullptr);
}

TEST_F(TeamPanel, Clicks)
{
    struct Case {
        const char* name;
        std::vector<InputEvent> clicks;
        msg::Kind kind;    // of the one message sent
        net::Bytes payload; // empty: nothing sent
        bool closes;
    };
    const auto times = [](int n, InputEvent e) { return std::vector<InputEvent>(static_cast<std::size_t>(n), e); };
    // Box 1 covers (292, 212) to (502, 384) inclusive, and x 503 hits no box. The right button
    // closes without sending; the middle button does nothing. The AI choices carry across cases:
    // five selector presses move the team byte from 1 to 2, which the remove case sends.
    const Case cases[] = {
        {"box 1 corner", {click(292, 212)}, msg::Kind::ChangeTeam, {1}, true},
        {"box 1 far corner", {click(502, 384)}, msg::Kind::ChangeTeam, {1}, true},
        {"between boxes", {click(503, 384)}, msg::Kind::ChangeTeam, {}, false},
        {"box 4", {click(700, 500)}, msg::Kind::ChangeTeam, {4}, true},
        {"spectator wins the shared edge", {click(600, 610)}, msg::Kind::ChangeTeam, {0}, true},
        {"right button", {click(400, 300, CL_MOUSE_RIGHT)}, msg::Kind::ChangeTeam, {}, true},
        {"middle button", {click(400, 300, CL_MOUSE_MIDDLE)}, msg::Kind::ChangeTeam, {}, false},
        {"add at black, easy", {click(600, 700)}, msg::Kind::AddAI, {1, 1}, false},
        {"selector x5 is red", times(5, click(200, 700)), msg::Kind::AddAI, {}, false},
        {"remove", {click(800, 700)}, msg::Kind::RemoveAI, {2, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.sent.clear();
        // Reopened each case, so a case that closes the panel does not affect the next one.
        open();
        for (const InputEvent& e : c.clicks)
            panel.onMouseDown(e);
        if (c.payload.empty()) {
            EXPECT_TRUE(link.sent.empty());
        } else {
            ASSERT_EQ(link.sent.size(), 1u);
            EXPECT_EQ(link.sent[0].first, c.kind);
            EXPECT_EQ(link.sent[0].second, c.payload);
        }
        EXPECT_EQ(closed(), c.closes);
    }

    // The controls keep their choice from one visit to the next.
    link.sent.clear();
    open();
    // One selector press moves the team from 2 to 3 and four level presses move the level from 1
    // to 2. After Esc and a new visit, remove sends the same {3, 2} that add did.
    panel.onMouseDown(click(200, 700)); // brown
    for (int i = 0; i < 4; ++i)
        panel.onMouseDown(click(400, 700)); // medium after four from easy
    panel.onMouseDown(click(600, 700));
    panel.onKeyDown(key(CL_KEY_ESCAPE));
    open();
    panel.onMouseDown(click(800, 700));
    EXPECT_EQ(link.sentOf(msg::Kind::AddAI), (std::vector<net::Bytes>{{3, 2}}));
    EXPECT_EQ(link.sentOf(msg::Kind::RemoveAI), (std::vector<net::Bytes>{{3, 2}}));

    // Without a connection nothing goes out, and the panel still closes.
    link.sent.clear();
    // With the link closed nothing goes out, yet the press on box 1 still closes the panel.
    link.open = false;
    panel.onMouseDown(click(300, 300));
    EXPECT_TRUE(link.sent.empty());
    EXPECT_TRUE(closed());

    // Quit leaves the server.
    link.open = true;
    open();
    // Quit at (727, 640) disconnects and goes to login.
    panel.onMouseDown(click(727, 640));
    EXPECT_EQ(link.disconnects, std::vector<std::string>{"No reason given"});
    EXPECT_EQ(sceneManager.getCurrent(), login);
}

TEST_F(TeamPanel, HoverSoundsAndTheGreeting)
{
    // Closed first so the next `open` is a new visit with the player set up afresh.
    panel.onKeyDown(key(CL_KEY_ESCAPE));
    game.myId = 2;
    player(2, 0);
    sounds.played.clear();
    open();
    // A visit opened after `player(2, 0)` plays greeting sound 59; one opened after `player(2, 2)`
    // is silent.
    EXPECT_EQ(sounds.played, std::vector<int>{59});
    panel.onKeyDown(key(CL_KEY_ESCAPE));
    player(2, 2);
    sounds.played.clear();
    open();
    EXPECT_TRUE(sounds.played.empty());

    const auto moveTo = [&](int x, int y) {
        mouse.place(x, y);
        panel.onMouseMove({0, "", 0, 0}); // the pointer's place counts, not the event's
    };
    moveTo(600, 700);
    // Entering Add plays sound 6 once. Moving within it plays nothing more, and leaving and coming
    // back plays it again.
    EXPECT_EQ(sounds.played, std::vector<int>{6});
    EXPECT_TRUE(panel.hoverAdd);
    moveTo(610, 710);
    EXPECT_EQ(sounds.played.size(), 1u);
    moveTo(10, 10);
    EXPECT_FALSE(panel.hoverAdd);
    moveTo(600, 700);
    EXPECT_EQ(sounds.played.size(), 2u);
    // At (600, 600) spectator and quit both hover, and each plays a sound, which takes the count
    // from 2 to 4.
    moveTo(600, 600); // spectator and quit share the edge: both light up
    EXPECT_TRUE(panel.hoverSpectator);
    EXPECT_TRUE(panel.hoverQuit);
    EXPECT_EQ(sounds.played.size(), 4u);
}

TEST_F(TeamPanel, TheBoxesListMembersThenPlayersWaitingInSixRows)
{
    // The names drawn in the box at (left, top), below its caption.
    const auto rows = [&](int left, int top) {
        std::vector<std::pair<std::string, Argb>> out;
        for (const auto& d : graphics.fonts[1].drawn)
            if (d.x == left + 10 && d.y > top + 8 && d.y < top + 172)
                out.emplace_back(d.text, d.colour);
        return out;
    };
    for (int id = 0; id < 7; ++id)
        player(id, 2);
    player(10, 255).teamNext = 2;  // never in a team: not listed
    game.players[10].team = 255;
    graphics.clear();
    panel.frame();
    const auto red = rows(519, 212);
    ASSERT_EQ(red.size(), 6u);
    EXPECT_EQ(red[0].first, "p0");
    EXPECT_EQ(red[5].first, "p5");

    // p0 and p1 are brown members, and p2 to p6 wait for brown. The box lists members first in
    // 0xF0F0F0F0, then waiting names in 0x8CF0F0F0, up to six rows, so p2 to p5 appear.
    for (int id = 0; id < 7; ++id)
        game.players[static_cast<std::size_t>(id)].team = id < 2 ? 3 : 0;
    for (int id = 2; id < 7; ++id)
        game.players[static_cast<std::size_t>(id)].teamNext = 3;
    graphics.clear();
    panel.frame();
    const auto brown = rows(292, 400);
    ASSERT_EQ(brown.size(), 6u);
    for (std::size_t i = 0; i < brown.size(); ++i)
        EXPECT_EQ(brown[i].second, i < 2 ? 0xF0F0F0F0u : 0x8CF0F0F0u) << i;
    EXPECT_EQ(brown[2].first, "p2");
    // Each waiting name, and no member's, lies on a dark plate (texture 50)
    // round its letters.
    std::vector<Rect> plates;
    for (const auto& c : graphics.callsNamed("stretch"))
        if (c.id == 50)
            plates.push_back(c.rect);
    // Four plates, one for each waiting name shown.
    EXPECT_EQ(plates.size(), 4u);
    for (const auto& d : graphics.fonts[1].drawn) {
        // Only the names in the brown box: x = 292 + 10, with y between 408 and 572.
        if (d.x != 302 || d.y <= 408 || d.y >= 572)
            continue;
        const int width = graphics.fonts[1].width(d.text);
        const bool onPlate = std::any_of(plates.begin(), plates.end(), [&](const Rect& r) {
            return r.left <= d.x && r.right >= d.x + width && r.top <= d.y && r.bottom >= d.y + 16;
        });
        EXPECT_EQ(onPlate, d.colour == 0x8CF0F0F0u) << d.text;
    }

    // A slot that never had a team waits for none.
    for (int id = 4; id < 7; ++id)
        game.players[static_cast<std::size_t>(id)].teamNext = 0;
    game.players[10].teamNext = 3;
    graphics.clear();
    panel.frame();
    // p4 to p6 no longer wait, and p10, team 255, stays out although it waits for team 3, leaving
    // four names, p0 to p3.
    EXPECT_EQ(rows(292, 400).size(), 4u);
}

TEST_F(TeamPanel, TheComputerPlayerControlsShowForTheAdminOnly)
{
    graphics.surfaceWidths[26] = 100;
    graphics.surfaceWidths[5] = 100;
    // Each frame draws surface 5 once. The admin controls count as shown when surface 26 is drawn
    // and "Add" appears in font 2.
    const auto adminDrawn = [&] {
        graphics.clear();
        panel.frame();
        EXPECT_EQ(graphics.drawsOf(5).size(), 1u);
        return !graphics.drawsOf(26).empty() && graphics.fonts[2].find("Add");
    };
    game.myId = 1;
    game.adminId = 0;
    // With myId 1 and adminId 0 the controls are hidden; once adminId is 1 they show.
    EXPECT_FALSE(adminDrawn());
    game.adminId = 1;
    EXPECT_TRUE(adminDrawn());
    // The team name "black" is drawn in 0xFF000000 and the level "easy" in 0xFFAD6117, with font 2
    // left at scale 1.0.
    const auto* team = graphics.fonts[2].find("black");
    ASSERT_TRUE(team);
    EXPECT_EQ(team->colour, 0xFF000000u);
    EXPECT_EQ(graphics.fonts[2].find("easy")->colour, 0xFFAD6117u);
    EXPECT_EQ(graphics.fonts[2].scaleX, 1.0f);
}

} // namespace
