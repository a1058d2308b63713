// The real floeclash-server against hostile and careless use: peers that
// never log in, password guessing from one address, configuration files it
// cannot read, console floods and control characters in names. Peers come
// from many 127.0.0.x source addresses. Each test runs in a network
// namespace of its own, so the discovery ports are the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include "net/udp_socket.h"
#include "replay/replay_reader.h"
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
    explicit RunningServer(const std::string& more = "", const std::vector<std::string>& arguments = {})
        : port(freePort())
    {
        process.writeFile("Floeclash.xml",
                          "<server port=\"" + std::to_string(port) + "\" mode=\"1\" maxplayers=\"32\" maxspecs=\"0\" " +
                              more + "/>");
        process.start(arguments);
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
// shows a few lines a second per address and says in one line a second how
// many it held back.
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
    // The lines held back are told for all addresses together, one line a second.
    EXPECT_NE(output.find(" and other addresses not shown\n"), std::string::npos) << output.substr(0, 4000);
    EXPECT_LE(count(output, " not shown\n"), 8u) << output.substr(0, 4000);
}

// Logs in under a fresh nickname and leaves, again and again until `end`;
// answers how many logins were accepted.
int floodLogins(std::uint16_t port, Clock::time_point end)
{
    int accepted = 0;
    for (int n = 0; Clock::now() < end; ++n) {
        RawPeer peer;
        if (!peer.open(source(2), port))
            continue;
        peer.send(msg::LoginRequest{"n" + std::to_string(n), msg::protocolVersion, ""});
        accepted += peer.waitForLoginResult(1s) == std::uint8_t{0} ? 1 : 0;
    }
    return accepted;
}

// Five wrong join passwords a connection (the fifth closes it), again and
// again until `end`; answers how many were refused.
int floodWrongPasswords(std::uint16_t port, Clock::time_point end)
{
    int refused = 0;
    while (Clock::now() < end) {
        RawPeer peer;
        if (!peer.open(source(2), port))
            continue;
        for (int i = 0; i < 5; ++i) {
            peer.send(msg::LoginRequest{"Guesser", msg::protocolVersion, "wrong"});
            refused += peer.waitForLoginResult(1s) == std::uint8_t{4} ? 1 : 0;
        }
        peer.waitForClose(1s);
    }
    return refused;
}

// Eight players without a team ask to buy a power-up, 400 times a second
// each, until `end`; answers how many asked.
int floodPowerUpPurchases(std::uint16_t port, Clock::time_point end)
{
    std::vector<RawPeer> players(8);
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (!players[i].open(source(2), port) ||
            !players[i].send(msg::LoginRequest{"Buyer" + std::to_string(i), msg::protocolVersion, ""}) ||
            players[i].waitForLoginResult(2s) != std::uint8_t{0})
            return 0;
    }
    int asked = 0;
    while (Clock::now() < end) {
        for (RawPeer& player : players)
            for (int i = 0; i < 20; ++i)
                asked += player.send(msg::BuyPowerUp{}) ? 1 : 0;
        const auto next = Clock::now() + 50ms;
        while (Clock::now() < next)
            for (RawPeer& player : players)
                player.alive();
    }
    return asked;
}

// Each kind of console line that one address can make the server print,
// flooded from 127.0.0.2 for 3 s: the console shows at most 5 of its lines
// a second and one line a second telling how many were held back.
TEST(ServerHardening, EachKindOfLineThatOneAddressFloodsIsLimited)
{
    const struct {
        const char* name;
        std::string settings;
        int (*flood)(std::uint16_t, Clock::time_point);
        const char* line;
    } cases[] = {
        {"logins", "", floodLogins, "Client JoinGame - Nickname: n"},
        {"wrong passwords", "password=\"right\"", floodWrongPasswords, "Client Login - client submitted wrong password"},
        {"refused power-ups", "powerups=\"1\"", floodPowerUpPurchases, "PowerUp buy ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningServer server(c.settings);
        const std::size_t mark = server.process.output().size();
        const auto start = Clock::now();
        const int actions = c.flood(server.port, start + 3s);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        testing_support::pumpFor(1200ms); // the last second's summary
        const std::string flooded = server.process.output().substr(mark);
        std::printf("%s from one address: %d in %.1f s, %.0f bytes/s on the console\n", c.name, actions, seconds,
                    static_cast<double>(flooded.size()) / seconds);
        EXPECT_GE(actions, 100);
        EXPECT_NE(flooded.find(c.line), std::string::npos) << flooded.substr(0, 2000);
        EXPECT_NE(flooded.find("more messages from 127.0.0.2 not shown"), std::string::npos)
            << flooded.substr(0, 2000);
        // Five seconds of the address at most, each with 5 lines and a
        // summary, and the server's own "Refusing" line once a second.
        EXPECT_LE(count(flooded, "\n"), 5u * 7u) << flooded.substr(0, 4000);
    }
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

// Typed variants of the remote-administration command, each carrying the
// password, reach nobody: not the other player, not the replay, not the
// console. A plain line after them is relayed and recorded as usual.
TEST(ServerHardening, RconTyposAreNeitherRelayedNorRecorded)
{
    RunningServer server("rcon=\"s3cr3t\"", {"record"});
    testing_support::ScriptClient alice;
    testing_support::ScriptClient bob;
    ASSERT_TRUE(alice.connect(server.port));
    ASSERT_TRUE(alice.login("Alice"));
    ASSERT_TRUE(bob.connect(server.port));
    ASSERT_TRUE(bob.login("Bob"));
    alice.send(msg::ChangeTeam{1}); // starts a game, and its recording
    ASSERT_TRUE(server.process.waitForOutput("Starting Demo Recording to File: replays/")) << server.process.output();

    // Lines starting with "/" may be relayed once every 1500 ms, plain ones
    // every 500 ms: the wait lets a server that took these for chat relay
    // every one of them.
    alice.send(msg::SendChat{"/Rcon s3cr3t"});
    alice.send(msg::SendChat{" /rcon s3cr3t"});
    testing_support::pumpFor(1600ms);
    alice.send(msg::SendChat{"/RCON s3cr3t"});
    alice.send(msg::SendChat{"hello"});

    std::vector<std::string> relayed;
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        for (; !bob.received().empty(); bob.received().pop_front())
            if (bob.received().front().kind == msg::Kind::Chat)
                relayed.push_back(msg::decode<msg::Chat>(bob.received().front().payload)->text);
        return !relayed.empty() && relayed.back() == "hello";
    })) << "no chat line reached Bob";
    EXPECT_EQ(relayed, std::vector<std::string>{"hello"});

    server.process.signal(SIGTERM);
    EXPECT_EQ(server.process.waitForExit(), 0) << server.process.output();
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(server.process.directory() / "replays"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    ReplayReader reader(files[0].string());
    ReplayRecord record;
    std::vector<std::string> recordedChat;
    bool passwordRecorded = false;
    while (reader.next(record)) {
        const std::string payload(record.payload.begin(), record.payload.end());
        passwordRecorded = passwordRecorded || payload.find("s3cr3t") != std::string::npos;
        if (record.kind == static_cast<std::uint8_t>(msg::Kind::Chat))
            recordedChat.push_back(msg::decode<msg::Chat>(net::Bytes(payload.begin(), payload.end()))->text);
    }
    EXPECT_EQ(reader.status(), ReplayReader::Status::Clean) << reader.problem();
    EXPECT_EQ(recordedChat, std::vector<std::string>{"hello"});
    EXPECT_FALSE(passwordRecorded);
    EXPECT_EQ(server.process.output().find("s3cr3t"), std::string::npos) << server.process.output();
}

// Whether a datagram arrives on `socket` within `limit`; takes it.
bool receivedWithin(net::UdpSocket& socket, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (socket.receive(65536))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms)
            return false;
        pollfd waiting{socket.fd(), POLLIN, 0};
        ::poll(&waiting, 1, static_cast<int>(left.count()) + 1);
    }
}

// 200 addresses of one block ask about 10,000 times a second; a lobby in
// another block, asking every 500 ms, is still answered nearly every time.
TEST(ServerHardening, ADiscoveryFloodFromOneBlockDoesNotStarveALobbyOfAnother)
{
    RunningServer server;
    const auto discovery = *net::UdpEndpoint::parse("127.0.0.1", 3516);
    net::UdpSocket lobby;
    ASSERT_TRUE(lobby.bind(3515, "127.0.1.1"));
    bool ready = false;
    for (int ask = 0; ask < 50 && !ready; ++ask) {
        lobby.sendTo(discovery, "hello");
        ready = receivedWithin(lobby, 100ms);
    }
    ASSERT_TRUE(ready) << "the server never answered on its discovery port\n" << server.process.output();

    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        std::vector<net::UdpSocket> sockets(200);
        for (int i = 0; i < 200; ++i)
            sockets[i].bind(0, source(2 + i));
        const auto end = Clock::now() + 20s; // a bound should the test end early
        while (flooding && Clock::now() < end) {
            for (net::UdpSocket& socket : sockets)
                socket.sendTo(discovery, "hello");
            std::this_thread::sleep_for(20ms);
        }
    });
    // Every answer the lobby gets is to one of its asks: one late on a busy
    // machine still counts, as the lobby would still list the server.
    while (receivedWithin(lobby, 200ms)) {
    }
    int answered = 0;
    for (int ask = 0; ask < 20; ++ask) {
        const auto next = Clock::now() + 500ms;
        lobby.sendTo(discovery, "hello");
        for (auto left = 500ms; left > 0ms; left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()))
            answered += receivedWithin(lobby, left) ? 1 : 0;
    }
    flooding = false;
    flood.join();
    while (receivedWithin(lobby, 1s))
        ++answered;
    EXPECT_GE(answered, 18);
    EXPECT_LE(answered, 20);
}

} // namespace
