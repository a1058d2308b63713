// Limits of the server against peers that misbehave: the login deadline,
// the guess throttle per address and the idle state of the loop.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/peer_log.h"
#include "server/guess_throttle.h"
#include "server/server.h"
#include "tests/support/script_client.h"

using testing_support::pumpFor;
using testing_support::pumpUntil;
using testing_support::ScriptClient;
using namespace std::chrono_literals;

namespace {

class ServerLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::resetPeerLog();
        server.port = "0";
        ASSERT_TRUE(server.start());
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        printed += testing::internal::GetCapturedStdout();
        if (HasFailure())
            std::fprintf(stderr, "%s", printed.c_str());
    }
    std::string output()
    {
        printed += testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return printed;
    }
    ScriptClient& connect()
    {
        clients.push_back(std::make_unique<ScriptClient>());
        EXPECT_TRUE(clients.back()->connect(server.listenPort()));
        pumpFor(10ms);
        return *clients.back();
    }
    // Ticks the server at the manual clock's time and lets traffic settle.
    void tickAt(std::uint64_t ms)
    {
        clock.set(ms);
        server.update();
        pumpFor(20ms);
    }

    base::ManualClock clock{50000};
    base::ScopedClock useClock{clock};
    cServer server{ServerRole::Dedicated};
    std::vector<std::unique_ptr<ScriptClient>> clients;
    std::string printed;
};

TEST_F(ServerLimitsTest, AConnectionThatDoesNotLogInWithinTenSecondsIsClosed)
{
    server.password = "secret";
    ScriptClient& idle = connect();
    ScriptClient& refused = connect();
    ScriptClient& player = connect();
    tickAt(55000);
    ASSERT_TRUE(refused.login("R", "wrong"));    // a refusal does not restart the clock
    ASSERT_TRUE(player.login("P", "secret"));
    tickAt(59999);
    EXPECT_FALSE(idle.closed());
    EXPECT_FALSE(refused.closed());
    tickAt(60000);
    EXPECT_TRUE(idle.waitForClose(2s));
    EXPECT_TRUE(refused.waitForClose(2s));
    tickAt(200000);
    EXPECT_FALSE(player.closed()) << "a logged-in player stays";
    EXPECT_EQ(server.players.size(), 1u);
    const std::string out = output();
    const std::string line = "Client 127.0.0.1 did not log in, connection closed\n";
    std::size_t lines = 0;
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << out;
}

TEST_F(ServerLimitsTest, TenWrongGuessesFromAnAddressStopTheComparingAcrossConnections)
{
    server.password = "secret";
    server.rconPassword = "admin";
    // Two connections with four wrong passwords each, then two failed "/rcon" lines.
    ScriptClient& first = connect();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(first.login("A", "guess")->result, 4);
    ScriptClient& second = connect();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(second.login("B", "guess")->result, 4);
    ScriptClient& third = connect();
    ASSERT_EQ(third.login("C", "secret")->result, 0) << "nine failures: still compared";
    third.send(msg::SendChat{"/rcon wrong"});
    pumpFor(20ms);
    EXPECT_EQ(output().find("Too many wrong passwords"), std::string::npos);
    third.send(msg::SendChat{"/rcon wrong"});
    pumpFor(20ms);
    EXPECT_NE(output().find("Too many wrong passwords from 127.0.0.1"), std::string::npos);

    // From the tenth failure on, the right passwords are refused unseen.
    ScriptClient& fourth = connect();
    EXPECT_EQ(fourth.login("D", "secret")->result, 4);
    clock.advance(600);
    third.send(msg::SendChat{"/rcon admin"});
    pumpFor(20ms);
    EXPECT_EQ(server.rconAdminId, noPlayer);

    // The window slides: 60 s after the failures, guesses are compared again.
    clock.advance(60000);
    ScriptClient& fifth = connect();
    EXPECT_EQ(fifth.login("E", "secret")->result, 0);
}

// One address connecting and leaving as fast as it can: its connect and
// leave lines count against the same 5 a second as every other line it
// causes, and one line tells how many were held back. (In this one process
// the test's clients say "Disconnecting 127.0.0.1" as they leave, which
// counts against the same address.)
TEST_F(ServerLimitsTest, ConnectAndLeaveChurnFromOneAddressPrintsAtMostItsLimit)
{
    constexpr int cycles = 40;
    for (int i = 0; i < cycles; ++i) {
        ScriptClient client;
        ASSERT_TRUE(client.connect(server.listenPort()));
        client.close();
    }
    ASSERT_TRUE(pumpUntil([&] { return server.idle(); }, 5s));
    const auto count = [](const std::string& text, const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };
    std::string out = output();
    const std::size_t connects = count(out, "A computer connected from 127.0.0.1\n");
    const std::size_t leaves = count(out, "Computer 127.0.0.1 disconnected\n");
    const std::size_t closes = count(out, "Disconnecting 127.0.0.1: ");
    EXPECT_GE(connects, 1u) << out;
    EXPECT_EQ(connects + leaves + closes, static_cast<std::size_t>(base::peerLinesPerSecond)) << out;

    tickAt(51000); // the next second: the summary of the first
    out = output();
    EXPECT_NE(out.find("... " + std::to_string(3 * cycles - base::peerLinesPerSecond) +
                       " more messages from 127.0.0.1 not shown\n"),
              std::string::npos)
        << out;
    EXPECT_LT(out.size(), 2000u) << out;
}

// Each kind of line that a client causes, caused a dozen times within one
// second from 127.0.0.1: the second shows 5 lines of the address, the kind's
// among them, and the next one says how many were held back.
TEST_F(ServerLimitsTest, EachKindOfLineAClientCausesCountsAgainstItsAddress)
{
    using Clients = std::vector<std::unique_ptr<ScriptClient>>;
    const auto newClient = [](cServer& s, Clients& all) -> ScriptClient& {
        all.push_back(std::make_unique<ScriptClient>());
        EXPECT_TRUE(all.back()->connect(s.listenPort()));
        return *all.back();
    };
    const auto player = [&](cServer& s, Clients& all) { EXPECT_EQ(newClient(s, all).login("P", "secret")->result, 0); };
    struct Case {
        const char* name;
        std::function<void(cServer&, Clients&)> before; // in the second before
        std::function<void(cServer&, Clients&)> flood;
        const char* line;
    };
    const Case cases[] = {
        {"logins and leaves", [](cServer&, Clients&) {},
         [&](cServer& s, Clients& all) {
             for (int i = 0; i < 12; ++i) {
                 ScriptClient& c = newClient(s, all);
                 EXPECT_EQ(c.login("n" + std::to_string(i), "secret")->result, 0);
                 c.close();
             }
         },
         "Client JoinGame - Nickname: n0\n"},
        {"wrong passwords", [](cServer&, Clients&) {},
         [&](cServer& s, Clients& all) {
             for (int i = 0; i < 3; ++i) {
                 ScriptClient& c = newClient(s, all);
                 for (int guess = 0; guess < 5; ++guess)
                     c.send(msg::LoginRequest{"G", msg::protocolVersion, "guess"});
                 EXPECT_TRUE(c.waitForClose(2s));
             }
         },
         "Client Login - client submitted wrong password\n"},
        {"refused purchases", player,
         [](cServer&, Clients& all) {
             for (int i = 0; i < 12; ++i)
                 all.back()->send(msg::BuyPowerUp{});
         },
         "PowerUp buy ignored\n"},
        {"refused uses", player,
         [](cServer&, Clients& all) {
             for (int i = 0; i < 12; ++i)
                 all.back()->send(msg::UsePowerUp{});
         },
         "PowerUp use ignored\n"},
        {"chat command errors", player,
         [](cServer&, Clients& all) {
             for (int i = 0; i < 12; ++i)
                 all.back()->send(msg::SendChat{"/rcon wrong"});
         },
         "RCon login failed for player P (127.0.0.1)\n"},
    };
    const auto count = [](const std::string& text, const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::resetPeerLog();
        cServer caseServer{ServerRole::Dedicated};
        caseServer.port = "0";
        caseServer.password = "secret";
        caseServer.rconPassword = "admin";
        ASSERT_TRUE(caseServer.start());
        Clients clients;
        c.before(caseServer, clients);
        pumpFor(20ms);
        clock.advance(1000);
        const std::size_t mark = output().size();
        c.flood(caseServer, clients);
        pumpFor(50ms);
        const std::string second = output().substr(mark);
        clock.advance(1000);
        base::flushPeerLog();
        const std::string next = output().substr(mark + second.size());

        // Not counted: the server's own lines, and the lock-out notice that
        // an address gets at most once a minute and the operator always sees.
        std::size_t lines = 0;
        for (std::size_t at = 0, end; (end = second.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = second.substr(at, end - at);
            lines += line.starts_with("Master server") || line.starts_with("Too many wrong passwords from") ? 0 : 1;
        }
        EXPECT_EQ(lines, static_cast<std::size_t>(base::peerLinesPerSecond)) << second;
        EXPECT_GE(count(second, c.line), 1u) << second;
        EXPECT_NE(next.find(" more messages from 127.0.0.1 not shown\n"), std::string::npos) << next;
    }
}

TEST(GuessThrottle, CountsFailuresPerBlockOverASlidingMinute)
{
    cGuessThrottle throttle;
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(throttle.addFailure("a", 1000 + i));
    EXPECT_FALSE(throttle.throttled("a", 2000));
    EXPECT_TRUE(throttle.addFailure("a", 2000)) << "the tenth starts the throttle";
    EXPECT_FALSE(throttle.addFailure("a", 2001)) << "and is reported once";
    EXPECT_TRUE(throttle.throttled("a", 2002));
    EXPECT_FALSE(throttle.throttled("b", 2002));
    // Ten failures within the last minute hold it; the eleventh one counts too.
    EXPECT_TRUE(throttle.throttled("a", 61000));
    EXPECT_FALSE(throttle.throttled("a", 61001));
}

TEST_F(ServerLimitsTest, TheServerIsIdleOnlyWithoutConnectionsAndComputerPlayers)
{
    EXPECT_TRUE(server.idle());
    {
        ScriptClient& c = connect();
        EXPECT_FALSE(server.idle());
        c.close();
        ASSERT_TRUE(pumpUntil([&] { return server.idle(); }));
    }
    server.addComputerPlayer(1, 1);
    EXPECT_FALSE(server.idle());
}

} // namespace
