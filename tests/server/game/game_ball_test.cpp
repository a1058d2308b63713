/*
 * Drives the server ball through fixed 5 ms sub-steps with tick(), feeding random draws from a
 * script and reading the packets a spy records. Each test places the ball by hand near the paddle
 * ring at about 330 pixels or the wall at about 420. It then checks the serve, set-backs on
 * misses, deflection by paddle offset, the exit window and speed-up. It also checks team-in-play
 * scoring, lives lost at the wall, and game over. The last test plays a whole game in which one
 * side only jumps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/server/game_fixture.h"

namespace {

using game_test::GameTest;

constexpr double dt = 0.004999999888241291; // one 5 ms sub-step
// The distance one sub-step covers at speed 1, just under one pixel.
constexpr double stepPixels = 200 * dt;

double directionDegrees(const cVector2& v)
{
    const double d = degrees(std::atan2(v.y, v.x));
    // Maps atan2's range onto 0 to 360 degrees.
    return d < 0 ? d + 360 : d;
}

cVector2 heading(double angleDegrees, double speed = 1)
{
    return {speed * std::cos(radians(angleDegrees)), speed * std::sin(radians(angleDegrees))};
}

class BallTest : public GameTest {
protected:
    // Puts the ball at a screen angle and distance from the centre, as if it
    // had got there by the last step.
    void placeBall(double angle, double radius, cVector2 velocity)
    {
        cServerBall& b = server.ball;
        b.x = b.centerX + radius * std::cos(radians(angle));
        b.y = b.centerY + radius * std::sin(radians(angle));
        // Setting the previous position to the current one means the next step starts from exactly
        // this radius, with no crossing already pending.
        b.previousX = b.x;
        b.previousY = b.y;
        b.previousDistance = radius;
        b.velocity = velocity;
    }
    double distance() const { return std::hypot(server.ball.x - 512, server.ball.y - 384); }
    double exitAngle() const
    {
        // The angle between the outward direction at the ball and its velocity: 180 is straight
        // back to the centre.
        return degrees(server.ball.relativePosition.angleTo(server.ball.velocity));
    }
};

TEST_F(BallTest, ServeComesAfterTheDelay)
{
    for (double delay : {1.0, 3.0}) {
        server.ball.init();
        server.ball.server = &server;
        server.ball.serveDelay = delay;
        forgetSent();
        // 200 sub-steps per second. After delay × 200 steps nothing has been sent, and the next
        // step serves.
        const int steps = static_cast<int>(delay * 200);
        tick(steps);
        EXPECT_TRUE(sent<msg::Ball>().empty()) << delay;
        random.push({90});
        tick();
        ASSERT_EQ(sent<msg::Ball>().size(), 1u) << delay;
        EXPECT_EQ(sent<msg::Ball>()[0], (msg::Ball{{0, 512, 384, static_cast<float>(std::cos(pi / 2)), 1}, 0}));
        // cos(pi/2) is not exactly 0 in double precision, so x keeps this tiny value.
        EXPECT_NEAR(server.ball.velocity.x, 6.1e-17, 1e-18);
        EXPECT_DOUBLE_EQ(server.ball.velocity.y, 1);
    }
}

TEST_F(BallTest, MissedFaceLosesOneStepThenTheWallTurnsItBack)
{
    // A tiny delay makes the first tick serve, with draw 0 sending the ball along +x.
    server.ball.serveDelay = 0.001;
    random.push({0});
    tick();
    ASSERT_EQ(sent<msg::Ball>().size(), 1u);
    tick(330);
    EXPECT_NEAR(server.ball.x - 512, 330 * stepPixels, 1e-9);
    forgetSent();
    tick(); // the 331st step crosses the ring and is set back
    // The step that would cross the ring with no paddle there is undone. The ball stays one step
    // short, just under 330.
    EXPECT_NEAR(server.ball.x - 512, 329.99999, 1e-5);
    EXPECT_TRUE(spy.packets.empty());
    tick(90);
    EXPECT_TRUE(spy.packets.empty());
    tick(); // the 422nd step passes the wall
    // The ball is at 420.99999 from the centre when the wall turns it. Only its velocity reverses,
    // raised from 1 to 1.2.
    EXPECT_NEAR(server.ball.x, 932.99999, 1e-5);
    EXPECT_NEAR(server.ball.velocity.x, -1.2, 1e-9);
    EXPECT_NEAR(server.ball.velocity.y, 0, 1e-9);
    const auto balls = sent<msg::Ball>();
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_EQ(balls[0].wall, 1);
    EXPECT_NEAR(balls[0].state.x, 932.99999, 1e-3);
}

TEST_F(BallTest, FaceHitTurnsByThreeDegreesPerDegreeOfOffset)
{
    const struct {
        float paddle;
        bool hit;
        double direction;
    } cases[] = {{0, true, 180}, {5, true, 195}, {355, true, 165}, {9.99f, true, 209.97}, {10, false, 0}};
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        addPlayer(4, 1, c.paddle);
        // These are reset in every case, so each hit is the first of its rally.
        server.ball.teamInPlay = 0;
        server.ball.points = 0;
        placeBall(0, 329.5, {1, 0});
        forgetSent();
        tick();
        if (!c.hit) {
            EXPECT_TRUE(spy.packets.empty()) << c.paddle;
            EXPECT_NEAR(distance(), 329.5, 1e-9) << "set back";
            continue;
        }
        EXPECT_EQ(sentKinds(), (std::vector<msg::Kind>{msg::Kind::BallHit, msg::Kind::Ball})) << c.paddle;
        EXPECT_EQ(sent<msg::BallHit>()[0], (msg::BallHit{4, 10, 1, 1}));
        EXPECT_NEAR(directionDegrees(server.ball.velocity), c.direction, 1e-4) << c.paddle;
        EXPECT_NEAR(server.ball.velocity.length(), 1.05, 1e-9);
    }
    server.computerPlayers.clear();
    addPlayer(4, 1, 5);
    placeBall(0, 329.5, {1, 0});
    tick();
    // 1.05 × (cos 195°, sin 195°) is (-1.014222, -0.271760).
    EXPECT_NEAR(server.ball.velocity.x, -1.014222, 1e-6);
    EXPECT_NEAR(server.ball.velocity.y, -0.271760, 1e-6);
}

TEST_F(BallTest, ExitWindowKeepsTheBallWithinSixtyDegreesOfInwardOffEitherEndOfThePaddle)
{
    const struct {
        float paddle;
        // Exits are clamped to 120 or 240 degrees, which is 60 degrees either side of straight
        // inward.
        double ballAngle, heading, exit;
    } cases[] = {
        {9, 0, 310, 240},     // the end at smaller angles: would leave at about 257 degrees
        {351, 0, 50, 120},    // the end at larger angles: would leave at about 103 degrees
        {5, 0, 310, 240},     // just past the window: about 245 and 115 degrees
        {355, 0, 50, 120},
        {99, 90, 40, 240},    // the same further round the ring
        {81, 90, 140, 120},
    };
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        addPlayer(0, 1, c.paddle);
        placeBall(c.ballAngle, 329.5, heading(c.heading));
        forgetSent();
        tick();
        ASSERT_EQ(sent<msg::BallHit>().size(), 1u) << c.paddle;
        EXPECT_NEAR(exitAngle(), c.exit, 1e-9) << c.paddle;
    }
}

TEST_F(BallTest, BallMetLeftOfThePaddleCentreLeavesUpAndLeft)
{
    addPlayer(0, 1, 90);
    placeBall(95, 329.5, heading(95));
    tick();
    // Straight back would be 275. The 5 degrees of offset turn it by 15, to 260.
    EXPECT_NEAR(directionDegrees(server.ball.velocity), 260, 1e-4);
}

TEST_F(BallTest, PaddleEndsReachTwentyPixels)
{
    const struct {
        double radius;
        bool hit;
    } cases[] = {{335, true}, {333.01, true}, {332.99, false}};
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        addPlayer(2, 3, 0);
        // The ball starts one step short of `radius`, heading outward at 10 degrees off the paddle
        // centre. A hit is expected at 333.01 and 335 and a miss at 332.99.
        placeBall(10, c.radius - stepPixels, heading(10));
        forgetSent();
        // This draw is taken only on a hit; on a miss it would be left over.
        if (c.hit)
            random.push({50});
        tick();
        EXPECT_EQ(random.left(), 0u);
        if (!c.hit) {
            EXPECT_TRUE(spy.packets.empty()) << c.radius;
            continue;
        }
        EXPECT_EQ(sentKinds(), (std::vector<msg::Kind>{msg::Kind::BallHit, msg::Kind::Ball})) << c.radius;
        EXPECT_NEAR(server.ball.hitOffset, 10, 1e-4);
        // 3 + 0.03 * 50 = 4.5 degrees per degree of offset.
        EXPECT_NEAR(directionDegrees(server.ball.velocity), 190 + 45, 1e-3) << c.radius;
    }
}

TEST_F(BallTest, JumpingPaddleLetsTheBallThroughAStunnedOneDoesNot)
{
    cNetPlayer& p = addPlayer(0, 1, 0);
    // While jumping, with jumpEnd in the future, the paddle lets the ball through. A stunned
    // paddle still hits.
    p.jumping = 1;
    p.jumpEnd = clock.nowMs() + 1000;
    placeBall(0, 329.5, {1, 0});
    tick();
    EXPECT_TRUE(sent<msg::BallHit>().empty());

    p.jumping = 0;
    p.stunned = 1;
    p.stunTimeLeft = 1;
    placeBall(0, 329.5, {1, 0});
    tick();
    EXPECT_EQ(sent<msg::BallHit>().size(), 1u);
}

TEST_F(BallTest, HitsCountForTheTeamInPlay)
{
    const struct {
        std::uint8_t team;
        std::int16_t points;
        std::uint8_t hitter, teamAfter;
        std::int16_t pointsAfter;
    } cases[] = {{0, 0, 2, 2, 1}, {2, 3, 2, 2, 4}, {2, 10, 2, 2, 10}, {2, 1, 3, 2, 0}, {2, 0, 3, 3, 1}};
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        addPlayer(7, c.hitter, 0);
        server.ball.teamInPlay = c.team;
        server.ball.points = c.points;
        placeBall(0, 329.5, {1, 0});
        forgetSent();
        tick();
        EXPECT_EQ(server.ball.teamInPlay, c.teamAfter);
        EXPECT_EQ(server.ball.points, c.pointsAfter);
        ASSERT_EQ(sent<msg::BallHit>().size(), 1u);
        EXPECT_EQ(sent<msg::BallHit>()[0],
                  (msg::BallHit{7, 10, c.teamAfter, static_cast<std::uint8_t>(c.pointsAfter)}));
        // The Ball after the hit shows the same team in play.
        EXPECT_EQ(sent<msg::Ball>().at(0).state.teamInPlay, c.teamAfter);
    }
}

TEST_F(BallTest, WallSlowsTheBallButNotBelowOnePointTwo)
{
    for (double speed : {1.0, 2.0}) {
        placeBall(0, 419.5, {speed, 0});
        tick();
        // Slow balls leave at 1.2; one at 2.0 comes back at 1.9.
        EXPECT_NEAR(server.ball.velocity.length(), speed == 1.0 ? 1.2 : 1.9, 1e-9);
    }
}

TEST_F(BallTest, LostBallCostsTheOtherTeamsThePoints)
{
    cNetPlayer& one = addPlayer(0, 1, 0);
    cNetPlayer& two = addPlayer(1, 2, 90);
    cNetPlayer& three = addPlayer(2, 3, 180);
    three.lives = 2;
    cNetPlayer& four = addPlayer(3, 4, 270);
    cNetPlayer& watching = addPlayer(4, 0, 0);
    // A second team-3 player keeps the game going after `three` dies, so a Lostball follows.
    addPlayer(5, 3, 200); // keeps team 3 in the game
    server.ball.teamInPlay = 2;
    server.ball.points = 3;
    placeBall(45, 419.5, heading(45));
    tick();
    EXPECT_EQ(sentKinds(), (std::vector<msg::Kind>{msg::Kind::Ball, msg::Kind::PlayerDead, msg::Kind::Lostball}));
    EXPECT_EQ(sent<msg::Ball>()[0].wall, 1);
    EXPECT_EQ(sent<msg::PlayerDead>()[0].id, 2);
    EXPECT_EQ(sent<msg::Lostball>()[0], (msg::Lostball{2, 3}));
    // The 3 points cost every player of the other teams 3 lives. The teamless player and team 2
    // keep theirs, and `three`, with only 2 lives, dies.
    EXPECT_EQ(one.lives, 7);
    EXPECT_EQ(two.lives, 10);
    EXPECT_EQ(three.lives, 10);
    EXPECT_TRUE(three.dead);
    EXPECT_EQ(four.lives, 7);
    EXPECT_EQ(watching.lives, 10);
    EXPECT_EQ(server.ball.teamInPlay, 0);
    EXPECT_EQ(server.ball.points, 0);
}

TEST_F(BallTest, WallWithoutPointsKeepsTheTeamInPlay)
{
    addPlayer(0, 1, 0);
    server.ball.teamInPlay = 2;
    server.ball.points = 0;
    placeBall(45, 419.5, heading(45));
    tick();
    EXPECT_EQ(sentKinds(), (std::vector<msg::Kind>{msg::Kind::Ball}));
    EXPECT_EQ(server.ball.teamInPlay, 2);
}

TEST_F(BallTest, DamageThatEndsTheGameSendsNoLostBall)
{
    addPlayer(0, 1, 0).lives = 3;
    addPlayer(1, 2, 180);
    server.ball.teamInPlay = 2;
    server.ball.points = 3;
    placeBall(45, 419.5, heading(45));
    tick();
    // The last team-1 life is gone, so only team 2 remains. Instead of a Lostball, the ball is
    // reset and Scores and GameOver follow.
    EXPECT_EQ(sentKinds(), (std::vector<msg::Kind>{msg::Kind::Ball, msg::Kind::PlayerDead, msg::Kind::Ball,
                                                   msg::Kind::Scores, msg::Kind::GameOver}));
    EXPECT_EQ(sent<msg::Ball>()[1], (msg::Ball{{0, 512, 384, 0, 0}, 0}));
    EXPECT_EQ(sent<msg::GameOver>()[0], (msg::GameOver{2, 1}));
}

TEST_F(BallTest, ContactsSpeedTheBallUpToTwoPointFive)
{
    addPlayer(0, 1, 0);
    double speed = 1;
    for (int contact = 1; contact <= 19; ++contact) {
        placeBall(0, 329.5, {speed, 0});
        tick();
        speed = server.ball.velocity.length();
        if (contact == 18) {
            // Each contact multiplies the speed by 1.05: 1.05^18 ≈ 2.4066. The 19th contact would
            // give about 2.527, but the speed is capped at 2.5.
            EXPECT_NEAR(speed, 2.4066, 1e-4);
        }
    }
    EXPECT_NEAR(speed, 2.5, 1e-12);
}

// Team 1 (P1 at 0 degrees) serves to itself and hits every time; P0 in
// team 2 (at 180) jumps over every ball that comes its way, losing a life
// to each, until it drops out at the tenth.
TEST_F(BallTest, WholeGameOfMissedBalls)
{
    cNetPlayer& p0 = addPlayer(0, 0, 0);
    p0.teamBeforeDeath = 0;
    cNetPlayer& p1 = addPlayer(1, 0, 0);
    p1.teamBeforeDeath = 0;
    random.push({0, 0}); // P1's place, then the serve direction
    // P1 takes the drawn place 0. P0, the second to join, goes opposite at 180 without a draw.
    server.setTeam(p1, 1, false);
    server.setTeam(p0, 2, false);
    EXPECT_EQ(p1.angle, 0);
    EXPECT_EQ(p0.angle, 180);
    forgetSent();

    for (int step = 0; step < 20000 && !server.gameOver; ++step) {
        const cServerBall& b = server.ball;
        // A positive dot product means the ball is moving away from the centre. P0 jumps just as
        // the ball comes near its side of the ring.
        const double out = b.relativePosition.x * b.velocity.x + b.relativePosition.y * b.velocity.y;
        const double d = b.relativePosition.length();
        if (b.relativePosition.x < 0 && out > 0 && d >= 290 && d <= 330)
            server.jump(&p0);
        tick();
    }
    ASSERT_TRUE(server.gameOver);
    // The game must end before the fixture clock passes 170000 ms.
    EXPECT_LT(clock.nowMs() - 100000, 70000u);

    for (const auto& hit : sent<msg::BallHit>())
        EXPECT_EQ(hit, (msg::BallHit{1, 10, 1, 1}));
    // Each of the first nine lost balls costs P0 one point's worth of lives, so nine Lostballs are
    // expected. The tenth ends the game with GameOver instead.
    EXPECT_EQ(sent<msg::Lostball>(), std::vector<msg::Lostball>(9, msg::Lostball{1, 1}));
    std::vector<msg::Kind> tail;
    for (const auto& s : spy.packets)
        if (s.kind != msg::Kind::Jump)
            tail.push_back(s.kind);
    // Keeps only the last five packets that are not Jumps, which are expected to be the
    // end-of-game sequence.
    tail.erase(tail.begin(), tail.end() - 5);
    EXPECT_EQ(tail, (std::vector<msg::Kind>{msg::Kind::Ball, msg::Kind::PlayerDead, msg::Kind::Ball, msg::Kind::Scores,
                                            msg::Kind::GameOver}));
    const auto balls = sent<msg::Ball>();
    EXPECT_EQ(balls[balls.size() - 2].wall, 1);
    EXPECT_EQ(balls.back(), (msg::Ball{{0, 512, 384, 0, 0}, 0}));
    EXPECT_EQ(sent<msg::PlayerDead>(), (std::vector<msg::PlayerDead>{{0, 180}}));
    EXPECT_EQ(sent<msg::Scores>()[0].gamesWon, (std::array<std::int16_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(sent<msg::GameOver>()[0], (msg::GameOver{1, 1}));
}

} // namespace
