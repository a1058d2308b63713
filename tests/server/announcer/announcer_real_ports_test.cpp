// Discovery on the real ports 3515 and 3516, and floeclash-server as an
// operator runs it: announced to a fake master server, found by a lobby-like
// probe, withdrawn on Ctrl+C. Any server running beside these tests would
// answer in its place, so ctest runs them alone (RUN_SERIAL).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

#include "net/udp_socket.h"
#include "server/server.h"
#include "tests/fakes/fake_master.h"
#include "tests/support/server_process.h"

using testing_support::FakeMaster;
using testing_support::ServerProcess;
using namespace std::chrono_literals;

namespace {

// Asks the way the lobby does: "hello" to 127.255.255.255:3516 from
// 127.0.0.1:3515, every 200 ms, until a reply arrives or the time is up.
std::optional<std::string> discover(std::chrono::milliseconds limit)
{
    // The lobby socket sits on 3515, because the server sends its answer to port 3515 of the
    // sender.
    net::UdpSocket lobby;
    if (!lobby.bind(3515, "127.0.0.1")) {
        ADD_FAILURE() << "UDP port 3515 is taken; is a lobby running on this machine? " << std::strerror(errno);
        return std::nullopt;
    }
    lobby.enableBroadcast();
    const auto broadcast = *net::UdpEndpoint::parse("127.255.255.255", 3516);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The probe is resent at the start of each 200 ms cycle, and the socket is polled every 3 ms
    // within it. The first reply ends the search.
    while (std::chrono::steady_clock::now() < deadline) {
        lobby.sendTo(broadcast, "hello");
        const auto cycleEnd = std::chrono::steady_clock::now() + 200ms;
        while (std::chrono::steady_clock::now() < cycleEnd) {
            if (auto reply = lobby.receive(65536))
                return reply->bytes;
            std::this_thread::sleep_for(3ms);
        }
    }
    return std::nullopt;
}

// The search restarts one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Both real ports must be bindable. As in the other helpers, the caller wraps this in
// ASSERT_NO_FATAL_FAILURE to stop on failure.
void expectDiscoveryPortsFree()
{
    for (const std::uint16_t port : {3515, 3516}) {
        net::UdpSocket socket;
        ASSERT_TRUE(socket.bind(port)) << "UDP port " << port
                                       << " is taken; is a server or lobby running on this machine?";
    }
}

// Apart from the 20 ms start delay, the setup is left at its defaults, so the server must take
// 3516 and answer with the default name.
TEST(DiscoveryDefaults, ServerAnswersOnTheFirstRealPortThroughTheBroadcastAddress)
{
    ASSERT_NO_FATAL_FAILURE(expectDiscoveryPortsFree());
    cAnnouncerSetup setup;
    setup.timings.startDelayMs = 20;
    cServer server(ServerRole::Embedded, setup);
    server.port = "0";
    server.mode = 1;
    ASSERT_TRUE(server.start());

    const auto reply = discover(2s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(server.discoveryPort(), 3516);
    // rfind(prefix, 0) == 0 is a prefix test; only the first six fields are compared.
    EXPECT_EQ(reply->rfind("VOVUDUZEZEROZOR;Unnamed Server;0;0;4;8;", 0), 0u) << *reply;
}

TEST(DedicatedServerAnnouncer, PublicServerIsAnnouncedFoundAndWithdrawnOnCtrlC)
{
    ASSERT_NO_FATAL_FAILURE(expectDiscoveryPortsFree());
    FakeMaster master("HTTP/1.0 200 OK\r\n\r\n1");
    ServerProcess server;
    // The game port comes from freePort() so that it cannot collide with anything already
    // listening.
    server.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(testing_support::freePort()) +
                                          "\" mode=\"0\" name=\"Rink One\" masterhost=\"127.0.0.1\" masterport=\"" +
                                          std::to_string(master.port()) + "\"/>");
    server.start();
    // The announce message in the output shows that the first exchange with the fake master has
    // finished.
    ASSERT_TRUE(server.waitForOutput("Public server successfully announced!\n")) << server.output();
    ASSERT_EQ(master.requests().size(), 1u);
    EXPECT_EQ(master.requests()[0].rfind("GET /cgi-bin/RERIVODE.PL?name=Rink+One&p=0&s=0&mp=4&ms=8&pwu=1&port=", 0),
              0u)
        << master.requests()[0];

    const auto reply = discover(5s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->rfind("VOVUDUZEZEROZOR;Rink One;0;0;4;8;", 0), 0u) << *reply;

    // On SIGINT the process must exit with status 0 after sending a second request that carries
    // disconnect=1.
    server.signal(SIGINT);
    EXPECT_EQ(server.waitForExit(), 0);
    ASSERT_EQ(master.requests().size(), 2u);
    EXPECT_NE(master.requests()[1].find("&disconnect=1 HTTP/1.0\r\n"), std::string::npos) << master.requests()[1];
    EXPECT_NE(server.output().find("Public server successfully de-announced!\n"), std::string::npos)
        << server.output();
}

TEST(DedicatedServerAnnouncer, WithoutAMasterHostNothingIsAnnouncedButLobbiesFindIt)
{
    ASSERT_NO_FATAL_FAILURE(expectDiscoveryPortsFree());
    ServerProcess server;
    // The config has no masterhost, so the server announces nothing but still answers discovery.
    server.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(testing_support::freePort()) + "\"/>");
    server.start();
    ASSERT_TRUE(server.waitForOutput("Master server not set: public server is not announced\n")) << server.output();

    const auto reply = discover(5s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->rfind("VOVUDUZEZEROZOR;Unnamed Server;", 0), 0u) << *reply;

    server.signal(SIGINT);
    EXPECT_EQ(server.waitForExit(), 0);
    const std::string output = server.output();
    // The "Master server not set" message appears exactly once over the whole run, and no announce
    // or failure message appears.
    EXPECT_EQ(count(output, "Master server not set"), 1u) << output;
    EXPECT_EQ(output.find("Public server"), std::string::npos) << output;
    EXPECT_EQ(output.find("Could not"), std::string::npos) << output;
}

} // namespace
