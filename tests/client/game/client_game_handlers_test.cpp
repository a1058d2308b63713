// The game view's message handlers, fed as the wire and replay playback
// feed them: through the kinds' packet signals with an empty sender.
#include "tests/client/game_view_fixture.h"

#include "base/clock.h"
#include "base/peer_log.h"
#include "protocol/game_bounds.h"

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>

namespace {

using namespace gameview;
using K = msg::Kind;

class Handlers : public GameViewTest {
protected:
    std::vector<int> queue() const { return scene.announcerQueue; }
    void hit(int id, int points, std::int16_t lives = 10, std::uint8_t team = 2)
    {
        deliver(msg::BallHit{static_cast<std::uint8_t>(id), lives, team, static_cast<std::uint8_t>(points)});
    }
};

// What a game server causes on the console is held to 5 lines a second of
// its address; one line tells how many were held back. Without a connection
// (a replay) nothing is held back.
TEST_F(Handlers, TheGameServersLinesAreLimitedToFiveASecond)
{
    base::resetPeerLog();
    net::Session server("Floeclash");
    server.startListen("0");
    net::ConnectionHandle connection;
    CL_Slot slot = theApp.network->sigConnected().connect_functor(
        [&](const net::ConnectionHandle& c) { connection = c; });
    theApp.network->session().connect("127.0.0.1", std::to_string(server.listenPort()));
    for (int i = 0; i < 500 && !connection.address().size(); ++i)
        net::pumpEvents(10);
    ASSERT_EQ(connection.address(), "127.0.0.1");

    testing::internal::CaptureStdout();
    for (int i = 0; i < 40; ++i)
        theApp.network->sigPacket(msg::Kind::NewPlayer).call(msg::encode(msg::NewPlayer{7, "flood"}), connection);
    for (int i = 0; i < 3; ++i)
        deliver(msg::NewPlayer{7, "replay"});
    base::ManualClock later(base::nowMs() + 1000);
    base::ScopedClock useLater(later);
    base::flushPeerLog();
    const std::string log = testing::internal::GetCapturedStdout();
    const auto count = [&log](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Nick: flood\n"), 5u) << log;
    EXPECT_EQ(count("Nick: replay\n"), 3u) << log;
    EXPECT_EQ(count("... 35 more messages from 127.0.0.1 not shown\n"), 1u) << log;
}

TEST_F(Handlers, IdsBeyondTheSlotsAreRecordedAndChangeNothing)
{
    const std::vector<std::pair<K, std::size_t>> kinds = {
        {K::NewPlayer, 0},   {K::PlayerJoin, 0},  {K::PlayerPos, 0},    {K::BallHit, 0},
        {K::Jump, 0},        {K::PlayerState, 0}, {K::SCChangeTeam, 0}, {K::SCChangeTeamBeforeDead, 0},
        {K::PlayerDead, 0},  {K::PlayerQuit, 0},  {K::PlayerStun, 0},   {K::BounceDamage, 0},
        {K::BounceDamage, 1}};
    for (std::uint8_t id : {32, 255}) {
        for (const auto& [kind, at] : kinds) {
            SCOPED_TRACE(testing::Message() << msg::nameOf(kind) << " id " << int(id) << " at " << at);
            for (int i = 0; i < 32; ++i)
                player(i, 1 + i % 4, 10.0f * i);
            net::Bytes payload(msg::info(kind).length, 0);
            payload[at] = id;
            if (kind == K::PlayerStun || kind == K::PlayerState)
                payload[1] = 1;
            demo.recorded.clear();
            sounds.played.clear();
            deliver(kind, payload);
            EXPECT_EQ(demo.recorded, std::vector<K>{kind});
            EXPECT_TRUE(sounds.played.empty());
            EXPECT_TRUE(scene.messages.empty());
            EXPECT_TRUE(scene.announcerQueue.empty());
            for (int i = 0; i < 32; ++i) {
                EXPECT_EQ(game.players[i].team, 1 + i % 4);
                EXPECT_EQ(game.players[i].angle, 10.0f * i);
                EXPECT_EQ(game.players[i].lives, 10);
                EXPECT_EQ(game.players[i].name, "p" + std::to_string(i));
            }
        }
    }
    // The admin id is kept whatever it is, without a message.
    deliver(msg::AdminPlayer{40});
    EXPECT_EQ(game.adminId, 40);
    EXPECT_TRUE(scene.messages.empty());
}

TEST_F(Handlers, AnglesSpeedsAndTheBallFromOutsideAreHeldWhereTheServerKeepsThem)
{
    // Each message sets player 3's angle (and speed) to hostile values; the
    // slot takes them folded into [0, 360) and held to the speed limit.
    const float angle = 1e12f; // 1e12 folded: 1e12 = 2777777777 * 360 + 280 (as a float)
    const float folded = std::fmod(angle, 360.0f);
    struct Case {
        const char* name;
        std::function<void()> send;
        bool setsSpeed;
    };
    const Case cases[] = {
        {"PlayerPos", [&] { deliver(msg::PlayerPos{3, angle, 1e30f}); }, true},
        {"PlayerState", [&] { deliver(msg::PlayerState{3, 0, angle, 1e30f}); }, true},
        {"PlayerJoin", [&] { deliver(msg::PlayerJoin{3, 2, 10, angle, 1e30f}); }, true},
        {"Jump", [&] { deliver(msg::Jump{3, 2, angle, 1e30f}); }, true},
        {"PlayerStun", [&] { deliver(msg::PlayerStun{3, 1, angle, 1e30f}); }, true},
        {"MineExplosion", [&] { deliver(msg::MineExplosion{3, 9, angle, 1e30f, angle}); }, true},
        {"Teleport", [&] { deliver(msg::Teleport{3, 2, -angle}); }, false},
        {"PlayerDead", [&] { deliver(msg::PlayerDead{3, angle}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player(3, 2, 10.0f);
        c.send();
        const cPlayer& p = game.players[3];
        EXPECT_GE(p.angle, 0.0f);
        EXPECT_LT(p.angle, 360.0f);
        if (std::string(c.name) != "Teleport") {
            EXPECT_EQ(p.angle, folded);
        }
        if (c.setsSpeed) {
            EXPECT_EQ(p.speed, 10.0f);
        }
    }
    // A mine far round the ring lies where its angle folds to.
    deliver(msg::Mine{1, -angle, 0});
    ASSERT_EQ(game.powerUps.mines.size(), 1u);
    EXPECT_EQ(game.powerUps.mines.front().angle, 360.0f - folded);
    // The ball: within the wall's reach of the centre, no faster than it can be.
    deliver(msg::Ball{{1, 1e30f, 384, -3e38f, 0}, 0});
    EXPECT_NEAR(game.ball.x, 512 + bounds::ballReach, 1e-3);
    EXPECT_NEAR(game.ball.y, 384, 1e-3);
    EXPECT_NEAR(game.ball.vx, -bounds::ballSpeed, 1e-6);
    // A number that is not finite drops the whole message.
    player(3, 2, 10.0f).speed = 0;
    deliver(msg::PlayerPos{3, std::numeric_limits<float>::infinity(), 1.0f});
    EXPECT_EQ(game.players[3].angle, 10.0f);
    EXPECT_EQ(game.players[3].speed, 0.0f);
}

TEST_F(Handlers, TheAnnouncersQueueHoldsAtMostItsLimit)
{
    for (int i = 0; i < 3; ++i)
        player(i, static_cast<std::uint8_t>(1 + i));
    for (int i = 0; i < 200; ++i)
        deliver(msg::Lostball{1, 3});
    EXPECT_EQ(scene.announcerQueue.size(), cSceneMain::announcerQueueLimit);
}

TEST_F(Handlers, EveryKindButThreeIsRecordedOnceBeforeItActs)
{
    const K recorded[] = {K::Ball,       K::PlayerPos, K::NewPlayer, K::PlayerJoin,  K::Jump,
                          K::PlayerState, K::SCChangeTeam, K::PlayerDead, K::PlayerQuit, K::PlayerStun,
                          K::BallHit,    K::Lostball,  K::BounceDamage, K::GameOver, K::NewRound,
                          K::SCChangeTeamBeforeDead, K::Scores};
    for (K kind : recorded) {
        demo.recorded.clear();
        deliver(kind, net::Bytes(msg::info(kind).length, 0));
        EXPECT_EQ(demo.recorded, std::vector<K>{kind}) << msg::nameOf(kind);
    }
    for (K kind : {K::AdminPlayer, K::SRChangeTeam, K::Ping}) {
        demo.recorded.clear();
        deliver(kind, net::Bytes(1, 0));
        EXPECT_TRUE(demo.recorded.empty()) << msg::nameOf(kind);
    }
}

TEST_F(Handlers, ShortPayloadsReadAsZerosAndBadFloatsAreDroppedAfterRecording)
{
    cPlayer& p = player(3, 2, 45.0f);
    p.speed = 2.0f;
    deliver(K::PlayerDead, {3});
    EXPECT_EQ(p.angle, 45.0f);
    EXPECT_EQ(p.team, 0);

    player(4, 2, 30.0f).speed = 3.0f;
    deliver(K::PlayerStun, {4, 1});
    EXPECT_EQ(game.players[4].angle, 30.0f);
    EXPECT_EQ(game.players[4].speed, 3.0f);
    EXPECT_TRUE(game.players[4].stunned);

    player(5, 2).lives = 7;
    deliver(K::BallHit, {5});
    EXPECT_EQ(game.players[5].lives, 0);

    msg::Ball ball;
    ball.state.x = std::numeric_limits<float>::quiet_NaN();
    demo.recorded.clear();
    testing::internal::CaptureStdout();
    deliver(ball);
    msg::PlayerPos pos{5, std::numeric_limits<float>::infinity(), 1.0f};
    deliver(pos);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(demo.recorded, (std::vector<K>{K::Ball, K::PlayerPos}));
    EXPECT_EQ(game.ball.x, 512.0);
    EXPECT_EQ(game.players[5].speed, 0.0f);
    EXPECT_NE(log.find("Dropping Ball"), std::string::npos) << log;

    // A huge angle is folded into the circle, and drawn there.
    deliver(msg::PlayerPos{5, 1e30f, 0.0f});
    EXPECT_EQ(game.players[5].angle, std::fmod(1e30f, 360.0f));
    scene.frame();

    // A control character in a name never reaches the log.
    testing::internal::CaptureStdout();
    deliver(msg::NewPlayer{6, "evil\x1b[2J"});
    const std::string named = testing::internal::GetCapturedStdout();
    EXPECT_EQ(named.find('\x1b'), std::string::npos);
    EXPECT_EQ(game.players[6].name, "evil\x1b[2J");
}

TEST_F(Handlers, BallHitAnnouncesPointsOnceAndCheersOnlyIntoSilence)
{
    player(1, 2);
    player(2, 2);
    hit(1, 2);
    hit(1, 3);
    hit(1, 3); // no rise: no announcement
    EXPECT_EQ(queue(), std::vector<int>{29});
    EXPECT_EQ(sounds.played, (std::vector<int>{9, 9, 9}));

    scene.announcerQueue.clear();
    hit(1, 4); // a cheer: nothing started yet
    EXPECT_TRUE(queue().empty());
    hit(1, 5);
    EXPECT_EQ(queue(), (std::vector<int>{45, 48, 55}));
    EXPECT_TRUE(game.ball.onFire);
    hit(1, 6);
    hit(1, 7);
    EXPECT_EQ(queue(), (std::vector<int>{45, 48, 55, 34}));

    // On fire again at 5: a cheer, and only when the queue is empty and the last sound ended.
    scene.announcerQueue.clear();
    scene.announcerStarted = true;
    scene.announcerSession = sounds.play(29);
    const auto announced = sounds.sessions.back();
    hit(1, 4);
    hit(1, 5);
    EXPECT_TRUE(queue().empty());
    announced->playing = false;
    random.value = 3;
    hit(1, 10);
    EXPECT_EQ(queue(), std::vector<int>{38});
    scene.announcerQueue.clear();
    hit(1, 10); // unchanged at 10 cheers too
    EXPECT_EQ(queue(), std::vector<int>{38});

    hit(1, 3); // down to 3: the fire goes out
    EXPECT_FALSE(game.ball.onFire);
    hit(1, 0);
    EXPECT_EQ(game.ball.team, 0);
}

TEST_F(Handlers, BallHitNamesBounceDamageOffCentreHitsLandingsAndStunCombos)
{
    cPlayer& p = player(1, 2);
    p.lastBounceDamageTime = clock.nowMs() - 1000;
    p.speed = 9.0f; // and off centre: 46 wins
    game.ball.x = 512 + 356 * std::cos(8 * 3.14159265 / 180);
    game.ball.y = 384 + 356 * std::sin(8 * 3.14159265 / 180);
    hit(1, 1);
    EXPECT_EQ(queue(), std::vector<int>{46});

    scene.announcerQueue.clear();
    p.lastBounceDamageTime.reset();
    hit(1, 1);
    EXPECT_EQ(queue(), std::vector<int>{41});

    scene.announcerQueue.clear();
    p.speed = 0.0f;
    p.landingSpeed = 0.5f;
    p.landingTime = clock.nowMs() - 300;
    hit(1, 1);
    EXPECT_EQ(queue(), std::vector<int>{41});

    // Three stuns within 500 ms with three paddles playing.
    scene.announcerQueue.clear();
    p.landingTime.reset();
    player(2, 1);
    player(3, 3);
    for (int i = 0; i < 3; ++i) {
        deliver(msg::PlayerStun{1, 1, 0.0f, 0.0f});
        deliver(msg::PlayerStun{1, 0, 0.0f, 0.0f});
        clock.advance(100);
    }
    EXPECT_EQ(p.stunCombo, 3);
    hit(1, 1);
    EXPECT_EQ(queue(), std::vector<int>{60});
    EXPECT_EQ(p.stunCombo, 0);
}

TEST_F(Handlers, GameOverNamesTheWinnerAndAFlawlessWin)
{
    deliver(msg::GameOver{0, 3});
    EXPECT_EQ(queue(), std::vector<int>{51});
    EXPECT_EQ(sounds.played, std::vector<int>{2});
    EXPECT_TRUE(game.gameOver);
    EXPECT_EQ(scene.gameOverScale, 15.0f);

    scene.announcerQueue.clear();
    player(1, 2);
    player(2, 2);
    deliver(msg::GameOver{2, 1});
    EXPECT_EQ(queue(), (std::vector<int>{45, 48, 49, 43}));
    scene.announcerQueue.clear();
    game.players[2].lives = 9;
    deliver(msg::GameOver{2, 1});
    EXPECT_EQ(queue(), (std::vector<int>{45, 48, 49}));
}

TEST_F(Handlers, LostballDamagesOnlyPlayersOfOtherTeams)
{
    player(1, 2);
    player(2, 0);
    player(3, 255);
    player(4, 3);
    deliver(msg::Lostball{2, 2});
    EXPECT_EQ(game.players[1].lives, 10);
    EXPECT_EQ(game.players[2].lives, 10);
    EXPECT_EQ(game.players[3].lives, 10);
    EXPECT_EQ(game.players[4].lives, 8);
    EXPECT_EQ(game.players[4].effectUntil, clock.nowMs() + 1200);
    EXPECT_EQ(game.players[4].damagedByTeam, 2);
    EXPECT_EQ(queue(), std::vector<int>{33});
    deliver(msg::Lostball{2, 3});
    EXPECT_EQ(queue(), (std::vector<int>{33, 42}));
    // A negative damage puts the lightning in the past, also early in the clock's life.
    clock.set(1000);
    deliver(msg::Lostball{2, -5});
    EXPECT_LT(game.players[4].effectUntil, clock.nowMs());
}

TEST_F(Handlers, BounceDamageSparksAndAnnouncesALastLifeOnce)
{
    player(1, 2, 0.0f, 2);
    player(2, 3);
    deliver(msg::BounceDamage{1, 2});
    EXPECT_EQ(scene.lightningParticles.alive(), 72u);
    EXPECT_EQ(scene.sparkParticles.alive(), 600u);
    EXPECT_EQ(game.players[2].lastBounceDamageTime, clock.nowMs());
    EXPECT_EQ(game.players[1].lastDamageTeam, 3);
    EXPECT_EQ(queue(), std::vector<int>{33});
    deliver(msg::BounceDamage{1, 2});
    deliver(msg::BounceDamage{1, 2});
    EXPECT_EQ(queue(), (std::vector<int>{33, 47}));
}

TEST_F(Handlers, JumpsAnnounceAClearShotAtTheExitPoint)
{
    game.players[1].team = 0;
    deliver(msg::Jump{1, 0, 50.0f, 1.0f}); // no team: nothing at all
    EXPECT_EQ(game.players[1].angle, 0.0f);
    EXPECT_FALSE(game.players[1].jumping);

    // The ball heads for 0 degrees (y up) from inside the ring; the paddle waits at 360 - 0.
    const auto shot = [&](float otherAngle, double vx) {
        for (cPlayer& p : game.players)
            p.team = 0;
        player(1, 2, 0.0f);
        player(2, 3, otherAngle);
        game.ball.team = 2;
        game.ball.points = 3;
        game.ball.x = 512 + 300;
        game.ball.y = 384;
        game.ball.vx = vx;
        game.ball.vy = 0;
        scene.announcerQueue.clear();
        deliver(msg::Jump{1, 0, 0.0f, 0.0f});
        return queue();
    };
    EXPECT_EQ(shot(70.0f, 1.0), std::vector<int>{57});
    EXPECT_TRUE(shot(50.0f, 1.0).empty());
    EXPECT_TRUE(shot(70.0f, 0.0).empty()); // a ball at rest has no exit point
    EXPECT_TRUE(game.players[1].jumping);
    EXPECT_EQ(game.players[1].jumpEnd, clock.nowMs() + 600);

    game.myId = 1;
    scene.jumpQueued = true;
    deliver(msg::Jump{1, 2, 0.0f, 0.0f});
    EXPECT_FALSE(game.players[1].jumping);
    EXPECT_EQ(link.sentOf(K::RequestJump), std::vector<net::Bytes>{{0}});
    EXPECT_FALSE(scene.jumpQueued);
}

// A jump queued while the own paddle is in the air leaves when the own jump
// is over, never at another paddle's landing nor at a bounce off a paddle.
TEST_F(Handlers, OnlyTheOwnLandingSendsTheQueuedJump)
{
    game.myId = 1;
    player(1, 2).jumping = true;
    player(2, 2).jumping = true;
    player(3, 4).jumping = true;
    struct Step {
        std::uint8_t id;
        std::uint8_t phase;
        bool sends;
    };
    const Step steps[] = {{2, 2, false}, {3, 2, false}, {1, 1, false}, {2, 0, false}, {1, 2, true}, {2, 2, false}};
    scene.jumpQueued = true;
    std::size_t sent = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("id " + std::to_string(s.id) + " phase " + std::to_string(s.phase));
        const bool queued = scene.jumpQueued;
        deliver(msg::Jump{s.id, s.phase, 0.0f, 0.0f});
        sent += s.sends ? 1 : 0;
        EXPECT_EQ(link.sentOf(K::RequestJump).size(), sent);
        EXPECT_EQ(scene.jumpQueued, queued && !s.sends);
    }
}

// The team for the next game (asked while out of the game, or by a newcomer
// while none runs) is stored in the player's slot and told once.
TEST_F(Handlers, ATeamForTheNextGameIsStoredAndToldOnce)
{
    struct Case {
        std::uint8_t id;
        std::uint8_t team;     // the slot's team now
        std::uint8_t before;   // its team for the next game
        std::uint8_t wanted;
        const char* message;   // none when empty
    };
    const Case cases[] = {
        {4, 0, 0, 2, "p4 switched to the red team!"},
        {4, 0, 2, 2, ""},
        {5, 3, 3, 1, "p5 switched to the black team!"},
        {6, 0, 4, 0, "p6 switched to the spectator team!"},
        {7, 255, 255, 4, "p7 switched to the yellow team!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " to " + std::to_string(c.wanted));
        player(c.id, c.team).teamNext = c.before;
        scene.messages.clear();
        deliver(msg::SCChangeTeamBeforeDead{c.id, c.wanted});
        EXPECT_EQ(game.players[c.id].teamNext, c.wanted);
        EXPECT_EQ(game.players[c.id].team, c.team);
        if (*c.message) {
            ASSERT_EQ(scene.messages.size(), 1u);
            EXPECT_EQ(scene.messages[0].text, c.message);
        } else {
            EXPECT_TRUE(scene.messages.empty());
        }
    }
}

// A team change the server refuses is told in the log over the arena, beside
// the big text that lasts a second.
TEST_F(Handlers, ARefusedTeamChangeIsToldInTheLog)
{
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, ""}, {1, "The game is full"}, {3, "You are out of the current game"}, {4, ""}};
    for (const auto& [result, line] : cases) {
        SCOPED_TRACE(static_cast<int>(result));
        scene.messages.clear();
        deliver(msg::SRChangeTeam{result});
        EXPECT_EQ(scene.teamChangeResult, result);
        if (*line) {
            ASSERT_EQ(scene.messages.size(), 1u);
            EXPECT_EQ(scene.messages[0].text, line);
            EXPECT_EQ(scene.messages[0].kind, 1);
        } else {
            EXPECT_TRUE(scene.messages.empty());
        }
    }
}

TEST_F(Handlers, EliminationsByOneTeamInARowAreAnnounced)
{
    for (int id : {1, 2, 3}) {
        player(id, 2).lastDamageTeam = 3;
    }
    player(9, 3);
    deliver(msg::PlayerDead{1, 0.0f});
    EXPECT_TRUE(queue().empty());
    clock.advance(3000);
    deliver(msg::PlayerDead{2, 0.0f});
    EXPECT_EQ(queue(), std::vector<int>{32});
    clock.advance(4000); // 7 s after the first: the window grew to 10 s
    deliver(msg::PlayerDead{3, 0.0f});
    EXPECT_EQ(queue(), std::vector<int>{40});
    EXPECT_EQ(sounds.played, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(scene.messages.back().text, "p3 is game over!");

    // The own elimination with two teams left names nobody.
    scene.announcerQueue.clear();
    game.myId = 4;
    player(4, 2);
    player(5, 255);
    deliver(msg::PlayerDead{4, 0.0f});
    EXPECT_EQ(queue(), std::vector<int>{51});
}

TEST_F(Handlers, AnEliminationUnderFiveSecondsOfClockCountsNobodyElse)
{
    clock.set(1000);
    player(1, 2).lastDamageTeam = 3;
    player(2, 0).lastDamageTeam = 3;
    game.players[2].teamNext = 2;
    deliver(msg::PlayerDead{1, 0.0f});
    EXPECT_TRUE(queue().empty());
}

TEST_F(Handlers, NewRoundQuitPingAndScores)
{
    player(1, 2, 0, 3).powerUp = 2;
    player(2, 0).teamNext = 4;
    player(3, 255);
    game.ball.points = 4;
    game.ball.x = 100;
    deliver(msg::NewRound{10});
    EXPECT_EQ(game.players[1].lives, 10);
    EXPECT_EQ(game.players[1].powerUp, 0);
    EXPECT_EQ(game.players[2].lives, 10);
    EXPECT_EQ(game.players[3].lives, 10); // 255 counts as a team here
    EXPECT_EQ(game.ball.x, 512.0);
    EXPECT_EQ(scene.serveCountdown, 3000.0f);
    EXPECT_TRUE(game.gameRunning);

    sounds.played.clear();
    testing::internal::CaptureStdout();
    deliver(msg::PlayerQuit{1});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "cSceneMain::onRecivePlayerQuit - PlayerID: 1 - Playername: p1\n");
    EXPECT_EQ(game.players[1].team, 255);
    EXPECT_EQ(game.players[1].teamNext, 255);
    EXPECT_EQ(game.players[1].name, "");
    EXPECT_EQ(scene.ringParticles.alive(), 0u);
    EXPECT_EQ(sounds.sessionsOf(1).size(), 0u);

    link.open = false;
    deliver(msg::Ping{}); // answered on the sender's handle, which the test leaves empty
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(Handlers, AHostedGameWithAPasswordSaysSo)
{
    embedded.password = "pw";
    embedded.port = "0";
    ASSERT_TRUE(embedded.start());
    player(1, 0);
    deliver(msg::PlayerJoin{1, 2, 10, 90.0f, 0.0f});
    ASSERT_EQ(scene.messages.size(), 2u);
    EXPECT_EQ(scene.messages[0].text, "p1 joined the red team!");
    EXPECT_EQ(scene.messages[1].text, "This server is protected by a password.");
    EXPECT_EQ(scene.messages[1].kind, 2);
    EXPECT_EQ(sounds.sessionsOf(21).size(), 1u);
    embedded.stop();
}

} // namespace
