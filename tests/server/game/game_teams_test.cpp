/*
 * Tests joining, team changes, elimination and the end of a game. The GameTest cases call
 * cServer's team methods directly, with random.push queueing the values the next draws return and
 * random.left() confirming how many were used. EmbeddedServer builds a server by hand.
 * TeamRequestTest drives the same handlers through logged-in loopback clients and checks what each
 * client receives and what the spy records.
 */
#include <gtest/gtest.h>

#include "tests/server/game_fixture.h"

namespace {

using game_test::GameTest;
using game_test::LoopbackGameTest;
using msg::Kind;

using TeamTest = GameTest;

TEST_F(TeamTest, FirstJoinOnAnIdleServerStartsAGame)
{
    cNetPlayer& p = addPlayer(0, 0);
    server.ball.x = 700;
    server.ball.velocity = {1, 0};
    random.push({1234});
    // Draw 1234 becomes angle 123.4, one tenth of the value. This first join also resets the ball
    // to the centre at rest, with a 3 s serve delay.
    server.setTeam(p, 1, false);

    EXPECT_NEAR(p.angle, 123.4f, 1e-4);
    EXPECT_EQ(p.team, 1);
    EXPECT_EQ(p.teamBeforeDeath, 1);
    EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::PlayerJoin, Kind::NewRound}));
    EXPECT_EQ(sent<msg::PlayerJoin>()[0], (msg::PlayerJoin{0, 1, 10, p.angle, 0}));
    EXPECT_EQ(sent<msg::NewRound>()[0].lives, 10);
    EXPECT_EQ(server.ball.x, 512);
    EXPECT_EQ(server.ball.y, 384);
    EXPECT_EQ(server.ball.velocity.x, 0);
    EXPECT_EQ(server.ball.velocity.y, 0);
    EXPECT_EQ(server.ball.serveDelay, 3.0);
    EXPECT_FALSE(server.gameOver);
}

TEST_F(TeamTest, SecondJoinGoesOpposite)
{
    const struct {
        float other, joined;
    } cases[] = {{100, 280}, {180, 360}, {300, 120}};
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        addPlayer(0, 1, c.other);
        cNetPlayer& p = addPlayer(1, 0);
        forgetSent();
        server.setTeam(p, 2, false);
        EXPECT_EQ(p.angle, c.joined) << c.other;
        EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::PlayerJoin})) << "no second game start";
    }
}

TEST_F(TeamTest, ThirdJoinDrawsUntilItTouchesNoPaddle)
{
    addPlayer(0, 1, 0);
    addPlayer(1, 2, 180);
    cNetPlayer& p = addPlayer(2, 0);
    // Draws are taken in order until one touches no paddle, which is why both are used.
    random.push({100, 900}); // 10.0 touches the paddle at 0, 90.0 is free
    server.setTeam(p, 3, false);
    EXPECT_NEAR(p.angle, 90, 1e-4);
    EXPECT_EQ(random.left(), 0u);
}

TEST_F(TeamTest, PlacementOnAFullRingKeepsTheHundredthDraw)
{
    // Eighteen paddles every 20 degrees leave no free angle. The 99 rejected draws fall between 0
    // and 306.9 degrees, and the hundredth is kept anyway.
    for (std::uint8_t i = 0; i < 18; ++i)
        addPlayer(i, 1 + i % 4, i * 20.0f);
    cNetPlayer& p = addPlayer(20, 0);
    for (int draw = 1; draw < 100; ++draw)
        random.push({static_cast<std::uint32_t>(draw * 31)});
    random.push({1234});
    server.setTeam(p, 2, false);
    EXPECT_NEAR(p.angle, 123.4f, 1e-4);
    EXPECT_EQ(random.left(), 0u);
}

TEST_F(TeamTest, GameStartMovesTouchingPaddlesApart)
{
    cNetPlayer& a = addPlayer(0, 1, 50);
    cNetPlayer& b = addPlayer(1, 2, 60);
    a.speed = 4;
    random.push({2000}); // 200.0 is free
    // Only a, one of the two touching paddles, is moved to a fresh draw and stopped; b stays at
    // 60.
    server.startGame();
    EXPECT_NEAR(a.angle, 200, 1e-4);
    EXPECT_EQ(a.speed, 0);
    EXPECT_EQ(b.angle, 60);
    EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::PlayerPos, Kind::NewRound}));
    EXPECT_EQ(sent<msg::PlayerPos>()[0], (msg::PlayerPos{0, a.angle, 0}));
}

TEST_F(TeamTest, TeamChangesAndLeavingKeepOrClearThePaddle)
{
    cNetPlayer& p = addPlayer(0, 1, 77);
    addPlayer(1, 2, 200);
    p.speed = 3;
    // Switching between playing teams keeps the paddle's angle and speed.
    server.setTeam(p, 3, false);
    EXPECT_EQ(sent<msg::SCChangeTeam>(), (std::vector<msg::SCChangeTeam>{{0, 3}}));
    EXPECT_EQ(p.angle, 77);
    EXPECT_EQ(p.speed, 3);
    EXPECT_EQ(p.teamBeforeDeath, 3);

    p.brake = 1;
    p.jumping = 1;
    p.stunned = 1;
    p.stunTimeLeft = 0.5;
    // Leaving to team 0 clears speed, brake, jump and stun.
    server.setTeam(p, 0, false);
    EXPECT_EQ(sent<msg::SCChangeTeam>().back(), (msg::SCChangeTeam{0, 0}));
    EXPECT_EQ(p.speed, 0);
    EXPECT_EQ(p.brake, 0);
    EXPECT_EQ(p.jumping, 0);
    EXPECT_EQ(p.stunned, 0);
    EXPECT_EQ(p.stunTimeLeft, 0);
}

TEST_F(TeamTest, EliminatedPlayerIsOutWithFreshLives)
{
    cNetPlayer& victim = addPlayer(0, 2, 0);
    cNetPlayer& landedOn = addPlayer(1, 1, 90);
    landedOn.lastJumper = 0;
    landedOn.bounceCounter = 2;
    cNetPlayer& other = addPlayer(2, 1, 180);
    other.lastJumper = 1;
    other.bounceCounter = 2;
    addPlayer(3, 2, 270); // team 2 plays on
    server.ball.teamInPlay = 1;
    // With 10 points on the ball, this one damage takes the victim out. The victim is left dead in
    // team 0 with 10 lives again and teamBeforeDeath kept; only bounce counts whose lastJumper is
    // the victim are cleared.
    server.ball.points = 10;

    server.damagePlayer(victim);
    EXPECT_EQ(sent<msg::PlayerDead>(), (std::vector<msg::PlayerDead>{{0, 0}}));
    EXPECT_EQ(victim.lives, 10);
    EXPECT_EQ(victim.dead, 1);
    EXPECT_EQ(victim.team, 0);
    EXPECT_EQ(victim.teamBeforeDeath, 2);
    EXPECT_EQ(landedOn.bounceCounter, 0);
    EXPECT_EQ(other.bounceCounter, 2);
    EXPECT_FALSE(server.gameOver);

    // The team in play and players without a team take no damage.
    forgetSent();
    server.damagePlayer(landedOn);
    server.damagePlayer(victim);
    EXPECT_EQ(landedOn.lives, 10);
    EXPECT_TRUE(spy.packets.empty());
}

TEST_F(TeamTest, LastTeamStandingWins)
{
    server.gamesWon = {0, 2, 0, 0};
    addPlayer(0, 1, 0);
    addPlayer(1, 2, 100).lives = 4;
    addPlayer(2, 2, 200).lives = 6;
    cNetPlayer& loser = addPlayer(3, 1, 300);
    server.ball.x = 600;
    server.ball.velocity = {1, 1};
    server.computerPlayers.front().team = 0; // left the game earlier
    loser.lives = 0;
    // Team 1 is now empty, so team 2 wins. Its games-won entry (index team - 1) goes from 2 to 3,
    // and GameOver names player 2, the team-2 player with the most lives (6 against 4).
    server.checkEliminated(loser);

    EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::PlayerDead, Kind::Ball, Kind::Scores, Kind::GameOver}));
    EXPECT_EQ(sent<msg::Ball>()[0], (msg::Ball{{0, 512, 384, 0, 0}, 0}));
    EXPECT_EQ(sent<msg::Scores>()[0].gamesWon, (std::array<std::int16_t, 4>{0, 3, 0, 0}));
    EXPECT_EQ(sent<msg::GameOver>()[0], (msg::GameOver{2, 2}));
    EXPECT_TRUE(server.gameOver);

    // Over is over: a further elimination changes nothing.
    forgetSent();
    cNetPlayer& late = server.computerPlayers.back();
    late.team = 2;
    late.lives = 0;
    server.checkEliminated(late);
    EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::PlayerDead}));
    EXPECT_EQ(server.gamesWon[1], 3);
}

TEST_F(TeamTest, NobodyLeftIsADrawAndTheNextStartIsNested)
{
    cNetPlayer& last = addPlayer(0, 1, 10);
    last.lives = 0;
    server.checkEliminated(last);
    // With nobody left, the game is a draw (winner 0), and gamesWon stays unchanged.
    EXPECT_EQ(sent<msg::GameOver>(), (std::vector<msg::GameOver>{{0, 0}}));
    EXPECT_EQ(server.gamesWon, (std::array<std::int16_t, 4>{}));

    forgetSent();
    random.push({500});
    server.startGame();
    // startGame puts the player back in team 1. That join starts a game of its own and sends a
    // NewRound before startGame's own NewRound.
    EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::PlayerJoin, Kind::NewRound, Kind::NewRound}));
    EXPECT_EQ(last.team, 1);
    EXPECT_EQ(last.dead, 0);
    EXPECT_FALSE(server.gameOver);
}

TEST_F(TeamTest, WinnerAndBestPlayerCountOnlyRealTeams)
{
    // 255 when no player has a real team, the single team when only one is left, and 0 when two or
    // more remain.
    EXPECT_EQ(server.findWinnerTeam(), 255);
    addPlayer(0, 0);
    EXPECT_EQ(server.findWinnerTeam(), 255);
    addPlayer(1, 3);
    addPlayer(2, 0);
    EXPECT_EQ(server.findWinnerTeam(), 3);
    addPlayer(3, 1);
    EXPECT_EQ(server.findWinnerTeam(), 0);

    const struct {
        std::vector<std::int16_t> lives;
        std::uint8_t best;
    } cases[] = {{{5, 8, 8}, 11}, {{8, 5}, 10}};
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        for (std::size_t i = 0; i < c.lives.size(); ++i)
            addPlayer(static_cast<std::uint8_t>(10 + i), 2).lives = c.lives[i];
        addPlayer(20, 1).lives = 10;
        int count = 0, lives = 0;
        std::uint8_t best = 99;
        EXPECT_TRUE(server.getTeamSummary(2, count, lives, best));
        EXPECT_EQ(best, c.best);
        EXPECT_EQ(count, static_cast<int>(c.lives.size()));
    }
    int count = 0, lives = 0;
    std::uint8_t best = 99;
    EXPECT_FALSE(server.getTeamSummary(4, count, lives, best));
    EXPECT_EQ(best, 99);
}

TEST_F(TeamTest, AutomaticRecordingFramesAGame)
{
    server.autoRecord = 1;
    cNetPlayer& a = addPlayer(0, 0);
    cNetPlayer& b = addPlayer(1, 0);
    random.push({0});
    server.setTeam(a, 1, false);
    server.setTeam(b, 2, false);
    b.lives = 0;
    server.checkEliminated(b);
    // spy.calls lists recorded messages and recorder calls in order. Recording starts after the
    // first NewRound and stops after GameOver.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"PlayerJoin", "NewRound", "start", "PlayerJoin", "PlayerDead",
                                                    "Ball", "Scores", "GameOver", "stop complete"}));
}

TEST(EmbeddedServer, RecordsNothing)
{
    base::ManualClock clock{100000};
    base::ScopedClock useClock{clock};
    testing_support::ScriptedRandom random{0};
    base::ScopedRandom useRandom{random};
    game_test::RecorderSpy spy;
    cServer server(ServerRole::Embedded, game_test::quietAnnouncer());
    server.port = "0";
    server.mode = 1;
    server.recorder = &spy;
    server.autoRecord = 1;
    ASSERT_TRUE(server.start());
    cNetPlayer p({}, "K");
    server.computerPlayers.push_back(p);
    server.setTeam(server.computerPlayers.back(), 1, false);
    server.computerPlayers.back().lives = 0;
    server.checkEliminated(server.computerPlayers.back());
    EXPECT_TRUE(server.gameOver);
    // The embedded role records nothing, even with autoRecord on and a recorder set.
    EXPECT_TRUE(spy.calls.empty());
}

// The ChangeTeam, StartGame and request handlers, as a client sees them.
class TeamRequestTest : public LoopbackGameTest {
protected:
    void SetUp() override
    {
        LoopbackGameTest::SetUp();
        p0 = &join("Zero");
        p1 = &join("One");
        sync(*p0);
        sync(*p1);
        // Drops what the two logins sent the spy, so each test sees only its own.
        forgetSent();
    }
    // Sends ChangeTeam and returns what the sender got up to its answer.
    std::vector<testing_support::Received> changeTeam(ScriptClient& c, std::uint8_t team)
    {
        c.send(msg::ChangeTeam{team});
        return receiveUntil(c, Kind::SRChangeTeam);
    }
    static std::uint8_t resultOf(const std::vector<testing_support::Received>& got)
    {
        EXPECT_FALSE(got.empty());
        // 255 marks a missing answer.
        return got.empty() ? 255 : msg::decode<msg::SRChangeTeam>(got.back().payload)->result;
    }

    // During the game over P0 (not in the game) picks team 2: it is noted,
    // and P0 joins when the admin (P0, the first to log in) starts the next game.
    void pickTeam2AndJoinOnlyTheNextGame()
    {
        // P0 is outside the game, so the pick is only noted as its team before death, and its team
        // stays 0 until the next start.
        const auto got = changeTeam(*p0, 2);
        EXPECT_EQ(kindsOf(got), (std::vector<Kind>{Kind::SCChangeTeamBeforeDead, Kind::SRChangeTeam}));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(*msg::decode<msg::SCChangeTeamBeforeDead>(got[0].payload), (msg::SCChangeTeamBeforeDead{0, 2}));
        EXPECT_EQ(resultOf(got), 0);
        EXPECT_EQ(playerOf(0).team, 0);

        random.push({1000}); // 100.0 touches neither paddle
        p0->send(msg::StartGame{});
        const auto next = receiveUntil(*p0, Kind::NewRound);
        ASSERT_FALSE(next.empty());
        const auto join = msg::decode<msg::PlayerJoin>(next.front().payload);
        ASSERT_TRUE(join);
        EXPECT_EQ(join->id, 0);
        EXPECT_EQ(join->team, 2);
    }

    ScriptClient* p0 = nullptr;
    ScriptClient* p1 = nullptr;
};

TEST_F(TeamRequestTest, JoiningAnswersAfterTheBroadcasts)
{
    random.push({0});
    const auto got = changeTeam(*p0, 1);
    EXPECT_EQ(kindsOf(got), (std::vector<Kind>{Kind::PlayerJoin, Kind::NewRound, Kind::SRChangeTeam}));
    EXPECT_EQ(resultOf(got), 0);
    EXPECT_EQ(sync(*p1), (std::vector<Kind>{Kind::PlayerJoin, Kind::NewRound}));
    // The answer comes after the broadcasts, and only the broadcasts are recorded.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"PlayerJoin", "NewRound"})) << "SRChangeTeam is not recorded";
}

TEST_F(TeamRequestTest, SpectatorClientCannotPlay)
{
    playerOf(0).spectatorClient = 1;
    const auto got = changeTeam(*p0, 1);
    EXPECT_EQ(kindsOf(got), (std::vector<Kind>{Kind::SRChangeTeam}));
    EXPECT_EQ(resultOf(got), 4);
    EXPECT_EQ(playerOf(0).team, 0);
}

TEST_F(TeamRequestTest, FullGameRefusesNewcomersButHoldersMaySwitch)
{
    // Ids 10 to 13 fill teams 3, 4, 1 and 2, so every team is taken. A newcomer gets result 1,
    // while a player already in a team may still switch and keeps its angle.
    for (std::uint8_t id = 10; id < 14; ++id)
        addPlayer(id, 1 + id % 4, (id - 10) * 90.0f);
    EXPECT_EQ(resultOf(changeTeam(*p0, 2)), 1);
    EXPECT_EQ(playerOf(0).team, 0);

    playerOf(1).team = playerOf(1).teamBeforeDeath = 1;
    playerOf(1).angle = 33;
    const auto got = changeTeam(*p1, 3);
    EXPECT_EQ(kindsOf(got), (std::vector<Kind>{Kind::SCChangeTeam, Kind::SRChangeTeam}));
    EXPECT_EQ(*msg::decode<msg::SCChangeTeam>(got[0].payload), (msg::SCChangeTeam{1, 3}));
    EXPECT_EQ(resultOf(got), 0);
    EXPECT_EQ(playerOf(1).angle, 33);
}

TEST_F(TeamRequestTest, DeadPlayerWaitsForTheNextGame)
{
    addPlayer(10, 1, 0);
    addPlayer(11, 2, 180);
    cNetPlayer& dead = playerOf(0);
    dead.dead = 1;
    dead.teamBeforeDeath = 1;
    // While the game runs, a dead player's request gets result 3.
    EXPECT_EQ(resultOf(changeTeam(*p0, 2)), 3);

    server.gameOver = true;
    pickTeam2AndJoinOnlyTheNextGame();
}

TEST_F(TeamRequestTest, PlayerInNoTeamWaitsForTheNextGameDuringTheGameOver)
{
    addPlayer(10, 1, 0);
    addPlayer(11, 2, 180);
    server.gameOver = true;
    pickTeam2AndJoinOnlyTheNextGame();
}

TEST_F(TeamRequestTest, BadRequestsAndStrangersGetNothing)
{
    ScriptClient& stranger = connect();
    stranger.send(msg::ChangeTeam{1});
    stranger.send(msg::StartGame{});
    stranger.send(msg::RequestBall{});
    stranger.send(msg::RequestScores{});
    p0->send(msg::ChangeTeam{7});
    p0->sendRaw(Kind::ChangeTeam, {});
    p1->send(msg::StartGame{}); // not the admin

    // None of these requests gets an answer: ChangeTeam 7, an empty ChangeTeam, and StartGame from
    // P1, which is not the admin.
    EXPECT_TRUE(sync(*p0).empty());
    EXPECT_TRUE(sync(*p1).empty());
    // The stranger's requests were all handled before its login.
    stranger.send(msg::LoginRequest{"Stranger", msg::protocolVersion, ""});
    EXPECT_EQ(kindsOf(receiveUntil(stranger, Kind::Login)), (std::vector<Kind>{Kind::Login}));
    EXPECT_EQ(playerOf(0).team, 0);
    EXPECT_FALSE(server.gameOver);
    // Only the stranger's login is recorded.
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"NewPlayer"}));
}

TEST_F(TeamRequestTest, BallAndScoresGoToTheAskerAlone)
{
    server.gamesWon = {1, 2, 3, 4};
    server.ball.x = 600;
    p0->send(msg::RequestBall{});
    const auto ball = p0->waitFor<msg::Ball>();
    ASSERT_TRUE(ball);
    // The reply mirrors server.ball as it stands.
    EXPECT_EQ(*ball, (msg::Ball{{0, 600, 384, 0, 0}, 0}));
    p0->send(msg::RequestScores{});
    const auto scores = p0->waitFor<msg::Scores>();
    ASSERT_TRUE(scores);
    EXPECT_EQ(scores->gamesWon, (std::array<std::int16_t, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(sync(*p1).empty());
    EXPECT_TRUE(spy.calls.empty());
}

} // namespace
