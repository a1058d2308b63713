// The announcer on loopback: which discovery port a server takes, what it
// answers, and its exchanges with a fake master server, with short timings.
// The tests here use the fixed UDP ports 23515..23525 in place of the real
// ones, so ctest runs them one at a time (RESOURCE_LOCK discovery_ports).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/clock.h"
#include "net/udp_socket.h"
#include "protocol/announcer_messages.h"
#include "server/announcer/announce_snapshot.h"
#include "server/server.h"
#include "tests/fakes/fake_master.h"
#include "tests/support/script_client.h"

using testing_support::FakeMaster;
using testing_support::ScriptClient;
using namespace std::chrono_literals;

namespace {

// firstPort and portCount give the discovery range 23516..23525, the range named in the "No free
// discovery port" message. replyPort, one below it, is where a lobby socket listens for answers.
constexpr std::uint16_t replyPort = 23515;
constexpr std::uint16_t firstPort = 23516;
constexpr int portCount = 10;
// A minimal HTTP 200 whose body starts with 1. The MasterExchange tests show that such a reply
// yields result 1 for both announce and de-announce.
const std::string okReply = "HTTP/1.0 200 OK\r\n\r\n1";

// Steady time that a test can push forward; safe to read from the announcer.
class ShiftableClock : public base::Clock {
public:
    // Real steady time in milliseconds, plus a fixed 1000 so the first reading is never below 1000
    // ms, plus whatever the test has added with advance().
    std::uint64_t nowMs() override
    {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
                   duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
               1000 + offset_;
    }
    // Lets a test jump past the renewal interval without waiting for it in real time.
    void advance(std::uint64_t ms) { offset_ += ms; }

private:
    // Atomic, because the test thread adds to it while the announcer reads it through nowMs().
    std::atomic<std::uint64_t> offset_{0};
};

// Shrinks every timing so that a test runs in tenths of a second: discovery starts after 20 ms and
// a master exchange gives up after 300 ms. The clock stays null unless a test passes one.
cAnnouncerSetup shortSetup(base::Clock* clock = nullptr)
{
    cAnnouncerSetup setup;
    setup.timings.startDelayMs = 20;
    setup.timings.passLimitMs = 200;
    setup.timings.idlePassMs = 100;
    setup.timings.masterConnectTimeoutMs = 300;
    setup.timings.masterExchangeTimeoutMs = 300;
    setup.clock = clock;
    setup.firstDiscoveryPort = firstPort;
    setup.discoveryPortCount = portCount;
    setup.replyPort = replyPort;
    return setup;
}

// Holds a UDP port the way another program might.
class HeldPort {
public:
    // Binds a datagram socket to the given address and port. A failed bind is only recorded in
    // bound_, so the caller can assert on it with its own message.
    HeldPort(const char* address, std::uint16_t port, bool reuseAddress)
        : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        const int on = 1;
        // SO_REUSEADDR is set before bind, because it only has an effect on a later bind.
        if (reuseAddress)
            ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in raw{};
        raw.sin_family = AF_INET;
        raw.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &raw.sin_addr);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&raw), sizeof raw) == 0;
    }
    // Closes the descriptor whether or not the bind worked. Copying is deleted, so each descriptor
    // is closed exactly once.
    ~HeldPort() { ::close(fd_); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

// Binding a throwaway socket proves that nothing holds the port; the socket is released on return.
// Because it uses ASSERT inside a void helper, a caller that must stop has to wrap the call in
// ASSERT_NO_FATAL_FAILURE.
void expectFree(std::uint16_t port)
{
    net::UdpSocket socket;
    ASSERT_TRUE(socket.bind(port)) << "UDP port " << port
                                   << " is taken; is a server or lobby running on this machine?";
}

// Uses EXPECT rather than ASSERT because the function returns a value. On failure the unbound
// socket is still returned, and errno explains the failed bind.
net::UdpSocket boundTo(const std::string& address, std::uint16_t port)
{
    net::UdpSocket socket;
    EXPECT_TRUE(socket.bind(port, address)) << address << ":" << port << ": " << std::strerror(errno);
    return socket;
}

// Sends `bytes` from an ephemeral port of `source` to 127.0.0.1:port.
void probe(const std::string& source, std::uint16_t port, const std::string& bytes)
{
    // Port 0 lets the system pick the sending port; the server answers at replyPort of the source
    // address, not at this port.
    net::UdpSocket socket = boundTo(source, 0);
    EXPECT_TRUE(socket.sendTo(*net::UdpEndpoint::parse("127.0.0.1", port), bytes));
}

// Polls every 2 ms until a datagram arrives or the limit passes. The do-while makes at least one
// attempt, even with a zero limit.
std::optional<net::Datagram> receiveWithin(net::UdpSocket& socket, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        if (auto datagram = socket.receive(65536))
            return datagram;
        std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// Returns the text between the first and the second ';', which is the second field. For example,
// "A;First;0" gives "First".
std::string nameIn(const std::string& reply)
{
    const std::size_t start = reply.find(';') + 1;
    return reply.substr(start, reply.find(';', start) - start);
}

// SetUp fails at once if the reply port or the first discovery port is already held, since another
// server there would answer in place of the one under test.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(expectFree(replyPort));
        ASSERT_NO_FATAL_FAILURE(expectFree(firstPort));
    }

    // The listen port "0" leaves the choice to the system. The master host and port are set only
    // when masterPort is non-zero. Tests pass mode 1 for a server that only answers lobbies and
    // mode 0 for a public one that is announced.
    std::unique_ptr<cServer> startServer(const std::string& name, std::int32_t mode, cAnnouncerSetup setup,
                                         std::uint16_t masterPort = 0)
    {
        auto server = std::make_unique<cServer>(ServerRole::Embedded, setup);
        server->port = "0";
        server->name = name;
        server->mode = mode;
        if (masterPort != 0) {
            server->masterHost = "127.0.0.1";
            server->masterPort = masterPort;
        }
        EXPECT_TRUE(server->start());
        return server;
    }

    // Ticks the server and pumps the sessions, as the main loop does.
    static bool runUntil(cServer& server, const std::function<bool()>& done, std::chrono::milliseconds limit = 3s)
    {
        // done() is checked before every tick, so a condition that is already true returns true
        // without ticking. With a predicate that is always false, this becomes a fixed-length run
        // that returns false at the deadline.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            server.update();
            net::pumpEvents(5);
        }
        return true;
    }

    // discoveryPort() reads 0 until the announcer has bound a port, so a non-zero value means
    // discovery is up.
    static bool waitForDiscovery(cServer& server)
    {
        return runUntil(server, [&] { return server.discoveryPort() != 0; });
    }
};

TEST_F(Discovery, ServerTakesTheFirstPortNoOtherSocketHolds)
{
    const struct {
        const char* what;
        const char* address; // of the socket holding the first port, if any
        bool reuseAddress;
        std::uint16_t expected;
    } cases[] = {
        {"all free", nullptr, false, firstPort},
        {"held on every address", "0.0.0.0", false, firstPort + 1},
        {"held on 127.0.0.1 only", "127.0.0.1", false, firstPort + 1},
        {"held with SO_REUSEADDR", "0.0.0.0", true, firstPort + 1},
    };
    // held, the server and the lobby socket are all scoped to one iteration, so each case frees
    // its ports before the next one starts.
    for (const auto& c : cases) {
        std::optional<HeldPort> held;
        if (c.address) {
            ASSERT_TRUE(held.emplace(c.address, firstPort, c.reuseAddress).bound()) << c.what;
        }
        const auto server = startServer(c.what, 1, shortSetup());
        ASSERT_TRUE(waitForDiscovery(*server)) << c.what;
        EXPECT_EQ(server->discoveryPort(), c.expected) << c.what;

        // The lobby is bound to replyPort before the probe is sent, so the answer has somewhere to
        // land.
        net::UdpSocket lobby = boundTo("127.0.0.1", replyPort);
        probe("127.0.0.1", c.expected, "hello");
        const auto reply = receiveWithin(lobby, 500ms);
        ASSERT_TRUE(reply) << c.what;
        // Each server is named after its case, so matching the name proves that the reply came
        // from this case's server.
        EXPECT_EQ(nameIn(reply->bytes), c.what);
    }
}

TEST_F(Discovery, WithEveryPortTakenThePublicServerIsStillAnnouncedAndStopsAtOnce)
{
    std::vector<std::unique_ptr<HeldPort>> held;
    for (int i = 0; i < portCount; ++i)
        ASSERT_TRUE(held.emplace_back(std::make_unique<HeldPort>("0.0.0.0", firstPort + i, false))->bound());
    FakeMaster master(okReply);

    // Stdout is captured to look for the "No free discovery port" message.
    testing::internal::CaptureStdout();
    const auto server = startServer("Full House", 0, shortSetup(), master.port());
    // Waits for the announce request, which must be sent even though no discovery port could be
    // bound.
    EXPECT_TRUE(runUntil(*server, [&] { return !master.requests().empty(); }));
    // A further 300 ms of passes checks that no port is picked up later.
    runUntil(*server, [] { return false; }, 300ms);
    EXPECT_EQ(server->discoveryPort(), 0);
    const auto start = std::chrono::steady_clock::now();
    server->stop();
    // Stop includes the de-announce, so the bound covers a whole master exchange. The two requests
    // checked below are the announce and the de-announce.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("No free discovery port from 23516 to 23525"), std::string::npos) << output;
    EXPECT_EQ(master.requests().size(), 2u); // announce and de-announce
}

// Neither the contents nor the size of the datagram matters: empty and 2000-byte probes get the
// same reply. The seventh field is "0" because startServer sets the server's port text to "0".
TEST_F(Discovery, AnyDatagramFromAnyAddressIsAnsweredAtTheReplyPortOfItsSender)
{
    const auto server = startServer("Probe Server", 1, shortSetup());
    ASSERT_TRUE(waitForDiscovery(*server));
    const struct {
        const char* source;
        std::string bytes;
    } cases[] = {
        {"127.0.0.2", "hello"},
        {"127.0.0.3", "xyz"},
        {"127.0.0.4", ""},
        {"127.0.0.5", std::string(2000, 'z')},
    };
    // A distinct source per case keeps the 100 ms per-sender limit from suppressing later answers.
    for (const auto& c : cases) {
        net::UdpSocket lobby = boundTo(c.source, replyPort);
        probe(c.source, firstPort, c.bytes);
        const auto reply = receiveWithin(lobby, 200ms);
        ASSERT_TRUE(reply) << c.source;
        EXPECT_EQ(reply->bytes, "VOVUDUZEZEROZOR;Probe Server;0;0;4;8;0;6;win;1;0") << c.source;
    }
}

// The second probe arrives 50 ms after the first, inside the 100 ms window, so only one reply
// comes back within the 500 ms of waiting.
TEST_F(Discovery, OneSenderIsAnsweredAtMostOnceIn100Ms)
{
    const auto server = startServer("Limited", 1, shortSetup());
    ASSERT_TRUE(waitForDiscovery(*server));
    net::UdpSocket lobby = boundTo("127.0.0.1", replyPort);
    probe("127.0.0.1", firstPort, "hello");
    std::this_thread::sleep_for(50ms);
    probe("127.0.0.1", firstPort, "hello");
    EXPECT_TRUE(receiveWithin(lobby, 200ms));
    EXPECT_FALSE(receiveWithin(lobby, 300ms));
}

TEST_F(Discovery, TwoServersOnOneMachineEachAnswerWithTheirOwnName)
{
    const auto first = startServer("First", 1, shortSetup());
    ASSERT_TRUE(waitForDiscovery(*first));
    // The second server is started only after the first holds firstPort, which forces it onto
    // firstPort + 1.
    const auto second = startServer("Second", 1, shortSetup());
    ASSERT_TRUE(waitForDiscovery(*second));
    EXPECT_EQ(first->discoveryPort(), firstPort);
    EXPECT_EQ(second->discoveryPort(), firstPort + 1);

    const struct {
        const char* source;
        std::uint16_t port;
        const char* name;
    } cases[] = {{"127.0.0.2", firstPort, "First"}, {"127.0.0.3", firstPort + 1, "Second"}};
    for (const auto& c : cases) {
        net::UdpSocket lobby = boundTo(c.source, replyPort);
        probe(c.source, c.port, "hello");
        const auto reply = receiveWithin(lobby, 500ms);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(nameIn(reply->bytes), c.name);
    }
}

// Restores the default start delay, which this test expects to outlast the 100 ms sleep. Stopping
// inside that delay must take under 200 ms, print nothing, contact no master and leave firstPort
// free.
TEST_F(Discovery, StopWithinTheStartDelayBindsNothingAndSendsNothing)
{
    FakeMaster master(okReply);
    cAnnouncerSetup setup = shortSetup();
    setup.timings.startDelayMs = cAnnouncerTimings{}.startDelayMs;
    testing::internal::CaptureStdout();
    const auto server = startServer("Brief", 0, setup, master.port());
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(master.requests().empty());
    expectFree(firstPort);
}

// Mode 1 with a master configured: the server answers lobbies but prints nothing and makes no
// request.
TEST_F(Discovery, LocalModeAnswersAndSendsNothingToTheMaster)
{
    FakeMaster master(okReply);
    testing::internal::CaptureStdout();
    const auto server = startServer("Local", 1, shortSetup(), master.port());
    ASSERT_TRUE(waitForDiscovery(*server));
    net::UdpSocket lobby = boundTo("127.0.0.1", replyPort);
    probe("127.0.0.1", firstPort, "hello");
    EXPECT_TRUE(receiveWithin(lobby, 200ms));
    runUntil(*server, [] { return false; }, 300ms);
    server->stop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(master.requests().empty());
}

TEST_F(Discovery, SwitchedOffItBindsNoPort)
{
    cAnnouncerSetup setup = shortSetup();
    // With discovery switched off, no port is bound even after 200 ms of ticks.
    setup.discovery = false;
    const auto server = startServer("Quiet", 1, setup);
    runUntil(*server, [] { return false; }, 200ms);
    EXPECT_EQ(server->discoveryPort(), 0);
    ASSERT_NO_FATAL_FAILURE(expectFree(firstPort));
}

// Drives the full public cycle on a shiftable clock: the first announce, a renewal caused by a
// change in counts, a renewal caused by time alone, and the de-announce on stop.
TEST_F(Discovery, PublicServerAnnouncesRenewsAndWithdraws)
{
    FakeMaster master(okReply);
    ShiftableClock clock;
    testing::internal::CaptureStdout();
    const auto server = startServer("Public Rink", 0, shortSetup(&clock), master.port());

    ASSERT_TRUE(runUntil(*server, [&] { return master.requests().size() == 1; }));
    // The request must match byte for byte what masterAnnounceRequest builds from the server's
    // current snapshot.
    EXPECT_EQ(master.requests()[0], masterAnnounceRequest(snapshotOf(*server)));

    // A player joining a team is renewed on the next pass.
    ScriptClient client;
    ASSERT_TRUE(client.connect(server->listenPort()));
    ASSERT_TRUE(client.login("Skater"));
    // Joining team 1 makes one player and no spectators, which appears in the query as
    // "&p=1&s=0&".
    client.send(msg::ChangeTeam{1});
    ASSERT_TRUE(runUntil(*server, [&] {
        const auto requests = master.requests();
        // back() has an element here, because the loop above already waited for the first
        // announce.
        return requests.back().find("&p=1&s=0&") != std::string::npos;
    })) << master.requests().back();
    const std::size_t renewed = master.requests().size();

    // Unchanged counts are renewed once the interval has passed.
    runUntil(*server, [] { return false; }, 300ms);
    EXPECT_EQ(master.requests().size(), renewed);
    // Moving one millisecond past the default renewal interval makes the next pass resend the
    // previous request unchanged.
    clock.advance(cAnnouncerTimings{}.renewalIntervalMs + 1);
    ASSERT_TRUE(runUntil(*server, [&] { return master.requests().size() == renewed + 1; }));
    EXPECT_EQ(master.requests()[renewed], master.requests()[renewed - 1]);

    server->stop();
    const auto requests = master.requests();
    // Stopping adds exactly one request, the de-announce.
    ASSERT_EQ(requests.size(), renewed + 2);
    EXPECT_EQ(requests.back(), masterDeannounceRequest(snapshotOf(*server)));

    const std::string output = testing::internal::GetCapturedStdout();
    const std::size_t announced = output.find("Public server successfully announced!\n");
    const std::size_t withdrawn = output.find("Public server successfully de-announced!\n");
    ASSERT_NE(announced, std::string::npos) << output;
    ASSERT_NE(withdrawn, std::string::npos) << output;
    // The last announce message must come before the de-announce message.
    EXPECT_LT(output.rfind("Public server successfully announced!\n"), withdrawn);
    EXPECT_EQ(output.find("Could not"), std::string::npos) << output;
}

TEST_F(Discovery, SilentOrFullMasterDelaysTheStopBoundedly)
{
    // Against a master that never answers or never accepts, stop must still finish within 3 s.
    // Both the announce and the de-announce failure messages must be printed.
    for (const auto behaviour : {FakeMaster::Behaviour::Silent, FakeMaster::Behaviour::FullBacklog}) {
        FakeMaster master(behaviour);
        testing::internal::CaptureStdout();
        const auto server = startServer("Patient", 0, shortSetup(), master.port());
        // Waits until discovery is running, so that the announcer is past its start delay before
        // stop; the result is not checked.
        runUntil(*server, [&] { return server->discoveryPort() != 0; });
        const auto start = std::chrono::steady_clock::now();
        server->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("Could not announce public server!\n"), std::string::npos) << output;
        EXPECT_NE(output.find("Could not de-announce public server!\n"), std::string::npos) << output;
    }
}

} // namespace

namespace {

// A flood of about 10,000 datagrams a second from 200 addresses of one /24
// block: a lobby in another block still gets its replies, because the reply
// budget is counted per block and every waiting datagram is read at once.
TEST_F(Discovery, AFloodFromOneBlockDoesNotStarveALobbyOfAnother)
{
    const auto server = startServer("Busy Server", 1, shortSetup());
    ASSERT_TRUE(waitForDiscovery(*server));
    const std::uint16_t port = server->discoveryPort();

    std::atomic<bool> flooding{true};
    std::thread flood([&] {
        std::vector<net::UdpSocket> sockets;
        for (int i = 2; i <= 201; ++i)
            sockets.push_back(boundTo("127.0.0." + std::to_string(i), 0));
        const auto to = *net::UdpEndpoint::parse("127.0.0.1", port);
        const auto end = std::chrono::steady_clock::now() + 20s; // a bound should the test fail early
        while (flooding && std::chrono::steady_clock::now() < end) {
            for (net::UdpSocket& socket : sockets)
                socket.sendTo(to, "hello");
            std::this_thread::sleep_for(20ms);
        }
    });

    net::UdpSocket lobby = boundTo("127.0.1.1", replyPort);
    int answered = 0;
    // Twenty asks, each in its own 250 ms slot. A reply must arrive within 240 ms, and any late
    // one is drained so it is not counted for the next ask.
    for (int ask = 0; ask < 20; ++ask) {
        const auto next = std::chrono::steady_clock::now() + 250ms;
        lobby.sendTo(*net::UdpEndpoint::parse("127.0.0.1", port), "hello");
        if (receiveWithin(lobby, 240ms))
            ++answered;
        while (lobby.receive(65536)) {
        }
        // Ticks the server until the current 250 ms slot has ended.
        runUntil(*server, [&] { return std::chrono::steady_clock::now() >= next; }, 300ms);
    }
    // The flag is cleared and the thread joined before the check, so the flood stops before the
    // server and the sockets it targets go away.
    flooding = false;
    flood.join();
    // At least 18 of the 20 asks must be answered.
    EXPECT_GE(answered, 18);
}

} // namespace
