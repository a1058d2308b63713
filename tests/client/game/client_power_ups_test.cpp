// Power-ups in the game view: the six messages fed as the wire and replays
// feed them, the mines and flashes drawn, the countdown, the key's request
// and the sparks at a paddle's ends.
#include "tests/client/game_view_fixture.h"

#include <ClanLib/display.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "client/login/login_reply.h"

namespace {

using namespace gameview;
using K = msg::Kind;

// A float close to 100 but not equal to it; laying mines at both lets the tests tell whether an
// arming or explosion message finds its mine by the exact single-precision angle or only by
// nearness.
constexpr float nextTo100 = 100.000099f; // float(100 + 0.0001)

// One mine's team, angle and armed flag, copied out of the game's list so that whole lists compare
// in one EXPECT_EQ; the defaulted equality compares the angle exactly, which the nextTo100 tests
// rely on.
struct MineState {
    int team;
    float angle;
    int armed;
    bool operator==(const MineState&) const = default;
};
// Lets gtest print both sides of a failed list comparison readably.
std::ostream& operator<<(std::ostream& os, const MineState& m)
{
    return os << "{" << m.team << ", " << m.angle << ", " << m.armed << "}";
}

// Every test starts with the own paddle as player 0 in team 2 at 45 degrees, so the flash and mine
// visibility cases turn on that team unless a test adds player 0 again.
class PowerUps : public GameViewTest {
protected:
    PowerUps()
    {
        // Widths that drawMines centres surfaces 39 and 40 by: half of 24 and half of 32, so the
        // two draws of one mine land 4 pixels apart; the missing-ring test erases 40 again.
        graphics.surfaceWidths[39] = 24;
        graphics.surfaceWidths[40] = 32;
        game.myId = 0;
        player(0, 2, 45);
    }

    // The mine list in stored order; the tests that append expect each new mine at the end.
    std::vector<MineState> mines() const
    {
        std::vector<MineState> out;
        for (const cMine& m : game.powerUps.mines)
            out.push_back({m.team, m.angle, m.armed});
        return out;
    }
    // The flash list in stored order, as thrower and milliseconds left, the two values the
    // handlers and update change.
    std::vector<std::pair<int, int>> flashbangs() const // thrower, time left
    {
        std::vector<std::pair<int, int>> out;
        for (const cFlashbang& f : game.powerUps.flashbangs)
            out.emplace_back(f.thrower, f.timeLeft);
        return out;
    }
    // Appends straight to the list, so a test sets up mines without the Mine handler's sound or
    // log line.
    void layMine(std::uint8_t team, float angle, std::uint8_t armed = 0) { game.powerUps.mines.push_back({team, angle, armed}); }
    // Appends a flash with the given milliseconds left; the middle field stays zero.
    void throwFlash(std::uint8_t thrower, std::int32_t timeLeft) { game.powerUps.flashbangs.push_back({timeLeft, 0, thrower}); }

    // Delivers and returns what was logged meanwhile.
    template <class R> std::string deliverLogged(const R& record)
    {
        // The handlers log to standard output, so the capture holds exactly the lines one delivery
        // wrote.
        testing::internal::CaptureStdout();
        deliver(record);
        return testing::internal::GetCapturedStdout();
    }
    // Clears what the sounds, the demo recorder and the graphics noted, so the next expectations
    // see only what follows.
    void forget()
    {
        sounds.played.clear();
        demo.recorded.clear();
        graphics.calls.clear();
    }
    // The graphics calls of one kind, such as "draw" or "fill", in the order they were made.
    std::vector<fakes::FakeGraphics::Call> callsOf(const std::string& what) const
    {
        std::vector<fakes::FakeGraphics::Call> out;
        for (const auto& c : graphics.calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }
    // The live particles of a system that start at (x, y).
    template <class S> std::vector<Particle> particlesAt(const S& system, int x, int y) const
    {
        // Positions are compared by exact float equality, so only particles on that very whole
        // pixel count and emitters at nearby points stay apart.
        std::vector<Particle> out;
        for (const Particle& p : system.slots())
            if (p.alive && p.x == static_cast<float>(x) && p.y == static_cast<float>(y))
                out.push_back(p);
        return out;
    }
};

// With zero points left the client clears the ball's team as well as its points; the second
// delivery checks that a remainder, 4 here, leaves team 2 in play.
TEST_F(PowerUps, BoughtGivesThePowerUpAndLeavesThePointsTheServerNames)
{
    player(3, 2);
    game.ball.team = 2;
    game.ball.points = 2;
    const std::string log = deliverLogged(msg::PowerUpBought{3, 2, 0});
    EXPECT_EQ(game.players[3].powerUp, 2);
    EXPECT_EQ(game.ball.points, 0);
    EXPECT_EQ(game.ball.team, 0); // the server keeps its team in play; the client forgets it
    EXPECT_EQ(sounds.played, std::vector<int>{23});
    EXPECT_EQ(log, "onRecivePowerUpBought player:3, powerup:2\n");

    // Set again, because the first delivery cleared it.
    game.ball.team = 2;
    deliver(msg::PowerUpBought{3, 3, 4});
    EXPECT_EQ(game.players[3].powerUp, 3);
    EXPECT_EQ(game.ball.points, 4);
    EXPECT_EQ(game.ball.team, 2);
}

// The third field is the uses left: 1 keeps power-up 2 in hand, 0 takes it.
TEST_F(PowerUps, UsedClearsThePowerUpOnlyWhenNoUsesAreLeft)
{
    player(3, 2).powerUp = 2;
    deliver(msg::PowerUpUsed{3, 2, 1});
    EXPECT_EQ(game.players[3].powerUp, 2);
    const std::string log = deliverLogged(msg::PowerUpUsed{3, 2, 0});
    EXPECT_EQ(game.players[3].powerUp, 0);
    EXPECT_EQ(log, "onRecivePowerUpUsed player:3, powerup:2\n");
}

// The own flash gets 1000 ms and another paddle's 7500, appended in arrival order, each playing
// sound 27.
TEST_F(PowerUps, FlashbangOnAppendsOwnShortAndOthersLongFlashes)
{
    game.myId = 7;
    player(7, 2);
    const std::string log = deliverLogged(msg::Flashbang{7, 1});
    deliver(msg::Flashbang{5, 1});
    EXPECT_EQ(flashbangs(), (std::vector<std::pair<int, int>>{{7, 1000}, {5, 7500}}));
    EXPECT_EQ(sounds.played, (std::vector<int>{27, 27}));
    EXPECT_EQ(log, "onReciveFlashbang player:7, flash:1\n");
}

// Turning a flash off removes only the first of thrower 5's two flashes and keeps the others'
// order; a thrower with no flash changes nothing, and neither plays a sound.
TEST_F(PowerUps, FlashbangOffRemovesTheThrowersFirstFlashOnly)
{
    throwFlash(5, 100);
    throwFlash(6, 200);
    throwFlash(5, 300);
    deliver(msg::Flashbang{5, 0});
    EXPECT_EQ(flashbangs(), (std::vector<std::pair<int, int>>{{6, 200}, {5, 300}}));
    deliver(msg::Flashbang{9, 0});
    EXPECT_EQ(flashbangs(), (std::vector<std::pair<int, int>>{{6, 200}, {5, 300}}));
    EXPECT_TRUE(sounds.played.empty());
}

// Phases 0, 1 and 3 leave angle and speed alone and make no sound; only phase 2 puts the paddle at
// the message's angle with speed 0.
TEST_F(PowerUps, TeleportMovesThePaddleInItsSecondPhaseOnly)
{
    cPlayer& p = player(4, 3, 20);
    p.speed = 3;
    for (std::uint8_t phase : {0, 1, 3}) {
        deliver(msg::Teleport{4, phase, 200});
        EXPECT_EQ(p.angle, 20);
        EXPECT_EQ(p.speed, 3);
    }
    EXPECT_TRUE(sounds.played.empty());
    const std::string log = deliverLogged(msg::Teleport{4, 2, 200});
    EXPECT_EQ(p.angle, 200);
    EXPECT_EQ(p.speed, 0);
    EXPECT_EQ(sounds.played, std::vector<int>{22});
    EXPECT_EQ(log, "onReciveTeleport player:4, phase:2, pos:200.000000\n");
}

// Armed 0 appends a mine; armed 1 finds it by angle and flips its flag in place instead of adding
// a second entry.
TEST_F(PowerUps, MinesAreLaidAndArmedByTheirExactAngle)
{
    const std::string log = deliverLogged(msg::Mine{2, 100, 0});
    EXPECT_EQ(mines(), (std::vector<MineState>{{2, 100, 0}}));
    EXPECT_EQ(sounds.played, std::vector<int>{24});
    EXPECT_EQ(log, "onReciveMine team:2, active:0 angle:100.000000\n");

    // Forgotten between steps so that each step's sound list holds that step's sounds only.
    forget();
    deliver(msg::Mine{2, 100, 1});
    EXPECT_EQ(mines(), (std::vector<MineState>{{2, 100, 1}}));
    EXPECT_EQ(sounds.played, std::vector<int>{26});

    forget();
    deliver(msg::Mine{2, 50, 1}); // unknown: appended armed, the sound twice
    EXPECT_EQ(mines(), (std::vector<MineState>{{2, 100, 1}, {2, 50, 1}}));
    EXPECT_EQ(sounds.played, (std::vector<int>{26, 26}));
}

// Arming nextTo100 leaves the mine at 100 unarmed: the match is float equality on the received
// value, so two mines this close stay apart.
TEST_F(PowerUps, ArmingMatchesTheReceivedSinglePrecisionAngle)
{
    layMine(2, 100);
    layMine(2, nextTo100);
    deliver(msg::Mine{2, nextTo100, 1});
    EXPECT_EQ(mines(), (std::vector<MineState>{{2, 100, 0}, {2, nextTo100, 1}}));
}

// Flag values other than 0 and 1, 3 for a mine and 2 for a flash, reach the log but add, arm or
// remove nothing and play no sound.
TEST_F(PowerUps, UnknownFlagBytesAreOnlyLogged)
{
    std::string log = deliverLogged(msg::Mine{2, 7, 3});
    log += deliverLogged(msg::Flashbang{5, 2});
    EXPECT_EQ(log, "onReciveMine team:2, active:3 angle:7.000000\nonReciveFlashbang player:5, flash:2\n");
    EXPECT_TRUE(mines().empty());
    EXPECT_TRUE(flashbangs().empty());
    EXPECT_TRUE(sounds.played.empty());
}

// The explosion's fields are victim, lives, new angle, new speed and mine angle; the victim takes
// the lives, angle and speed outright rather than having them adjusted, and the game's first
// damage is announced.
TEST_F(PowerUps, MineExplosionHitsTheVictimWithBlastLightningAndSparks)
{
    cPlayer& victim = player(4, 1, 0, 8);
    victim.speed = 9;
    layMine(3, 100);
    layMine(2, nextTo100);
    const std::string log = deliverLogged(msg::MineExplosion{4, 7, 30, 6, 100});
    EXPECT_EQ(log, "onReciveMineExplosion player:4\n");
    EXPECT_EQ(victim.lives, 7);
    EXPECT_EQ(victim.angle, 30);
    EXPECT_EQ(victim.speed, 6);
    EXPECT_EQ(sounds.played, std::vector<int>{25});
    EXPECT_EQ(scene.announcerQueue, std::vector<int>{33});
    EXPECT_TRUE(game.firstDamageAnnounced);

    // The blast at the mine; with random 0 an explosion of type 1 is 150 particles living 1 s.
    const auto blast = particlesAt(scene.ringParticles, 450, 734);
    // The blast sits at the mine's angle 100, not at the victim's new angle 30, and is the ring
    // system's only live particles.
    ASSERT_EQ(blast.size(), 150u);
    EXPECT_EQ(scene.ringParticles.alive(), 150u);
    EXPECT_EQ(blast[0].lifeTotal, 1.0f);

    // Lightning at both paddle ends, one particle per 10 degrees (drawn 10 degrees early at random 0).
    EXPECT_EQ(scene.lightningParticles.alive(), 72u);
    // Both points are ends of the paddle at angle 30, where the message moved it, roughly 6.6
    // degrees either side of it on a radius near 355.
    for (const Point at : {Point{838, 525}, Point{797, 596}}) {
        const auto bolts = particlesAt(scene.lightningParticles, at.x, at.y);
        ASSERT_EQ(bolts.size(), 36u) << at.x << "," << at.y;
        for (int i = 0; i < 36; ++i)
            EXPECT_EQ(bolts[static_cast<std::size_t>(i)].angle, 10.0f * i - 10);
    }

    // Sparks: 100 x 3 at each end, every direction, strength 6 + 8.88.
    EXPECT_EQ(scene.sparkParticles.alive(), 600u);
    // The spark points lie a few pixels further from the centre than the lightning points of the
    // same ends.
    for (const Point at : {Point{854, 508}, Point{790, 617}}) {
        const auto sparks = particlesAt(scene.sparkParticles, at.x, at.y);
        ASSERT_EQ(sparks.size(), 300u) << at.x << "," << at.y;
        EXPECT_FLOAT_EQ(sparks[0].lifeTotal, 14.88f * 0.08f); // 0.08: every direction
    }

    // The damage goes to team 3, the exploded mine's, and only the mine at exactly 100 is removed;
    // the team-2 mine at nextTo100 stays, unarmed.
    EXPECT_EQ(victim.lastDamageTeam, 3);
    EXPECT_EQ(mines(), (std::vector<MineState>{{2, nextTo100, 0}}));
}

// Mine angle 55 matches no mine: the mine at 100 stays, the damage team stays 4 and, the first
// damage having been announced, nothing is queued, yet the lives still follow the message.
TEST_F(PowerUps, ASecondExplosionAnnouncesNothingAndAMissedMineStays)
{
    cPlayer& victim = player(4, 1, 0, 8);
    victim.lastDamageTeam = 4;
    game.firstDamageAnnounced = true;
    layMine(3, 100);
    deliver(msg::MineExplosion{4, 7, 30, 6, 55});
    EXPECT_TRUE(scene.announcerQueue.empty());
    EXPECT_EQ(victim.lastDamageTeam, 4);
    EXPECT_EQ(mines(), (std::vector<MineState>{{3, 100, 0}}));
    EXPECT_EQ(victim.lives, 7);
}

// Angles of 1e30 are folded into the circle with fmod on arrival, for the paddle and the mine
// alike, and the next frame draws both at the folded angle.
TEST_F(PowerUps, HugeAnglesAreFoldedIntoTheCircleAndDrawnThere)
{
    player(4, 1, 0, 8);
    deliver(msg::MineExplosion{4, 7, 1e30f, 9.6f, 1e30f});
    deliver(msg::Mine{2, 1e30f, 1});
    const float folded = std::fmod(1e30f, 360.0f);
    EXPECT_EQ(game.players[4].angle, folded);
    EXPECT_EQ(mines(), (std::vector<MineState>{{2, folded, 1}}));
    graphics.calls.clear();
    scene.frame();
    EXPECT_EQ(callsOf("draw").size() >= 2, true);
    // The paddle moving forward sprays against its course, 90 degrees behind it.
    bool behind = false;
    // trunc(folded - 90) is the course behind a paddle moving forward; 30 less is where a spark
    // flies at random 0, and 40 degrees of slack allow for the spread.
    for (const Particle& p : scene.sparkParticles.slots())
        behind = behind || (p.alive && std::fabs(p.angle - (std::trunc(folded - 90) - 30)) <= 40);
    EXPECT_TRUE(behind);
    const auto mineDraws = callsOf("draw");
    // Both the mine and its ring show, because the armed mine is team 2's and the own paddle is in
    // team 2.
    EXPECT_TRUE(std::any_of(mineDraws.begin(), mineDraws.end(), [](const auto& c) { return c.id == 39; }));
    EXPECT_TRUE(std::any_of(mineDraws.begin(), mineDraws.end(), [](const auto& c) { return c.id == 40; }));
}

// Each power-up message with the offset of its player id, or none.
const std::vector<std::pair<K, int>> powerUpKinds = {{K::PowerUpBought, 0}, {K::PowerUpUsed, 0}, {K::Flashbang, 0},
                                                     {K::Teleport, 0},      {K::Mine, -1},       {K::MineExplosion, 0}};

// A payload that would change something were its id in range.
net::Bytes busyPayload(K kind)
{
    switch (kind) {
    case K::PowerUpBought: return msg::encode(msg::PowerUpBought{4, 1, 5});
    case K::PowerUpUsed: return msg::encode(msg::PowerUpUsed{4, 2, 0});
    case K::Flashbang: return msg::encode(msg::Flashbang{4, 1});
    case K::Teleport: return msg::encode(msg::Teleport{4, 2, 200});
    case K::Mine: return msg::encode(msg::Mine{2, 70, 0});
    // MineExplosion is the one kind of the table left, so the default serves it.
    default: return msg::encode(msg::MineExplosion{4, 3, 200, 1, 10});
    }
}

// Only kinds whose payload starts with a player id take part; Mine is skipped, its first byte
// being a team. Ids 32 and 255 lie past the slots 0 to 31, and such a message is recorded for
// replays but otherwise ignored, log line included.
TEST_F(PowerUps, IdsBeyondTheSlotsAreRecordedAndChangeNothing)
{
    for (const auto& [kind, at] : powerUpKinds) {
        if (at < 0)
            continue;
        for (std::uint8_t id : {32, 255}) {
            SCOPED_TRACE(testing::Message() << msg::nameOf(kind) << " id " << int(id));
            // Every slot is filled and given power-up 2, so a write to any slot shows up in the
            // checks below.
            for (int i = 0; i < 32; ++i)
                player(i, 1 + i % 4, 10.0f * i).powerUp = 2;
            game.ball.points = 0;
            game.ball.team = 0;
            // A mine at 10 that the MineExplosion payload, whose mine angle is 10, would remove
            // were the message acted on.
            layMine(2, 10);
            forget();
            net::Bytes payload = busyPayload(kind);
            // Overwrites the id byte at its offset and keeps the rest of the busy payload.
            payload[static_cast<std::size_t>(at)] = id;
            const std::string log = [&] {
                testing::internal::CaptureStdout();
                deliver(kind, payload);
                return testing::internal::GetCapturedStdout();
            }();
            EXPECT_EQ(demo.recorded, std::vector<K>{kind});
            EXPECT_EQ(log, "");
            EXPECT_TRUE(sounds.played.empty());
            EXPECT_TRUE(flashbangs().empty());
            EXPECT_EQ(mines(), (std::vector<MineState>{{2, 10, 0}}));
            EXPECT_EQ(game.ball.points, 0);
            EXPECT_EQ(scene.lightningParticles.alive(), 0u);
            for (int i = 0; i < 32; ++i) {
                EXPECT_EQ(game.players[i].angle, 10.0f * i);
                EXPECT_EQ(game.players[i].lives, 10);
                EXPECT_EQ(game.players[i].powerUp, 2);
            }
            // layMine appends, so the list is emptied for the next round's single mine.
            game.powerUps.mines.clear();
        }
    }
}

// Each float field, at offset 4 for Teleport and Mine and at 4, 8 and 12 for MineExplosion, gets a
// NaN or an infinity in turn; the message is still recorded and logged under its kind's name, but
// no handler line appears and nothing changes.
TEST_F(PowerUps, ANonFiniteFloatDropsTheMessageWithALogLine)
{
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    const std::vector<std::pair<K, std::size_t>> floats = {
        {K::Teleport, 4}, {K::Mine, 4}, {K::MineExplosion, 4}, {K::MineExplosion, 8}, {K::MineExplosion, 12}};
    for (const auto& [kind, at] : floats) {
        for (float f : bad) {
            SCOPED_TRACE(testing::Message() << msg::nameOf(kind) << " at " << at << " " << f);
            player(4, 1, 20, 8);
            forget();
            net::Bytes payload = busyPayload(kind);
            // Copies the float's bytes in host order over the field.
            std::memcpy(payload.data() + at, &f, 4);
            testing::internal::CaptureStdout();
            deliver(kind, payload);
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_EQ(demo.recorded, std::vector<K>{kind});
            EXPECT_NE(log.find(msg::nameOf(kind)), std::string::npos) << log;
            EXPECT_EQ(log.find("onRecive"), std::string::npos) << log;
            EXPECT_TRUE(sounds.played.empty());
            EXPECT_TRUE(mines().empty());
            EXPECT_EQ(game.players[4].angle, 20);
            EXPECT_EQ(game.players[4].lives, 8);
        }
    }
}

// Two bytes give id 4 and lives 0; the missing angles and speed read as 0, and the explosion still
// takes place with its sound.
TEST_F(PowerUps, AShortPayloadIsFilledWithZeros)
{
    player(4, 1, 20, 8);
    deliver(K::MineExplosion, net::Bytes{4, 0});
    EXPECT_EQ(game.players[4].lives, 0);
    EXPECT_EQ(game.players[4].angle, 0);
    EXPECT_EQ(sounds.played, std::vector<int>{25});
}

// The mine list holds at most 255 entries: past that, new mines, armed or not, and those of
// addMine are dropped, keeping their log line but playing no sound.
TEST_F(PowerUps, TheListsStayBounded)
{
    for (int i = 0; i < 255; ++i)
        deliver(msg::Mine{1, static_cast<float>(i), 0});
    ASSERT_EQ(mines().size(), 255u);
    forget();
    std::string log = deliverLogged(msg::Mine{1, 300, 0});
    log += deliverLogged(msg::Mine{1, 301, 1});
    game.powerUps.addMine(1, 302);
    EXPECT_EQ(mines().size(), 255u);
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(log, "onReciveMine team:1, active:0 angle:300.000000\nonReciveMine team:1, active:1 angle:301.000000\n");
    // A full list still arms what it holds.
    deliver(msg::Mine{1, 7, 1});
    // Index 7 holds the mine the loop laid at angle 7, now armed.
    EXPECT_EQ(mines()[7], (MineState{1, 7, 1}));

    // Flashes are capped at 32 the same way.
    for (int i = 0; i < 32; ++i)
        deliver(msg::Flashbang{5, 1});
    ASSERT_EQ(flashbangs().size(), 32u);
    forget();
    log = deliverLogged(msg::Flashbang{5, 1});
    EXPECT_EQ(flashbangs().size(), 32u);
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(log, "onReciveFlashbang player:5, flash:1\n");
    // Once one has faded out, a new flash takes its place.
    game.powerUps.flashbangs.front().timeLeft = 0;
    deliver(msg::Flashbang{6, 1});
    ASSERT_EQ(flashbangs().size(), 32u);
    // The new flash sits at the back, so the faded one made room rather than being overwritten
    // where it stood.
    EXPECT_EQ(game.powerUps.flashbangs.back().thrower, 6);
    EXPECT_EQ(game.powerUps.flashbangs.back().timeLeft, 7500);
}

// A login reply replaces the mine list with its own mines, each taken as armed though the message
// says 0, with two sessions of sound 26, one per mine, and clears every paddle's power-up.
TEST_F(PowerUps, ALoginReplyArmsItsMinesAndTakesThePowerUps)
{
    player(4, 1).powerUp = 3;
    layMine(1, 5);
    msg::Login login;
    login.playerId = 1;
    login.mines = {{2, 10, 0}, {3, 20, 0}};
    std::string problem;
    const auto reply = readLoginReply(msg::encode(login), problem);
    ASSERT_TRUE(reply) << problem;
    forget();
    applyLoginReply(*reply, "me", game);
    EXPECT_EQ(mines(), (std::vector<MineState>{{2, 10, 1}, {3, 20, 1}}));
    EXPECT_EQ(sounds.sessionsOf(26).size(), 2u);
    for (const cPlayer& p : game.players)
        EXPECT_EQ(p.powerUp, 0);
}

// Moving to team 3 keeps power-up 2; a PlayerDead takes it.
TEST_F(PowerUps, ATeamChangeKeepsThePowerUpAndEliminationTakesIt)
{
    player(4, 1).powerUp = 2;
    deliver(msg::SCChangeTeam{4, 3});
    EXPECT_EQ(game.players[4].powerUp, 2);
    deliver(msg::PlayerDead{4, 0});
    EXPECT_EQ(game.players[4].powerUp, 0);
}

// Each handler records its message for replays exactly once; after deinit a Mine raised through
// the network signal neither lays a mine nor records, so the handlers are no longer reached.
TEST_F(PowerUps, EveryHandlerRecordsOnceBeforeItActsAndNothingAfterDeinit)
{
    for (const auto& [kind, at] : powerUpKinds) {
        SCOPED_TRACE(msg::nameOf(kind));
        player(4, 1, 0, 8);
        forget();
        deliver(kind, busyPayload(kind));
        EXPECT_EQ(demo.recorded, std::vector<K>{kind});
    }
    EXPECT_FALSE(mines().empty()); // the Mine of the table was laid

    scene.deinit();
    // Empties the mines the loop laid, so an empty list below can only mean the late message did
    // nothing.
    game.powerUps.reset();
    forget();
    theApp.network->sigPacket(K::Mine).call(msg::encode(msg::Mine{2, 70, 0}), net::ConnectionHandle());
    EXPECT_TRUE(mines().empty());
    EXPECT_TRUE(demo.recorded.empty());
    EXPECT_EQ(msg::channelOf(K::Mine), "r");
}

// drawFlash: one flashbang, the own slot in team 2 unless the case says.
struct FlashCase {
    // One flashbang as the own paddle sees it: who throws it, the own team, whether a replay
    // plays, and the alpha expected at several times left.
    const char* name;
    int throwerTeam; // -1: the own player throws
    int ownTeam;
    bool replay;
    std::vector<std::pair<int, int>> alphas; // time left -> alpha
};

TEST_F(PowerUps, FlashAlphaFollowsWhoseFlashItIs)
{
    // Worked numbers: a team-mate's flash, and any flash seen by a spectator or in a replay, is a
    // fifth of the time left capped at 255 (1000 gives 200; 1280 would give 256 and shows 255);
    // the own 1000 ms flash follows the same fifth (500 gives 100); an opponent's fades on another
    // curve (2700 gives 252, 0 draws nothing).
    const FlashCase cases[] = {
        {"opponent", 1, 2, false, {{7500, 255}, {2700, 252}, {0, 0}}},
        {"team-mate", 2, 2, false, {{7500, 255}, {1280, 255}, {1000, 200}}},
        {"own", -1, 2, false, {{1000, 200}, {500, 100}}},
        {"spectator", 1, 0, false, {{7500, 255}, {1000, 200}}},
        {"replay", 1, 2, true, {{7500, 255}, {1000, 200}}},
    };
    for (const FlashCase& c : cases) {
        player(0, static_cast<std::uint8_t>(c.ownTeam));
        // When the own player throws, slot 5 still needs a team, and max turns -1 into 0.
        player(5, static_cast<std::uint8_t>(std::max(c.throwerTeam, 0)));
        demo.playingFlag = c.replay;
        for (const auto& [timeLeft, alpha] : c.alphas) {
            SCOPED_TRACE(testing::Message() << c.name << " " << timeLeft);
            game.powerUps.flashbangs.clear();
            throwFlash(c.throwerTeam < 0 ? 0 : 5, timeLeft);
            graphics.calls.clear();
            game.powerUps.drawFlash();
            const auto fills = callsOf("fill");
            if (alpha == 0) { // faded out: nothing drawn
                EXPECT_TRUE(fills.empty());
                continue;
            }
            ASSERT_EQ(fills.size(), 1u);
            EXPECT_EQ(fills[0].rect.left, 0);
            EXPECT_EQ(fills[0].rect.top, 0);
            EXPECT_EQ(fills[0].rect.right, 1024);
            EXPECT_EQ(fills[0].rect.bottom, 768);
            // One full-screen white fill with the alpha in the top byte.
            EXPECT_EQ(fills[0].colour, static_cast<Argb>(alpha) << 24 | 0xFFFFFF);
        }
    }
    demo.playingFlag = false;
}

// Overlapping flashes draw as one fill whose alpha blends theirs as stacked fills would, here an
// opponent's at 1000 ms (93) and the own at 500 ms (100).
TEST_F(PowerUps, FlashesOverEachOtherAreOneFillOfTheirCombinedWhite)
{
    player(5, 1);
    throwFlash(5, 1000);  // opponent: 93
    throwFlash(0, 500);   // own: 100
    graphics.calls.clear();
    game.powerUps.drawFlash();
    const auto fills = callsOf("fill");
    ASSERT_EQ(fills.size(), 1u);
    // 255 x (1 - (1 - 93/255) x (1 - 100/255)), as the two fills one over the other.
    EXPECT_EQ(fills[0].colour, 157u << 24 | 0xFFFFFF);
    // However many there are.
    for (int i = 0; i < 30; ++i)
        throwFlash(5, 7500);
    graphics.calls.clear();
    game.powerUps.drawFlash();
    ASSERT_EQ(callsOf("fill").size(), 1u);
    // Any flash at full strength lets nothing through, so the combined fill is fully opaque white.
    EXPECT_EQ(callsOf("fill")[0].colour, 0xFFFFFFFFu);
}

// An armed mine of team 1 at angle 0: its own team, spectators (team 0) and replays see it, team 2
// does not.
TEST_F(PowerUps, ArmedMinesShowToTheirTeamSpectatorsAndReplaysOnly)
{
    layMine(1, 0, 1);
    struct Viewer {
        const char* name;
        int ownTeam;
        bool replay;
        bool sees;
    };
    for (const Viewer v : {Viewer{"own team", 1, false, true}, Viewer{"spectator", 0, false, true},
                           Viewer{"replay", 2, true, true}, Viewer{"other team", 2, false, false}}) {
        SCOPED_TRACE(v.name);
        player(0, static_cast<std::uint8_t>(v.ownTeam));
        demo.playingFlag = v.replay;
        graphics.calls.clear();
        game.powerUps.drawMines();
        const auto draws = callsOf("draw");
        if (!v.sees) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        // At angle 0 the centre is (868, 384) on a radius of 356; the 24-pixel mine is drawn from
        // 12 pixels up-left at (856, 372) and the 32-pixel ring from 16 at (852, 368), the mine
        // untinted and the ring red.
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].id, 39);
        EXPECT_EQ(std::make_pair(draws[0].x, draws[0].y), std::make_pair(856, 372));
        EXPECT_EQ(draws[0].look.red, 1);
        EXPECT_EQ(draws[0].look.green, 1);
        EXPECT_EQ(draws[0].look.blue, 1);
        EXPECT_EQ(draws[1].id, 40);
        EXPECT_EQ(std::make_pair(draws[1].x, draws[1].y), std::make_pair(852, 368));
        EXPECT_EQ(draws[1].look.red, 1);
        EXPECT_EQ(draws[1].look.green, 0);
        EXPECT_EQ(draws[1].look.blue, 0);
        EXPECT_EQ(draws[1].look.alpha, 1);
    }
    demo.playingFlag = false;
}

// Unarmed mines of teams 1 and 3 show to a team-2 viewer, drawn in list order.
TEST_F(PowerUps, UnarmedMinesShowToAnybodyInListOrder)
{
    player(0, 2);
    layMine(1, 270);
    layMine(3, 90);
    graphics.calls.clear();
    game.powerUps.drawMines();
    const auto draws = callsOf("draw");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(std::make_tuple(draws[0].id, draws[0].x, draws[0].y), std::make_tuple(39, 499, 16)); // x 511.99: truncated
    // At 90 degrees x stays at 512 or just above, giving 500 after the 12-pixel offset; y is 384 +
    // 356 - 12.
    EXPECT_EQ(std::make_tuple(draws[1].id, draws[1].x, draws[1].y), std::make_tuple(39, 500, 728));
}

// Without a width for surface 40 the ring is skipped and the armed mine is still drawn.
TEST_F(PowerUps, AMissingRedRingLeavesTheMineDrawn)
{
    graphics.surfaceWidths.erase(40);
    player(0, 1);
    layMine(1, 0, 1);
    graphics.calls.clear();
    game.powerUps.drawMines();
    const auto draws = callsOf("draw");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].id, 39);
}

// update counts flash time down by the wall clock since the previous update.
TEST_F(PowerUps, UpdateCountsFlashesDownByTheWallClock)
{
    throwFlash(5, 7500);
    throwFlash(0, 1000);
    game.powerUps.update(); // the first only notes the time
    EXPECT_EQ(flashbangs(), (std::vector<std::pair<int, int>>{{5, 7500}, {0, 1000}}));
    clock.advance(3000);
    game.powerUps.update();
    // After 3000 ms, 7500 becomes 4500 and 1000 stops at 0 instead of going below it.
    EXPECT_EQ(flashbangs(), (std::vector<std::pair<int, int>>{{5, 4500}, {0, 0}}));
    // A clock 10 ms behind the last update subtracts nothing; the next 510 ms count in full, 4500
    // - 510 = 3990, so the backward step only moved the reference time.
    clock.set(100000 + 3000 - 10);
    game.powerUps.update();
    EXPECT_EQ(flashbangs(), (std::vector<std::pair<int, int>>{{5, 4500}, {0, 0}}));
    clock.advance(10 + 500);
    game.powerUps.update();
    EXPECT_EQ(flashbangs(), (std::vector<std::pair<int, int>>{{5, 3990}, {0, 0}}));
}

// Reset clears both lists and every slot's power-up, slots 3 and 31 included.
TEST_F(PowerUps, ResetEmptiesTheListsAndTakesEveryPowerUp)
{
    layMine(1, 5, 1);
    throwFlash(3, 100);
    player(3, 1).powerUp = 1;
    player(31, 4).powerUp = 3;
    game.powerUps.reset();
    EXPECT_TRUE(mines().empty());
    EXPECT_TRUE(flashbangs().empty());
    for (const cPlayer& p : game.players)
        EXPECT_EQ(p.powerUp, 0);
}

// usePowerUp sends UsePowerUp while a power-up is held, else BuyPowerUp when the ball is in the
// own team's play with points, and nothing while disconnected; it never changes the local
// power-up, points or team itself.
TEST_F(PowerUps, TheKeyUsesWhatIsHeldElseBuysWithTheTeamsPoints)
{
    struct Case {
        const char* name;
        int held;
        int ballTeam;
        int points;
        bool connected;
        // The player's own hosting options have power-ups off, but the
        // program hosts nothing: the server it plays on is another's.
        bool ownHostingOptionsWithout;
        std::vector<std::pair<K, net::Bytes>> sent;
    };
    const Case cases[] = {
        {"use", 2, 0, 0, true, false, {{K::UsePowerUp, {1}}}},
        {"buy", 0, 2, 3, true, false, {{K::BuyPowerUp, {1}}}},
        {"use on another's server", 2, 0, 0, true, true, {{K::UsePowerUp, {1}}}},
        {"buy on another's server", 0, 2, 3, true, true, {{K::BuyPowerUp, {1}}}},
        {"no points", 0, 2, 0, true, false, {}},
        {"other team in play", 0, 1, 3, true, false, {}},
        {"disconnected", 2, 2, 3, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player(0, 2).powerUp = c.held;
        game.ball.team = static_cast<std::uint8_t>(c.ballTeam);
        game.ball.points = static_cast<std::int16_t>(c.points);
        link.open = c.connected;
        embedded.running = false;
        // With the embedded server not running, the own hosting options do not count.
        embedded.powerUpsEnabled = !c.ownHostingOptionsWithout;
        link.sent.clear();
        scene.usePowerUp();
        EXPECT_EQ(link.sent, c.sent);
        EXPECT_EQ(game.players[0].powerUp, c.held);
        EXPECT_EQ(game.ball.points, c.points);
        EXPECT_EQ(game.ball.team, c.ballTeam);
    }
    embedded.powerUpsEnabled = true;
    EXPECT_EQ(msg::channelOf(K::UsePowerUp), "b");
    EXPECT_EQ(msg::channelOf(K::BuyPowerUp), "`");
}

// The server refuses a purchase by not answering it: a second without
// PowerUpBought (or PowerUpUsed, when it found one held) for the own paddle
// puts the refusal in the log over the arena.
TEST_F(PowerUps, APurchaseLeftUnansweredIsToldAsRefused)
{
    using Answer = std::function<void()>;
    // Whether connected, whether a replay plays, what arrives 500 ms after the press, and whether
    // the refusal is told.
    struct Case {
        const char* name;
        bool connected;
        bool playing;
        Answer answer; // after 500 ms
        bool told;
    };
    const Case cases[] = {
        {"no answer", true, false, [] {}, true},
        {"bought", true, false, [&] { deliver(msg::PowerUpBought{0, 1, 2}); }, false},
        {"one held was used", true, false, [&] { deliver(msg::PowerUpUsed{0, 1, 0}); }, false},
        {"another paddle bought", true, false, [&] { deliver(msg::PowerUpBought{5, 1, 2}); }, true},
        {"another paddle used one", true, false, [&] { deliver(msg::PowerUpUsed{5, 1, 0}); }, true},
        {"not connected", false, false, [] {}, false},
        {"a replay plays", true, true, [] {}, false},
    };
    const std::string refusal = "The server refused the power-up";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player(0, 2).powerUp = 0;
        game.ball.team = 2;
        game.ball.points = 3;
        link.open = c.connected;
        demo.playingFlag = c.playing;
        scene.messages.clear();
        scene.chatHistory.clear();
        scene.update();
        scene.usePowerUp();
        clock.advance(500);
        c.answer();
        scene.update();
        // At 999 ms after the press nothing is told yet; the next millisecond completes the second
        // and the refusal appears, unless the own paddle's answer came.
        clock.advance(499);
        scene.update();
        EXPECT_TRUE(scene.messages.empty());
        clock.advance(1);
        scene.update();
        if (c.told) {
            ASSERT_EQ(scene.messages.size(), 1u);
            EXPECT_EQ(scene.messages[0].text, refusal);
            EXPECT_EQ(scene.messages[0].kind, 1);
        } else {
            EXPECT_TRUE(scene.messages.empty());
        }
        // Five seconds on, the history holds the refusal once: one unanswered press, one line.
        clock.advance(5000); // told once
        scene.update();
        EXPECT_EQ(std::count_if(scene.chatHistory.begin(), scene.chatHistory.end(),
                                [&](const cMessageLine& l) { return l.text == refusal; }),
                  c.told ? 1 : 0);
    }
    demo.playingFlag = false;
}

// What the program knows the server would refuse it says in the log and
// does not ask: no points (the points are the team in play's), or
// power-ups switched off on the server it hosts. A held key says it once.
TEST_F(PowerUps, AKnownRefusalIsToldAndNothingIsSent)
{
    // The own team, the ball's team and points, whether connected, whether a replay plays, whether
    // the program hosts with power-ups off, and the line expected.
    struct Case {
        const char* name;
        int ownTeam;
        int ballTeam;
        int points;
        bool connected;
        bool playing;
        bool hostsWithoutPowerUps;
        const char* told; // nullptr: nothing
    };
    const Case cases[] = {
        {"no points", 2, 2, 0, true, false, false, "Not enough points"},
        {"other team in play", 2, 1, 3, true, false, false, "Not enough points"},
        {"hosting, power-ups off", 2, 2, 3, true, false, true, "Power-ups are off on this server"},
        {"spectator", 0, 1, 3, true, false, false, nullptr},
        {"not connected", 2, 2, 0, false, false, false, nullptr},
        {"a replay plays", 2, 2, 0, true, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player(0, static_cast<std::uint8_t>(c.ownTeam)).powerUp = 0;
        game.ball.team = static_cast<std::uint8_t>(c.ballTeam);
        game.ball.points = static_cast<std::int16_t>(c.points);
        link.open = c.connected;
        demo.playingFlag = c.playing;
        // Hosting with power-ups off means the embedded server running with them disabled.
        embedded.running = c.hostsWithoutPowerUps;
        embedded.powerUpsEnabled = !c.hostsWithoutPowerUps;
        link.sent.clear();
        scene.messages.clear();
        scene.chatHistory.clear();
        scene.usePowerUp();
        // Two presses, one line.
        scene.usePowerUp(); // a held key repeats
        clock.advance(2000);
        scene.update();
        EXPECT_TRUE(link.sent.empty());
        if (c.told) {
            ASSERT_EQ(scene.messages.size(), 1u);
            EXPECT_EQ(scene.messages[0].text, c.told);
            EXPECT_EQ(scene.messages[0].kind, 1);
        } else {
            EXPECT_TRUE(scene.messages.empty());
        }
    }
    embedded.running = false;
    embedded.powerUpsEnabled = true;
    demo.playingFlag = false;
}

// The refusal is inferred from silence: when the answer comes after the
// line, the line is taken back from the log and the history, and the
// power-up shows. A later purchase answered in time leaves other lines be.
TEST_F(PowerUps, ALateAnswerTakesTheRefusalLineBack)
{
    // A purchase answered 1700 ms after the press, after its refusal line was told at 1000 ms.
    const std::string refusal = "The server refused the power-up";
    const auto refusals = [&](const auto& lines) {
        return std::count_if(lines.begin(), lines.end(), [&](const cMessageLine& l) { return l.text == refusal; });
    };
    game.ball.team = 2;
    game.ball.points = 3;
    scene.update();
    scene.usePowerUp();
    clock.advance(1000);
    scene.update();
    ASSERT_EQ(refusals(scene.messages), 1);
    // An unrelated line between the refusal and the late answer, which has to survive.
    scene.addMessage("p1 joined the server!", 1);

    clock.advance(700);
    deliver(msg::PowerUpBought{0, 3, 0});
    scene.update();
    // The late PowerUpBought removes the refusal from both the on-screen log and the history and
    // gives power-up 3.
    EXPECT_EQ(refusals(scene.messages), 0);
    EXPECT_EQ(refusals(scene.chatHistory), 0);
    ASSERT_EQ(scene.messages.size(), 1u);
    EXPECT_EQ(scene.messages[0].text, "p1 joined the server!");
    EXPECT_EQ(game.players[0].powerUp, 3);

    // Answered in time: nothing told, nothing taken.
    player(0, 2).powerUp = 0;
    game.ball.team = 2;
    game.ball.points = 1;
    scene.usePowerUp();
    clock.advance(300);
    deliver(msg::PowerUpBought{0, 1, 0});
    clock.advance(5000);
    scene.update();
    EXPECT_EQ(refusals(scene.chatHistory), 0);
    // The one line left in the history is the join line added above.
    EXPECT_EQ(scene.chatHistory.size(), 1u);
}

// A purchase really refused, then a second one: whatever becomes of the
// second, its answer is not the first's, and the first refusal stays told.
TEST_F(PowerUps, TheSecondPurchasesAnswerLeavesTheFirstRefusalBe)
{
    struct Case {
        const char* name;
        std::optional<std::uint64_t> answerAfterMs; // of the second purchase
        long refusals;                              // in the log at the end
    };
    // The first refusal is always told at 1000 ms. Answered at 300 ms, the second adds nothing: 1.
    // Answered at 1500 ms, the second's own refusal, told at 1000 ms, is taken back: 1.
    // Unanswered, both stay: 2.
    const Case cases[] = {
        {"answered in time", 300, 1},
        {"answered late", 1500, 1}, // the second's own line taken back
        {"not answered", std::nullopt, 2},
    };
    const std::string refusal = "The server refused the power-up";
    const auto refusals = [&](const auto& lines) {
        return std::count_if(lines.begin(), lines.end(), [&](const cMessageLine& l) { return l.text == refusal; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player(0, 2).powerUp = 0;
        game.ball.team = 2;
        game.ball.points = 3;
        scene.messages.clear();
        scene.chatHistory.clear();
        scene.update();
        scene.usePowerUp();
        clock.advance(1000);
        scene.update();
        ASSERT_EQ(refusals(scene.messages), 1);

        scene.usePowerUp();
        if (c.answerAfterMs) {
            clock.advance(*c.answerAfterMs);
            scene.update();
            deliver(msg::PowerUpBought{0, 1, 2});
        }
        clock.advance(2000);
        scene.update();
        EXPECT_EQ(refusals(scene.messages), c.refusals);
        EXPECT_EQ(refusals(scene.chatHistory), c.refusals);
        // Power-up 1 is held only when the second purchase was answered.
        EXPECT_EQ(game.players[0].powerUp, c.answerAfterMs ? 1 : 0);
    }
}

// Each Ctrl and the middle button: one press, one request; releases send nothing.
TEST_F(PowerUps, EachPressOfAPowerUpKeyIsOneRequest)
{
    // Power-up 2 is held, so every press means UsePowerUp.
    player(0, 2).powerUp = 2;
    const InputEvent presses[] = {{XK_Control_L, "", 0, 0}, {XK_Control_R, "", 0, 0}};
    for (const InputEvent& press : presses) {
        SCOPED_TRACE(press.id);
        link.sent.clear();
        scene.onKeyDown(press);
        scene.onKeyUp(press);
        EXPECT_EQ(link.sent, (std::vector<std::pair<K, net::Bytes>>{{K::UsePowerUp, {1}}}));
    }
    link.sent.clear();
    scene.onMouseDown({CL_MOUSE_MIDDLE, "", 512, 384});
    scene.onMouseUp({CL_MOUSE_MIDDLE, "", 512, 384});
    EXPECT_EQ(link.sent, (std::vector<std::pair<K, net::Bytes>>{{K::UsePowerUp, {1}}}));
}

TEST_F(PowerUps, SparksLeaveBothEndsOfThePaddle)
{
    struct Spray {
        int x, y, direction;
        float strength;
    };
    struct Case {
        const char* name;
        float angle, speed;
        int dx, dy;
        bool fixed, inner;
        std::vector<Spray> sprays;
    };
    // Forward at angle 30 sprays toward -60, 90 degrees behind; backward toward 120; fixed in
    // every direction, shown as 0; inner adds two points at the inner ends; shaken moves every
    // point by (3, -2); at angle 90 forward sprays toward 0.
    const Case cases[] = {
        {"forward", 30, 4, 0, 0, false, false, {{854, 508, -60, 6}, {790, 617, -60, 6}}},
        {"backward", 30, -4, 0, 0, false, false, {{854, 508, 120, 6}, {790, 617, 120, 6}}},
        {"fixed", 30, 4, 0, 0, true, false, {{854, 508, 0, 6}, {790, 617, 0, 6}}},
        {"inner",
         30,
         4,
         0,
         0,
         false,
         true,
         {{854, 508, -60, 6}, {790, 617, -60, 6}, {839, 503, -60, 6}, {778, 607, -60, 6}}},
        {"shaken", 30, 4, 3, -2, false, false, {{857, 506, -60, 6}, {793, 615, -60, 6}}},
        {"at 90 forward", 90, 4, 0, 0, false, false, {{575, 742, 0, 6}, {448, 742, 0, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cSparkParticles& sparks = scene.sparkParticles;
        for (const Particle& p : sparks.slots())
            ASSERT_FALSE(p.alive);
        cPlayer& p = player(4, 1, c.angle);
        p.speed = c.speed;
        p.emitSparks(scene, 5, 2, c.dx, c.dy, c.fixed, c.inner);
        // Fifteen particles per spray point.
        EXPECT_EQ(sparks.alive(), 15 * c.sprays.size());
        for (const Spray& s : c.sprays) {
            SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
            const auto at = particlesAt(sparks, s.x, s.y);
            ASSERT_EQ(at.size(), 15u);
            // At random 0 a spark flies 30 degrees before the direction; every direction starts at 0.
            EXPECT_EQ(at[0].angle, s.direction == 0 ? 0.0f : static_cast<float>(s.direction - 30));
            EXPECT_FLOAT_EQ(at[0].scaleStart, s.strength * 0.025f);
        }
        // Let them die before the next case.
        clock.advance(1);
        sparks.update(demo);
        clock.advance(100000);
        sparks.update(demo);
    }
}

} // namespace
