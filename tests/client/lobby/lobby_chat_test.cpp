// The lobby's chat thread against a scripted IRC server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/peer_log.h"
#include "client/lobby/chat_thread.h"
#include "tests/fakes/scripted_irc_server.h"

namespace {

using lobby::ChatLine;
using testing_support::ScriptedIrcServer;
using namespace std::chrono_literals;

// This is the colour of the thread's own notices (entered, joined, left, lost). Typed and received
// chat lines use the own and other colours instead.
constexpr std::uint32_t info = lobby::chatInfoColour;

// The welcome (001) and the echo of the client's JOIN come in one reply, so one rule completes the
// login. The nick is the ab_ prefix plus the player's name.
const std::string welcome = ":srv 001 ab_Player :Welcome\r\n:ab_Player!u@h JOIN #c\r\n";

class ChatThreadTest : public testing::Test {
protected:
    void start(ScriptedIrcServer& server, const std::string& playerNick = "Player", int maxNick = 16)
    {
        {
            // The thread is handed shared, so the settings are written under listMutex. They give
            // the host, the channel, the nick prefix, the port as text and the longest nick
            // allowed. A 10 ms poll keeps the waits in these tests short.
            std::lock_guard lock(shared.listMutex);
            shared.chat = lobby::ChatSettings{"127.0.0.1", "#c", "ab_", std::to_string(server.port()), maxNick};
        }
        lobby::LobbyTimings timings;
        timings.ircPollMs = 10;
        chat = std::make_unique<lobby::cIRCThread>(shared, box, playerNick, "example.org", timings);
        thread = std::thread([this] { chat->run(); });
    }
    // Times the span from stop() through join(), so tests can bound how long shutdown takes.
    std::chrono::milliseconds stopAndJoin()
    {
        const auto begin = std::chrono::steady_clock::now();
        chat->stop();
        thread.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    }
    // Destroying a std::thread that is still joinable calls std::terminate, so a test that did not
    // stop the chat is stopped here.
    void TearDown() override
    {
        if (thread.joinable())
            stopAndJoin();
    }
    // The box's lines once one has this text, within the limit.
    bool waitForLine(const std::string& text, std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Lines from the chat thread reach lines() only through takePending, so each poll
            // drains first. Polls repeat every 5 ms until the deadline.
            box.takePending();
            for (const ChatLine& line : box.lines()) {
                if (line.text == text)
                    return true;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
    }
    // Used to prove that a notice appeared exactly once, not merely at all.
    int countLines(const std::string& text)
    {
        box.takePending();
        int count = 0;
        for (const ChatLine& line : box.lines())
            count += line.text == text ? 1 : 0;
        return count;
    }
    const ChatLine* findLine(const std::string& text)
    {
        box.takePending();
        for (const ChatLine& line : box.lines()) {
            if (line.text == text)
                return &line;
        }
        return nullptr;
    }

    // shared carries the settings to the chat, box receives every line it shows, and thread runs
    // chat->run() until stopAndJoin.
    lobby::LobbyShared shared;
    lobby::ChatHistory box;
    std::unique_ptr<lobby::cIRCThread> chat;
    std::thread thread;
};

TEST_F(ChatThreadTest, LogsInJoinsAndSendsTypedLinesInOrder)
{
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"USER", welcome}}, true);
    start(server);
    ASSERT_TRUE(server.waitForLines("USER"));
    // Registration sends NICK first, then USER, before anything else.
    EXPECT_EQ(server.lines().at(0), "NICK ab_Player");
    EXPECT_EQ(server.lines().at(1), "USER floeclash localhost 127.0.0.1 :Floeclash IRC User - example.org");
    ASSERT_TRUE(server.waitForLines("JOIN #c"));
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    EXPECT_EQ(findLine("Entered Floeclash chat!")->colour, info);
    // connected is set by the welcome, which is what lets sendChatLine succeed below.
    EXPECT_TRUE(chat->connected);

    EXPECT_TRUE(chat->sendChatLine("a"));
    // The CR LF inside the text is dropped, so it stays one PRIVMSG carrying the QUIT as plain
    // text instead of sending a second command.
    EXPECT_TRUE(chat->sendChatLine("b\r\nQUIT :x"));
    EXPECT_TRUE(chat->sendChatLine("c"));
    ASSERT_TRUE(server.waitForLines("PRIVMSG #c :", 3));
    std::vector<std::string> sent;
    for (const std::string& line : server.lines()) {
        if (line.rfind("PRIVMSG", 0) == 0)
            sent.push_back(line);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"PRIVMSG #c :a", "PRIVMSG #c :bQUIT :x", "PRIVMSG #c :c"}));
    const ChatLine* own = findLine("a");
    ASSERT_NE(own, nullptr);
    // The own line is shown under the player's name without the ab_ prefix.
    EXPECT_EQ(own->nick, "Player");
    EXPECT_EQ(own->colour, lobby::ownLineColour);

    // Stopping sends exactly one QUIT and returns within a second.
    EXPECT_LT(stopAndJoin(), 1000ms);
    EXPECT_EQ(server.countLines("QUIT :"), 1u);
}

TEST_F(ChatThreadTest, NothingIsSentBeforeTheWelcome)
{
    ScriptedIrcServer server;
    start(server);
    ASSERT_TRUE(server.waitForLines("USER"));
    // Before the welcome, sendChatLine refuses the text. It is neither queued for later nor shown,
    // as the checks after the welcome confirm.
    EXPECT_FALSE(chat->sendChatLine("early"));
    server.send(welcome);
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    EXPECT_EQ(server.countLines("PRIVMSG"), 0u);
    EXPECT_EQ(findLine("early"), nullptr);
}

TEST_F(ChatThreadTest, ChannelTrafficBecomesLines)
{
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"USER", welcome}});
    start(server);
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    server.send(":bot!b@h PRIVMSG #c :hello lobby\r\n"
                ":bot!b@h PRIVMSG ab_Player :private\r\n"
                ":ab_Other!o@h JOIN #c\r\n"
                ":srv 353 ab_Player = #c :@op +voice plain ab_Other\r\n"
                ":ab_Other!o@h NICK :ab_Renamed\r\n"
                ":op!o@h KICK #c ab_Renamed :bye\r\n"
                ":x!x@h PART #c\r\n"
                ":y!y@h QUIT :gone\r\n"
                ":bot!b@h PRIVMSG #c :last\r\n");
    // Only last is waited for: the lines are handled in order, so by then every earlier one has
    // been handled too.
    ASSERT_TRUE(waitForLine("last"));
    const ChatLine* hello = findLine("hello lobby");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->nick, "bot");
    EXPECT_EQ(hello->colour, lobby::otherLineColour);
    // A PRIVMSG to the nick itself, rather than to the channel, gives no box line.
    EXPECT_EQ(findLine("private"), nullptr);
    // Notices drop the ab_ prefix from nicks and the @ and + marks from names, so @op becomes op
    // and ab_Other becomes Other. Nicks without the prefix, such as bot, x and y, stay as they
    // are. Each notice has the info colour and no nick.
    for (const std::string text : {"Other joined the chat!", "Users in chat: op voice plain Other",
                                   "Other is now known as Renamed", "Renamed was kicked by op", "x left the chat!",
                                   "y left the chat!"}) {
        SCOPED_TRACE(text);
        const ChatLine* line = findLine(text);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->colour, info);
        EXPECT_EQ(line->nick, "");
    }
}

TEST_F(ChatThreadTest, RefusedNicknamesAreVariedThenGivenUp)
{
    // Every NICK is refused with 433.
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"NICK", ":srv 433 * x :Nickname already in use\r\n"}});
    // A limit of 9 makes ab_Player exactly full, so each variant replaces its last character.
    start(server, "Player", 9);
    ASSERT_TRUE(waitForLine("No free chat nickname!"));
    ASSERT_TRUE(server.waitForLines("QUIT :"));
    std::vector<std::string> nicks;
    for (const std::string& line : server.lines()) {
        if (line.rfind("NICK ", 0) == 0)
            nicks.push_back(line.substr(5));
    }
    // There are ten tries: the name as given, its last character replaced by 2 to 9, then by _.
    // After that the thread shows No free chat nickname! and quits.
    ASSERT_EQ(nicks.size(), 10u);
    const std::vector<std::string> first = {"ab_Player", "ab_Playe2", "ab_Playe3", "ab_Playe4", "ab_Playe5",
                                            "ab_Playe6", "ab_Playe7", "ab_Playe8", "ab_Playe9", "ab_Playe_"};
    EXPECT_EQ(nicks, first);
    // Giving up is not reported as a lost connection.
    EXPECT_EQ(countLines("Connection to chat lost!"), 0);
    EXPECT_FALSE(chat->connected);
}

TEST_F(ChatThreadTest, ALostConnectionIsShownOnceAndKeepsTypedText)
{
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"USER", welcome}});
    start(server);
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    // closeClient drops the connection from the server's side.
    server.closeClient();
    ASSERT_TRUE(waitForLine("Connection to chat lost!"));
    EXPECT_EQ(findLine("Connection to chat lost!")->colour, info);
    EXPECT_FALSE(chat->connected);
    // After the loss sendChatLine returns false, so the caller keeps what was typed.
    EXPECT_FALSE(chat->sendChatLine("kept"));
    // The 100 ms wait gives any repeated notice time to appear before counting.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(countLines("Connection to chat lost!"), 1);
    // A dropped connection still lets the thread end within 200 ms.
    EXPECT_LT(stopAndJoin(), 200ms);
}

TEST_F(ChatThreadTest, AFailedConnectIdlesUntilStopped)
{
    // This is the port of a server that has already been destroyed, so nothing listens there and
    // the connect fails.
    std::uint16_t closed = 0;
    {
        ScriptedIrcServer gone;
        closed = gone.port();
    }
    {
        std::lock_guard lock(shared.listMutex);
        shared.chat = lobby::ChatSettings{"127.0.0.1", "#c", "ab_", std::to_string(closed), 16};
    }
    // The failure is only written to stdout under the IRCLOG prefix, and the box stays empty.
    testing::internal::CaptureStdout();
    chat = std::make_unique<lobby::cIRCThread>(shared, box, "Player", "", lobby::LobbyTimings{});
    thread = std::thread([this] { chat->run(); });
    std::this_thread::sleep_for(200ms);
    // The thread idles after the failure but still ends within 200 ms of stop.
    EXPECT_LT(stopAndJoin(), 200ms);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("IRCLOG: [system] Unable to connect to server 127.0.0.1\n"), std::string::npos) << log;
    EXPECT_FALSE(chat->sendChatLine("x"));
    box.takePending();
    EXPECT_TRUE(box.lines().empty());
}

TEST_F(ChatThreadTest, NoServerNoChat)
{
    testing::internal::CaptureStdout();
    chat = std::make_unique<lobby::cIRCThread>(shared, box, "Player", "", lobby::LobbyTimings{});
    // shared.chat is never set, so run() returns at once on this thread after printing the
    // message. No thread was started, so TearDown has nothing to join.
    chat->run();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't connect to chat - no server defined\n");
}

TEST_F(ChatThreadTest, AServerIgnoringQuitCostsTheLingerAtMost)
{
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"USER", welcome}});
    start(server);
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    // The 500 ms linger and a poll; the rest is slack for a loaded machine
    // (the linger itself is timed in the IRC client's test).
    EXPECT_LT(stopAndJoin(), 1000ms);
    // QUIT is still sent, though the server never answers it.
    EXPECT_TRUE(server.waitForLines("QUIT :"));
}

TEST_F(ChatThreadTest, CtcpQueriesAreAnsweredAtMostEvery2Seconds)
{
    // The CTCP rate limit reads this manual clock, so the 2 s window moves only with advance(),
    // not with real time.
    base::ManualClock clock;
    base::ScopedClock useClock(clock);
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"USER", welcome}}, true);
    start(server);
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    // The welcome carries the channel's JOIN itself: the client's own JOIN may
    // still be on its way, and must not count as an answer below.
    ASSERT_TRUE(server.waitForLines("JOIN #c"));
    struct Case {
        std::string request; // what q!q@h sends to ab_Player
        std::string answer;  // what goes back, empty for none
    };
    const std::string pingData(200, 'p');
    // Answers go only to the bare VERSION, FINGER, USERINFO, CLIENTINFO and TIME queries and to
    // PING. The same queries with arguments get none, and neither do DCC, unknown or empty
    // queries, plain text or a NOTICE. A PING's data comes back in a NOTICE cut to 64 characters,
    // here 64 of the 200 p's.
    const std::vector<Case> cases = {
        {"PRIVMSG ab_Player :\x01VERSION\x01", "PRIVMSG q :\x01VERSION Floeclash IRC - example.org:1.0:Windows\x01"},
        {"PRIVMSG ab_Player :\x01VERSION mine\x01", ""},
        {"PRIVMSG ab_Player :\x01" "FINGER\x01", "PRIVMSG q :\x01" "FINGER :ClanLib's Example IRC Client\x01"},
        {"PRIVMSG ab_Player :\x01" "FINGER x\x01", ""},
        {"PRIVMSG ab_Player :\x01USERINFO\x01", "PRIVMSG q :\x01USERINFO :A ClanLib User\x01"},
        {"PRIVMSG ab_Player :\x01" "CLIENTINFO\x01",
         "PRIVMSG q :\x01" "CLIENTINFO ACTION DCC FINGER VERSION USERINFO CLIENTINFO PING TIME\x01"},
        {"PRIVMSG ab_Player :\x01TIME\x01", "PRIVMSG q :\x01TIME I havn't got the slightest clue what the time is!\x01"},
        {"PRIVMSG ab_Player :\x01TIME now\x01", ""},
        {"PRIVMSG ab_Player :\x01PING\x01", "NOTICE q :\x01PING\x01"},
        {"PRIVMSG ab_Player :\x01PING " + pingData + "\x01", "NOTICE q :\x01PING " + pingData.substr(0, 64) + "\x01"},
        {"PRIVMSG ab_Player :\x01" "DCC SEND x 1 2\x01", ""},
        {"PRIVMSG ab_Player :\x01" "DCC\x01", ""},
        {"PRIVMSG ab_Player :\x01OTHER\x01", ""},
        {"PRIVMSG ab_Player :\x01", ""},
        {"PRIVMSG ab_Player :", ""},
        {"NOTICE ab_Player :\x01PING 5\x01", ""},
    };
    int mark = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // The 2001 ms step puts each case past the 2 s window of the last answer. After an answer,
        // the repeated VERSION comes 1999 ms later, inside the window, so exactly one answer line
        // is expected.
        clock.advance(2001);
        const std::size_t before = server.lines().size();
        server.send(":q!q@h " + c.request + "\r\n");
        if (!c.answer.empty()) {
            ASSERT_TRUE(server.waitForLines(c.answer));
            // A second request within 2 s of the answer is only logged.
            clock.advance(1999);
            server.send(":q!q@h PRIVMSG ab_Player :\x01VERSION\x01\r\n");
        }
        // Lines are handled in order: once this is answered, so is the rest.
        const std::string token = "mark" + std::to_string(++mark);
        server.send("PING :" + token + "\r\n");
        ASSERT_TRUE(server.waitForLines("PONG :" + token));
        // Only lines sent since this case began count, minus the PONGs for the markers.
        const std::vector<std::string> lines = server.lines();
        std::vector<std::string> sent(lines.begin() + static_cast<long>(before), lines.end());
        std::erase_if(sent, [](const std::string& line) { return line.rfind("PONG", 0) == 0; });
        EXPECT_EQ(sent, c.answer.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.answer});
    }
}

TEST_F(ChatThreadTest, HostileLinesChangeNothing)
{
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"USER", welcome}});
    start(server);
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    // These are replies and commands missing their parameters, an empty line, a 1 MiB line with no
    // structure and a 2000-character prefix. The PING and the channel line after them must still
    // be handled.
    server.send(":srv 353 probe\r\nMODE\r\n:p\r\n\r\n:srv 353\r\nKICK\r\nPRIVMSG\r\nNICK\r\nJOIN\r\n" +
                std::string(1 << 20, 'x') + "\r\n:" + std::string(2000, 'n') + " PRIVMSG #c :long prefix\r\n" +
                "PING :tok\r\n:bot!b@h PRIVMSG #c :after\r\n");
    ASSERT_TRUE(waitForLine("after"));
    EXPECT_TRUE(server.waitForLines("PONG :tok"));
    // None of these lines drops the connection.
    EXPECT_TRUE(chat->connected);
}

// A names list of about 7 kB (one line of the chat server) costs one console
// line of a bounded length: its text is cut after maxLogText bytes, and a
// letter that the cut would split is left out whole.
TEST_F(ChatThreadTest, ALongLineOfTheChatServerIsCutOnTheConsole)
{
    base::resetPeerLog();
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"USER", welcome}});
    testing::internal::CaptureStdout();
    start(server);
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    // The 1000 names, n1000 to n1999, take 6 bytes each with their leading spaces, about 6000
    // bytes in all. substr(1) drops the first space for the 353 line.
    std::string names;
    for (int i = 0; i < 1000; ++i)
        names += " n" + std::to_string(1000 + i);
    ASSERT_GT(names.size(), 5000u);
    std::this_thread::sleep_for(1100ms); // a second of its own, away from the welcome's lines
    // A letter of three bytes across the cut is left out whole.
    const std::string letter = "\xe4\xb8\xad";
    const std::string privmsgPrefix = "bot!b@h privmsg #c: ";
    // The 20-byte log prefix plus maxLogText - 21 x's fill maxLogText - 1 bytes. The first
    // three-byte letter therefore spans the cut and is left out with everything after it.
    const std::string text = std::string(lobby::cIRCThread::maxLogText - privmsgPrefix.size() - 1, 'x') + letter + letter;
    server.send(":srv 353 ab_Player = #c :" + names.substr(1) + "\r\n:bot!b@h PRIVMSG #c :" + text +
                "\r\n:bot!b@h PRIVMSG #c :after\r\n");
    ASSERT_TRUE(waitForLine("after"));
    stopAndJoin();
    const std::string log = testing::internal::GetCapturedStdout();
    const std::size_t at = log.find("IRCLOG: [127.0.0.1] srv [353]: ab_Player = #c n1000 n1001");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    const std::string prefix = "IRCLOG: [127.0.0.1] ";
    // The names line is pure ASCII, so it is cut at exactly maxLogText bytes and ... is appended.
    EXPECT_EQ(line.size(), prefix.size() + lobby::cIRCThread::maxLogText + 3) << line;
    EXPECT_TRUE(line.ends_with("...")) << line;
    // The console shows the x's and ... but no byte of either letter.
    EXPECT_NE(log.find(prefix + privmsgPrefix + text.substr(0, text.find(letter)) + "...\n"), std::string::npos) << log;
    // The chat box still lists every name.
    EXPECT_NE(findLine("Users in chat:" + names), nullptr);
}

// A chat server that floods: what it causes on the console is held to 5
// lines a second, and one line tells how many were held back.
TEST_F(ChatThreadTest, AFloodingServerWritesAtMostFiveConsoleLinesASecond)
{
    base::resetPeerLog();
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"USER", welcome}});
    testing::internal::CaptureStdout();
    const auto began = std::chrono::steady_clock::now();
    start(server);
    ASSERT_TRUE(waitForLine("Entered Floeclash chat!"));
    // 5000 NOTICE lines to the nick are sent, then one channel line to wait for.
    constexpr int flood = 5000;
    std::string lines;
    for (int i = 0; i < flood; ++i)
        lines += ":bot!b@h NOTICE ab_Player :spam " + std::to_string(i) + "\r\n";
    server.send(lines + ":bot!b@h PRIVMSG #c :after\r\n");
    // The 20 s limit leaves room for a slow run through 5000 lines.
    ASSERT_TRUE(waitForLine("after", 20s));
    // The wait and flushPeerLog let the line counting the held-back messages reach stdout before
    // the capture ends.
    std::this_thread::sleep_for(1100ms);
    base::flushPeerLog();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    const std::string log = testing::internal::GetCapturedStdout();
    int shown = 0;
    for (std::size_t at = log.find("IRCLOG: "); at != std::string::npos; at = log.find("IRCLOG: ", at + 1))
        ++shown;
    // Elapsed time is truncated to whole seconds, so one second is added: a run of 2.5 s allows 5
    // * 3 = 15 lines.
    EXPECT_LE(shown, 5 * static_cast<int>(seconds.count() + 1)) << log;
    EXPECT_NE(log.find(" more messages from 127.0.0.1 not shown\n"), std::string::npos) << log;
    // The whole capture stays under 4000 bytes, though 5000 lines arrived.
    EXPECT_LT(log.size(), 4000u);
}

} // namespace
