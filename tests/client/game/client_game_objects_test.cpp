// The game view's objects: paddles, the ball, team panels, particles and the
// team lookups, drawn on recording graphics.
#include "tests/client/game_view_fixture.h"

#include <cmath>

#include "client/game/team_lookups.h"

namespace {

using namespace gameview;

class Objects : public GameViewTest {
protected:
    // Returns the last draw of surface 2, or an empty Call when nothing was drawn, so a missing
    // paddle fails the checks below instead of indexing an empty vector.
    fakes::FakeGraphics::Call paddleDraw()
    {
        const auto draws = graphics.drawsOf(2);
        return draws.empty() ? fakes::FakeGraphics::Call{} : draws.back();
    }
};

TEST_F(Objects, PaddlesSitOnTheRingAndGrowWhileJumping)
{
    // The paddle surface is 36 wide; the expected corners below depend on that width.
    graphics.surfaceWidths[2] = 36;
    game.myId = 9;
    // Each corner is expected exactly, down to 493 against 494 at 270 degrees, so any change in
    // how the ring position is rounded shows up here.
    const std::pair<float, Point> corners[] = {
        {0.0f, {850, 324}}, {90.0f, {494, 680}}, {180.0f, {138, 324}}, {270.0f, {493, -31}}};
    for (const auto& [angle, corner] : corners) {
        cPlayer& p = player(1, 2, angle);
        graphics.clear();
        p.draw(scene);
        EXPECT_EQ(paddleDraw().x, corner.x) << angle;
        EXPECT_EQ(paddleDraw().y, corner.y) << angle;
        EXPECT_EQ(paddleDraw().look.angle, angle);
        EXPECT_EQ(graphics.drawsOf(2).size(), 1u); // no halo on another's paddle
    }
    // jumpTime 300 is half the 600 span from jumpStart 1000 to jumpEnd 1600; the expected scale
    // 1.4 is 1 plus the full jumpHeight 0.4, and the corner moves from 850 to 842 as the paddle
    // grows.
    cPlayer& p = player(1, 2, 0.0f);
    p.jumping = true;
    p.jumpStart = 1000;
    p.jumpEnd = 1600;
    p.jumpTime = 300;
    p.jumpHeight = 0.4f;
    graphics.clear();
    p.draw(scene);
    EXPECT_FLOAT_EQ(paddleDraw().look.scaleX, 1.4f);
    EXPECT_EQ(paddleDraw().x, 842);
    p.jumpEnd = p.jumpStart; // a zero span draws size 1
    graphics.clear();
    p.draw(scene);
    EXPECT_EQ(paddleDraw().look.scaleX, 1.0f);

    // The own paddle's halo, only while no replay plays.
    p.jumping = false;
    // Making player 1 the own player adds a halo draw of surface 2 before the paddle, so draws[0]
    // is the halo and draws[1] the paddle.
    game.myId = 1;
    graphics.clear();
    p.draw(scene);
    const auto draws = graphics.drawsOf(2);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].x, 850 - 3);
    EXPECT_EQ(draws[0].y, 324 - 6);
    EXPECT_FLOAT_EQ(draws[0].look.scaleX, 1.2f);
    EXPECT_FLOAT_EQ(draws[0].look.scaleY, 1.11f);
    // 0.705882 is 180/255.
    EXPECT_FLOAT_EQ(draws[0].look.alpha, 0.705882f);
    EXPECT_FLOAT_EQ(draws[1].look.red, 0xA4 / 255.0f);
    // With a replay playing, the halo is skipped and only the paddle draw remains.
    demo.playingFlag = true;
    graphics.clear();
    p.draw(scene);
    EXPECT_EQ(graphics.drawsOf(2).size(), 1u);
}

TEST_F(Objects, SpeedSoundsAndSparks)
{
    struct Case {
        const char* name;
        float speed;
        bool brake, jumping;
        // Counts starts of sound 19, which both the full-speed and the braking cases use.
        int soundsStarted;
        std::size_t sparks;
    };
    // The edges are exact: 9.5 starts the sound and 6 sparks but 9.4 does nothing; braking at
    // exactly 0.8 does nothing while 0.81 gives the sound and 48 sparks; a jumping paddle gets
    // neither.
    const Case cases[] = {
        {"full speed", 9.5f, false, false, 1, 6},  {"just below", 9.4f, false, false, 0, 0},
        {"braking at 0.8", 0.8f, true, false, 0, 0}, {"braking above", 0.81f, true, false, 1, 48},
        {"jumping braking", 5.0f, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh cPlayer for each case, so no sound session or flag carries over from the case
        // before.
        cPlayer& p = game.players[1] = cPlayer{};
        p.team = 2;
        p.speed = c.speed;
        p.brake = c.brake;
        p.jumping = c.jumping;
        p.jumpEnd = 600;
        sounds.played.clear();
        // Sparks are counted as a difference because the scene's spark pool keeps particles from
        // earlier cases.
        const std::size_t before = scene.sparkParticles.alive();
        p.draw(scene);
        EXPECT_EQ(static_cast<int>(std::count(sounds.played.begin(), sounds.played.end(), 19)), c.soundsStarted);
        EXPECT_EQ(scene.sparkParticles.alive() - before, c.sparks);
    }

    // The full-speed sound stops below 6, the brake sound below 0.8.
    cPlayer& p = player(2, 1);
    p.speed = 9.5f;
    p.draw(scene);
    auto fast = sounds.sessions.back();
    EXPECT_FLOAT_EQ(fast->volume, 0.4f);
    // The sound starts at 9.5 but only stops below 6: exactly 6.0 keeps it and 5.99 stops it once.
    p.speed = 6.0f;
    p.draw(scene);
    EXPECT_EQ(fast->stops, 0);
    p.speed = 5.99f;
    p.draw(scene);
    EXPECT_EQ(fast->stops, 1);
    p.speed = 2.0f;
    p.brake = true;
    p.draw(scene);
    // The braking session is the one created by the draw at speed 2 with the brake on.
    auto braking = sounds.sessions.back();
    p.speed = 0.79f;
    p.draw(scene);
    EXPECT_EQ(braking->stops, 1);
}

TEST_F(Objects, TheLivesArcHasTwoPointsPerLifeAndIsBounded)
{
    cPlayer& p = player(1, 2, 0.0f, 10);
    p.draw(scene);
    const auto quads = graphics.callsNamed("quad");
    // Ten lives give 20 points and 19 quads between neighbours; the lines are 2 plus two per quad,
    // 2 + 38.
    EXPECT_EQ(quads.size(), 19u);
    EXPECT_EQ(graphics.callsNamed("line").size(), 2u + 38u);
    ASSERT_FALSE(quads.empty());
    EXPECT_EQ(quads[0].points[0], (Point{892, 316}));
    EXPECT_EQ(quads[0].colour, getTeamColor(2, 7));
    EXPECT_EQ(graphics.callsNamed("line")[0].colour, getTeamColor(2, 2));

    p.lives = 32767;
    graphics.clear();
    p.draw(scene);
    // 32767 lives draw 359 quads, the count for 180 lives (360 points), so the arc stops there.
    EXPECT_EQ(graphics.callsNamed("quad").size(), 359u);
    p.lives = 0;
    graphics.clear();
    p.draw(scene);
    EXPECT_TRUE(graphics.callsNamed("quad").empty());
    p.lives = 10;
    scene.showHud = false;
    graphics.clear();
    p.draw(scene);
    EXPECT_TRUE(graphics.callsNamed("quad").empty());
}

TEST_F(Objects, ResetKeepsTheSlotsIdentityAndMakesTheMotionSoundOnce)
{
    cPlayer& p = player(1, 3, 45.0f, 7);
    p.speed = 2.0f;
    p.powerUp = 2;
    p.stunned = true;
    p.lastStunTime = 5;
    // Called twice: the motion sound 21 must get one session played twice, not a second session.
    p.reset();
    p.reset();
    EXPECT_EQ(p.name, "p1");
    EXPECT_EQ(p.team, 3);
    EXPECT_EQ(p.lives, 7);
    EXPECT_EQ(p.angle, 45.0f);
    EXPECT_EQ(p.speed, 2.0f);
    EXPECT_EQ(p.powerUp, 2);
    EXPECT_FALSE(p.stunned);
    // Reset clears only the stun state; name, team, lives, angle, speed and powerUp keep the
    // values set above.
    EXPECT_FALSE(p.lastStunTime);
    ASSERT_EQ(sounds.sessionsOf(21).size(), 1u);
    const auto& motion = *sounds.sessionsOf(21)[0];
    EXPECT_FLOAT_EQ(motion.volume, 0.35f);
    EXPECT_TRUE(motion.looping);
    EXPECT_EQ(motion.speedFactor, 0.0f);
    EXPECT_EQ(motion.plays, 2);
}

TEST_F(Objects, TheBallTurnsTowardsItsTeamsColourWithPoints)
{
    graphics.surfaceWidths[3] = 20;
    // Draws the ball and returns the tint of its first surface-3 draw as 0 to 255 integers.
    const auto colourOf = [&](std::uint8_t team, int points) {
        game.ball.team = team;
        game.ball.points = static_cast<std::int16_t>(points);
        graphics.clear();
        game.ball.draw(scene);
        const SurfaceLook look = graphics.drawsOf(3).at(0).look;
        return std::array<int, 3>{static_cast<int>(std::lround(look.red * 255)),
                                  static_cast<int>(std::lround(look.green * 255)),
                                  static_cast<int>(std::lround(look.blue * 255))};
    };
    EXPECT_EQ(colourOf(0, 5), (std::array<int, 3>{220, 220, 220}));
    EXPECT_EQ(colourOf(2, 1), (std::array<int, 3>{202, 148, 148}));
    // From 1 to 10 points red falls by 3 and green by 12 per point; run on to 127 or back to -128
    // the channels would leave 0..255, and they stop at 0 and 255.
    EXPECT_EQ(colourOf(2, 10), (std::array<int, 3>{175, 40, 40}));
    EXPECT_EQ(colourOf(2, 127), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(colourOf(2, -128), (std::array<int, 3>{255, 255, 255}));
    game.ball.x = 300;
    game.ball.y = 200;
    colourOf(2, 10);
    // The draw is offset by half the width of 20 from the ball at (300, 200).
    EXPECT_EQ(graphics.drawsOf(3).at(0).x, 290);
    EXPECT_EQ(graphics.drawsOf(3).at(0).y, 190);

    // The points, only for a team in play with points, while F6 shows them.
    const auto pointsShown = [&](std::uint8_t team, int points, bool show) {
        scene.showBallPoints = show;
        colourOf(team, points);
        return graphics.fonts[2].find(std::to_string(points)) != nullptr;
    };
    EXPECT_TRUE(pointsShown(2, 4, true));
    EXPECT_FALSE(pointsShown(0, 4, true));
    EXPECT_FALSE(pointsShown(2, 0, true));
    EXPECT_FALSE(pointsShown(2, 4, false));
}

TEST_F(Objects, TheExitAngleIsWhereTheCourseLeavesTheRing)
{
    struct Case {
        double x, vx, vy;
        double angle;
        int distance;
    };
    const Case cases[] = {
        {512, 1, 0, 0, 0}, {512, 0, 1, 270, 0}, {512, -1, 0, 180, 0}, {612, 1, 0, 0, 100}};
    for (const Case& c : cases) {
        game.ball.x = c.x;
        game.ball.y = 384;
        game.ball.vx = c.vx;
        game.ball.vy = c.vy;
        int distance = -1;
        EXPECT_NEAR(game.ball.getExitAngle(distance), c.angle, 1e-9);
        EXPECT_EQ(distance, c.distance);
    }
    // With no velocity there is no direction and the angle is NaN.
    game.ball.vx = game.ball.vy = 0;
    int distance = 0;
    EXPECT_TRUE(std::isnan(game.ball.getExitAngle(distance)));
}

TEST_F(Objects, PanelsListTheTeamEliminatedPlayersFadedAndTheGamesWon)
{
    const cTeamPanel& panel = scene.teamPanels[1]; // team 2 at (884, 0)
    for (int id = 0; id < 9; ++id)
        player(id, 2);
    graphics.clear();
    panel.draw(game.players, false, -1);
    std::vector<int> rows;
    for (const auto& d : graphics.fonts[1].drawn)
        if (d.into)
            rows.push_back(d.y);
    EXPECT_EQ(rows, (std::vector<int>{37, 57, 77, 97, 117, 137, 157, 177}));
    EXPECT_EQ(graphics.fonts[1].find("Team: 0")->colour, 0xFFFFFFFFu);
    const auto fills = graphics.callsNamed("fill");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].colour, 0x78A40000u);
    EXPECT_EQ(fills[0].rect, (Rect{884, 0, 1024, 200}));
    EXPECT_EQ(graphics.callsNamed("outline").at(0).colour, 0xC8A40000u);

    // Players 3 and 4 are in the team; 10 to 12 are on team 0 and only headed for it, and their
    // lines are drawn with a top byte of 0x4B; player 13 belongs to team 1.
    for (cPlayer& p : game.players)
        p.team = noTeam;
    player(3, 2).powerUp = 1;
    player(4, 2).powerUp = 2;
    for (int id : {10, 11, 12}) {
        player(id, 0).teamNext = 2;
    }
    player(13, 1).powerUp = 3;
    for (int id : {36, 37, 38})
        graphics.surfaceWidths[id] = 24;
    graphics.clear();
    panel.draw(game.players, true, 10);
    std::vector<std::pair<int, Argb>> lines;
    for (const auto& d : graphics.fonts[1].drawn)
        if (d.into)
            lines.emplace_back(d.y - 17, d.colour);
    EXPECT_EQ(lines, (std::vector<std::pair<int, Argb>>{
                         {20, 0xFFFFFFFF}, {40, 0xFFFFFFFF}, {60, 0x4B7CFC00}, {80, 0x4BFFFFFF}, {100, 0x4BFFFFFF}}));
    EXPECT_EQ(graphics.drawsOf(36).at(0).x, 884 + 108);
    EXPECT_EQ(graphics.drawsOf(36).at(0).y, 20 + 17);
    EXPECT_EQ(graphics.drawsOf(38).at(0).y, 40 + 17);
    EXPECT_TRUE(graphics.drawsOf(37).empty()); // another team's

    // The best player after game over, in colour.
    graphics.clear();
    // With 3 as the best player after game over, the first line is drawn in the listed colour with
    // a full top byte.
    panel.draw(game.players, true, 3);
    EXPECT_EQ(graphics.fonts[1].drawn.at(0).colour, 0xFF7CFC00u);

    // No lines: "Team: " in cornsilk.
    for (cPlayer& p : game.players)
        p.team = p.teamNext = noTeam;
    graphics.clear();
    panel.draw(game.players, false, -1);
    EXPECT_EQ(graphics.fonts[1].find("Team: 0")->colour, 0xFFFFF8DCu);
}

class Particles : public GameViewTest {
protected:
    // Each test gets its own particle systems, apart from the scene's.
    cSparkParticles sparks;
    cExplosionParticles explosions;
    cLightningParticles lightning;
};

TEST_F(Particles, EmissionTakesTheLowestFreeSlotsAndStopsWhenFull)
{
    // Five explosions of 200 fill the 1000 slots; a sixth adds nothing.
    for (int i = 0; i < 5; ++i)
        explosions.explode(10, 10, 0);
    EXPECT_EQ(explosions.alive(), 1000u);
    explosions.explode(10, 10, 0);
    EXPECT_EQ(explosions.alive(), 1000u);

    for (int i = 0; i < 33; ++i)
        sparks.spray(10, 0, 0, 0, 1.0f);
    EXPECT_EQ(sparks.alive(), 990u);
    sparks.spray(10, 5, 5, 0, 1.0f);
    EXPECT_EQ(sparks.alive(), 1000u);
    for (std::size_t i = 990; i < 1000; ++i)
        EXPECT_EQ(sparks.slots()[i].x, 5.0f);

    // Freed slots are taken lowest first.
    for (std::size_t i : {500u, 3u})
        const_cast<Particle&>(sparks.slots()[i]).alive = false;
    // A count of 1 makes three particles; two slots are free, so 3 and 500 are filled and the
    // third is dropped.
    sparks.spray(1, 7, 7, 0, 1.0f);
    EXPECT_EQ(sparks.slots()[3].x, 7.0f);
    EXPECT_EQ(sparks.slots()[500].x, 7.0f);
    EXPECT_EQ(sparks.alive(), 1000u);
}

TEST_F(Particles, ParticlesLiveMoveAndFadeByTheirOwnClock)
{
    random.value = 0;
    lightning.emit(1, 100, 100, 10); // angle 0, speed 30
    Particle& p = const_cast<Particle&>(lightning.slots()[0]);
    p.vx = 100;
    p.vy = 0;
    p.oriented = false;
    p.rotationSpeed = 0;
    // The first update only records the time, so lifeLeft stays at 2.
    lightning.update(demo); // notes the time only
    EXPECT_EQ(p.lifeLeft, 2.0f);
    clock.advance(500);
    lightning.update(demo);
    // 500 ms take 0.5 from lifeLeft and move x by 100 × 0.5 to 150.
    EXPECT_FLOAT_EQ(p.lifeLeft, 1.5f);
    EXPECT_FLOAT_EQ(p.x, 150.0f);

    demo.playingFlag = true;
    // At replay speed 2, 250 ms count as 0.5 s: lifeLeft 1.0 and x 200; while paused nothing
    // changes.
    demo.speed = 2.0;
    clock.advance(250);
    lightning.update(demo);
    EXPECT_FLOAT_EQ(p.lifeLeft, 1.0f);
    EXPECT_FLOAT_EQ(p.x, 200.0f);
    demo.paused = true;
    clock.advance(250);
    lightning.update(demo);
    EXPECT_FLOAT_EQ(p.lifeLeft, 1.0f);
    demo.playingFlag = demo.paused = false;

    // Half its life: halfway between the colours, truncated, and the scale.
    p.colourStart = 0xFF0A0A0A;
    p.colourEnd = 0x00000000;
    p.scaleStart = 1.0f;
    p.scaleEnd = 0.0f;
    p.lifeLeft = 1.5f;
    clock.advance(500);
    lightning.update(demo);
    // lifeLeft 1.5 minus 0.5 s leaves half of the 2-second life: 0xFF halves to 0x7F, truncated,
    // and 0x0A to 0x05.
    EXPECT_EQ(p.colour, 0x7F050505u);
    EXPECT_FLOAT_EQ(p.scale, 0.5f);

    p.oriented = true;
    p.vx = 0;
    p.vy = 10;
    clock.advance(1);
    lightning.update(demo);
    // A velocity of (0, 10) turns an oriented particle to 90 degrees, unlike the ball's exit
    // angle, which gives 270 for positive vy.
    EXPECT_FLOAT_EQ(p.angle, 90.0f);

    // 1000 ms more use up the remaining life.
    clock.advance(1000);
    lightning.update(demo);
    EXPECT_FALSE(p.alive);
}

TEST_F(Particles, EachKindStartsAsDesigned)
{
    random.value = 0;
    explosions.explode(512, 384, 0);
    EXPECT_EQ(explosions.alive(), 200u);
    const Particle& ring = explosions.slots()[0];
    EXPECT_FLOAT_EQ(ring.speed, 0.03f);
    EXPECT_EQ(ring.colourStart, 0xFFC8C800u);
    EXPECT_EQ(ring.colourEnd, 0x14FF0000u);
    EXPECT_EQ(ring.rotationSpeed, -50.0f);
    EXPECT_EQ(ring.lifeTotal, 2.0f);
    EXPECT_FLOAT_EQ(ring.scale, 2.3f);
    EXPECT_EQ(ring.image, 15);

    // With random 0, a spray at 90 degrees starts its first spark at 60 and makes 30 particles for
    // count 10.
    sparks.spray(10, 0, 0, 90, 10.0f);
    EXPECT_EQ(sparks.alive(), 30u);
    EXPECT_FLOAT_EQ(sparks.slots()[0].lifeTotal, 0.6f);
    EXPECT_FLOAT_EQ(sparks.slots()[0].angle, 60.0f);
    EXPECT_EQ(sparks.slots()[0].origin, Origin::CenterLeft);
    sparks.spray(1, 0, 0, 0, 10.0f);
    // A count of 1 gives a lifeTotal of 0.8 against 0.6 for count 10.
    EXPECT_FLOAT_EQ(sparks.slots()[30].lifeTotal, 0.8f);

    lightning.emit(1, 0, 0, 100);
    const Particle& bolt = lightning.slots()[0];
    EXPECT_FLOAT_EQ(bolt.scale, 0.3f);
    EXPECT_FLOAT_EQ(bolt.angle, 90.0f);
    EXPECT_FLOAT_EQ(bolt.speed, 30.0f);
    EXPECT_TRUE(bolt.oriented);

    cParticleSystem base;
    // The base system emits nothing.
    base.emit(10, 0, 0, 0);
    EXPECT_EQ(base.alive(), 0u);
}

TEST(TeamLookups, NamesSoundsAndColours)
{
    EXPECT_EQ(getTeamName(1), "black");
    EXPECT_EQ(getTeamName(4), "yellow");
    EXPECT_EQ(getTeamName(0), "spectator");
    // 0 and 255 both name the spectators, while 7 falls outside the names.
    EXPECT_EQ(getTeamName(255), "spectator");
    EXPECT_EQ(getTeamName(7), "?!?!?");
    EXPECT_EQ(getTeamSound(2), 45);
    EXPECT_EQ(getTeamSound(0), 51);
    EXPECT_EQ(getTeamColor(0, 5), 0x82FFFFFFu);
    EXPECT_EQ(getTeamColor(0, 2), 0xFFFFFFFFu);
    EXPECT_EQ(getTeamColor(2, 0), 0xFFA41E1Eu);
    EXPECT_EQ(getTeamColor(4, 8), 0xC8C8C83Cu);
    EXPECT_EQ(getTeamColor(2, 9), 0xFFFFFFFFu);
    std::array<cPlayer, 32> players;
    bool flawless = false;
    // With 32 default-constructed players, team 3 gives sound 44 and sets flawless.
    EXPECT_EQ(getTeamSizeSound(players, 3, flawless), 44);
    EXPECT_TRUE(flawless);
}

} // namespace
