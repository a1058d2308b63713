// The game view's core: time steps and prediction, steering and brake sends,
// the announcer, the message log, the texts over the arena, entering and
// leaving.
#include "tests/client/game_view_fixture.h"

#include <cstring>

#include "client/login/login_reply.h"
#include "client/login/scene_login.h"

namespace {

using namespace gameview;

// Returns the steering delta carried by an AddSpeed payload, or 0 when the payload does not
// decode, so a bad record fails the comparison instead of dereferencing an empty optional.
float addSpeedOf(const net::Bytes& payload)
{
    const auto record = msg::decode<msg::AddSpeed>(payload);
    return record ? record->delta : 0.0f;
}

// A scene that records the hand-over calls made on it.
class ProbeScene : public cScene {
public:
    // Records the hand-over calls in the order they arrive; the leaving test expects
    // "disconnectInput" before "deinit".
    std::vector<std::string> calls;
    bool init() override { return true; }
    bool deinit() override
    {
        calls.push_back("deinit");
        return true;
    }
    bool frame() override { return true; }
    bool connectInput() override { return true; }
    bool disconnectInput() override
    {
        calls.push_back("disconnectInput");
        // Clears the input flag as well as recording the call, so the scene reads as disconnected
        // afterwards.
        inputConnected = false;
        return true;
    }
};

// Adds nothing: each test uses the shared fixture's game, scene, fake clock, link, mouse,
// keyboard, sounds and recording graphics.
class GameScene : public GameViewTest {};

TEST_F(GameScene, UpdateStepsFiveMillisecondsAtATimeAndClampsTheElapsedTime)
{
    game.ball.vx = 1.0;
    scene.update(); // the first call only notes the time
    EXPECT_EQ(game.ball.x, 512.0);

    clock.advance(12);
    scene.update();
    double x = 512.0;
    // 12 ms is split into two full 5 ms steps, which use the float constant, and a 2 ms remainder,
    // which uses the exact value; at vx 1 each second moves 200 px, so x ends near 512 + 1 + 1 +
    // 0.4 = 514.4.
    for (double dt : {static_cast<double>(0.005f), static_cast<double>(0.005f), 0.002})
        x += 1.0 * dt * 200;
    EXPECT_DOUBLE_EQ(game.ball.x, x);

    clock.set(clock.nowMs() - 50); // a step back advances nothing
    scene.update();
    EXPECT_DOUBLE_EQ(game.ball.x, x);

    // 5050 ms after the backwards jump is clamped to 1000 ms, which is 200 steps of 5 ms; each
    // step moves the ball 1.0 × 0.005 × 200 = 1 px.
    clock.advance(5000 + 50); // a stall: 1000 ms, 200 steps, at most
    scene.update();
    for (int i = 0; i < 200; ++i)
        x += 1.0 * static_cast<double>(0.005f) * 200;
    EXPECT_DOUBLE_EQ(game.ball.x, x);

    // A paused replay: nothing moves, the timers run.
    demo.playingFlag = demo.paused = true;
    scene.serveCountdown = 3000;
    scene.messages.push_back({1, "line"});
    scene.messageTimer = 4000;
    clock.advance(100);
    scene.update();
    EXPECT_DOUBLE_EQ(game.ball.x, x);
    // Both timers lose the full 100 ms while paused: 3000 − 100 and 4000 − 100.
    EXPECT_EQ(scene.serveCountdown, 2900.0f);
    EXPECT_EQ(scene.messageTimer, 3900);
    demo.playingFlag = demo.paused = false;

    // Entering again forgets the last update: a minute at the login replays nothing.
    scene.init();
    // After init, the next update only notes the time again, so the minute that passed moves
    // nothing.
    clock.advance(60000);
    scene.update();
    EXPECT_DOUBLE_EQ(game.ball.x, x);
}

TEST_F(GameScene, PaddlesArePredictedWithFrictionBrakeAndJumps)
{
    struct Case {
        const char* name;
        std::uint8_t team;
        float speed;
        bool brake, jumping;
        float speedAfter;
        float jumpTimeAfter;
    };
    // One 5 ms step, in the float precision the scene uses, so the expected values round the same
    // way.
    const double dt = static_cast<double>(0.005f);
    // Braking takes 45 × dt off the speed and rolling takes 5 × dt towards zero; a speed as small
    // as 0.02 stops outright; a jump keeps the speed and adds dt × 1000 ms to jumpTime. Team 0 is
    // skipped, but 255 is moved.
    const Case cases[] = {
        {"creeping stops", 1, 0.02f, false, false, 0.0f, 0},
        {"braking", 2, 5.0f, true, false, static_cast<float>(5.0f - 45 * dt), 0},
        {"rolling", 2, -5.0f, false, false, static_cast<float>(-5.0f + 5 * dt), 0},
        {"jumping keeps its speed", 3, 5.0f, true, true, 5.0f, static_cast<float>(dt * 1000)},
        {"jumping at rest", 3, 0.0f, false, true, 0.0f, static_cast<float>(dt * 1000)},
        {"no team is not moved", 0, 5.0f, false, false, 5.0f, 0},
        {"never-set team is moved", 255, 5.0f, false, false, static_cast<float>(5.0f - 5 * dt), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cPlayer& p = game.players[7];
        p.team = c.team;
        p.speed = c.speed;
        p.brake = c.brake;
        p.jumping = c.jumping;
        p.jumpTime = 0;
        p.angle = 0;
        // The first update notes the time, so the 5 ms advance makes exactly one step.
        scene.update();
        clock.advance(5);
        scene.update();
        EXPECT_FLOAT_EQ(p.speed, c.speedAfter);
        EXPECT_FLOAT_EQ(p.jumpTime, c.jumpTimeAfter);
        // The angle moves by the speed before the step times dt × 10, e.g. 5 × 0.005 × 10 = 0.25
        // degrees.
        EXPECT_FLOAT_EQ(p.angle, c.team == 0 ? 0.0f : static_cast<float>(c.speed * dt * 10));
    }
}

TEST_F(GameScene, HeldArrowsSteerTenAStepAndTheSumGoesOutEvery100Ms)
{
    struct Case {
        int mouseMode;
        bool left;
        int ms;
        int expected;
    };
    // A held arrow adds 10 for each 5 ms step, negative for left in mode 0. Mode 1 flips the sign,
    // a 2 ms step gives a proportional 4, and holding right in mode 0 gives +10.
    for (const Case c : {Case{0, true, 5, -10}, Case{1, true, 5, 10}, Case{0, true, 2, -4}, Case{0, false, 5, 10}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mouseMode << " " << c.ms << " ms");
        game.mouseMode = c.mouseMode;
        scene.steerAccumulator = 0;
        scene.steerLeftHeld = c.left;
        scene.steerRightHeld = !c.left;
        scene.update();
        // Resetting the send time keeps the 100 ms send from firing and zeroing the accumulator
        // before it is read.
        scene.lastSteerSendTime = clock.nowMs();
        clock.advance(static_cast<std::uint64_t>(c.ms));
        scene.update();
        EXPECT_EQ(scene.steerAccumulator, c.expected);
    }
    scene.steerLeftHeld = scene.steerRightHeld = false;

    scene.steerAccumulator = 1000;
    scene.lastSteerSendTime = clock.nowMs();
    clock.advance(100);
    scene.update();
    EXPECT_TRUE(link.sent.empty()); // 100 ms is not more than 100
    clock.advance(1);
    scene.update();
    ASSERT_EQ(link.sentOf(msg::Kind::AddSpeed).size(), 1u);
    // 1000 gathered units go out as this single delta, and the accumulator is emptied.
    EXPECT_FLOAT_EQ(addSpeedOf(link.sent[0].second), -51.81818f);
    EXPECT_EQ(scene.steerAccumulator, 0);

    // Another interval passes with nothing gathered, and no empty AddSpeed is sent.
    clock.advance(200); // nothing gathered: nothing sent
    scene.update();
    EXPECT_EQ(link.sent.size(), 1u);

    // While disconnected, the gathered 30 are dropped and the send time still moves on, so nothing
    // is sent in a burst after reconnecting.
    link.open = false; // thrown away while disconnected
    scene.steerAccumulator = 30;
    scene.update();
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(scene.steerAccumulator, 0);
    EXPECT_EQ(scene.lastSteerSendTime, clock.nowMs());
}

TEST(PointerSteering, EachModeTurnsTheOffsetIntoSteering)
{
    // Mode 0 returns the third argument and mode 1 its negation; an unknown mode such as 7 steers
    // by 0.
    EXPECT_EQ(pointerSteering(0, 0, 10, 3), 10);
    EXPECT_EQ(pointerSteering(1, 0, 10, 3), -10);
    EXPECT_EQ(pointerSteering(7, 0, 10, 3), 0);
    // On the seam 360 (or a hair below 0) steers by dy alone, 0 by both.
    const std::pair<float, int> circle[] = {{45, 7},          {90, 10},     {135, 13},       {180, 3},
                                            {270, -10},       {360, -3},    {-1, -13},       {361, 7},
                                            {460, 13},        {NAN, 0},     {INFINITY, 0},   {-0.0f, 7},
                                            {-360, 7},        {720.5f, 7},  {-1e30f, -7},    {1e30f, 13},
                                            {-1e-20f, -3},    {-1e-6f, -13}, {-90.0000076f, -7}};
    // Mode 2 mixes both offsets by the angle: 90 gives +10, 270 gives −10, 180 gives +3, and 45
    // and 135 give 10 ∓ 3. Angles outside 0..360 wrap, so 361, −360 and 720.5 act like 0, while
    // NaN and infinity give 0.
    for (const auto& [angle, expected] : circle)
        EXPECT_EQ(pointerSteering(2, angle, 10, 3), expected) << "at " << angle;
}

TEST_F(GameScene, ThePointerCountsOnceAndOnlyWhileTheViewHasIt)
{
    // 40 px right of the centre (512, 384), which is where the pointer is warped back to.
    mouse.place(552, 384);
    scene.frame(); // not current
    EXPECT_EQ(scene.steerAccumulator, 0);

    // The pointer counts only when the game view is current, the window has focus and the mouse is
    // not released; each of the next three frames breaks one of these conditions.
    sceneManager.setCurrent(sceneid::game);
    mouse.focus = false;
    scene.frame();
    EXPECT_EQ(scene.steerAccumulator, 0);
    mouse.focus = true;
    scene.mouseReleased = true;
    scene.frame();
    EXPECT_EQ(scene.steerAccumulator, 0);
    scene.mouseReleased = false;

    scene.lastSteerSendTime = clock.nowMs();
    scene.frame();
    // The 40 px offset is counted once, and the pointer is put back at the centre so the next
    // frame sees no offset.
    EXPECT_EQ(scene.steerAccumulator, 40);
    ASSERT_FALSE(mouse.warps.empty());
    EXPECT_EQ(mouse.warps.back(), std::make_pair(512, 384));
    scene.frame(); // the second frame of the pass: the move is not counted again
    EXPECT_EQ(scene.steerAccumulator, 40);

    // 60 pixels at sensitivity 0.9, counted once.
    scene.steerAccumulator = 0;
    mouse.move(60, 0);
    mouse.deliver();
    // 101 ms exceeds the 100 ms send interval, so the two frames produce exactly one AddSpeed for
    // the counted move.
    clock.advance(101);
    scene.frame();
    scene.frame();
    ASSERT_EQ(link.sentOf(msg::Kind::AddSpeed).size(), 1u);
    EXPECT_NEAR(addSpeedOf(link.sentOf(msg::Kind::AddSpeed)[0]), -3.109, 0.01);
}

TEST_F(GameScene, TheBrakeIsSentOnceForEachChangeAndStateIsAskedForOnce)
{
    // Two frames ask for the ball and the scores only once, and they send the pressed brake as the
    // single byte 1 once. Releasing it sends 0 once.
    game.requestStateOnce = true;
    mouse.left = true;
    scene.frame();
    scene.frame();
    EXPECT_EQ(link.sentOf(msg::Kind::RequestBall).size(), 1u);
    EXPECT_EQ(link.sentOf(msg::Kind::RequestScores).size(), 1u);
    EXPECT_EQ(link.sentOf(msg::Kind::Brake), std::vector<net::Bytes>{{1}});
    mouse.left = false;
    scene.frame();
    scene.frame();
    EXPECT_EQ(link.sentOf(msg::Kind::Brake), (std::vector<net::Bytes>{{1}, {0}}));

    // The Down key brakes too; a press while disconnected is sent as its release later.
    link.sent.clear();
    link.open = false;
    game.requestStateOnce = true;
    keyboard.down.insert(CL_KEY_DOWN);
    // While disconnected the state request is used up, nothing is sent, yet brakeSent is set, so
    // after reconnecting the release goes out as 0.
    keys::keyPressed(CL_KEY_DOWN);
    scene.frame();
    EXPECT_FALSE(game.requestStateOnce);
    EXPECT_TRUE(link.sent.empty());
    EXPECT_TRUE(scene.brakeSent);
    link.open = true;
    keyboard.down.clear();
    keys::keyReleased(CL_KEY_DOWN);
    scene.frame();
    EXPECT_EQ(link.sentOf(msg::Kind::Brake), std::vector<net::Bytes>{{0}});
}

TEST_F(GameScene, TheAnnouncerPlaysOneSoundAtATimeInOrder)
{
    scene.announcerQueue = {33, 29};
    // Captures the announcer's printed trace so the order and the reported length can be checked.
    testing::internal::CaptureStdout();
    scene.frame();
    ASSERT_EQ(sounds.sessionsOf(33).size(), 1u);
    EXPECT_EQ(scene.announcerLastSound, 33);
    // While sound 33 still plays, 29 waits in the queue; it starts only after 33's session stops
    // playing.
    scene.frame();
    EXPECT_TRUE(sounds.sessionsOf(29).empty());
    sounds.sessionsOf(33)[0]->playing = false;
    scene.frame();
    EXPECT_EQ(sounds.sessionsOf(29).size(), 1u);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Playing Queue Sound: 33\nThis Queue Sound Length: 1000\nPlaying Queue Sound: 29\n"),
              std::string::npos)
        << log;
}

TEST_F(GameScene, TheMessageLogShowsThreeLinesAndTheHistoryKeepsTheNewest1000)
{
    // 1001 chat lines followed by an announcement of type 2.
    for (int i = 0; i < 1001; ++i)
        scene.addMessage("line " + std::to_string(i), 1);
    scene.addMessage("announcement", 2);
    ASSERT_EQ(scene.messages.size(), 3u);
    EXPECT_EQ(scene.messages[0].text, "line 999");
    ASSERT_EQ(scene.chatHistory.size(), 1000u);
    EXPECT_EQ(scene.chatHistory.front().text, "line 1");
    EXPECT_EQ(scene.chatHistory.back().text, "line 1000");

    // Once the 10 ms timer runs out, the oldest visible line goes and the timer restarts at 4000.
    scene.messageTimer = 10;
    scene.update();
    clock.advance(11);
    scene.update();
    EXPECT_EQ(scene.messages.size(), 2u);
    EXPECT_EQ(scene.messageTimer, 4000);
}

// Each log line starts below all the rows of the one before: a wrapped line
// moves the next down by its wrapped height. At scale 0.4 a line is 22 px
// high and a glyph 4 px wide, so 200 glyphs take two rows of 664 px, 400 three.
TEST_F(GameScene, ALogLineStartsBelowTheRowsOfTheLineBefore)
{
    const std::string two(200, 'w'), three(400, 'h');
    struct Case {
        const char* name;
        std::vector<cMessageLine> lines;
        std::vector<int> tops; // of the lines drawn in the log's rectangle, oldest first
    };
    // Tops start at 10 and advance 22 px per row: a two-row line pushes the next down by 44 and a
    // three-row line by 66. The type-2 announcement is not drawn in the log rectangle at all.
    const Case cases[] = {
        {"one row each", {{0, "a"}, {1, "b"}, {3, "c"}}, {10, 32, 54}},
        {"the oldest wrapped", {{0, two}, {0, "b"}, {0, "c"}}, {10, 54, 76}},
        {"three rows in the middle", {{1, "a"}, {0, three}, {0, "c"}}, {10, 32, 98}},
        {"two wrapped", {{0, two}, {3, two}, {0, "c"}}, {10, 54, 98}},
        {"an announcement takes no row", {{0, two}, {2, "news"}, {0, "c"}}, {10, 54}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.messages = c.lines;
        scene.messageTimer = 4000;
        graphics.clear();
        scene.drawMessages();
        std::vector<int> tops;
        // Only text drawn into a rectangle at x 180 is a log line; the rectangle always runs to x
        // 844 and y 600.
        for (const auto& d : graphics.fonts[2].drawn)
            if (d.into && d.x == 180) {
                EXPECT_EQ(*d.into, (Rect{180, d.y, 844, 600}));
                tops.push_back(d.y);
            }
        EXPECT_EQ(tops, c.tops);
    }
}

TEST_F(GameScene, TheReplayStatusLineFollowsThePlaybackAndBlinks)
{
    struct Case {
        const char* name;
        bool playing, paused, recording, connected;
        std::vector<std::string> on, off; // texts, then image ids as "#n"
    };
    // "on" is the first frame and "off" the frame 500 ms later. Recording blinks its text and icon
    // against paused or play, and playing or recording alone hides the icon in the off phase. A
    // closed link with no playback shows the steady finished line.
    const Case cases[] = {
        {"paused, recording", true, true, true, true, {"paused@732", "#31"}, {"record@732", "#25"}},
        {"paused", true, true, false, true, {"paused@732", "#31"}, {"paused@732", "#31"}},
        {"playing, recording", true, false, true, true, {"play@767", "#24"}, {"record@732", "#25"}},
        {"playing", true, false, false, true, {"play@767", "#24"}, {"play@767"}},
        {"recording", false, false, true, true, {"record@732", "#25"}, {"record@732"}},
        {"finished", false, false, false, false, {"finished demo - press esc@385", "#30"},
         {"finished demo - press esc@385", "#30"}},
        {"a game", false, false, false, true, {}, {}},
    };
    for (int id : {24, 25, 30, 31})
        graphics.surfaceWidths[id] = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        demo.playingFlag = c.playing;
        demo.paused = c.paused;
        demo.recordingFlag = c.recording;
        link.open = c.connected;
        // Resets the blink state so every case starts from the same phase.
        scene.statusBlinkOn = false;
        scene.statusBlinkTime = 0;
        for (const auto* expected : {&c.on, &c.off}) {
            graphics.clear();
            scene.frame();
            std::vector<std::string> seen;
            for (const auto& d : graphics.fonts[2].drawn)
                if (d.y == 5)
                    seen.push_back(d.text + "@" + std::to_string(d.x));
            // An icon drawn at any y other than 9 is marked "?", so a misplaced icon fails the
            // comparison.
            for (int id : {24, 25, 30, 31})
                for (const auto& call : graphics.drawsOf(id))
                    seen.push_back("#" + std::to_string(id) + (call.y == 9 ? "" : "?"));
            EXPECT_EQ(seen, *expected);
            clock.advance(500);
        }
    }
}

// Over "finished demo - press esc" the log's lines lie on a plate that
// covers the status line beneath them; in a game there is none.
TEST_F(GameScene, AfterAFinishedReplayTheLogLinesHideTheStatusBeneathThem)
{
    for (bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished replay" : "a game");
        // A closed link with no replay playing is the finished-replay state.
        link.open = !finished;
        scene.messages = {{0, "first"}, {1, "second"}};
        scene.messageTimer = 4000;
        graphics.clear();
        scene.frame();
        // Plates are stretch draws of image 49; only those are gathered.
        const auto plates = graphics.callsNamed("stretch");
        std::vector<Rect> under;
        for (const auto& c : plates)
            if (c.id == 49)
                under.push_back(c.rect);
        if (!finished) {
            EXPECT_TRUE(under.empty());
            continue;
        }
        ASSERT_EQ(under.size(), 2u);
        // The first covers the status line's letters (scale 0.5 from y 5)
        // across the log's width, the second lies under the second line.
        EXPECT_LE(under[0].top, 5);
        EXPECT_GE(under[0].bottom, 32);
        EXPECT_LE(under[0].left, 180);
        EXPECT_GE(under[0].right, 844);
        EXPECT_LE(under[1].top, 32);
        EXPECT_GE(under[1].bottom, 54);
        const auto* status = graphics.fonts[2].find("finished demo - press esc");
        ASSERT_TRUE(status);
        EXPECT_GE(status->x, under[0].left);
    }
}

TEST_F(GameScene, TheTextsOverTheArena)
{
    // Skips texts at y 5, which is the status line, leaving only the texts over the arena.
    const auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& d : graphics.fonts[2].drawn)
            if (d.y != 5)
                out.push_back(d.text);
        return out;
    };
    const auto drawn = [&](const std::string& text) { return graphics.fonts[2].find(text); };

    // Game over: "Game Over" never below scale 1.5; the second line shrinks by 0.15 a frame.
    game.gameOver = true;
    game.gameRunning = true;
    scene.winnerTeam = 2;
    // 1.2 is below the floor, so "Game Over" is drawn at 1.5, while the second line is drawn at
    // 1.2 − 0.15 = 1.05 in team 2's colour.
    scene.gameOverScale = 1.2f;
    scene.frame();
    ASSERT_TRUE(drawn("Game Over"));
    EXPECT_EQ(drawn("Game Over")->scale, 1.5f);
    ASSERT_TRUE(drawn("Team 2 Won!"));
    EXPECT_FLOAT_EQ(drawn("Team 2 Won!")->scale, 1.05f);
    EXPECT_EQ(drawn("Team 2 Won!")->colour, 0xFFA41E1Eu);
    scene.winnerTeam = 0;
    graphics.clear();
    scene.frame();
    EXPECT_TRUE(drawn("DRAW!"));
    // A winner of −1 draws a white "Game Over" with neither a team line nor "DRAW!".
    scene.winnerTeam = -1;
    graphics.clear();
    scene.frame();
    EXPECT_TRUE(drawn("Game Over"));
    EXPECT_EQ(drawn("Game Over")->colour, 0xFFFFFFFFu);
    EXPECT_FALSE(drawn("DRAW!"));

    // The team-change result for a second.
    game.gameOver = false;
    // Results 1 to 3 each have a text; 0 and the unknown 4 draw nothing.
    for (const auto& [result, text] : std::vector<std::pair<int, std::string>>{
             {1, "Current game is full!"}, {2, "Game is over!"}, {3, "Your are dead!"}, {0, ""}, {4, ""}}) {
        scene.teamChangeResult = static_cast<std::uint8_t>(result);
        scene.teamChangeResultUntil = clock.nowMs() + 1000;
        graphics.clear();
        scene.frame();
        EXPECT_EQ(texts(), text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text}) << result;
    }
    scene.teamChangeResult = 1;
    // At exactly the end time the result is no longer shown.
    clock.advance(1000);
    graphics.clear();
    scene.frame();
    EXPECT_TRUE(texts().empty());
    scene.teamChangeResult = 0;

    // The admin prompt while no game runs, and only while connected.
    game.gameRunning = false;
    game.myId = 3;
    player(5, 1).name = "boss";
    // When this player is the admin, it is told to press Insert. Slot 255 and slot 40, which has
    // no name, give the generic line, while a named admin in slot 5 splits the prompt into three
    // texts around the name.
    const std::pair<int, std::vector<std::string>> prompts[] = {
        {3, {"Press Insert to start new game!"}},
        {255, {"Wait till admin starts new game"}},
        {5, {"Wait till admin", "boss", "starts new game"}},
        {40, {"Wait till admin starts new game"}},
    };
    for (const auto& [admin, lines] : prompts) {
        game.adminId = static_cast<std::uint8_t>(admin);
        graphics.clear();
        scene.frame();
        EXPECT_EQ(texts(), lines) << admin;
    }
    // With the link closed, no prompt is drawn.
    link.open = false;
    graphics.clear();
    scene.frame();
    EXPECT_TRUE(texts().empty());
    link.open = true;
    game.gameRunning = true;

    // The serve countdown.
    for (const auto& [ms, shown] : std::vector<std::pair<float, std::string>>{
             {3000, "4"}, {2999, "3"}, {2000, "3"}, {1999, "2"}, {999, "1"}, {0, ""}}) {
        // The shown number is the whole seconds left plus one: 3000 shows 4, 2999 and 2000 show 3,
        // 1999 shows 2 and 999 shows 1. At 0 nothing is shown.
        scene.serveCountdown = ms;
        graphics.clear();
        scene.frame();
        EXPECT_EQ(texts(), shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{shown}) << ms;
    }
}

TEST_F(GameScene, InitSubscribesOnceAndDeinitUnsubscribes)
{
    scene.init();
    testing::internal::CaptureStdout();
    // The −1 for team 4 reads back as 65535, both in the printed line and in gamesWon.
    deliver(msg::Scores{{1, 2, 3, -1}});
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "cSceneMain::onReciveScores - Teams: 1: 1 - 2: 2 - 3: 3 - 4: 65535\n");
    EXPECT_EQ(scene.teamPanels[3].gamesWon, 65535u);

    // After deinit, a further Scores record no longer reaches the panels: panel 0 keeps its 1.
    scene.deinit();
    deliver(msg::Scores{{7, 7, 7, 7}});
    EXPECT_EQ(scene.teamPanels[0].gamesWon, 1u);
    EXPECT_FALSE(scene.initialised);
}

class Leaving : public GameViewTest {
protected:
    // Sets up a real login scene with its intro off, a probe as the current team scene, and the
    // game view as the background, so leaving has each part to hand over.
    Leaving()
    {
        login = new cSceneLogin(game, embedded, demo);
        login->introEnabled = false;
        sceneManager.addScene(sceneid::login, login);
        loginScene = login;
        sceneManager.addScene(sceneid::team, probe = new ProbeScene);
        sceneManager.setCurrent(sceneid::team);
        sceneManager.setBackground(sceneid::game);
    }
    cSceneLogin* login = nullptr;
    ProbeScene* probe = nullptr;
};

TEST_F(Leaving, LeavingTearsTheGameDownAndReturnsToTheLogin)
{
    cPlayer& p = player(2, 1);
    p.reset();
    game.ball.onFire = true;
    ASSERT_TRUE(embedded.start());
    // One leave stops the incomplete recording and the playback, stops sound 21, empties every
    // team slot, puts out the ball, disconnects with a reason and stops the embedded server. It
    // also hands the probe's input and state back, in that order, before switching to the login.
    scene.leaveGame(false);
    EXPECT_EQ(demo.calls, (std::vector<std::string>{"stop incomplete", "stop playback"}));
    EXPECT_EQ(sounds.sessionsOf(21).at(0)->stops, 1);
    for (const cPlayer& slot : game.players)
        EXPECT_EQ(slot.team, 0);
    EXPECT_FALSE(game.ball.onFire);
    EXPECT_EQ(link.disconnects, std::vector<std::string>{"No reason given"});
    EXPECT_FALSE(embedded.running);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"disconnectInput", "deinit"}));
    EXPECT_EQ(sceneManager.getCurrent(), login);
    EXPECT_EQ(sceneManager.getBackground(), nullptr);
    EXPECT_FALSE(scene.initialised);

    // Not connected: nothing to close.
    scene.load(false);
    // With no connection left, a second leave adds no second disconnect.
    scene.leaveGame(false);
    EXPECT_EQ(link.disconnects.size(), 1u);

    // Back to the replay browser, unless the replay came from the command line.
    theApp.commandLineFile = "given.fcd";
    // A replay named on the command line is forgotten on leaving, and the replay browser is not
    // reopened; only a later leave reopens it.
    scene.leaveGame(true);
    EXPECT_EQ(theApp.commandLineFile, "");
    EXPECT_FALSE(login->reopenReplayBrowser);
    scene.leaveGame(true);
    EXPECT_TRUE(login->reopenReplayBrowser);
}

TEST_F(Leaving, AShutdownShowsItsStateAndTheDisconnectThatFollowsChangesNothing)
{
    testing::internal::CaptureStdout();
    deliver(msg::Shutdown{});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cSceneMain::onReciveShutdown\n");
    EXPECT_EQ(login->state, loginstate::serverShutDown);
    // The disconnect after a shutdown keeps the shutdown state and stays at the login.
    theApp.network->sigDisconnected().call(net::ConnectionHandle());
    EXPECT_EQ(login->state, loginstate::serverShutDown);
    EXPECT_EQ(sceneManager.getCurrent(), login);
}

TEST_F(Leaving, OnlyTheGamesConnectionEndsTheGame)
{
    // A disconnect of a connection other than the game's leaves the probe current and the login
    // idle.
    link.gameConnection = false;
    theApp.network->sigDisconnected().call(net::ConnectionHandle());
    EXPECT_EQ(sceneManager.getCurrent(), probe);
    EXPECT_EQ(login->state, loginstate::idle);
    link.gameConnection = true;
    theApp.network->sigDisconnected().call(net::ConnectionHandle());
    EXPECT_EQ(login->state, loginstate::disconnected);
    EXPECT_EQ(sceneManager.getCurrent(), login);
}

TEST_F(GameScene, TheLoginReplyStartsMotionSoundsOnlyForSlotsInATeam)
{
    msg::Login login;
    login.playerId = 1;
    // Only the first entry carries a team, 2, so exactly one motion sound session, 21, starts, and
    // it starts for slot 0.
    login.players = {msg::PlayerEntry{0, "alice", 2, 0, 10, 0, 0}, msg::PlayerEntry{1, "me", 0, 0, 10, 0, 0}};
    std::string problem;
    const std::optional<LoginReply> reply = readLoginReply(msg::encode(login), problem);
    ASSERT_TRUE(reply) << problem;
    applyLoginReply(*reply, "me", game);
    EXPECT_EQ(sounds.sessionsOf(21).size(), 1u);
    EXPECT_TRUE(game.players[0].motionSoundReady);
    EXPECT_FALSE(game.players[1].motionSoundReady);
}

TEST_F(GameScene, InsertStartsAGameAndF5ToF8SwitchTheDisplays)
{
    // Insert sends StartGame and plays sound 7. F5 to F8 each flip one display: particles, ball
    // points and the HUD go off, and the FPS counter comes on.
    scene.onKeyDown({CL_KEY_INSERT, ""});
    EXPECT_EQ(link.sentOf(msg::Kind::StartGame).size(), 1u);
    EXPECT_EQ(sounds.played, std::vector<int>{7});
    scene.onKeyDown({CL_KEY_F5, ""});
    scene.onKeyDown({CL_KEY_F6, ""});
    scene.onKeyDown({CL_KEY_F7, ""});
    scene.onKeyDown({CL_KEY_F8, ""});
    EXPECT_FALSE(scene.showParticles);
    EXPECT_FALSE(scene.showBallPoints);
    EXPECT_FALSE(scene.showHud);
    EXPECT_TRUE(scene.showFps);
}

} // namespace
