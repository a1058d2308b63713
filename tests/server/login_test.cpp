/*
 * Exercises the server's login handling over loopback with scripted protocol clients, once for
 * each server role. The fixture starts a server on an OS-chosen port under a manual clock,
 * captures stdout so tests can check console lines, and attaches the recorder spy only in the
 * dedicated role, so embedded cases expect no recorder calls. Clients are made through connect or
 * join and stay owned by the fixture. The tests cover the reply layout, id and table order,
 * password and version checks, capacity, the wrong-password cutoff, admin handover, nickname
 * handling and departures.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/peer_log.h"
#include "server/server.h"
#include "tests/support/script_client.h"

using testing_support::pumpFor;
using testing_support::pumpUntil;
using testing_support::ScriptClient;
using namespace std::chrono_literals;

namespace {

// Notes every call the server makes into its recorder.
class RecorderSpy : public ReplayRecorder {
public:
    // Each call is noted as the kind name plus the first payload byte. For NewPlayer and
    // PlayerQuit that byte is the player id, so Bob's join reads "record NewPlayer 1". at(0)
    // throws std::out_of_range on an empty payload.
    void recordPacket(msg::Kind kind, const net::Bytes& payload) override
    {
        calls.push_back(std::string("record ") + msg::nameOf(kind) + " " + std::to_string(payload.at(0)));
    }
    void startRecording() override { calls.push_back("start"); }
    void stopRecording(bool complete) override { calls.push_back(complete ? "stop complete" : "stop incomplete"); }
    std::vector<std::string> calls;
};

// Every TEST_P below runs twice, once per role, through the instantiation that follows.
class LoginTest : public ::testing::TestWithParam<ServerRole> {
protected:
    // Each case counts its own console lines: what earlier cases printed
    // from 127.0.0.1 does not hold its lines back.
    void SetUp() override
    {
        base::resetPeerLog();
        // Port "0" lets the OS pick a free port; clients find it through listenPort().
        server.port = "0";
        // The embedded server gets no recorder, which is why embedded cases expect spy.calls to
        // stay empty.
        if (server.role() == ServerRole::Dedicated)
            server.recorder = &spy;
        ASSERT_TRUE(server.start());
        // The capture stays open for the whole case; stdoutText and TearDown each end it, and
        // stdoutText reopens it.
        testing::internal::CaptureStdout();
    }
    // The capture also swallows the failure messages: show them on stderr.
    void TearDown() override
    {
        // The capture has to be ended even when the case passed, or it would still be open for the
        // next one.
        const std::string rest = testing::internal::GetCapturedStdout();
        if (HasFailure())
            std::fprintf(stderr, "%s%s", printed.c_str(), rest.c_str());
    }

    // Everything printed since the last call.
    std::string stdoutText()
    {
        // Text is appended to printed, so the return holds everything since SetUp or the last
        // clear of printed, not only the newest part.
        printed += testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return printed;
    }

    ScriptClient& connect()
    {
        // Clients live behind unique_ptr so the reference handed back stays valid when the vector
        // grows.
        clients.push_back(std::make_unique<ScriptClient>());
        EXPECT_TRUE(clients.back()->connect(server.listenPort()));
        return *clients.back();
    }
    ScriptClient& join(const std::string& name, const std::string& password = "")
    {
        ScriptClient& c = connect();
        const auto reply = c.login(name, password);
        // Result 5 is accepted too, so join also works with the spectator password.
        EXPECT_TRUE(reply && (reply->result == 0 || reply->result == 5));
        return c;
    }
    // The computer player has no connection and goes straight into the server's list; the caller
    // picks the id, which then counts as taken.
    void addComputerPlayer(std::uint8_t id, const char* name = "K")
    {
        cNetPlayer p({}, name);
        p.id = id;
        p.lives = 10;
        server.computerPlayers.push_back(p);
    }

    // The clock starts at 50000; cases move it on by hand. Member order builds useClock before
    // server and destroys it after.
    base::ManualClock clock{50000};
    base::ScopedClock useClock{clock};
    RecorderSpy spy;
    // GetParam() picks the role the server is built with.
    cServer server{GetParam()};
    std::vector<std::unique_ptr<ScriptClient>> clients;
    std::string printed;
};

// The name generator gives the two runs readable suffixes instead of indexes.
INSTANTIATE_TEST_SUITE_P(BothRoles, LoginTest, ::testing::Values(ServerRole::Dedicated, ServerRole::Embedded),
                         [](const auto& info) { return info.param == ServerRole::Dedicated ? "Dedicated" : "Embedded"; });

TEST_P(LoginTest, FirstAndSecondPlayer)
{
    ScriptClient& alice = connect();
    // Sent by hand rather than with login() so the raw reply bytes can be compared.
    alice.send(msg::LoginRequest{"Alice", 6, ""});
    const auto reply = alice.waitFor(msg::Kind::Login);
    ASSERT_TRUE(reply);
    // With one player and no mines the reply is 80 bytes; unset bytes are expected to be zero.
    net::Bytes expected(80, 0);
    expected[4] = 0;                                  // ball: team 0
    const std::uint8_t centre[] = {0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0xc0, 0x43}; // 512.0f, 384.0f
    std::copy(std::begin(centre), std::end(centre), expected.begin() + 8);
    expected[24] = 6;     // version
    expected[26] = 0;     // admin
    expected[27] = 1;     // n
    expected[28] = 0;     // id
    std::copy_n("Alice", 5, expected.begin() + 29);
    // Alice's record starts at 28 (id), name at 29, so lives sits at 28 + 36 = 64.
    expected[28 + 36] = 10; // lives
    expected[76] = 0;     // m
    EXPECT_EQ(*reply, expected);
    // The first real player resets gamesWon, which is all zero here anyway.
    EXPECT_EQ(server.gamesWon, (std::array<std::int16_t, 4>{}));
    // The first player to log in becomes admin, and Alice's id is 0.
    EXPECT_EQ(server.adminId, 0);

    ScriptClient& bob = connect();
    const auto second = bob.login("Bob");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->result, 0);
    EXPECT_EQ(second->playerId, 1);
    EXPECT_EQ(second->adminId, 0);
    // Two players make the reply 128 bytes, 48 more than the 80 for one.
    EXPECT_EQ(msg::encode(*second).size(), 128u);
    const auto news = alice.waitFor(msg::Kind::NewPlayer);
    ASSERT_TRUE(news);
    EXPECT_EQ(news->size(), 33u);
    EXPECT_EQ(msg::decodeOrLog<msg::NewPlayer>(*news), (msg::NewPlayer{1, "Bob"}));
    // The dedicated server records a NewPlayer for every login, the first one included.
    if (server.role() == ServerRole::Dedicated)
        EXPECT_EQ(spy.calls, (std::vector<std::string>{"record NewPlayer 0", "record NewPlayer 1"}));
    else
        EXPECT_TRUE(spy.calls.empty());

    const std::string out = stdoutText();
    EXPECT_NE(out.find("A computer connected from 127.0.0.1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Client JoinGame - Nickname: Alice\n"), std::string::npos) << out;
}

// c2 logs in first and takes id 0, yet the table lists c1 first: ids follow login order, table
// order follows connection order.
TEST_P(LoginTest, TableOrderIsConnectionOrder)
{
    ScriptClient& c1 = connect();
    ScriptClient& c2 = connect();
    ASSERT_TRUE(c2.login("Second"));
    const auto reply = c1.login("First");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->players.size(), 2u);
    EXPECT_EQ(reply->players[0].name, "First");
    EXPECT_EQ(reply->players[0].id, 1);
    EXPECT_EQ(reply->players[1].name, "Second");
}

// One login attempt: server settings, what the client sends, and the expected result, whether the
// connection closes and whether the wrong-password line is printed.
struct RefusalCase {
    const char* name;
    std::string joinPassword;
    std::string spectatorPassword;
    std::uint8_t version;
    std::string submitted;
    std::uint8_t result;
    bool closed;
    bool wrongPasswordLine;
};

TEST_P(LoginTest, ChecksOfALogin)
{
    // Version 5 skips the password checks on an open server but is refused with 3 and closed on a
    // protected one; any version other than 5 or 6 is refused the same way. Result 4 is never
    // followed by a close.
    const RefusalCase cases[] = {
        {"v5 ignores the password", "", defaultSpectatorPassword, 5, "junk", 0, false, false},
        {"v5 ignores the spectator password", "", defaultSpectatorPassword, 5, defaultSpectatorPassword, 0, false, false},
        {"v5 on a protected server", "secret", defaultSpectatorPassword, 5, "secret", 3, true, false},
        {"v0", "", defaultSpectatorPassword, 0, "", 3, true, false},
        {"v7", "", defaultSpectatorPassword, 7, "", 3, true, false},
        {"v255", "", defaultSpectatorPassword, 255, "", 3, true, false},
        {"password to an open server", "", defaultSpectatorPassword, 6, "abc", 4, false, true},
        {"empty password to a protected server", "secret", defaultSpectatorPassword, 6, "", 4, false, false},
        {"wrong password", "secret", defaultSpectatorPassword, 6, "guess", 4, false, true},
        {"right password", "secret", defaultSpectatorPassword, 6, "secret", 0, false, false},
        {"spectator password", "secret", defaultSpectatorPassword, 6, defaultSpectatorPassword, 5, false, false},
        {"spectator setting empty", "secret", "", 6, defaultSpectatorPassword, 4, false, true},
        {"spectator setting empty, open server", "", "", 6, "", 0, false, false},
        {"own spectator password", "", "watch", 6, "watch", 5, false, false},
        {"default value when the setting differs", "", "watch", 6, defaultSpectatorPassword, 4, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.password = c.joinPassword;
        server.spectatorPassword = c.spectatorPassword;
        // Clearing printed after the flush makes the wrong-password check see only this case's
        // output.
        stdoutText();
        printed.clear();
        base::resetPeerLog(); // each case's lines count alone
        ScriptClient& client = connect();
        const auto raw = [&] {
            client.send(msg::LoginRequest{"Tester", c.version, c.submitted});
            return client.waitFor(msg::Kind::Login);
        }();
        ASSERT_TRUE(raw);
        const auto reply = msg::decodeOrLog<msg::Login>(*raw);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->result, c.result);
        // Refusals are 32 bytes long, with the result at offset 0 and version 6 at offset 24.
        if (c.result != 0 && c.result != 5) {
            net::Bytes refusal(32, 0);
            refusal[0] = c.result;
            refusal[24] = 6;
            EXPECT_EQ(*raw, refusal);
        }
        // A case that closes may take up to 5 s; one that stays open only costs the 100 ms wait.
        EXPECT_EQ(client.waitForClose(c.closed ? 5000ms : 100ms), c.closed);
        // The line appears only when a non-empty password is submitted and rejected; an empty
        // password to a protected server is refused silently.
        EXPECT_EQ(stdoutText().find("Client Login - client submitted wrong password") != std::string::npos,
                  c.wrongPasswordLine);
        // A spectator never takes the admin role.
        if (c.result == 5) {
            EXPECT_EQ(reply->adminId, noPlayer);
        }
        // Waiting for an empty player list and clearing adminId lets every case start from a
        // server with no players and no admin.
        client.close();
        pumpUntil([&] { return server.players.empty(); });
        server.adminId = noPlayer;
    }
}

TEST_P(LoginTest, CapacityCountsComputerPlayersAndAllIds)
{
    // Two networked players and a computer player fill the room. Version 6 gets 1, while version 7
    // gets 3, so the version check answers before the capacity check.
    server.maxPlayers = 2;
    server.maxSpecs = 1;
    join("A");
    join("B");
    addComputerPlayer(2);
    for (const std::uint8_t version : {std::uint8_t{6}, std::uint8_t{7}}) {
        ScriptClient& c = connect();
        const auto reply = c.login("C", "", version);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->result, version == 6 ? 1 : 3);
        EXPECT_TRUE(c.waitForClose());
    }

    // Ids 0 to 31 are now all taken (A, B, computer players 2 to 31), so a login is refused with 1
    // even though the limits leave room.
    server.maxPlayers = 30;
    server.maxSpecs = 30;
    for (std::uint8_t id = 3; id < 32; ++id)
        addComputerPlayer(id);
    ScriptClient& late = connect();
    const auto reply = late.login("Late");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 1);
    EXPECT_TRUE(late.waitForClose());
}

TEST_P(LoginTest, TwelfthLoginFitsAndThirteenthIsRefused)
{
    // With the limits the server starts with, twelve logins fit.
    for (int i = 0; i < 12; ++i)
        join("P" + std::to_string(i));
    ScriptClient& c = connect();
    const auto reply = c.login("P12");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 1);
}

TEST_P(LoginTest, PasswordRetriesOnOneConnection)
{
    server.password = "secret";
    ScriptClient& c = connect();
    // Refused passwords leave the connection open and the client may retry on it.
    EXPECT_EQ(c.login("Alice", "")->result, 4);
    EXPECT_EQ(c.login("Alice", "guess")->result, 4);
    EXPECT_EQ(c.login("Alice", "secret")->result, 0);
    EXPECT_FALSE(c.closed());
}

TEST_P(LoginTest, FiveWrongPasswordsCloseTheConnection)
{
    server.password = "secret";
    ScriptClient& c = connect();
    // The four guesses are sent before any reply is read, so the cutoff does not depend on timing.
    for (int i = 0; i < 4; ++i)
        c.send(msg::LoginRequest{"Mallory", 6, "guess" + std::to_string(i)});
    for (int i = 0; i < 4; ++i) {
        const auto reply = c.waitFor<msg::Login>();
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(reply->result, 4);
    }
    clock.advance(1000); // the fifth guess's lines are of another second of the address
    c.send(msg::LoginRequest{"Mallory", 6, "guess4"});
    c.send(msg::LoginRequest{"Mallory", 6, "secret"}); // right behind the fifth: dropped
    const auto fifth = c.waitFor<msg::Login>();
    ASSERT_TRUE(fifth);
    EXPECT_EQ(fifth->result, 4);
    EXPECT_TRUE(c.waitForClose());
    // The request sent right after the fifth guess gets no answer at all.
    EXPECT_FALSE(c.waitFor(msg::Kind::Login, 0ms));
    EXPECT_TRUE(server.players.empty());
    const std::string out = stdoutText();
    EXPECT_NE(out.find("Client Login - too many wrong passwords from 127.0.0.1, connection closed\n"),
              std::string::npos)
        << out;
    // Neither submitted passwords nor the right one ever reach the console.
    EXPECT_EQ(out.find("guess"), std::string::npos);
    EXPECT_EQ(out.find("secret"), std::string::npos);

    // A new connection starts its count over: four more refusals, then the right password is
    // accepted.
    ScriptClient& fresh = connect();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fresh.login("Mallory", "again")->result, 4);
    EXPECT_EQ(fresh.login("Mallory", "secret")->result, 0);
}

TEST_P(LoginTest, SpectatorFirstThenAdmin)
{
    server.password = "secret";
    // A spectator leaves gamesWon alone; only the first real player resets it and becomes admin.
    server.gamesWon = {1, 2, 3, 4};
    ScriptClient& sam = connect();
    const auto watcher = sam.login("Sam", defaultSpectatorPassword);
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->result, 5);
    EXPECT_EQ(watcher->adminId, noPlayer);
    EXPECT_EQ(server.gamesWon, (std::array<std::int16_t, 4>{1, 2, 3, 4}));
    ScriptClient& eve = connect();
    const auto player = eve.login("Eve", "secret");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->result, 0);
    EXPECT_EQ(player->adminId, player->playerId);
    EXPECT_EQ(server.gamesWon, (std::array<std::int16_t, 4>{}));
}

TEST_P(LoginTest, LoginAgainOnALoggedInConnection)
{
    server.password = "secret";
    ScriptClient& alice = join("Alice", "secret");
    ScriptClient& bob = join("Bob", "secret");
    // A rejected password on a logged-in connection answers 4 and keeps the player in the game.
    EXPECT_EQ(bob.login("Bob", "wrong")->result, 4);
    EXPECT_NE(server.players.findById(1), nullptr); // still logged in

    // A correct login on a logged-in connection answers 2 and closes it; the others then get
    // PlayerQuit for Alice and AdminPlayer for Bob, in that order.
    EXPECT_EQ(alice.login("Alice", "secret")->result, 2);
    EXPECT_TRUE(alice.waitForClose());
    const auto quit = bob.waitFor<msg::PlayerQuit>();
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->id, 0);
    const auto admin = bob.waitFor<msg::AdminPlayer>();
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->id, 1);
}

TEST_P(LoginTest, NicknamesAreStoredAsSentAndPrintedHarmlessly)
{
    // The 41-byte request puts the name in bytes 0 to 19 and the version at 20. A name filling all
    // 20 bytes without a NUL is kept as its first 19.
    net::Bytes request(41, 0);
    std::fill_n(request.begin(), 20, 'N'); // 20 bytes without a NUL
    request[20] = 6;
    ScriptClient& a = connect();
    a.sendRaw(msg::Kind::LoginRequest, request);
    const auto first = a.waitFor<msg::Login>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->players.at(0).name, std::string(19, 'N'));

    ScriptClient& b = connect();
    // Control characters are stored and relayed as sent; only the console prints them as '?'.
    const auto second = b.login("Bad\x1b\x07Name");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->players.at(1).name, "Bad\x1b\x07Name");
    const auto news = a.waitFor<msg::NewPlayer>();
    ASSERT_TRUE(news);
    EXPECT_EQ(news->name, "Bad\x1b\x07Name");

    ScriptClient& c = connect();
    request.assign(41, 0);
    request[20] = 6;
    c.sendRaw(msg::Kind::LoginRequest, request);
    const auto third = c.waitFor<msg::Login>();
    ASSERT_TRUE(third);
    // An empty name is stored as "Player".
    EXPECT_EQ(third->players.at(2).name, "Player");

    const std::string out = stdoutText();
    EXPECT_NE(out.find("Client JoinGame - Nickname: Bad??Name\n"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
}

TEST_P(LoginTest, LoginCarriesComputerPlayersMinesAndBall)
{
    // The computer player takes id 0, so Alice gets id 1 but is still listed first.
    addComputerPlayer(0, "Kim");
    server.powerUps.mines.push_back({2, 45.5f, 1});
    server.powerUps.mines.push_back({3, 300.0f, 0});
    server.ball.teamInPlay = 2;
    server.ball.x = 100;
    server.ball.y = 200;
    server.ball.velocity = {0.5, -1.5};
    ScriptClient& c = connect();
    c.send(msg::LoginRequest{"Alice", 6, ""});
    const auto raw = c.waitFor(msg::Kind::Login);
    ASSERT_TRUE(raw);
    // Two players and two mines make 152 bytes: 128 for the players plus 12 per mine.
    EXPECT_EQ(raw->size(), 152u);
    const auto reply = msg::decodeOrLog<msg::Login>(*raw);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->players.size(), 2u);
    EXPECT_EQ(reply->players[0].name, "Alice"); // networked first
    EXPECT_EQ(reply->players[0].id, 1);
    EXPECT_EQ(reply->players[1].name, "Kim");
    // The third mine field is sent as 0 even for the mine stored with 1.
    EXPECT_EQ(reply->mines, (std::vector<msg::MineEntry>{{2, 45.5f, 0}, {3, 300.0f, 0}}));
    EXPECT_EQ(reply->ball, (msg::BallState{2, 100, 200, 0.5f, -1.5f}));
}

TEST_P(LoginTest, ShortLoginRequestIsDroppedAndLongerOneIsRead)
{
    ScriptClient& c = connect();
    net::Bytes request = msg::encode(msg::LoginRequest{"Alice", 6, ""});
    // A 40-byte request is dropped, logged with its kind and length, and the connection stays
    // open.
    c.sendRaw(msg::Kind::LoginRequest, net::Bytes(request.begin(), request.begin() + 40));
    EXPECT_FALSE(c.waitFor(msg::Kind::Login, 300ms));
    EXPECT_FALSE(c.closed());
    const std::string out = stdoutText();
    EXPECT_NE(out.find("LoginRequest"), std::string::npos) << out;
    EXPECT_NE(out.find("40"), std::string::npos) << out;
    request.resize(50, 0x55);
    // Trailing bytes beyond the request are ignored and the login succeeds.
    c.sendRaw(msg::Kind::LoginRequest, request);
    const auto reply = c.waitFor<msg::Login>();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 0);
}

TEST_P(LoginTest, AdminRoleGoesToTheFirstInTableOrder)
{
    ScriptClient& c1 = connect();
    ScriptClient& c2 = connect();
    ScriptClient& c3 = connect();
    // Logging in in reverse connection order gives Carol id 0 and Bob id 2 while Bob stays first
    // in the table.
    ASSERT_EQ(c3.login("Carol")->playerId, 0);
    ASSERT_EQ(c2.login("Dave")->playerId, 1);
    ASSERT_EQ(c1.login("Bob")->playerId, 2);
    c3.close();
    const auto quit = c2.waitFor<msg::PlayerQuit>();
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->id, 0);
    const auto admin = c2.waitFor<msg::AdminPlayer>();
    ASSERT_TRUE(admin);
    // The admin role passes to the first in table order, not to the lowest id.
    EXPECT_EQ(admin->id, 2); // Bob connected first
    EXPECT_EQ(server.adminId, 2);

    // A player who is not admin leaves: PlayerQuit only.
    ASSERT_TRUE(c1.waitFor<msg::AdminPlayer>());
    // c1 has already taken its own AdminPlayer, so the later check sees only what Dave's leaving
    // sends.
    c2.close();
    const auto second = c1.waitFor<msg::PlayerQuit>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, 1);
    EXPECT_FALSE(c1.waitFor(msg::Kind::AdminPlayer, 200ms));
    EXPECT_EQ(server.adminId, 2);
}

// When the admin leaves and only a spectator remains, the computer players go first, the recording
// stops incomplete, and then the admin's PlayerQuit follows; nobody becomes admin.
TEST_P(LoginTest, AdminLeavingWithOnlySpectatorsRemovesComputerPlayers)
{
    ScriptClient& alice = join("Alice");
    ScriptClient& sam = join("Sam", defaultSpectatorPassword);
    addComputerPlayer(2, "K1");
    addComputerPlayer(3, "K2");
    spy.calls.clear();
    alice.close();
    std::vector<int> quits;
    for (int i = 0; i < 3; ++i) {
        const auto quit = sam.waitFor<msg::PlayerQuit>();
        ASSERT_TRUE(quit);
        quits.push_back(quit->id);
    }
    EXPECT_EQ(quits, (std::vector<int>{2, 3, 0}));
    EXPECT_FALSE(sam.waitFor(msg::Kind::AdminPlayer, 200ms));
    EXPECT_EQ(server.adminId, noPlayer);
    EXPECT_TRUE(server.computerPlayers.empty());
    if (server.role() == ServerRole::Dedicated)
        EXPECT_EQ(spy.calls, (std::vector<std::string>{"record PlayerQuit 2", "record PlayerQuit 3",
                                                        "stop incomplete", "record PlayerQuit 0"}));
    else
        EXPECT_TRUE(spy.calls.empty());

    // The next real player becomes admin and resets the nonzero gamesWon.
    server.gamesWon = {5, 0, 0, 0};
    ScriptClient& eve = connect();
    const auto reply = eve.login("Eve");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->adminId, reply->playerId);
    EXPECT_EQ(server.gamesWon, (std::array<std::int16_t, 4>{}));
}

TEST_P(LoginTest, RemoteAdministratorLeaving)
{
    join("Alice");
    ScriptClient& bob = join("Bob");
    // The remote admin id is cleared when that player leaves.
    server.rconAdminId = 1;
    bob.close();
    pumpUntil([&] { return server.players.size() == 1; });
    EXPECT_EQ(server.rconAdminId, noPlayer);
}

TEST_P(LoginTest, ConnectionsThatNeverLoggedInLeaveQuietly)
{
    ScriptClient& watcher = join("Alice");
    ScriptClient& idle = connect();
    // A connection that never logged in prints only the disconnect line and sends no PlayerQuit to
    // the others.
    idle.close();
    pumpUntil([&] { return stdoutText().find("Computer 127.0.0.1 disconnected") != std::string::npos; });
    EXPECT_FALSE(watcher.waitFor(msg::Kind::PlayerQuit, 200ms));
    EXPECT_EQ(server.players.size(), 1u);
}

} // namespace
