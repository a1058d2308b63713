/*
 * Tests paddle motion on the ring through the GameTest fixture. Each test places players with
 * addPlayer, sets their fields directly, then runs server ticks or calls one handler (addSpeed,
 * setSpeed, setBrake, jump, collidePaddles, movePaddle or setStun). It then checks the players'
 * fields and the messages the spy captured. Table-driven tests clear server.computerPlayers before
 * each case so every case starts on an empty ring.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/server/game_fixture.h"

namespace {

using game_test::GameTest;

using PaddleTest = GameTest;

TEST_F(PaddleTest, MotionFrictionBrakeAndWrap)
{
    // Each step moves the angle by 0.05 degrees per unit of speed, then takes 0.025 off the speed.
    // For example, 10 moves 100 to 100.5 and leaves 9.975; over 200 steps the speed falls linearly
    // to 5 and the angle gains 0.05 times the sum 10 + 9.975 + ..., which is 75.125. A speed below
    // 0.025 stops outright. The brake changes speed by 0.225 against its sign, so 0.1 swings to
    // -0.125 and back to 0.1. A jumping paddle loses nothing, and angles wrap into 0..360.
    const struct {
        const char* name;
        float angle, speed;
        std::uint8_t brake, jumping;
        int steps;
        float endAngle, endSpeed;
    } cases[] = {
        {"one step", 100, 10, 0, 0, 1, 100.5f, 9.975f},
        {"two hundred steps", 0, 10, 0, 0, 200, 75.12521f, 5.00002f},
        {"below the stop threshold", 50, 0.02f, 0, 0, 1, 50.001f, 0},
        {"brake passes 0", 50, 0.1f, 1, 0, 1, 50.005f, -0.124999993f},
        {"brake swings back", 50, 0.1f, 1, 0, 2, 49.99875f, 0.100000001f},
        {"jumping keeps its speed", 50, 3, 0, 1, 1, 50.15f, 3},
        {"wraps past 360", 359.9f, 10, 0, 0, 1, 0.4f, 9.975f},
        {"wraps below 0", 0.2f, -10, 0, 0, 1, 359.7f, -9.975f},
    };
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        cNetPlayer& p = addPlayer(0, 1, c.angle);
        p.speed = c.speed;
        p.brake = c.brake;
        p.jumping = c.jumping;
        // Keeps the "jumping" case in the air for the whole run.
        p.jumpEnd = clock.nowMs() + 100000;
        tick(c.steps);
        EXPECT_NEAR(p.angle, c.endAngle, 1e-4) << c.name;
        EXPECT_NEAR(p.speed, c.endSpeed, 1e-6) << c.name;
    }
}

TEST_F(PaddleTest, StandingPaddleDoesNotCollideButItsJumpAndStunRun)
{
    cNetPlayer& standing = addPlayer(0, 1, 0);
    // Ten degrees away, so the two paddles touch from the start.
    addPlayer(1, 2, 10); // touching
    tick();
    EXPECT_TRUE(spy.packets.empty());

    standing.jumping = 1;
    standing.jumpEnd = clock.nowMs() + 5;
    standing.stunned = 1;
    standing.stunTimeLeft = 0.004;
    // Both timers run out within this one tick. The jump ends over the touching paddle, so it
    // reports phase 1 as a landing does.
    tick();
    EXPECT_EQ(standing.angle, 0);
    ASSERT_EQ(sent<msg::Jump>().size(), 1u);
    EXPECT_EQ(sent<msg::Jump>()[0].phase, 1);
    ASSERT_EQ(sent<msg::PlayerStun>().size(), 1u);
    EXPECT_EQ(sent<msg::PlayerStun>()[0].stunned, 0);
}

TEST_F(PaddleTest, SpeedIsClampedWhenBroadcast)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        float delta, broadcast;
    } cases[] = {{30, 10}, {-10.5f, -10}, {inf, 10}, {-inf, -10}, {std::numeric_limits<float>::quiet_NaN(), -10}};
    cNetPlayer& p = addPlayer(3, 1, 40);
    for (const auto& c : cases) {
        p.speed = 0;
        forgetSent();
        server.addSpeed(&p, c.delta);
        const auto pos = sent<msg::PlayerPos>();
        ASSERT_EQ(pos.size(), 1u) << c.delta;
        EXPECT_EQ(pos[0], (msg::PlayerPos{3, 40, c.broadcast})) << c.delta;
        EXPECT_EQ(p.speed, c.broadcast);
    }
    server.setSpeed(&p, 2.5f);
    EXPECT_EQ(sent<msg::PlayerPos>().back(), (msg::PlayerPos{3, 40, 2.5f}));
}

TEST_F(PaddleTest, SteeringIsIgnoredWhileJumpingStunnedOrWithoutTeam)
{
    cNetPlayer& jumping = addPlayer(0, 1, 0);
    jumping.jumping = 1;
    jumping.jumpEnd = clock.nowMs() + 1000;
    cNetPlayer& stunned = addPlayer(1, 1, 90);
    stunned.stunned = 1;
    stunned.stunTimeLeft = 1;
    cNetPlayer& watching = addPlayer(2, 0, 180);
    // Each of these three states blocks both addSpeed and setSpeed, and nothing is sent.
    for (cNetPlayer* p : {&jumping, &stunned, &watching}) {
        server.addSpeed(p, 5);
        server.setSpeed(p, 5);
        EXPECT_EQ(p->speed, 0);
    }
    server.addSpeed(nullptr, 5);
    EXPECT_TRUE(spy.packets.empty());
}

TEST_F(PaddleTest, TouchingIsWithinTwentyDegreesBothInATeam)
{
    const struct {
        float a, b;
        std::uint8_t teamB;
        bool touch;
    } cases[] = {{0, 20, 1, true}, {0, 20.0001f, 1, false}, {350, 10, 2, true}, {0, 5, 0, false}};
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        const cNetPlayer& a = addPlayer(0, 1, c.a);
        const cNetPlayer& b = addPlayer(1, c.teamB, c.b);
        EXPECT_EQ(server.paddlesTouch(a, b), c.touch) << c.a << " " << c.b;
        EXPECT_EQ(server.paddlesTouch(a), c.touch) << c.a << " " << c.b;
        EXPECT_FALSE(server.paddlesTouch(a, a));
    }
}

TEST_F(PaddleTest, CollisionSwapsSpeedsAndStunsBoth)
{
    const struct {
        float moverSpeed, otherSpeed;
        double stun;
    } cases[] = {{8, 0, 0.4}, {10, -10, 1.0}};
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        cNetPlayer& mover = addPlayer(0, 1, 10);
        cNetPlayer& other = addPlayer(1, 2, 0);
        mover.speed = c.moverSpeed;
        other.speed = c.otherSpeed;
        forgetSent();
        EXPECT_TRUE(server.collidePaddles(mover, other, 5));
        EXPECT_EQ(mover.speed, c.otherSpeed);
        EXPECT_EQ(other.speed, c.moverSpeed);
        EXPECT_EQ(mover.angle, 5);
        EXPECT_DOUBLE_EQ(mover.stunTimeLeft, c.stun);
        EXPECT_DOUBLE_EQ(other.stunTimeLeft, c.stun);
        EXPECT_EQ(sent<msg::PlayerStun>().size(), 2u);
    }
}

// Friction comes before the collision test, so the mover has lost a little
// speed by the time the stun is measured.
TEST_F(PaddleTest, CollisionInAMoveMeasuresTheSpeedAfterFriction)
{
    const struct {
        float moverSpeed, otherAngle, otherSpeed;
        double stun;
    } cases[] = {{8, 20.3f, 0, 0.398}, {10, 20.4f, -10, 0.998}};
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        cNetPlayer& mover = addPlayer(0, 1, 0);
        cNetPlayer& other = addPlayer(1, 2, c.otherAngle);
        mover.speed = c.moverSpeed;
        other.speed = c.otherSpeed;
        server.movePaddle(mover, 0.005f);
        EXPECT_EQ(mover.angle, 0);
        EXPECT_EQ(mover.speed, c.otherSpeed);
        EXPECT_NEAR(other.speed, c.moverSpeed - 0.025f, 1e-6);
        // The mover's stun already ran down by this step.
        EXPECT_NEAR(mover.stunTimeLeft + 0.005, c.stun, 1e-9);
        EXPECT_DOUBLE_EQ(other.stunTimeLeft, c.stun);
    }
}

TEST_F(PaddleTest, JumpingPaddlePassesAndASecondCollisionReplacesTheStun)
{
    cNetPlayer& mover = addPlayer(0, 1, 0);
    cNetPlayer& other = addPlayer(1, 2, 20.3f);
    mover.speed = 8;
    mover.jumping = 1;
    mover.jumpEnd = clock.nowMs() + 1000;
    tick();
    // Past 0.3 the jumper has gone through the touch range of the paddle at 20.3 without
    // colliding.
    EXPECT_GT(mover.angle, 0.3f);
    EXPECT_EQ(mover.speed, 8);
    EXPECT_FALSE(mover.stunned);

    mover.jumping = 0;
    mover.stunned = 1;
    mover.stunTimeLeft = 0.9;
    mover.speed = 2;
    // At speed 2 against a standing paddle, the new 0.1 s stun replaces the 0.9 s left rather than
    // adding to it.
    EXPECT_TRUE(server.collidePaddles(mover, other, 0));
    EXPECT_DOUBLE_EQ(mover.stunTimeLeft, 0.1);
}

TEST_F(PaddleTest, StunRefreshesThePositionThenEnds)
{
    cNetPlayer& p = addPlayer(0, 1, 45);
    server.setStun(p, true, 1000);
    ASSERT_EQ(sent<msg::PlayerStun>().size(), 1u);
    EXPECT_EQ(sent<msg::PlayerStun>()[0].stunned, 1);

    std::vector<int> refreshedAt; // in ms after the stun
    // At 5 ms per tick, a stun of 1000 ms sends a PlayerPos every 100 ms. At step 200 (1000 ms)
    // the player is still stunned; the stun ends on step 201, with no refresh at 1000.
    for (int step = 1; step <= 201; ++step) {
        const std::size_t before = sent<msg::PlayerPos>().size();
        tick();
        if (sent<msg::PlayerPos>().size() > before)
            refreshedAt.push_back(step * 5);
        if (step == 200) {
            EXPECT_TRUE(p.stunned);
        }
    }
    EXPECT_EQ(refreshedAt, (std::vector<int>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
    EXPECT_FALSE(p.stunned);
    ASSERT_EQ(sent<msg::PlayerStun>().size(), 2u);
    EXPECT_EQ(sent<msg::PlayerStun>()[1], (msg::PlayerStun{0, 0, 45, 0}));
}

TEST_F(PaddleTest, FreeJumpEndsAfter600MsAndClearsItsBounceCounts)
{
    cNetPlayer& jumper = addPlayer(0, 1, 0);
    cNetPlayer& landedOn = addPlayer(1, 2, 100);
    landedOn.lastJumper = 0;
    landedOn.bounceCounter = 2;
    cNetPlayer& other = addPlayer(2, 2, 200);
    other.lastJumper = 1;
    other.bounceCounter = 2;

    // Phase 0 is sent at once. Tick 120, at 600 ms, ends the jump with phase 2.
    server.jump(&jumper);
    EXPECT_EQ(sent<msg::Jump>(), (std::vector<msg::Jump>{{0, 0, 0, 0}}));
    tick(119);
    EXPECT_EQ(sent<msg::Jump>().size(), 1u);
    tick();
    EXPECT_EQ(sent<msg::Jump>().back(), (msg::Jump{0, 2, 0, 0}));
    EXPECT_FALSE(jumper.jumping);
    // Only bounce counts whose lastJumper is the jumper are cleared; lastJumper itself is left as
    // it was.
    EXPECT_EQ(landedOn.bounceCounter, 0);
    EXPECT_EQ(landedOn.lastJumper, 0);
    EXPECT_EQ(other.bounceCounter, 2);
}

// Jump times are 64-bit milliseconds: a jump across 2^32 ms lasts its 600 ms.
TEST_F(PaddleTest, JumpAcrossThe32BitClockBoundaryLastsItsTime)
{
    cNetPlayer& jumper = addPlayer(0, 1, 0);
    // 300 ms before 2^32; update() makes the server take up the new time before the jump starts.
    clock.set((std::uint64_t{1} << 32) - 300);
    server.update();
    server.jump(&jumper);
    tick(119);
    EXPECT_TRUE(jumper.jumping);
    tick();
    EXPECT_FALSE(jumper.jumping);
    EXPECT_EQ(sent<msg::Jump>().back().phase, 2);
}

TEST_F(PaddleTest, JumpIsRefusedWhenTouchingStunnedJumpingOrWithoutTeam)
{
    const struct {
        const char* name;
        float otherAngle;
        std::uint8_t stunned, jumping, team;
    } cases[] = {
        {"touching", 15, 0, 0, 1},
        {"stunned", 90, 1, 0, 1},
        {"jumping", 90, 0, 1, 1},
        {"no team", 90, 0, 0, 0},
    };
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        cNetPlayer& p = addPlayer(0, c.team, 0);
        p.stunned = c.stunned;
        // Gives the stunned case 1 s of stun and leaves the other cases at 0.
        p.stunTimeLeft = c.stunned;
        p.jumping = c.jumping;
        p.jumpEnd = 7;
        addPlayer(1, 2, c.otherAngle);
        server.jump(&p);
        EXPECT_TRUE(spy.packets.empty()) << c.name;
        // A refused jump leaves jumpEnd untouched and sends nothing.
        EXPECT_EQ(p.jumpEnd, 7u) << c.name;
    }
    // The test only requires that a null player returns.
    server.jump(nullptr);
}

TEST_F(PaddleTest, LandingsExtendTheJumpAndEveryThirdCostsALife)
{
    cNetPlayer& jumper = addPlayer(0, 1, 0);
    cNetPlayer& below = addPlayer(1, 2, 10);
    // With a second team-2 player left, the death below does not end the game.
    addPlayer(2, 2, 180); // keeps team 2 in the game
    jumper.jumping = 1;
    jumper.jumpEnd = clock.nowMs() + 5;

    tick();
    EXPECT_EQ(sent<msg::Jump>(), (std::vector<msg::Jump>{{0, 1, 0, 0}}));
    // A landing on the paddle below sends phase 1, keeps the jump going for another 300 ms and
    // counts the bounce against that paddle.
    EXPECT_EQ(jumper.jumpEnd, clock.nowMs() + 300);
    EXPECT_TRUE(jumper.jumping);
    EXPECT_EQ(below.bounceCounter, 1);
    EXPECT_EQ(below.lastJumper, 0);

    below.bounceCounter = 2;
    below.lives = 1;
    forgetSent();
    // 60 ticks reach the extended jump end. That third landing costs the last life, so PlayerDead
    // goes out before BounceDamage, and the dead player returns to team 0 with 10 lives.
    tick(60);
    EXPECT_EQ(sentKinds(), (std::vector<msg::Kind>{msg::Kind::Jump, msg::Kind::PlayerDead, msg::Kind::BounceDamage}));
    EXPECT_EQ(sent<msg::BounceDamage>()[0], (msg::BounceDamage{1, 0}));
    EXPECT_EQ(below.bounceCounter, 0);
    EXPECT_EQ(below.team, 0);
    EXPECT_EQ(below.lives, 10);

    // Nothing below any more: the next jump end brings the jumper down.
    tick(60);
    EXPECT_EQ(sent<msg::Jump>().back().phase, 2);
}

TEST_F(PaddleTest, BrakeIsReportedOnlyWhenItChanges)
{
    cNetPlayer& p = addPlayer(0, 1, 30);
    p.speed = 4;
    server.setBrake(&p, 1);
    // A repeated value sends nothing.
    server.setBrake(&p, 1);
    EXPECT_EQ(sent<msg::PlayerState>(), (std::vector<msg::PlayerState>{{0, 1, 30, 4}}));
    server.setBrake(&p, 0);
    EXPECT_EQ(sent<msg::PlayerState>().back(), (msg::PlayerState{0, 0, 30, 4}));

    cNetPlayer& watching = addPlayer(1, 0, 0);
    forgetSent();
    // A player in team 0 cannot brake, and a null player is ignored.
    server.setBrake(&watching, 1);
    server.setBrake(nullptr, 1);
    EXPECT_TRUE(spy.packets.empty());
    EXPECT_EQ(watching.brake, 0);
}

} // namespace
