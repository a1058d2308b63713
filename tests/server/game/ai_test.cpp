/*
 * Tests the computer player's steering by creating cAI brains next to their players on a game
 * fixture and calling update directly, with chosen ball positions, velocities and queued random
 * draws. After each update the tests read the brain's public state (prediction, target, hold,
 * cooldown, timers) and the packets the fixture's spy caught. Most cases are tables run in a loop
 * that clears the computers before each row, so rows never see each other's players. The loopback
 * variant adds joined network players, which lets the brain's walk over other paddles be checked;
 * foldAbove360 is tested separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "server/game/ai.h"
#include "tests/server/game_fixture.h"

namespace {

using game_test::GameTest;
using game_test::LoopbackGameTest;
using msg::Kind;

// Builds computer players with their brains (no draws) and steers them by
// calling cAI::update directly; the ball stays where a test puts it.
template <typename Base> class SteeringFixture : public Base {
protected:
    // Adds the player with its id, team, angle and speed, then puts a brain for it into
    // server.brains. removeComputers clears brains, so a reference from an earlier call must not
    // be used after that.
    cAI& computer(std::uint8_t id, std::uint8_t team, float angle, std::uint8_t difficulty = 3, float speed = 0)
    {
        cNetPlayer& p = this->addPlayer(id, team, angle);
        p.speed = speed;
        return this->server.brains.emplace_back(this->server, p, difficulty);
    }
    // Clears the brains and the computer players together, so the next computer() call can reuse
    // the same id.
    void removeComputers()
    {
        this->server.brains.clear();
        this->server.computerPlayers.clear();
    }
    void ballAt(double x, double y, double vx, double vy)
    {
        this->server.ball.x = x;
        this->server.ball.y = y;
        this->server.ball.velocity = {vx, vy};
    }
    // The ball reaches the ring at mirrored angle 0 after t = 200 (one second).
    void ballOneSecondFromZero() { ballAt(668, 384, 1, 0); }
};

using AiTest = SteeringFixture<GameTest>;
using AiLoopbackTest = SteeringFixture<LoopbackGameTest>;

TEST_F(AiTest, PredictsWhereTheBallCrossesTheRing)
{
    cAI& ai = computer(0, 1, 90);
    // Starting at 512,384 and moving right at 1 per unit, the ball meets the ring at 868,384 after
    // 868 − 512 = 356 units, at angle 0.
    ballAt(512, 384, 1, 0);
    ai.update(0);
    EXPECT_EQ(ai.predictedX, 868);
    EXPECT_EQ(ai.predictedY, 384);
    EXPECT_EQ(ai.prediction, 0);
    EXPECT_EQ(ai.crossingParameter, 356);

    // Turning the velocity straight down moves the crossing to 270.
    ballAt(512, 384, 0, 1);
    ai.update(0);
    EXPECT_EQ(ai.prediction, 270);
    EXPECT_EQ(ai.previousPrediction, 0) << "a change of more than 5 degrees keeps the old prediction";
    // Predicting alone sends no packet.
    EXPECT_TRUE(spy.packets.empty());
}

TEST_F(AiTest, ARestingBallTurnsTheTargetOnce)
{
    cAI& ai = computer(0, 1, 180); // mirrored 180, opposite the stored prediction 0
    ai.target = 50;
    ai.update(0);
    // With no velocity the target is turned half way round once: 50 + 180 = 230, and turned
    // records that.
    EXPECT_EQ(ai.target, 230);
    EXPECT_EQ(ai.turned, 1);
    EXPECT_EQ(ai.hold, 1) << "at the opposite point";
    ai.update(0);
    EXPECT_EQ(ai.target, 230) << "already turned";

    // The reach step gives the ball up as well: the target then loses the
    // whole turn above 360 although it was turned already.
    removeComputers();
    cAI& again = computer(0, 1, 180);
    again.target = 300;
    // 300 + 180 = 480, and taking one whole turn off gives 120.
    again.update(0);
    EXPECT_EQ(again.target, 120);
}

// Whether the ball is reachable: crossing parameter / own distance below
// 19 / k gives the ball up for the opposite point (target 180).
TEST_F(AiTest, ReachDependsOnDifficulty)
{
    const struct {
        double ballX;      // 668: t = 200; 512: t = 356
        float screenAngle; // own distance to the prediction 0
        std::uint8_t difficulty;
        double previousPrediction; // e = its distance to 0
        float target;
    } cases[] = {
        {668, 25, 1, 0, 0},  {668, 25, 2, 0, 0}, {668, 25, 3, 0, 0},
        {668, 50, 1, 0, 180}, {668, 50, 2, 0, 0}, {668, 50, 3, 0, 0},
        {668, 40, 1, 0, 0}, // 200 / 40 is exactly 19 / 3.8: not below
        {512, 90, 1, 0, 180}, {512, 90, 2, 0, 0},
        {668, 50, 1, 30, 0}, // just deflected by 30 degrees: still chased
    };
    // Each row builds a fresh brain and sets its previous prediction before the update. Only the
    // target is compared: 0 means the ball is chased. For difficulty 1 the limit works out to 5,
    // as the 40-degree row shows: 200 / 25 = 8 keeps the ball, while 200 / 50 = 4 and 356 / 90 ≈
    // 3.96 give it up.
    for (const auto& c : cases) {
        removeComputers();
        cAI& ai = computer(0, 1, c.screenAngle, c.difficulty);
        ai.previousPrediction = c.previousPrediction;
        ballAt(c.ballX, 384, 1, 0);
        ai.update(0);
        EXPECT_EQ(ai.target, c.target) << c.ballX << " " << c.screenAngle << " " << int(c.difficulty) << " "
                                       << c.previousPrediction;
    }
    EXPECT_TRUE(spy.packets.empty());
}

// P at own distance 25 from the prediction; a team-mate at 5 is closer.
TEST_F(AiLoopbackTest, ACloserTeamMateSendsThePaddleToTheOppositePoint)
{
    const std::uint8_t first = 0;
    const std::uint8_t mate = 1;
    join("First");
    join("Mate");
    ballOneSecondFromZero();
    // Each call rebuilds the computer P with id 5 at angle 25, adds a computer team-mate at 5 when
    // asked, and returns the target after one update.
    const auto targetOf = [&](bool computerMate = false) {
        removeComputers();
        cAI& ai = computer(5, 1, 25);
        if (computerMate)
            addPlayer(6, 1, 5);
        ai.update(0);
        return ai.target;
    };

    playerOf(mate).team = 1;
    playerOf(mate).angle = 5;
    EXPECT_EQ(targetOf(), 0) << "the networked walk ends at the first player without a team";
    // With First on team 2 at 200, the walk reaches Mate at 5, which is closer than P's 25, so P
    // turns to the opposite point 180.
    playerOf(first).team = 2;
    playerOf(first).angle = 200;
    EXPECT_EQ(targetOf(), 180);

    playerOf(mate).team = 2;
    EXPECT_EQ(targetOf(), 0) << "a closer paddle of another team";
    // First without a team blocks the networked walk again, but the computer mate at 5 still sends
    // P away.
    playerOf(first).team = 0;
    EXPECT_EQ(targetOf(true), 180) << "computer players are always looked at";
}

// P at speed 5 sits at its target (or 30 degrees from it) with another
// paddle 25 degrees away.
TEST_F(AiTest, AvoidsPaddlesByBrakingOrJumping)
{
    // In the rows, a still paddle 25 degrees away makes a P sitting at its target brake. Away from
    // its target, draw 1 makes P jump and draw 2 does nothing. A moving paddle, or one 30 degrees
    // away, causes nothing and leaves no cooldown.
    const struct {
        bool atTarget;
        float otherAngle;
        float otherSpeed;
        std::vector<std::uint32_t> draws;
        std::vector<Kind> sent;
        double cooldown;
    } cases[] = {
        {true, 115, 0, {}, {Kind::PlayerState}, 1.0},
        {false, 115, 0, {1}, {Kind::Jump}, 1.0},
        {false, 115, 0, {2}, {}, 1.0},
        {true, 115, 3, {}, {}, 0},
        {true, 120, 0, {}, {}, 0},
    };
    for (const auto& c : cases) {
        removeComputers();
        forgetSent();
        cAI& ai = computer(0, 1, 90, 3, 5);
        cNetPlayer& p = ai.player;
        addPlayer(1, 2, c.otherAngle).speed = c.otherSpeed;
        ballAt(512, 384, 0, 1); // prediction 270: P's own place
        if (!c.atTarget) {
            ai.hold = 1;
            ai.prediction = 270;
            ai.target = 300;
        }
        // The draws are queued for the single update, and random.left() then checks that every one
        // was used.
        for (const std::uint32_t draw : c.draws)
            random.push({draw});
        ai.update(0);
        const std::string label = std::to_string(c.atTarget) + " " + std::to_string(c.otherAngle) + " " +
                                  std::to_string(c.otherSpeed);
        EXPECT_EQ(sentKinds(), c.sent) << label;
        EXPECT_EQ(ai.avoidanceCooldown, c.cooldown) << label;
        EXPECT_EQ(random.left(), 0u) << label;
        // The brake is both sent and set on the player itself; the same holds for the jump below.
        if (c.sent == std::vector<Kind>{Kind::PlayerState}) {
            EXPECT_EQ(sent<msg::PlayerState>()[0].brake, 1);
            EXPECT_EQ(p.brake, 1);
        }
        if (c.sent == std::vector<Kind>{Kind::Jump}) {
            EXPECT_EQ(sent<msg::Jump>()[0].phase, 0);
            EXPECT_EQ(p.jumping, 1);
        }
    }
}

TEST_F(AiTest, TheBrakeComesOffWhenTheCooldownReachesZero)
{
    cAI& ai = computer(0, 1, 90, 3, 5);
    cNetPlayer& p = ai.player;
    p.brake = 1;
    ai.avoidanceCooldown = 1.0;
    ballAt(512, 384, 0, 1);
    // Three updates of 0.25 bring the cooldown from 1.0 down to 0.25 without sending anything. The
    // fourth reaches zero and takes the brake off.
    for (int update = 1; update <= 3; ++update) {
        ai.update(0.25);
        EXPECT_TRUE(spy.packets.empty()) << update;
    }
    ai.update(0.25);
    ASSERT_EQ(sentKinds(), std::vector<Kind>{Kind::PlayerState});
    EXPECT_EQ(sent<msg::PlayerState>()[0].brake, 0);
    EXPECT_EQ(p.brake, 0);
    EXPECT_EQ(ai.avoidanceCooldown, 0);
}

TEST_F(AiTest, AHoldSurvivesACooldownWithoutANearestPaddle)
{
    cAI& ai = computer(0, 1, 90);
    ballAt(512, 384, 0, 1); // prediction 270: right on the paddle
    ai.hold = 1;
    ai.side = 1;
    ai.target = 270;
    ai.avoidanceCooldown = 1.0;
    ai.speedTimer = 5;
    // Twelve updates of 0.1 run out the one-second cooldown with no other paddle present. Hold and
    // side stay set throughout, and the brain ends up wiggling.
    for (int update = 1; update <= 12; ++update) {
        ai.update(0.1);
        EXPECT_EQ(ai.hold, 1) << update;
        EXPECT_EQ(ai.side, 1) << update;
    }
    EXPECT_EQ(ai.wiggle, 1);
}

TEST_F(AiTest, FirstSpeedDecisionAfterOneSecond)
{
    computer(0, 1, 30, 1); // the ball's crossing at 270 lies clockwise
    ballAt(512, 384, 0, 1);
    cAI& ai = server.brains.front();
    // 200 updates of 5 ms add up to one second without a packet. The 201st consumes draw 0 and
    // sends speed 4 for difficulty 1, then sets the timer to 0.1.
    for (int update = 1; update <= 200; ++update)
        ai.update(0.005);
    EXPECT_TRUE(spy.packets.empty());
    random.push({0});
    ai.update(0.005);
    ASSERT_EQ(sent<msg::PlayerPos>().size(), 1u);
    EXPECT_EQ(sent<msg::PlayerPos>()[0].speed, 4);
    EXPECT_EQ(ai.speedTimer, 0.1);
}

TEST_F(AiTest, SpeedsByDifficultyDirectionAndWiggle)
{
    const struct {
        std::uint8_t difficulty;
        float screenAngle; // 30: clockwise to the crossing at 270; 150: the other way; 90: on it
        std::uint32_t draw;
        float speed;
    } cases[] = {
        {1, 30, 0, 4}, {1, 30, 4, 8}, {2, 150, 3, -10}, {3, 30, 2, 10}, {3, 90, 6, -0.4f}, {3, 90, 7, 0.4f},
    };
    for (const auto& c : cases) {
        removeComputers();
        forgetSent();
        cAI& ai = computer(0, 1, c.screenAngle, c.difficulty);
        ballAt(512, 384, 0, 1);
        if (c.screenAngle == 90) {
            ai.hold = 1;
            ai.prediction = 270;
            ai.target = 270;
        }
        // A timer just below zero makes this single update choose a speed from one draw.
        // Difficulty 1 gives 4 for draw 0 and 8 for draw 4. Angle 150 gives a negative speed, and
        // a paddle held on the crossing wiggles, with draw 6 giving −0.4 and draw 7 giving +0.4.
        ai.speedTimer = -0.001;
        random.push({c.draw});
        ai.update(0.005);
        const auto pos = sent<msg::PlayerPos>();
        ASSERT_EQ(pos.size(), 1u) << c.draw;
        EXPECT_EQ(pos[0].speed, c.speed) << int(c.difficulty) << " " << c.draw;
        EXPECT_EQ(random.left(), 0u);
    }
}

TEST(AiFold, TakesWholeTurnsOffAboveThreeSixty)
{
    // Angles up to 360 are left as they are; larger angles lose whole turns and land in (0, 360],
    // so 720 becomes 360 rather than 0 and 900 becomes 180. 2^32 only checks that the result stays
    // in that range.
    EXPECT_EQ(foldAbove360(360), 360);
    EXPECT_EQ(foldAbove360(360.5), 0.5f);
    EXPECT_EQ(foldAbove360(720), 360);
    EXPECT_EQ(foldAbove360(900), 180);
    EXPECT_EQ(foldAbove360(-10), -10);
    const float far = foldAbove360(std::ldexp(1.0, 32));
    EXPECT_GT(far, 0);
    EXPECT_LE(far, 360);
}

} // namespace
