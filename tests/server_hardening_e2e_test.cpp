// The real floeclash-server against hostile and careless use: peers that
// never log in, password guessing from one address, configuration files it
// cannot read, console floods and control characters in names. Peers come
// from many 127.0.0.x source addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/support/raw_peer.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

using namespace std::chrono_literals;
using testing_support::freePort;
using testing_support::RawPeer;
using testing_support::ServerProcess;

namespace {

using Clock = std::chrono::steady_clock;

std::string source(int lastByte) { return "127.0.0." + std::to_string(lastByte); }

class RunningServer {
public:
    explicit RunningServer(const std::string& more = "") : port(freePort())
    {
        process.writeFile("Floeclash.xml",
                          "<server port=\"" + std::to_string(port) + "\" mode=\"1\" maxplayers=\"32\" maxspecs=\"0\" " +
                              more + "/>");
        process.start();
        EXPECT_TRUE(process.waitForOutput("is running!")) << process.output();
    }
    ~RunningServer()
    {
        process.signal(SIGINT);
        process.waitForExit();
    }
    std::uint16_t port;
    ServerProcess process;
};

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// 16 idle peers from each of 16 addresses fill all 256 places; 299 more
// from 23 other addresses re-open their half-done handshakes as fast as
// they are closed. A player still gets in at once, every time, and every
// idle peer is gone 10 s after its handshake. The probes run for 12 s: one
// whole login deadline with the attack going on, and past it.
TEST(ServerHardening, PeersThatNeverLogInCannotLockPlayersOut)
{
    RunningServer server;
    std::vector<RawPeer> idle;
    for (int address = 2; address <= 17; ++address) {
        for (int i = 0; i < 16; ++i) {
            idle.emplace_back();
            ASSERT_TRUE(idle.back().open(source(address), server.port));
        }
    }
    const auto idleOpened = Clock::now();
    std::vector<RawPeer> halfOpen(299);
    const auto reopen = [&] {
        for (std::size_t i = 0; i < halfOpen.size(); ++i)
            if (!halfOpen[i].alive())
                halfOpen[i].open(source(18 + static_cast<int>(i % 23)), server.port, false);
    };

    int probes = 0;
    while (Clock::now() - idleOpened < 12s) {
        reopen();
        const auto start = Clock::now();
        RawPeer player;
        ASSERT_TRUE(player.open(source(1), server.port)) << "probe " << probes;
        ASSERT_TRUE(player.send(msg::LoginRequest{"Player", msg::protocolVersion, ""}));
        EXPECT_EQ(player.waitForLoginResult(1s), std::uint8_t{0}) << "probe " << probes;
        EXPECT_LT(Clock::now() - start, 1s) << "probe " << probes;
        ++probes;
        player.close();
        if (Clock::now() - idleOpened >= 11s) {
            for (std::size_t i = 0; i < idle.size(); ++i)
                EXPECT_FALSE(idle[i].alive()) << "idle peer " << i << " still open after 11 s";
            break;
        }
        const auto pause = Clock::now() + 500ms;
        while (Clock::now() < pause)
            reopen();
    }
    EXPECT_GE(probes, 15);
}

// Five wrong guesses on each of many connections from one address: after the
// tenth wrong one, guesses are no longer compared, so the right password as
// the 50th guess is refused; another address logs in with it at once.
TEST(ServerHardening, GuessingIsThrottledPerAddressAcrossConnections)
{
    RunningServer server("password=\"right\"");
    int guesses = 0;
    std::optional<std::uint8_t> fiftieth;
    for (int connection = 0; connection < 40; ++connection) {
        RawPeer guesser;
        ASSERT_TRUE(guesser.open(source(2), server.port));
        for (int i = 0; i < 5; ++i) {
            ++guesses;
            const std::string guess = guesses == 50 ? "right" : "wrong" + std::to_string(guesses);
            ASSERT_TRUE(guesser.send(msg::LoginRequest{"Guesser", msg::protocolVersion, guess}));
            const auto result = guesser.waitForLoginResult(2s);
            ASSERT_TRUE(result) << "guess " << guesses;
            if (guesses == 50)
                fiftieth = result;
        }
        EXPECT_TRUE(guesser.waitForClose(2s)) << "five strikes close the connection";
    }
    EXPECT_EQ(fiftieth, std::uint8_t{4});

    RawPeer player;
    ASSERT_TRUE(player.open(source(3), server.port));
    ASSERT_TRUE(player.send(msg::LoginRequest{"Player", msg::protocolVersion, "right"}));
    EXPECT_EQ(player.waitForLoginResult(1s), std::uint8_t{0});
    const std::string output = server.process.output();
    EXPECT_EQ(count(output, "Too many wrong passwords from 127.0.0.2"), 1u) << output;
    EXPECT_EQ(output.find("wrong1"), std::string::npos);
}

// A file the server cannot read ends the start; the file stays as it was.
TEST(ServerHardening, AConfigurationFileThatCannotBeReadEndsTheStartAndStays)
{
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    std::string attributes = "<server";
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    attributes += "/>";
    std::string levels17;
    for (int i = 0; i < 17; ++i)
        levels17 = "<a>" + levels17 + "</a>";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"200,000 levels", deep},
        {"100,000 attributes", attributes},
        {"cut short", "<server name=\"My Server\" password=\"secret\" rcon=\"adm"},
        {"17 small levels", levels17},
    };
    for (const auto& c : cases) {
        ServerProcess server;
        server.writeFile("Floeclash.xml", c.text);
        const auto start = Clock::now();
        server.start();
        EXPECT_EQ(server.waitForExit(2s), 1) << c.name << "\n" << server.output();
        EXPECT_LT(Clock::now() - start, 2s) << c.name;
        EXPECT_NE(server.output().find("Could not start server: Cannot read Floeclash.xml: "), std::string::npos)
            << c.name << "\n" << server.output();
        EXPECT_EQ(server.output().find("No Config File found"), std::string::npos) << c.name;
        EXPECT_TRUE(server.readFile("Floeclash.xml") == c.text) << c.name;
    }
}

// 248 peers from 16 addresses flood too-short LoginRequests: the console
// shows a few lines a second per address and says how many it held back.
TEST(ServerHardening, AFloodOfBadMessagesCannotFloodTheConsole)
{
    RunningServer server;
    std::vector<RawPeer> peers(248);
    for (std::size_t i = 0; i < peers.size(); ++i)
        ASSERT_TRUE(peers[i].open(source(2 + static_cast<int>(i % 16)), server.port));
    const net::Bytes tooShort{1};
    const auto start = Clock::now();
    int sent = 0;
    while (Clock::now() - start < 5s) {
        // 20 frames a peer every 50 ms stay under the session's frame rate.
        for (RawPeer& peer : peers)
            for (int i = 0; i < 20; ++i)
                sent += peer.send(msg::Kind::LoginRequest, tooShort) ? 1 : 0;
        const auto next = Clock::now() + 50ms;
        while (Clock::now() < next)
            for (RawPeer& peer : peers)
                peer.alive();
    }
    testing_support::pumpFor(1200ms);
    const std::string output = server.process.output();
    EXPECT_GT(sent, 100000);
    EXPECT_LT(output.size(), 200u * 1024) << sent;
    EXPECT_GE(count(output, "Dropping LoginRequest from 127.0.0."), 16u);
    EXPECT_NE(output.find("more messages from 127.0.0.2 not shown"), std::string::npos) << output.substr(0, 4000);
}

// Control characters of both kinds in a nickname reach the console as "?".
TEST(ServerHardening, C1ControlsInANicknameArePrintedAsQuestionMarks)
{
    RunningServer server;
    RawPeer player;
    ASSERT_TRUE(player.open(source(1), server.port));
    ASSERT_TRUE(player.send(msg::LoginRequest{"a\x9b" "2Jb\xc2\x9b" "2Jc", msg::protocolVersion, ""}));
    EXPECT_EQ(player.waitForLoginResult(2s), std::uint8_t{0});
    EXPECT_TRUE(server.process.waitForOutput("Client JoinGame - Nickname: a?2Jb?2Jc\n")) << server.process.output();
}

} // namespace
