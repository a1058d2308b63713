/*
 * Tests the server core without recording: how elapsed milliseconds are split into physics
 * sub-steps, how free player ids are picked, start and stop in any order, and a busy port. The
 * ServerWithClock fixture installs a manual clock before building a dedicated server. Its tickAt
 * sets that clock and runs one update, so the Shutdown, keep-alive Ping and silent-player tests
 * control time to the millisecond. Players are removed only by the keep-alive timeouts shown, and
 * their connections stay open.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/clock.h"
#include "server/server.h"
#include "tests/support/script_client.h"

using testing_support::ScriptClient;

namespace {

TEST(ServerTick, SubStepsAreFiveMillisecondsThenTheRest)
{
    const struct {
        std::uint64_t elapsed;
        // The expected step lengths are in seconds, rounded through float the way the server's dt
        // is, so the comparison is exact. For example, 12 ms gives 5, 5 and 2.
        std::vector<double> steps;
    } cases[] = {
        {0, {}},
        {3, {static_cast<double>(0.003f)}},
        {5, {static_cast<double>(0.005f)}},
        {12, {static_cast<double>(0.005f), static_cast<double>(0.005f), static_cast<double>(0.002f)}},
    };
    for (const auto& c : cases) {
        std::vector<double> steps;
        cServer::forEachSubStep(c.elapsed, [&](double dt) { steps.push_back(dt); });
        EXPECT_EQ(steps, c.steps) << c.elapsed;
    }
    // Pins the rounding: 0.005f widened to double is not 0.005, so exact equality would fail if
    // the steps were computed in double.
    EXPECT_EQ(static_cast<double>(0.005f), 0.004999999888241291);
}

cNetPlayer computerPlayer(std::uint8_t id)
{
    cNetPlayer p({}, "K");
    p.id = id;
    return p;
}

TEST(ServerIds, FreeIdIsTheLowestUnusedOr255)
{
    cServer server(ServerRole::Embedded);
    EXPECT_EQ(server.getFreeId(), 0);
    for (std::uint8_t id : {0, 1, 3})
        server.computerPlayers.push_back(computerPlayer(id));
    // With ids 0, 1 and 3 taken, 2 is the lowest gap.
    EXPECT_EQ(server.getFreeId(), 2);
    // The player passed in does not count as using its own id, so its id 0 is free again.
    EXPECT_EQ(server.getFreeId(&server.computerPlayers.front()), 0);
    server.computerPlayers.clear();
    for (std::uint8_t id = 0; id < 32; ++id)
        server.computerPlayers.push_back(computerPlayer(id));
    // With all of 0 to 31 taken, no id is left.
    EXPECT_EQ(server.getFreeId(), noPlayer);
}

TEST(ServerLifecycle, StopIsSafeWithoutStartAndTwiceAndStartCanRepeat)
{
    cServer server(ServerRole::Embedded);
    server.port = "0";
    // Stopping a server that never started must have no effect.
    server.stop();
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(server.running);
    EXPECT_NE(server.listenPort(), 0);
    server.stop();
    server.stop();
    EXPECT_FALSE(server.running);
    ASSERT_TRUE(server.start());
    EXPECT_NE(server.listenPort(), 0);
}

TEST(ServerLifecycle, PortInUseFailsAndLeavesTheServerStopped)
{
    cServer first(ServerRole::Embedded);
    first.port = "0";
    ASSERT_TRUE(first.start());
    cServer second(ServerRole::Embedded);
    second.port = std::to_string(first.listenPort());
    // A busy port makes start() throw net::Error rather than return false.
    EXPECT_THROW(second.start(), net::Error);
    EXPECT_FALSE(second.running);
    second.port = "0";
    EXPECT_TRUE(second.start()); // a failed start can be retried
}

class ServerWithClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.port = "0";
        ASSERT_TRUE(server.start());
        // One update at the clock's start time sets the baseline for the tests' tick times.
        server.update();
    }
    ScriptClient& join(const std::string& name)
    {
        // unique_ptr keeps each returned reference valid while the vector grows.
        clients.emplace_back(std::make_unique<ScriptClient>());
        ScriptClient& c = *clients.back();
        EXPECT_TRUE(c.connect(server.listenPort()));
        const auto reply = c.login(name);
        // A result of 0 means the login was accepted.
        EXPECT_TRUE(reply && reply->result == 0);
        return c;
    }
    void tickAt(std::uint64_t ms)
    {
        clock.set(ms);
        server.update();
    }

    base::ManualClock clock{100000};
    base::ScopedClock useClock{clock};
    cServer server{ServerRole::Dedicated};
    std::vector<std::unique_ptr<ScriptClient>> clients;
};

TEST_F(ServerWithClock, StopSendsShutdownToEveryPlayerBeforeTheClose)
{
    ScriptClient& a = join("Alice");
    ScriptClient& b = join("Bob");
    server.stop();
    for (ScriptClient* c : {&a, &b}) {
        EXPECT_TRUE(c->waitFor(msg::Kind::Shutdown));
        EXPECT_TRUE(c->waitForClose());
    }
}

TEST_F(ServerWithClock, KeepAlivePingsAndRemovesSilentPlayersOnly)
{
    ScriptClient& alice = join("Alice"); // answers
    ScriptClient& bob = join("Bob");     // silent
    ScriptClient& carol = join("Carol"); // silent
    // Every join happens before the clock moves, so each player's login time is the clock's start
    // value.
    const std::uint64_t login = 100000;

    // Exactly 60000 ms of silence sends no Ping; one millisecond more does.
    tickAt(login + 60000);
    for (ScriptClient* c : {&alice, &bob, &carol})
        EXPECT_FALSE(c->waitFor(msg::Kind::Ping, std::chrono::milliseconds(200))) << "no Ping before 60 s";
    tickAt(login + 60001);
    for (ScriptClient* c : {&alice, &bob, &carol})
        ASSERT_TRUE(c->waitFor(msg::Kind::Ping));
    alice.send(msg::Pong{});
    // Waits until the server has stored Alice's Pong at the current clock time.
    testing_support::pumpUntil([&] { return server.players.findById(0)->lastPongTime == login + 60001; });

    // At 30000 ms after the Ping, the silent players stay; at 30001 they are removed.
    tickAt(login + 60001 + 30000);
    EXPECT_EQ(server.players.size(), 3u);
    tickAt(login + 60001 + 30001); // both silent players leave in one tick
    EXPECT_EQ(server.players.size(), 1u);
    const auto first = alice.waitFor<msg::PlayerQuit>();
    const auto second = alice.waitFor<msg::PlayerQuit>();
    ASSERT_TRUE(first && second);
    // The quits arrive in id order.
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 2);
    // Their connections stay open; they may log in again.
    EXPECT_FALSE(bob.closed());
    const auto again = bob.login("Bob");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->result, 0);
    // Bob gets id 1 back, the lowest free id.
    EXPECT_EQ(again->playerId, 1);

    // A player whose Pong is newer than its Ping stays for ever.
    for (std::uint64_t t = login + 100000; t < login + 700000; t += 10000) {
        // Each tick comes 10 s after the last, and the fresh Pong keeps Alice on the server well
        // past the 90 s that removed the silent players.
        tickAt(t);
        server.players.findById(0)->lastPongTime = t;
    }
    EXPECT_NE(server.players.findById(0), nullptr);
}

TEST_F(ServerWithClock, PlayerNeverPingedIsPingedAtTheNextTick)
{
    join("Alice");
    // With both times at zero, the player looks as if it was never pinged.
    server.players.findById(0)->lastPingTime = 0;
    server.players.findById(0)->lastPongTime = 0;
    tickAt(100001);
    EXPECT_TRUE(clients[0]->waitFor(msg::Kind::Ping));
}

TEST_F(ServerWithClock, AClockJumpIsCutToOneSecondOfPhysics)
{
    tickAt(100000);
    std::uint64_t before = 0;
    // 200 sub-steps of 5 ms make maxTickMs 1000 ms.
    cServer::forEachSubStep(cServer::maxTickMs, [&](double) { ++before; });
    EXPECT_EQ(before, 200u);
    // A jump of three billion milliseconds is cut to maxTickMs of physics.
    tickAt(100000 + 3'000'000'000ULL); // returns promptly instead of running weeks of steps
    EXPECT_TRUE(server.running);
}

} // namespace
