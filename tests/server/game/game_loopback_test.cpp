// A whole game as two scripted clients see it over loopback: joining,
// steering, the bad requests that change nothing, the ball's rules in every
// message, and a game that ends with bounce damage or lost balls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "tests/server/game_fixture.h"

namespace {

using game_test::LoopbackGameTest;
using msg::Kind;
using testing_support::Received;
using testing_support::ScriptClient;

// A fixed-seed Mersenne Twister installed as the random source below, so the game's draws (join
// angle, serve direction) come out the same on every run; the mask keeps each value in 0..2^31-1.
class SeededRandom : public base::Random {
public:
    std::uint32_t next() override { return engine_() & 0x7fffffffu; }

private:
    std::mt19937 engine_{20240601};
};

// Everything one client receives, kept in order; Pings are answered.
class Tap {
public:
    explicit Tap(ScriptClient& client) : client_(client) {}

    // Moves every queued message into log in arrival order. A Ping is answered with a Pong and
    // still logged, so searches by kind also see it.
    void drain()
    {
        while (!client_.received().empty()) {
            Received next = std::move(client_.received().front());
            client_.received().pop_front();
            if (next.kind == Kind::Ping)
                client_.send(msg::Pong{});
            log.push_back(std::move(next));
        }
    }
    // The messages not looked at yet, up to and including the first of
    // `kind` (all of them when it does not come in time).
    std::vector<Received> until(Kind kind)
    {
        // found restarts at looked_ on every poll, so messages already handed out never match
        // again. If pumpUntil gives up, found ends at log.size().
        std::size_t found = 0;
        testing_support::pumpUntil([&] {
            drain();
            for (found = looked_; found < log.size(); ++found)
                if (log[found].kind == kind)
                    return true;
            return false;
        });
        // The clamp covers the timeout case, where found + 1 would run past the log. Example:
        // looked_ 2 and a match at index 4 return log[2..4] and leave looked_ at 5; without a
        // match everything unread comes back, so callers check got.back().kind.
        const std::size_t end = std::min(found + 1, log.size());
        std::vector<Received> part(log.begin() + static_cast<std::ptrdiff_t>(looked_),
                                   log.begin() + static_cast<std::ptrdiff_t>(end));
        looked_ = end;
        return part;
    }
    // Searches the whole log backward and ignores looked_, so it can return a message that until
    // has already handed out. When none is found, it records a failure and returns a default
    // record.
    template <typename Record> Record last() const
    {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->kind == Record::kind)
                return *msg::decode<Record>(it->payload);
        ADD_FAILURE() << "no " << msg::nameOf(Record::kind);
        return {};
    }
    bool has(Kind kind) const
    {
        for (const auto& m : log)
            if (m.kind == kind)
                return true;
        return false;
    }
    // Marks everything logged so far as read without returning it, so the next until sees only
    // newer messages.
    void skipAll() { looked_ = log.size(); }

    std::vector<Received> log;

private:
    ScriptClient& client_;
    std::size_t looked_ = 0;
};

std::vector<Kind> kinds(const std::vector<Received>& messages)
{
    std::vector<Kind> k;
    for (const auto& m : messages)
        k.push_back(m.kind);
    return k;
}

template <typename Record> Record as(const Received& m) { return *msg::decode<Record>(m.payload); }

double speedOf(const msg::Ball& b) { return std::hypot(b.state.vx, b.state.vy); }

// From a paddle at `from` to one at `to`, the shorter way: -180..180.
double signedDistance(double from, double to) { return std::fmod(to - from + 540.0, 360.0) - 180.0; }

class GameCourseTest : public LoopbackGameTest {
protected:
    // Each step advances the server, pumps network events without waiting and drains both taps.
    // This keeps Pings answered during long runs and lets has() and last() see everything up to
    // this tick; tap0 and tap1 must exist before the first call.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            LoopbackGameTest::tick();
            net::pumpEvents(0);
            tap0->drain();
            tap1->drain();
        }
    }
    // Only P0's log is checked for GameOver.
    bool over() const { return tap0->has(Kind::GameOver); }

    // P0's angle, read back by stopping it (the answer is the PlayerPos with
    // speed 0; earlier ones answered the nudges).
    float stopAndReadAngle()
    {
        // Any PlayerPos for P1, or with a nonzero speed, is skipped. The loop also stops when
        // until times out without a PlayerPos, so it cannot spin on an empty result.
        p0->send(msg::SetSpeed{0});
        for (int i = 0; i < 100; ++i) {
            const auto got = tap0->until(Kind::PlayerPos);
            if (got.empty() || got.back().kind != Kind::PlayerPos)
                break;
            const auto pos = as<msg::PlayerPos>(got.back());
            if (pos.id == 0 && pos.speed == 0)
                return pos.angle;
        }
        ADD_FAILURE() << "P0's angle did not come back";
        return 0;
    }

    ScriptClient* p0 = nullptr;
    ScriptClient* p1 = nullptr;
    // Created by the test after both joins; tick() and over() dereference them.
    std::unique_ptr<Tap> tap0, tap1;
};

TEST_F(GameCourseTest, FromJoiningToGameOver)
{
    SeededRandom seeded;
    base::ScopedRandom useSeeded{seeded};
    p0 = &join("P0");
    p1 = &join("P1");
    // Connects but never logs in; the test checks that it receives nothing at all.
    ScriptClient& stranger = connect();
    sync(*p0);
    sync(*p1);
    tap0 = std::make_unique<Tap>(*p0);
    tap1 = std::make_unique<Tap>(*p1);

    // 1. Joining: the first paddle starts the game, the second goes opposite.
    p0->send(msg::ChangeTeam{1});
    auto got = tap0->until(Kind::SRChangeTeam);
    ASSERT_EQ(kinds(got), (std::vector<Kind>{Kind::PlayerJoin, Kind::NewRound, Kind::SRChangeTeam}));
    const msg::PlayerJoin join0 = as<msg::PlayerJoin>(got[0]);
    const float a = join0.angle;
    EXPECT_EQ(join0, (msg::PlayerJoin{0, 1, 10, a, 0}));
    // The join angle is expected on a 0.1-degree grid from 0 to 359.8.
    EXPECT_NEAR(a * 10, std::round(a * 10), 1e-3);
    EXPECT_GE(a, 0);
    EXPECT_LE(a, 359.8f + 1e-4f);
    EXPECT_EQ(as<msg::NewRound>(got[1]).lives, 10);
    EXPECT_EQ(as<msg::SRChangeTeam>(got[2]).result, 0);
    // P1 sees the same broadcasts, but not the SRChangeTeam, which only the requester gets.
    EXPECT_EQ(kinds(tap1->until(Kind::NewRound)), (std::vector<Kind>{Kind::PlayerJoin, Kind::NewRound}));

    p1->send(msg::ChangeTeam{2});
    got = tap1->until(Kind::SRChangeTeam);
    ASSERT_EQ(kinds(got), (std::vector<Kind>{Kind::PlayerJoin, Kind::SRChangeTeam}));
    const float b = as<msg::PlayerJoin>(got[0]).angle;
    // Opposite means a + 180 wrapped once. For example, a = 250 gives 70; a = 180 gives exactly
    // 360, not 0, because the test is > and not >=.
    EXPECT_EQ(as<msg::PlayerJoin>(got[0]), (msg::PlayerJoin{1, 2, 10, a + 180 > 360 ? a + 180 - 360 : a + 180, 0}));
    EXPECT_EQ(kinds(tap0->until(Kind::PlayerJoin)), (std::vector<Kind>{Kind::PlayerJoin}));

    // 2. Steering, and requests that change nothing.
    p0->send(msg::AddSpeed{30});
    for (Tap* t : {tap0.get(), tap1.get()}) {
        got = t->until(Kind::PlayerPos);
        ASSERT_EQ(kinds(got), (std::vector<Kind>{Kind::PlayerPos}));
        EXPECT_EQ(as<msg::PlayerPos>(got[0]), (msg::PlayerPos{0, a, 10}));
    }
    p0->send(msg::Brake{1});
    for (Tap* t : {tap0.get(), tap1.get()}) {
        got = t->until(Kind::PlayerState);
        ASSERT_EQ(kinds(got), (std::vector<Kind>{Kind::PlayerState}));
        EXPECT_EQ(as<msg::PlayerState>(got[0]), (msg::PlayerState{0, 1, a, 10}));
    }

    // Four bytes holding a float NaN, used as a raw speed payload; the {0, 0} payload below is
    // only two bytes long.
    net::Bytes notANumber(4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(notANumber.data(), &nan, 4);
    // The batch ends with Brake 0, whose PlayerState marks the point by which every earlier
    // request in the batch has been handled.
    p0->send(msg::Brake{1});
    p0->sendRaw(Kind::AddSpeed, {0, 0});
    p0->sendRaw(Kind::AddSpeed, notANumber);
    p0->sendRaw(Kind::SetSpeed, notANumber);
    p0->send(msg::Brake{2});
    p0->send(msg::ChangeTeam{7});
    stranger.send(msg::RequestBall{});
    stranger.send(msg::RequestScores{});
    stranger.send(msg::AddSpeed{5});
    p0->send(msg::Brake{0});
    for (Tap* t : {tap0.get(), tap1.get()}) {
        got = t->until(Kind::PlayerState);
        // The second Brake 1 and the bad requests say nothing.
        ASSERT_EQ(kinds(got), (std::vector<Kind>{Kind::PlayerState}));
        EXPECT_EQ(as<msg::PlayerState>(got[0]), (msg::PlayerState{0, 0, a, 10}));
    }
    p0->send(msg::RequestBall{});
    p0->send(msg::RequestScores{});
    // The answers arrive in request order.
    EXPECT_EQ(kinds(tap0->until(Kind::Scores)), (std::vector<Kind>{Kind::Ball, Kind::Scores}));
    EXPECT_TRUE(sync(*p1).empty()) << "answers go to the asker alone";
    // Waits 200 ms, long enough for any answer to the stranger's three requests to have arrived.
    testing_support::pumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(stranger.received().empty());
    tap1->drain();
    // Leaves only post-serve messages for the checks on P1 below.
    tap1->skipAll();

    // The serve, 3 s after the start.
    tick(601);
    ASSERT_TRUE(tap1->has(Kind::Ball));
    const msg::Ball serve = tap1->last<msg::Ball>();
    EXPECT_EQ(serve.wall, 0);
    EXPECT_EQ(serve.state.x, 512);
    EXPECT_EQ(serve.state.y, 384);
    EXPECT_NEAR(speedOf(serve), 1, 1e-6);
    // The serve direction is expected to be a whole number of degrees.
    const double serveDirection = degrees(std::atan2(serve.state.vy, serve.state.vx));
    EXPECT_NEAR(serveDirection, std::round(serveDirection), 1e-4);

    // 4. P0 sets up beside P1 and jumps onto it until somebody drops out.
    int passes = 0;
    // Each pass nudges P0 until it sits 21.25 plus or minus 0.75 degrees from P1, just outside the
    // 20-degree touch range where a jump is refused. P0 then creeps toward P1 and jumps, ticking
    // until that jump ends. The pass limit of 6 bounds the run if nobody drops out.
    while (!over() && passes < 6) {
        ++passes;
        double apart = 0;
        for (int nudge = 0; nudge < 20 && !over(); ++nudge) {
            apart = signedDistance(stopAndReadAngle(), b);
            // Example: apart 40 gives off 18.75 and speed sqrt(18.75), about 4.33, toward P1, then
            // 177 ticks. Apart 15 gives off -6.25 and speed 2.5 away from P1, then 104 ticks.
            const double off = std::fabs(apart) - 21.25;
            if (std::fabs(off) <= 0.75)
                break;
            // A paddle let go at speed v glides about v * v degrees.
            const double speed = std::min(10.0, std::sqrt(std::fabs(off)));
            const double toward = (apart > 0) == (off > 0) ? 1 : -1;
            p0->send(msg::SetSpeed{static_cast<float>(toward * speed)});
            tick(static_cast<int>(speed * 40) + 4);
        }
        if (over())
            break;
        // Jumping keeps a paddle's speed, so this 0.4 carries P0 over P1 while it is in the air.
        p0->send(msg::SetSpeed{apart > 0 ? 0.4f : -0.4f});
        p0->send(msg::RequestJump{});
        got = tap0->until(Kind::Jump);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(as<msg::Jump>(got.back()).phase, 0);
        // last() already sees the phase-0 Jump just received, so the loop waits for phase 2, the
        // end of the jump.
        for (int step = 0; step < 4000 && !over(); ++step) {
            tick();
            if (tap0->last<msg::Jump>().phase == 2)
                break;
        }
    }
    ASSERT_TRUE(over()) << "nobody dropped out";
    // Lets trailing messages after the GameOver arrive.
    tick(10);

    // Bounce damage follows every third landing on P1.
    for (Tap* t : {tap0.get(), tap1.get()}) {
        int landings = 0;
        for (const auto& m : t->log) {
            if (m.kind == Kind::Jump) {
                const auto j = as<msg::Jump>(m);
                // A phase-1 Jump counts as a landing and phase 2 ends the jump, resetting the
                // count; phase 0 leaves it unchanged.
                landings = j.phase == 1 ? landings + 1 : j.phase == 2 ? 0 : landings;
            }
            if (m.kind == Kind::BounceDamage) {
                EXPECT_EQ(as<msg::BounceDamage>(m), (msg::BounceDamage{1, 0}));
                EXPECT_EQ(landings % 3, 0);
                EXPECT_GT(landings, 0);
            }
        }
    }

    // 3. and the end, in every message P1 received.
    const auto& log = tap1->log;
    std::optional<double> previousSpeed;
    std::optional<msg::BallHit> lastHit;
    const std::uint8_t teamOf[] = {1, 2};
    std::size_t deadAt = log.size();
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Received& m = log[i];
        if (m.kind == Kind::Ball) {
            const auto ball = as<msg::Ball>(m);
            // A wall-1 Ball lies more than 420 from the centre. Its speed is 0.95 times the speed
            // of the previous Ball, with 1.2 as the floor. For example, 2.0 becomes 1.9 and 1.0
            // becomes 1.2; previousSpeed follows every Ball, not only the wall ones.
            if (ball.wall == 1) {
                EXPECT_GT(std::hypot(ball.state.x - 512, ball.state.y - 384), 420);
                if (previousSpeed) {
                    EXPECT_NEAR(speedOf(ball), std::max(0.95 * *previousSpeed, 1.2), 1e-4);
                }
            }
            previousSpeed = speedOf(ball);
        }
        if (m.kind == Kind::BallHit) {
            const auto hit = as<msg::BallHit>(m);
            ASSERT_LT(hit.id, 2);
            EXPECT_LE(hit.points, 10);
            // The other team's hit can take the last point away.
            if (hit.points == 0) {
                EXPECT_NE(hit.team, teamOf[hit.id]);
            }
            ASSERT_LT(i + 1, log.size());
            // Each BallHit must be followed immediately by a Ball whose teamInPlay is the hit's
            // team.
            ASSERT_EQ(log[i + 1].kind, Kind::Ball);
            EXPECT_EQ(as<msg::Ball>(log[i + 1]).state.teamInPlay, hit.team);
            lastHit = hit;
        }
        if (m.kind == Kind::Lostball) {
            ASSERT_TRUE(lastHit);
            // A lost ball costs the points of the most recent hit.
            EXPECT_EQ(as<msg::Lostball>(m).damage, lastHit->points);
        }
        // Only the first PlayerDead is kept.
        if (m.kind == Kind::PlayerDead && deadAt == log.size())
            deadAt = i;
    }
    ASSERT_LT(deadAt + 3, log.size());
    const std::uint8_t out = as<msg::PlayerDead>(log[deadAt]).id;
    // Players 0 and 1 are on teams 1 and 2. If player 1 is out, team 1 wins, won[0] becomes 1, and
    // GameOver names the surviving player 0.
    const std::uint8_t winner = teamOf[1 - out];
    EXPECT_EQ(as<msg::Ball>(log[deadAt + 1]), (msg::Ball{{0, 512, 384, 0, 0}, 0}));
    std::array<std::int16_t, 4> won{};
    won[winner - 1] = 1;
    EXPECT_EQ(as<msg::Scores>(log[deadAt + 2]).gamesWon, won);
    EXPECT_EQ(as<msg::GameOver>(log[deadAt + 3]), (msg::GameOver{winner, static_cast<std::uint8_t>(1 - out)}));
    EXPECT_TRUE(stranger.received().empty());
}

} // namespace
