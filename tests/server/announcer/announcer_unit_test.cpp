// The announcer's texts, its reading of master replies (served by a fake
// master on 127.0.0.1), the reply rate limit and the counting rule. No fixed
// ports: these run in parallel with everything else.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <string>
#include <vector>

#include "client/lobby/server_list_lines.h"
#include "protocol/announcer_messages.h"
#include "server/announcer/announce_snapshot.h"
#include "server/announcer/announcer.h"
#include "server/announcer/announcer_rate_limit.h"
#include "server/server.h"
#include "tests/fakes/fake_master.h"
#include "tests/support/server_process.h"

using testing_support::FakeMaster;
using testing_support::ReplyPiece;
using namespace std::chrono_literals;

namespace {

// Keeps empty fields: "a;;b" gives three fields and an empty text gives one. Counting 11 fields
// therefore checks for exactly ten separators.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == separator)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The lobby's acceptance rule for a discovery reply.
bool lobbyAccepts(const std::string& reply) { return lobby::readDiscoveryReply(reply, "127.0.0.1").has_value(); }

// Semicolons are stripped from the name, so "a;b" becomes "ab" and ";;" becomes an empty name, and
// the field count stays 11. The port text is copied as is, and power-ups and password become the
// last two fields as 1 or 0.
TEST(DiscoveryReply, DescribesTheServerInElevenFieldsTheLobbyAccepts)
{
    const struct {
        const char* name;
        std::uint8_t players, spectators, maxPlayers, maxSpecs;
        const char* port;
        bool powerUps;
        bool password;
        const char* reply;
    } cases[] = {
        {"a;b", 2, 1, 4, 8, "8738", true, false, "VOVUDUZEZEROZOR;ab;2;1;4;8;8738;6;win;1;0"},
        {"Unnamed Server", 0, 0, 4, 8, "4000", false, true, "VOVUDUZEZEROZOR;Unnamed Server;0;0;4;8;4000;6;win;0;1"},
        {";;", 32, 0, 32, 0, "8738", true, false, "VOVUDUZEZEROZOR;;32;0;32;0;8738;6;win;1;0"},
    };
    for (const auto& c : cases) {
        cAnnounceInfo info;
        info.name = c.name;
        info.players = c.players;
        info.spectators = c.spectators;
        info.maxPlayers = c.maxPlayers;
        info.maxSpecs = c.maxSpecs;
        info.port = c.port;
        info.powerUpsEnabled = c.powerUps;
        info.hasPassword = c.password;
        const std::string reply = discoveryReply(info);
        EXPECT_EQ(reply, c.reply);
        EXPECT_TRUE(lobbyAccepts(reply)) << reply;
        EXPECT_EQ(split(reply, ';').size(), 11u) << reply;
    }
}

// A dedicated server left at its defaults except for the master. Setting only the spectator
// password shows that hasPassword, and pw=0 in the request, ignore it.
cAnnounceInfo defaultSnapshot(const std::string& masterHost, std::uint16_t masterPort)
{
    cServer server(ServerRole::Dedicated);
    server.masterHost = masterHost;
    server.masterPort = masterPort;
    server.spectatorPassword = "spectate"; // only the join password counts
    return snapshotOf(server);
}

// The default settings give the name Unnamed Server, counts 0 and 0, limits 4 and 8, and port
// 8738. The de-announce carries only the name, port, version fields and disconnect=1.
TEST(MasterRequests, DefaultSettingsGiveTheseExactBytes)
{
    const cAnnounceInfo info = defaultSnapshot("127.0.0.1", 80);
    const std::string headers = " HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: FLOECLASH/1.0 (127.0.0.1)\r\n\r\n";
    EXPECT_EQ(masterAnnounceRequest(info), "GET /cgi-bin/RERIVODE.PL?name=Unnamed+Server&p=0&s=0&mp=4&ms=8&pwu=1"
                                           "&port=8738&pw=0&v=6&ver=6&os=win" +
                                               headers);
    EXPECT_EQ(masterDeannounceRequest(info),
              "GET /cgi-bin/RERIVODE.PL?name=Unnamed+Server&port=8738&v=6&ver=6&disconnect=1" + headers);
}

// A space becomes '+'. '&', '=', '%', CR and LF are dropped. '+', '#', '?', ';', bytes above 0x7F
// and control bytes become %XX in uppercase hex, and unreserved characters stay as they are.
TEST(MasterRequests, NameIsEscapedForTheQueryString)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "a+b"},           {"a&b=c%d\r\n", "abcd"}, {"a+b", "a%2Bb"},       {"x#y?z", "x%23y%3Fz"},
        {"k;l", "k%3Bl"},         {"\xC3\x9C", "%C3%9C"},  {"A-z.0_9~", "A-z.0_9~"}, {"\x01\x7F", "%01%7F"},
    };
    for (const auto& [name, escaped] : cases)
        EXPECT_EQ(escapeForMaster(name), escaped) << name;
}

// Worked count: the computer players with team 3, and with team 0 but teamBeforeDeath 2, make 2
// players. The one with both at 0, plus the watcher with spectatorClient 1, make 2 spectators.
TEST(AnnounceSnapshot, CountsPlayersByTeamOrTeamBeforeDeath)
{
    cServer server(ServerRole::Dedicated);
    const auto computer = [&](std::uint8_t team, std::uint8_t teamBeforeDeath) {
        cNetPlayer player({}, "K");
        player.team = team;
        player.teamBeforeDeath = teamBeforeDeath;
        server.computerPlayers.push_back(player);
    };
    computer(0, 0); // spectator
    computer(0, 2); // knocked out, still a player
    computer(3, 0); // in a team
    cNetPlayer watcher({}, "W");
    watcher.spectatorClient = 1;
    server.players.insert(watcher);
    server.password = "secret";

    const cAnnounceInfo info = snapshotOf(server);
    EXPECT_EQ(info.players, 2);
    EXPECT_EQ(info.spectators, 2);
    EXPECT_TRUE(info.hasPassword);
}

// Per source, at times in milliseconds: allowed at 0, refused at 50, allowed again at 100. Source
// b has its own window.
TEST(DiscoveryRateLimit, OneReplyPerSourceEvery100MsAndFiftyPerSecondPerBlock)
{
    constexpr std::uint32_t a = 1, b = 2;
    cDiscoveryRateLimit perSource;
    EXPECT_TRUE(perSource.allow(a, 0));
    EXPECT_FALSE(perSource.allow(a, 50));
    EXPECT_TRUE(perSource.allow(a, 100));
    EXPECT_TRUE(perSource.allow(b, 100));

    // 127.0.0.x floods its block's budget; 127.0.1.1 in the next block still gets its reply.
    const auto address = [](std::uint32_t hostOrder) { return htonl(hostOrder); };
    cDiscoveryRateLimit perBlock;
    int replies = 0;
    for (std::uint32_t host = 100; host < 160; ++host)
        replies += perBlock.allow(address(0x7f000000 + host), 0);
    EXPECT_EQ(replies, 50);
    // Another host of the same exhausted block is refused at 10 ms, a host in 127.0.1.x is allowed
    // at the same moment, and the first block is allowed again at 1000 ms.
    EXPECT_FALSE(perBlock.allow(address(0x7f0000f0), 10));
    EXPECT_TRUE(perBlock.allow(address(0x7f000101), 10));
    EXPECT_TRUE(perBlock.allow(address(0x7f0000f0), 1000));
}

// A master-server exchange through the announcer itself, with short limits.
class MasterExchange : public ::testing::Test {
protected:
    // Each call builds a fresh announcer with 300 ms limits, publishes the default snapshot, then
    // makes one exchange. The captured stdout and the elapsed time are kept for the test to check.
    std::uint8_t send(std::uint16_t masterPort, bool disconnect)
    {
        cAnnouncerSetup setup;
        setup.timings.masterConnectTimeoutMs = 300;
        setup.timings.masterExchangeTimeoutMs = 300;
        cServerAnnouncer announcer(setup);
        announcer.publish(defaultSnapshot("127.0.0.1", masterPort));
        testing::internal::CaptureStdout();
        const auto start = std::chrono::steady_clock::now();
        const std::uint8_t result = announcer.sendToMasterServer(0, 0, disconnect);
        elapsed = std::chrono::steady_clock::now() - start;
        output = testing::internal::GetCapturedStdout();
        return result;
    }
    std::string output;
    std::chrono::steady_clock::duration elapsed{};
};

// Only status 200 counts, and the headers end at the first blank line, written with CRLF or LF
// even if split across reads. The body's leading number is returned if it fits in a byte. 2 is
// accepted for an announce but gives 0 for a de-announce, while 257, 41 digits, letters, an empty
// body, a reply over 64 KiB or no reply give 0.
TEST_F(MasterExchange, ResultIsTheLeadingNumberOfAnOkBody)
{
    const std::string big = "HTTP/1.0 200 OK\r\n\r\n1" + std::string(70 * 1024, 'x');
    const struct {
        const char* what;
        std::vector<ReplyPiece> reply;
        bool disconnect;
        int result;
    } cases[] = {
        {"crlf", {{0ms, "HTTP/1.0 200 OK\r\n\r\n1"}}, false, 1},
        {"lf", {{0ms, "HTTP/1.1 200 OK\n\n2\n"}}, false, 2},
        {"body later", {{0ms, "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n"}, {50ms, "1"}}, false, 1},
        {"split blank line", {{0ms, "HTTP/1.0 200 OK\r\n\r"}, {50ms, "\n1"}}, false, 1},
        {"lf lf in body", {{0ms, "HTTP/1.0 200 OK\r\n\r\n1\n\n7"}}, false, 1},
        {"error status", {{0ms, "HTTP/1.0 500 Error\r\n\r\n1"}}, false, 0},
        {"status 2000", {{0ms, "HTTP/1.0 2000 OK\r\n\r\n1"}}, false, 0},
        {"no blank line", {{0ms, "HTTP/1.0 200 OK\r\n1"}}, false, 0},
        {"letters", {{0ms, "HTTP/1.0 200 OK\r\n\r\nabc"}}, false, 0},
        {"257", {{0ms, "HTTP/1.0 200 OK\r\n\r\n257"}}, false, 0},
        {"huge number", {{0ms, "HTTP/1.0 200 OK\r\n\r\n" + std::string(40, '9') + "1"}}, false, 0},
        {"empty body", {{0ms, "HTTP/1.0 200 OK\r\n\r\n"}}, false, 0},
        {"over 64 KiB", {{0ms, big}}, false, 0},
        {"no reply", {}, false, 0},
        {"de-announce 1", {{0ms, "HTTP/1.0 200 OK\r\n\r\n1"}}, true, 1},
        {"de-announce 2", {{0ms, "HTTP/1.0 200 OK\r\n\r\n2"}}, true, 0},
    };
    for (const auto& c : cases) {
        FakeMaster master(FakeMaster::Behaviour::Reply, c.reply);
        EXPECT_EQ(send(master.port(), c.disconnect), c.result) << c.what;
        // In every case the connection itself succeeds, so no connect error is printed, even when
        // the result is 0.
        EXPECT_EQ(output.find("Error while connecting"), std::string::npos) << c.what << ": " << output;
        ASSERT_EQ(master.requests().size(), 1u) << c.what;
        const std::string request = master.requests()[0];
        EXPECT_EQ(request.rfind(c.disconnect ? "GET /cgi-bin/RERIVODE.PL?name=Unnamed+Server&port=8738&v=6&ver=6&disconnect=1 "
                                             : "GET /cgi-bin/RERIVODE.PL?name=Unnamed+Server&p=0&s=0&",
                                0),
                  0u)
            << c.what << ": " << request;
    }
}

// With 300 ms limits, a master that is silent or has a full backlog fails with "timed out" in
// under 1500 ms. A master that closes at once fails just as quickly.
TEST_F(MasterExchange, DeadSilentOrFullMasterFailsWithinTheLimit)
{
    const struct {
        const char* what;
        FakeMaster::Behaviour behaviour;
        const char* error;
    } cases[] = {
        {"silent", FakeMaster::Behaviour::Silent, "timed out"},
        {"full backlog", FakeMaster::Behaviour::FullBacklog, "timed out"},
    };
    for (const auto& c : cases) {
        FakeMaster master(c.behaviour);
        EXPECT_EQ(send(master.port(), false), 0) << c.what;
        EXPECT_EQ(output, std::string("Error while connecting to Floeclash Master Server: ") + c.error + "\n")
            << c.what;
        EXPECT_LT(elapsed, 1500ms) << c.what;
    }

    {
        FakeMaster master(FakeMaster::Behaviour::CloseAtOnce);
        EXPECT_EQ(send(master.port(), false), 0);
        EXPECT_LT(elapsed, 1500ms);
    }

    // A free port has no listener, so the connect is refused at once.
    EXPECT_EQ(send(testing_support::freePort(), true), 0);
    EXPECT_EQ(output, "Error while connecting to Floeclash Master Server: Connection refused\n");
    EXPECT_LT(elapsed, 1500ms);
}

TEST_F(MasterExchange, NothingIsSentOutsidePublicModeOrWithoutAHost)
{
    FakeMaster master("HTTP/1.0 200 OK\r\n\r\n1");
    // Mode 1 with a host, and mode 0 with an empty host: in both cases announce and de-announce
    // return 255, and nothing reaches the master.
    for (const auto& [mode, host] : {std::pair{1, "127.0.0.1"}, std::pair{0, ""}}) {
        cAnnounceInfo info = defaultSnapshot(host, master.port());
        info.mode = mode;
        cServerAnnouncer announcer;
        announcer.publish(info);
        EXPECT_EQ(announcer.sendToMasterServer(1, 1, false), 255);
        EXPECT_EQ(announcer.sendToMasterServer(1, 1, true), 255);
    }
    EXPECT_TRUE(master.requests().empty());
}

} // namespace
