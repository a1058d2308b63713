// Chat relay, its rate limits and the chat commands "/pw" and "/rcon", in
// both server roles: scripted clients on loopback receive what the server
// sends, a recorder spy sees what a replay would keep, stdout is captured.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/peer_log.h"
#include "tests/server/game_fixture.h"

// Reads what the server keeps to itself.
class ServerTestAccess {
public:
    // Looks the connection up in the server's failure map without inserting, so a connection that
    // never failed a guess reads 0, which most cases expect.
    static int rconFailures(const cServer& server, const net::ConnectionHandle& connection)
    {
        const auto it = server.rconFailures_.find(connection);
        return it == server.rconFailures_.end() ? 0 : it->second;
    }
};

namespace {

using testing_support::ScriptClient;

// Everything a test needs to act as one logged-in player: the scripted client to read from, the id
// from the login reply, and the handle onChat expects. After a failed login the id is 0 and the
// handle is default-constructed.
struct Player {
    ScriptClient* client = nullptr;
    std::uint8_t id = 0;
    net::ConnectionHandle connection; // the server's side
};

// Owns one server, its clock, its recorder spy and every scripted client. start must run before
// connect, and finish must end the stdout capture that start begins.
class ChatFixture {
protected:
    explicit ChatFixture(ServerRole role) : server(role, game_test::quietAnnouncer()) {}
    // Closing each client and pumping until the player list is empty lets the server handle every
    // disconnect while the clients and the spy still exist. Members are destroyed only after this
    // body.
    ~ChatFixture()
    {
        for (auto& c : clients)
            c->close();
        testing_support::pumpUntil([&] { return server.players.empty(); });
    }

    // Each case counts its own console lines: what earlier cases printed
    // from 127.0.0.1 does not hold its lines back.
    void start(const std::string& rcon = "r1")
    {
        base::resetPeerLog();
        // Clients never use this value; they connect through listenPort.
        server.port = "0";
        server.mode = 1;
        server.recorder = &spy;
        server.rconPassword = rcon;
        // An ASSERT in a helper returns from start only, so the test body still runs and fails at
        // its own checks.
        ASSERT_TRUE(server.start());
        // Capture begins after start returns, so only what logins and chat lines print is
        // searched.
        testing::internal::CaptureStdout();
        capturing = true;
    }
    // Everything printed so far.
    std::string printed()
    {
        // Google Test hands out captured text only by ending the capture. Each call therefore
        // appends that text to output and starts a new capture at once, so output holds everything
        // printed since start.
        if (capturing) {
            output += testing::internal::GetCapturedStdout();
            testing::internal::CaptureStdout();
        }
        return output;
    }
    // Ends the capture; shows it when the test failed.
    void finish(bool failed)
    {
        // printed moves the text into output and leaves a fresh capture running. The second
        // GetCapturedStdout ends that capture and drops its text.
        printed();
        if (capturing)
            testing::internal::GetCapturedStdout();
        capturing = false;
        // Stdout was hidden for the whole test, so on failure it is replayed on stderr.
        if (failed)
            std::fprintf(stderr, "%s", output.c_str());
    }

    // Clients live in unique_ptrs, so the raw pointer kept in Player stays valid when the vector
    // grows. A failed connect only records a failure, and login is still tried.
    Player connect(const std::string& name)
    {
        clients.push_back(std::make_unique<ScriptClient>());
        ScriptClient& client = *clients.back();
        EXPECT_TRUE(client.connect(server.listenPort()));
        return login(client, name);
    }
    // Takes a client that is already connected, which lets a test log the same connection in
    // again. The server-side handle comes from the server's own player record, not from the
    // client.
    Player login(ScriptClient& client, const std::string& name)
    {
        const auto reply = client.login(name);
        EXPECT_TRUE(reply && reply->result == 0);
        const cNetPlayer* record = reply ? server.players.findById(reply->playerId) : nullptr;
        EXPECT_NE(record, nullptr);
        return {&client, reply ? reply->playerId : std::uint8_t{0},
                record ? record->connection : net::ConnectionHandle()};
    }
    // Precondition: p must still be on the server's player list.
    cNetPlayer& recordOf(const Player& p) { return *server.players.findById(p.id); }

    // Calls onChat directly with the server-side handle instead of using the socket, so each line
    // is handled at once, at whatever time the manual clock reads. sayRaw accepts any payload,
    // including malformed ones.
    void say(const Player& p, const std::string& text) { sayRaw(p, msg::encode(msg::SendChat{text})); }
    void sayRaw(const Player& p, const net::Bytes& payload) { server.onChat(payload, p.connection); }

    // The Chats a player has received since the last call: a RequestScores
    // goes behind whatever the server sent before it.
    std::vector<msg::Chat> chatsTo(const Player& p)
    {
        p.client->send(msg::RequestScores{});
        std::vector<msg::Chat> chats;
        // Consumes every message up to the Scores reply and discards those that are not Chats.
        // Anything queued behind the Scores stays for the next call.
        const bool answered = testing_support::pumpUntil([&] {
            while (!p.client->received().empty()) {
                const testing_support::Received next = std::move(p.client->received().front());
                p.client->received().pop_front();
                if (next.kind == msg::Kind::Scores)
                    return true;
                if (next.kind == msg::Kind::Chat)
                    chats.push_back(*msg::decode<msg::Chat>(next.payload));
            }
            return false;
        });
        // False when pumpUntil gave up before Scores arrived; the chats gathered so far are still
        // returned.
        EXPECT_TRUE(answered);
        return chats;
    }
    // The Chats handed to the recorder since the last call.
    std::vector<msg::Chat> recordedChats()
    {
        std::vector<msg::Chat> chats;
        // Clears every spy packet, not only the Chats, so later calls and emptiness checks see
        // only newer traffic.
        for (const game_test::Sent& s : spy.packets)
            if (s.kind == msg::Kind::Chat)
                chats.push_back(*msg::decode<msg::Chat>(s.payload));
        spy.packets.clear();
        return chats;
    }

    // Members are built in declaration order and destroyed in reverse. The clock, its scope and
    // the spy therefore exist before the server is built and outlive it, and the server keeps a
    // pointer to spy.
    base::ManualClock clock{100000};
    base::ScopedClock useClock{clock};
    game_test::RecorderSpy spy;
    cServer server;
    std::vector<std::unique_ptr<ScriptClient>> clients;
    bool capturing = false;
    std::string output;
};

// Checks that every chat came from sender, naming the offending text on failure. Returns the texts
// in arrival order for a whole-vector comparison.
std::vector<std::string> textsOf(const std::vector<msg::Chat>& chats, std::uint8_t sender)
{
    std::vector<std::string> texts;
    for (const msg::Chat& c : chats) {
        EXPECT_EQ(c.sender, sender) << c.text;
        texts.push_back(c.text);
    }
    return texts;
}

// ---------------------------------------------------------------------------
// Commands and "/" lines, one sender and one witness.

enum class Sender { RconAdmin, GameAdmin, Team, NextGameOnly, NoTeam };

// One chat line and when it is said, in milliseconds after the clock reading taken before the
// first line. Lines with equal offsets share one instant.
struct Line {
    std::uint64_t atMs; // after the first line
    std::string text;
};

// One row of the command table: who the sender is, what it says, and what each side should see
// afterwards.
struct CommandCase {
    const char* name;
    ServerRole role;
    const char* rcon;
    Sender sender;
    std::vector<Line> lines;
    std::string password;                // the join password afterwards ("old" before)
    std::vector<std::string> replies;    // server lines to the sender alone
    std::vector<std::string> broadcasts; // lines every player reads (and a dedicated server records)
    std::uint8_t broadcastSender;        // 0: the sender's id; else 255
    std::vector<std::string> printed;    // on stdout
    std::vector<std::string> hidden;     // nowhere on stdout
    // Whether the sender holds remote administration afterwards. A sender that starts as
    // Sender::RconAdmin is expected to keep it regardless.
    bool rconAdminAfter;
    // Failed remote-administration guesses the server has counted for the sender's connection.
    int failures;
};

// Lets Google Test print a parameter by its case name in failure messages instead of dumping its
// bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class ChatCommandTest : public ChatFixture, public ::testing::TestWithParam<CommandCase> {
protected:
    ChatCommandTest() : ChatFixture(GetParam().role) {}
    // Stdout is replayed only when the case failed.
    void TearDown() override { finish(HasFailure()); }
};

TEST_P(ChatCommandTest, Line)
{
    const CommandCase& c = GetParam();
    start(c.rcon);
    const Player witness = connect("Witness"); // the game admin unless a case says otherwise
    const Player sender = connect("Sender");
    cNetPlayer& record = recordOf(sender);
    // RconAdmin and GameAdmin set the server's ids. Team sets both team fields to 1, and
    // NextGameOnly sets only teamBeforeDeath. NoTeam keeps what login left, which the cases treat
    // as a spectator.
    switch (c.sender) {
    case Sender::RconAdmin:
        server.rconAdminId = sender.id;
        break;
    case Sender::GameAdmin:
        server.adminId = sender.id;
        break;
    case Sender::Team:
        record.team = record.teamBeforeDeath = 1;
        break;
    case Sender::NextGameOnly:
        record.teamBeforeDeath = 2;
        break;
    case Sender::NoTeam:
        break;
    }
    // Set after the logins so every case starts from "old". A case that expects "old" afterwards
    // means the password was not touched.
    server.password = "old";
    const std::uint64_t start = clock.nowMs();
    for (const Line& line : c.lines) {
        clock.set(start + line.atMs);
        say(sender, line.text);
    }

    EXPECT_EQ(server.password, c.password);
    // RightRconPassword, for example, has broadcastSender 255, so its announcement must come from
    // noPlayer rather than from the sender.
    const std::uint8_t from = c.broadcastSender ? noPlayer : sender.id;
    const std::vector<msg::Chat> toWitness = chatsTo(witness);
    EXPECT_EQ(textsOf(toWitness, from), c.broadcasts);
    // The sender reads the lines everybody reads, or the server's replies.
    std::vector<std::string> bySender;
    for (const msg::Chat& chat : chatsTo(sender)) {
        // With no replies, the sender reads the broadcasts like anyone else. With replies, every
        // chat it gets must come from noPlayer and be one of those replies.
        EXPECT_EQ(chat.sender, c.replies.empty() ? from : noPlayer);
        bySender.push_back(chat.text);
    }
    EXPECT_EQ(bySender, c.replies.empty() ? c.broadcasts : c.replies);
    // Only a dedicated server records; in the embedded role the spy must get no packet of any
    // kind.
    if (c.role == ServerRole::Dedicated)
        EXPECT_EQ(textsOf(recordedChats(), from), c.broadcasts);
    else
        EXPECT_TRUE(spy.packets.empty());

    const std::string out = printed();
    for (const std::string& line : c.printed)
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // hidden lists passwords, guesses and command words that must never reach the console, even
    // inside a longer line.
    for (const std::string& secret : c.hidden)
        EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(server.rconAdminId == sender.id, c.rconAdminAfter || c.sender == Sender::RconAdmin);
    // Checked on the handle the server holds, so a dropped command line that counted as a guess
    // would show up here.
    EXPECT_EQ(ServerTestAccess::rconFailures(server, sender.connection), c.failures);
}

const auto D = ServerRole::Dedicated;
const auto E = ServerRole::Embedded;
// These are what the sender reads as replies. Stdout spells them "Server Password ..." on a line
// of its own.
const std::string removed = "Server password removed.";
const std::string changed = "Server password changed.";

// Worked rows: "/pwab" sets "b" because the one character after "/pw" is skipped whatever it is. A
// 32-character password is cut to its first 19 characters, and a NUL ends it. Other "/" lines said
// at 0, 1499 and 1500 ms relay two, dropping the one at 1499. Mistyped lines such as "/Rcon r1", "
// /rcon r1" or "/Pw" reach nobody even though they are 1600 ms apart. " /rconnect me" and "pw
// /rcon", said 600 ms apart, pass as chat.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatCommandTest,
    ::testing::Values(
        CommandCase{"RconAdminSetsThePassword", D, "r1", Sender::RconAdmin, {{0, "/pw secret"}}, "secret",
                    {changed}, {}, 0, {"Server Password changed.\n"}, {"secret", "/pw"}, false, 0},
        CommandCase{"PwAloneRemovesIt", D, "r1", Sender::RconAdmin, {{0, "/pw"}}, "", {removed}, {}, 0,
                    {"Server Password removed.\n"}, {}, false, 0},
        CommandCase{"PwAndABlankRemoveIt", D, "r1", Sender::RconAdmin, {{0, "/pw "}}, "", {removed}, {}, 0,
                    {"Server Password removed.\n"}, {}, false, 0},
        CommandCase{"OneCharacterAfterPwIsDropped", D, "r1", Sender::RconAdmin, {{0, "/pwab"}}, "b", {changed}, {},
                    0, {}, {}, false, 0},
        CommandCase{"PasswordIsCutTo19", D, "r1", Sender::RconAdmin, {{0, "/pw abcdefghijklmnopqrstuvwxyz0123"}},
                    "abcdefghijklmnopqrs", {changed}, {}, 0, {}, {"abcdefghijklmnopqrs"}, false, 0},
        CommandCase{"PasswordEndsAtANul", D, "r1", Sender::RconAdmin, {{0, std::string("/pw ab\0cd", 9)}}, "ab",
                    {changed}, {}, 0, {}, {}, false, 0},
        CommandCase{"PasswordOfANulAloneRemovesIt", D, "r1", Sender::RconAdmin, {{0, std::string("/pw \0cd", 7)}},
                    "", {removed}, {}, 0, {}, {}, false, 0},
        CommandCase{"PwFromAPlayerIsDroppedUnseen", D, "r1", Sender::Team, {{0, "/pw xyzzy"}}, "old", {}, {}, 0, {},
                    {"xyzzy", "/pw"}, false, 0},
        CommandCase{"PwFromTheGameAdminOfADedicatedServerIsDropped", D, "r1", Sender::GameAdmin, {{0, "/pw xyzzy"}},
                    "old", {}, {}, 0, {}, {"xyzzy"}, false, 0},
        CommandCase{"RightRconPassword", D, "r1", Sender::NoTeam, {{0, "/rcon r1"}}, "old", {},
                    {"Player Sender is now RCon Admin!"}, 255, {"Player Sender is now RCon Admin\n"}, {"r1", "/rcon"},
                    true, 0},
        CommandCase{"WrongRconPassword", D, "r1", Sender::NoTeam, {{0, "/rcon guess"}}, "old", {"RCon login failed!"},
                    {}, 0, {"RCon login failed for player Sender (127.0.0.1)\n"}, {"guess", "r1", "/rcon"}, false, 1},
        CommandCase{"RconWithoutAGuessIsNoAttempt", D, "r1", Sender::NoTeam,
                    {{0, "/rcon"}, {0, "/rcon "}, {0, "/rconx"}}, "old", {}, {}, 0, {}, {"RCon"}, false, 0},
        CommandCase{"RconWithoutASettingIsDroppedUnseen", D, "", Sender::Team, {{0, "/rcon r1"}}, "old", {}, {}, 0,
                    {}, {"RCon", "r1"}, false, 0},
        CommandCase{"EmbeddedGameAdminSetsThePassword", E, "r1", Sender::GameAdmin, {{0, "/pw x"}}, "x", {changed},
                    {}, 0, {"Server Password changed.\n"}, {}, false, 0},
        CommandCase{"EmbeddedPwFromAPlayerIsDropped", E, "r1", Sender::Team, {{0, "/pw xyzzy"}}, "old", {}, {}, 0, {},
                    {"xyzzy"}, false, 0},
        CommandCase{"EmbeddedRconIsDroppedUnseen", E, "r1", Sender::Team, {{0, "/rcon r1"}}, "old", {}, {}, 0, {},
                    {"RCon", "r1"}, false, 0},
        CommandCase{"OtherSlashLinesEvery1500Ms", D, "r1", Sender::Team,
                    {{0, "/me waves"}, {1499, "/me waves"}, {1500, "/me waves"}}, "old", {},
                    {"/me waves", "/me waves"}, 0, {}, {}, false, 0},
        CommandCase{"OtherSlashLinesFromAPlayerOfTheNextGame", D, "r1", Sender::NextGameOnly, {{0, "/me waves"}},
                    "old", {}, {"/me waves"}, 0, {}, {}, false, 0},
        CommandCase{"SpectatorChatsButItsSlashLinesAreDropped", D, "r1", Sender::NoTeam,
                    {{0, "/me waves"}, {0, "hello"}}, "old", {}, {"hello"}, 0, {}, {}, false, 0},
        // Mistyped commands carry a password too: nobody reads them, nothing records them.
        CommandCase{"MistypedRconLinesAreNeverShown", D, "r1", Sender::Team,
                    {{0, "/Rcon r1"}, {1600, "/RCON r1"}, {3200, " /rcon r1"}, {4800, "\t/rCoN"}}, "old", {}, {}, 0,
                    {}, {"r1"}, false, 0},
        CommandCase{"MistypedPwLinesAreNeverShown", D, "r1", Sender::RconAdmin,
                    {{0, "/PW secret"}, {1600, "  /pw secret"}, {3200, "/Pw"}}, "old", {}, {}, 0, {}, {"secret"},
                    false, 0},
        CommandCase{"LinesThatOnlyBeginLikeACommandAreChat", D, "r1", Sender::Team,
                    {{0, " /rconnect me"}, {600, "pw /rcon"}}, "old", {}, {" /rconnect me", "pw /rcon"}, 0, {}, {},
                    false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Remote administration over the life of a connection.

class RconTest : public ChatFixture, public ::testing::Test {
protected:
    // Every case runs on a dedicated server whose remote-administration password is "r1".
    RconTest() : ChatFixture(ServerRole::Dedicated) {}
    void SetUp() override { start("r1"); }
    void TearDown() override { finish(HasFailure()); }

    // The search resumes one byte after each hit, so overlapping occurrences are all counted.
    static std::size_t count(const std::string& text, const std::string& part)
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(RconTest, FourWrongGuessesStillLetTheRightPasswordIn)
{
    const Player p = connect("Guesser");
    for (int i = 0; i < 4; ++i)
        say(p, "/rcon wrong" + std::to_string(i));
    say(p, "/rcon r1");
    EXPECT_EQ(server.rconAdminId, p.id);
    std::vector<std::string> expected(4, "RCon login failed!");
    expected.push_back("Player Guesser is now RCon Admin!");
    // All five replies come from noPlayer. Four failures are answered without locking anything,
    // and nothing is logged as ignored.
    EXPECT_EQ(textsOf(chatsTo(p), 255), expected);
    EXPECT_EQ(count(printed(), "ignored after"), 0u);
}

TEST_F(RconTest, FiveWrongGuessesLockTheConnectionForItsWholeLife)
{
    const Player p = connect("Guesser");
    const Player witness = connect("Witness");
    clock.advance(1000); // the connects' console lines are of another second
    for (int i = 0; i < 4; ++i)
        say(p, "/rcon wrong" + std::to_string(i));
    clock.advance(1000); // the fifth guess's lines are of another second as well
    say(p, "/rcon wrong4");
    // One reply per failed guess; the fifth failure locks the connection.
    EXPECT_EQ(chatsTo(p).size(), 5u);
    // Cleared so the checks below see only what the locked connection causes.
    spy.packets.clear();

    // Once the connection is locked, even the right password is ignored: no admin rights, no reply
    // to anyone, nothing recorded.
    say(p, "/rcon r1");
    say(p, "/rcon wrong");
    EXPECT_EQ(server.rconAdminId, noPlayer);
    EXPECT_TRUE(chatsTo(p).empty());
    EXPECT_TRUE(chatsTo(witness).empty());
    EXPECT_TRUE(spy.packets.empty());
    std::string out = printed();
    // Each of the five failures is logged. The two attempts ignored after them produce a single
    // "ignored after" line.
    EXPECT_EQ(count(out, "RCon login failed for player Guesser (127.0.0.1)\n"), 5u);
    EXPECT_EQ(count(out, "RCon attempts from 127.0.0.1 ignored after 5 failures\n"), 1u);

    // Dropped by the keep-alive and logged in again: still the same connection.
    server.onComputerDisconnected(p.connection);
    // The same client logs in anew over the same connection, so the failure count kept for that
    // connection still applies.
    const Player again = login(*p.client, "Guesser");
    say(again, "/rcon r1");
    EXPECT_EQ(server.rconAdminId, noPlayer);
    EXPECT_TRUE(chatsTo(again).empty());

    const Player fresh = connect("Fresh");
    say(fresh, "/rcon r1");
    EXPECT_EQ(server.rconAdminId, fresh.id);
    out = printed();
    // Still only one "ignored after" line, and neither the password nor any guess ever reached
    // stdout.
    EXPECT_EQ(count(out, "ignored after"), 1u);
    EXPECT_EQ(out.find("r1"), std::string::npos);
    EXPECT_EQ(out.find("wrong"), std::string::npos);
}

TEST_F(RconTest, ANicknameCannotDriveTheConsole)
{
    // The nickname starts with an escape byte. Stdout shows it as "?", while the recorded chat
    // keeps the raw byte.
    const Player p = connect("\x1b[2JEve");
    say(p, "/rcon r1");
    EXPECT_NE(printed().find("Player ?[2JEve is now RCon Admin\n"), std::string::npos);
    EXPECT_EQ(textsOf(recordedChats(), 255), std::vector<std::string>{"Player \x1b[2JEve is now RCon Admin!"});
}

TEST_F(RconTest, TheAdministratorLeavingEndsItsRights)
{
    const Player admin = connect("Admin");
    const Player next = connect("Next");
    say(admin, "/rcon r1");
    // Closing the socket and pumping until only Next remains lets the server handle the disconnect
    // itself.
    admin.client->close();
    testing_support::pumpUntil([&] { return server.players.size() == 1; });
    EXPECT_EQ(server.rconAdminId, noPlayer);
    // A newcomer gets the lowest free id, the administrator's.
    const Player newcomer = connect("Newcomer");
    // Without the id reuse, the /pw check below would prove nothing.
    ASSERT_EQ(newcomer.id, admin.id);
    server.password = "old";
    // A player who only inherits the former administrator's id gains no rights, so the password
    // stays "old".
    say(newcomer, "/pw taken");
    EXPECT_EQ(server.password, "old");
    (void)next;
}

TEST_F(RconTest, ARestartForgetsTheAdministrator)
{
    const Player admin = connect("Admin");
    say(admin, "/rcon r1");
    ASSERT_EQ(server.rconAdminId, admin.id);
    server.stop();
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.rconAdminId, noPlayer); // else the next player with that id would be it
}

// ---------------------------------------------------------------------------
// Plain chat in both roles.

class PlainChatTest : public ChatFixture, public ::testing::TestWithParam<ServerRole> {
protected:
    PlainChatTest() : ChatFixture(GetParam()) {}
    void SetUp() override { start(); }
    void TearDown() override { finish(HasFailure()); }
};

// Names the instances by role, so test names end in Dedicated or Embedded.
INSTANTIATE_TEST_SUITE_P(BothRoles, PlainChatTest, ::testing::Values(ServerRole::Dedicated, ServerRole::Embedded),
                         [](const auto& info) { return info.param == ServerRole::Dedicated ? "Dedicated" : "Embedded"; });

TEST_P(PlainChatTest, OneLinePer500Ms)
{
    const Player a = connect("A");
    const Player b = connect("B");
    // Each round first moves the clock 10000 ahead so the previous round cannot limit it. With a
    // gap of 499, "two" is dropped; with 500 it passes, for the sender and the bystander alike.
    for (const std::uint64_t gap : {499u, 500u}) {
        SCOPED_TRACE(gap);
        clock.advance(10000);
        say(a, "one");
        clock.advance(gap);
        say(a, "two");
        const std::vector<std::string> expected =
            gap < 500 ? std::vector<std::string>{"one"} : std::vector<std::string>{"one", "two"};
        EXPECT_EQ(textsOf(chatsTo(a), a.id), expected);
        EXPECT_EQ(textsOf(chatsTo(b), a.id), expected);
    }
}

TEST_P(PlainChatTest, TheFirstLineAfterLoginPassesWhateverTheClockReads)
{
    // The clock reads 1 before login, less than 500 after zero, yet the first line must still
    // pass.
    clock.set(1);
    const Player a = connect("A");
    say(a, "early");
    EXPECT_EQ(textsOf(chatsTo(a), a.id), std::vector<std::string>{"early"});
}

// As the cases show, a raw payload is a length byte followed by the text.
TEST_P(PlainChatTest, LengthsAndBytesAsTheyCame)
{
    const Player a = connect("A");
    const std::string withNul("a\0b", 3);
    const net::Bytes l200 = [] {
        net::Bytes b(201, 'x');
        b[0] = 200;
        return b;
    }();
    const net::Bytes l200Short = [] {
        net::Bytes b(81, 'y'); // only what the cut line needs
        b[0] = 200;
        return b;
    }();
    // With {0}, an empty line is relayed. Length 200 with 200 bytes behind it relays the first 80.
    // Length 200 with only 80 bytes behind it is accepted too, since the line is cut to 80 anyway.
    // Length 3 with "a", NUL, "b" relays those three bytes, NUL included, and ignores the trailing
    // "zz".
    const struct {
        net::Bytes payload;
        std::string relayed;
    } cases[] = {
        {{0}, ""},
        {l200, std::string(80, 'x')},
        {l200Short, std::string(80, 'y')},
        {{3, 'a', 0, 'b', 'z', 'z'}, withNul},
    };
    for (const auto& c : cases) {
        // A second between lines keeps the 500 ms limit out of the way.
        clock.advance(1000);
        sayRaw(a, c.payload);
        const std::vector<msg::Chat> got = chatsTo(a);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, c.relayed);
        // The relayed Chat encodes to two bytes beyond its text, so a cut line is resent at its
        // cut length, not at the length the payload claimed.
        EXPECT_EQ(msg::encode(got[0]).size(), 2 + c.relayed.size());
    }
}

TEST_P(PlainChatTest, AShortPayloadIsDroppedWithALogLine)
{
    const Player a = connect("A");
    const Player b = connect("B");
    clock.advance(1000); // the logins' console lines are of another second
    // An empty payload needs 1 byte. Length 50 needs 1 + 50 = 51 bytes, but only 4 came. Both are
    // dropped and logged, and "after", said at the same instant, still passes, so a dropped
    // payload does not use up the rate limit.
    sayRaw(a, {});
    sayRaw(a, {50, 'a', 'b', 'c'});
    say(a, "after");
    EXPECT_EQ(textsOf(chatsTo(b), a.id), std::vector<std::string>{"after"});
    const std::string out = printed();
    EXPECT_NE(out.find("Dropping SendChat from 127.0.0.1: payload of 0 bytes, layout needs 1\n"), std::string::npos);
    EXPECT_NE(out.find("Dropping SendChat from 127.0.0.1: payload of 4 bytes, layout needs 51\n"), std::string::npos);
}

TEST_P(PlainChatTest, OverTheWireFromLoggedInPlayersOnly)
{
    const Player a = connect("A");
    clients.push_back(std::make_unique<ScriptClient>());
    ScriptClient& stranger = *clients.back();
    ASSERT_TRUE(stranger.connect(server.listenPort()));
    // Sent before any login; a must never read it, even after the stranger logs in.
    stranger.send(msg::SendChat{"not logged in"});
    ASSERT_TRUE(stranger.login("Late")); // handled after the line before it
    // Sent over the socket rather than through onChat directly.
    a.client->send(msg::SendChat{"hello"});
    EXPECT_EQ(textsOf(chatsTo(a), a.id), std::vector<std::string>{"hello"});
}

} // namespace
