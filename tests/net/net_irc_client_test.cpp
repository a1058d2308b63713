// The lobby's IRC client: line parsing and splitting, what it sends, and one
// connection against a scripted server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/irc_client.h"
#include "net/session.h"
#include "tests/fakes/fake_master.h"
#include "tests/fakes/scripted_irc_server.h"

namespace {

using net::IrcMessage;
using testing_support::ScriptedIrcServer;

// One row of the parse table. parsed says whether parseIrcLine should return a message; the other
// fields are checked only when it does.
struct ParseCase {
    std::string line;
    bool parsed;
    std::string prefix;
    std::string command;
    std::vector<std::string> params;
};

TEST(IrcLine, ParsesPrefixCommandAndParameters)
{
    // The rows cover a prefix with a trailing CR, leading tags being skipped, no prefix, no
    // parameters, an empty trailing parameter and runs of spaces. Lines with nothing after the
    // prefix or the tags must not parse.
    const std::vector<ParseCase> cases = {
        {":n!u@h PRIVMSG #c :hello world\r", true, "n!u@h", "PRIVMSG", {"#c", "hello world"}},
        {"@time=1;x=y :srv 001 fc_e2e :Welcome", true, "srv", "001", {"fc_e2e", "Welcome"}},
        {"353 x", true, "", "353", {"x"}},
        {"MODE", true, "", "MODE", {}},
        {"PRIVMSG #c :", true, "", "PRIVMSG", {"#c", ""}},
        {"  PING   a   b ", true, "", "PING", {"a", "b"}},
        {":p", false, "", "", {}},
        {":p   ", false, "", "", {}},
        {"", false, "", "", {}},
        {"\r", false, "", "", {}},
        {"@tags", false, "", "", {}},
        // The 15th parameter takes the rest of the line.
        {"X 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", true, "", "X",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15 16"}},
    };
    for (const ParseCase& c : cases) {
        // SCOPED_TRACE adds the row's line to any failure message raised in this iteration.
        SCOPED_TRACE(c.line);
        const std::optional<IrcMessage> message = net::parseIrcLine(c.line);
        ASSERT_EQ(message.has_value(), c.parsed);
        if (!message)
            continue;
        EXPECT_EQ(message->prefix, c.prefix);
        EXPECT_EQ(message->command, c.command);
        EXPECT_EQ(message->params, c.params);
    }
}

TEST(IrcLine, NickIsTheTextBeforeTheFirstBang)
{
    EXPECT_EQ(net::nickOf("nick!u@h"), "nick");
    // A prefix without '!' comes back whole.
    EXPECT_EQ(net::nickOf("server.example"), "server.example");
    EXPECT_EQ(net::nickOf(""), "");
}

TEST(IrcLineBuffer, SplitsAtLinefeedAcrossChunksAndDropsOverlongLines)
{
    net::IrcLineBuffer buffer;
    std::vector<std::string> lines;
    buffer.feed("PING a\r\nPI", lines);
    buffer.feed("NG b\n\n", lines);
    // The first line keeps its CR because feed splits only on LF. "PI" waits for "NG b", and the
    // second LF yields an empty line.
    EXPECT_EQ(lines, (std::vector<std::string>{"PING a\r", "PING b", ""}));

    // 9000 bytes without a line end, in pieces, then the rest of the line:
    // the whole line goes, the next one stays.
    lines.clear();
    for (int i = 0; i < 9; ++i)
        buffer.feed(std::string(1000, 'x'), lines);
    // "tail" ends the line that was being dropped, so only "NEXT" comes out; the buffer keeps
    // working after a drop.
    buffer.feed("tail\nNEXT\n", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"NEXT"}));

    // A line of exactly the limit is kept.
    lines.clear();
    // The limit counts the line's bytes without its LF.
    buffer.feed(std::string(net::maxIrcLineBytes, 'y') + "\n", lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), net::maxIrcLineBytes);
}

TEST(IrcFormat, NothingTypedCanInjectACommand)
{
    // CR, LF and NUL are removed from the trailing text instead of starting a new line.
    EXPECT_EQ(net::formatIrcLine("PRIVMSG", {"#c"}, std::string("hi\r\nQUIT :bye")), "PRIVMSG #c :hiQUIT :bye\r\n");
    EXPECT_EQ(net::formatIrcLine("PRIVMSG", {"#c"}, std::string("a\0b", 3)), "PRIVMSG #c :ab\r\n");
    // In middle parameters, spaces and line ends are removed, and a leading ':' is stripped so a
    // parameter cannot turn into a trailing one.
    EXPECT_EQ(net::formatIrcLine("NICK", {"a b\r\n"}), "NICK ab\r\n");
    EXPECT_EQ(net::formatIrcLine("JOIN", {":#c"}), "JOIN #c\r\n");
    EXPECT_EQ(net::formatIrcLine("QUIT", {}, std::string()), "QUIT :\r\n");
    const std::string line = net::formatIrcLine("PRIVMSG", {"#c"}, std::string(2000, 'z'));
    // A 2000-byte text is cut so the line is exactly maxIrcSendBytes long before its CR LF.
    EXPECT_EQ(line.size(), net::maxIrcSendBytes + 2);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    // A letter that the cut would split is left out whole.
    const std::string letter = "\xe4\xb8\xad";
    const std::string head = "PRIVMSG #c :";
    // head plus (limit - head - 1) 'z's is one byte short of the limit, so only the first of the
    // letter's three bytes would fit; the expected line drops all three.
    const std::string text = std::string(net::maxIrcSendBytes - head.size() - 1, 'z') + letter;
    EXPECT_EQ(net::formatIrcLine("PRIVMSG", {"#c"}, text), head + text.substr(0, text.size() - 3) + "\r\n");
}

// Polls until `done` or the limit; answers `done`'s last value.
template <class Done>
bool pollUntil(net::IrcClient& client, Done done, std::vector<IrcMessage>& seen,
               std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls the client in 20 ms steps and keeps every message until done() holds or the limit
    // passes.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        for (IrcMessage& message : client.poll(20))
            seen.push_back(std::move(message));
    }
    return true;
}

TEST(IrcClient, TracksItsNicknameAndSeesTheEndOfTheStream)
{
    // The NICK first rule answers with three lines: a welcome, a rename of the client's own nick,
    // and a rename of another user that must leave nick() unchanged.
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"NICK first", ":srv 001 given :Welcome\r\n:given!u@h NICK :renamed\r\n"
                                             ":other!u@h NICK :x\r\n"}});
    net::IrcClient client;
    client.connect("127.0.0.1", std::to_string(server.port()), 2000, {});
    ASSERT_TRUE(client.send("NICK", {"first"}));
    // nick() already reflects the NICK sent, before any reply arrives.
    EXPECT_EQ(client.nick(), "first");
    std::vector<IrcMessage> seen;
    ASSERT_TRUE(pollUntil(client, [&] { return seen.size() >= 3; }, seen));
    EXPECT_EQ(client.nick(), "renamed");

    server.closeClient();
    // After the server closes, poll() sees the end of the stream and isOpen() turns false; a send
    // after that returns false.
    ASSERT_TRUE(pollUntil(client, [&] { return !client.isOpen(); }, seen));
    EXPECT_FALSE(client.send("PRIVMSG", {"#c"}, std::string("lost")));
}

TEST(IrcClient, FloodWithoutLineEndsStaysBoundedAndLaterLinesArrive)
{
    // A 1 MiB line without LF arrives first. The client drops it and still parses the PING after
    // it, so exactly one message is seen.
    ScriptedIrcServer server(ScriptedIrcServer::Rules{{"", std::string(1 << 20, 'f') + "\r\n:srv PING :after\r\n"}});
    net::IrcClient client;
    client.connect("127.0.0.1", std::to_string(server.port()), 2000, {});
    std::vector<IrcMessage> seen;
    ASSERT_TRUE(pollUntil(client, [&] { return !seen.empty(); }, seen));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].command, "PING");
    EXPECT_EQ(seen[0].params, std::vector<std::string>{"after"});
}

TEST(IrcClient, QuitWaitsAtMostTheLingerForAServerThatIgnoresIt)
{
    ScriptedIrcServer server;
    net::IrcClient client;
    client.connect("127.0.0.1", std::to_string(server.port()), 2000, {});
    const auto start = std::chrono::steady_clock::now();
    client.quit(500);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(client.isOpen());
    // The server ignores QUIT, so quit(500) returns only after its 500 ms linger. The bounds leave
    // room for scheduling delay.
    EXPECT_GE(took, std::chrono::milliseconds(450));
    EXPECT_LT(took, std::chrono::milliseconds(900));
    EXPECT_TRUE(server.waitForLines("QUIT :"));
}

TEST(IrcClient, QuitEndsAsSoonAsTheServerCloses)
{
    // closeOnQuit makes the server close on QUIT, so quit(3000) returns far sooner than its
    // linger.
    ScriptedIrcServer server({}, true);
    net::IrcClient client;
    client.connect("127.0.0.1", std::to_string(server.port()), 2000, {});
    const auto start = std::chrono::steady_clock::now();
    client.quit(3000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_TRUE(server.waitForLines("QUIT :"));
}

TEST(IrcClient, ConnectFailuresThrowAndAStopEndsTheWait)
{
    net::IrcClient client;
    std::uint16_t closedPort = 0;
    {
        // The server is destroyed at the end of this block, leaving a port with no listener for
        // the failing connect.
        ScriptedIrcServer gone;
        closedPort = gone.port();
    }
    EXPECT_THROW(client.connect("127.0.0.1", std::to_string(closedPort), 1000, {}), net::Error);

    // A listener whose queue is full leaves the connect pending: a stop ends it.
    testing_support::FakeMaster full(testing_support::FakeMaster::Behaviour::FullBacklog);
    const auto start = std::chrono::steady_clock::now();
    const auto stopAt = start + std::chrono::milliseconds(100);
    // The stop callback turns false after 100 ms. The 250 ms bound checks that this, and not the
    // 10 s timeout, ended the pending connect.
    EXPECT_THROW(client.connect("127.0.0.1", std::to_string(full.port()), 10000,
                                [&] { return std::chrono::steady_clock::now() < stopAt; }),
                 net::Error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_FALSE(client.isOpen());
}

} // namespace
