// Eight computer players play a whole game on an in-process server with the
// fake clock and 5 ms ticks: it must end, and every speed they steer with
// must be one their difficulty allows.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "tests/server/game_fixture.h"

namespace {

using game_test::GameTest;
using msg::Kind;

// A Mersenne Twister with a fixed seed, masked to 31 bits, makes each seed replay the same game.
class SeededRandom : public base::Random {
public:
    explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}
    std::uint32_t next() override { return engine_() & 0x7fffffffu; }

private:
    std::mt19937 engine_;
};

// A speed a computer player of that difficulty sets itself: 0 (placed anew),
// a wiggle of 0.4 either way, or a whole cruise speed of its range.
bool allowedSpeed(float speed, std::uint8_t difficulty)
{
    // 0 and ±0.4 pass for every difficulty before the range check.
    if (speed == 0 || std::fabs(speed) == 0.4f)
        return true;
    const float size = std::fabs(speed);
    // The tables are indexed by difficulty − 1, so difficulty has to be 1 to 3. For difficulty 2,
    // only whole sizes from 7 to 10 pass: 8 and −10 do, 6.5 and 11 do not.
    const float lowest[] = {4, 7, 8};
    const float highest[] = {8, 10, 10};
    return std::floor(size) == size && size >= lowest[difficulty - 1] && size <= highest[difficulty - 1];
}

using ComputerGameTest = GameTest;

TEST_F(ComputerGameTest, EightComputerPlayersPlayToGameOver)
{
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        SeededRandom seeded(seed);
        base::ScopedRandom useSeeded(seeded);
        // Stopping and restarting gives each seed a fresh game, with the seeded random already in
        // use.
        server.stop();
        ASSERT_TRUE(server.start());
        server.maxPlayers = 8;
        forgetSent();

        // Two computers per team, with difficulties 1 to 3 mixed.
        const std::pair<std::uint8_t, std::uint8_t> requests[] = {{1, 1}, {1, 3}, {2, 2}, {2, 1},
                                                                 {3, 3}, {3, 2}, {4, 1}, {4, 2}};
        // Adding computers prints lines; the capture swallows them and the text is discarded.
        testing::internal::CaptureStdout();
        for (const auto& [team, difficulty] : requests)
            server.addComputerPlayer(team, difficulty);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(server.brains.size(), 8u);
        std::map<std::uint8_t, std::uint8_t> difficultyOf;
        for (const cAI& brain : server.brains)
            difficultyOf[brain.player.id] = brain.difficulty;

        // Stunned players are tracked from the packets because their positions are skipped. A stun
        // ends with an unstun, a death or a new round.
        std::set<std::uint8_t> stunned;
        std::set<std::uint8_t> hitters;
        int moves = 0;
        int badSpeeds = 0;
        bool over = false;
        // 30 minutes of 5 ms ticks: 30 × 60 × 200 = 360000.
        constexpr int maxTicks = 30 * 60 * 200;
        int ticks = 0;
        for (; ticks < maxTicks && !over; ++ticks) {
            tick();
            for (const game_test::Sent& s : spy.packets) {
                switch (s.kind) {
                case Kind::PlayerStun: {
                    const auto stun = msg::decode<msg::PlayerStun>(s.payload);
                    if (stun->stunned)
                        stunned.insert(stun->id);
                    else
                        stunned.erase(stun->id);
                    break;
                }
                case Kind::PlayerDead:
                    stunned.erase(s.payload.at(0));
                    break;
                case Kind::NewRound:
                    stunned.clear();
                    break;
                case Kind::PlayerPos: {
                    const auto pos = msg::decode<msg::PlayerPos>(s.payload);
                    if (stunned.count(pos->id))
                        break;
                    moves += pos->speed != 0 ? 1 : 0;
                    // Only the first five bad speeds are reported, but badSpeeds still counts all
                    // of them.
                    if (!allowedSpeed(pos->speed, difficultyOf.at(pos->id)) && ++badSpeeds <= 5)
                        ADD_FAILURE() << "seed " << seed << ": player " << int(pos->id) << " speed " << pos->speed;
                    break;
                }
                case Kind::BallHit:
                    hitters.insert(s.payload.at(0));
                    break;
                case Kind::GameOver:
                    over = true;
                    break;
                default:
                    break;
                }
            }
            // Clearing after each tick means every packet is looked at exactly once.
            spy.packets.clear();
        }
        EXPECT_TRUE(over) << "seed " << seed << ": no GameOver in 30 simulated minutes";
        EXPECT_EQ(badSpeeds, 0) << "seed " << seed;
        // More than 100 moving positions and at least two different hitters show that the players
        // really played.
        EXPECT_GT(moves, 100) << "seed " << seed;
        EXPECT_GE(hitters.size(), 2u) << "seed " << seed;
        // ticks × 0.005 converts the tick count into simulated seconds.
        std::printf("seed %u: GameOver after %.1f simulated seconds\n", seed, ticks * 0.005);
    }
}

} // namespace
