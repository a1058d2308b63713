// What the lobby reads from outside: the master's list lines, discovery
// replies and the chat's nicknames.
#include <gtest/gtest.h>

#include <deque>

#include "client/lobby/chat_names.h"
#include "client/lobby/server_list_lines.h"

namespace {

using lobby::ListLine;
using Kind = lobby::ListLine::Kind;

// Each case runs through readListLine. The version is read from the field's leading digits, so
// "7x" still gives 7, and a number past the 64-bit range is clamped to UINT64_MAX. A third field
// or any other key makes the line ignored, with version 0.
TEST(ListLines, NewestVersionLines)
{
    struct Case {
        std::string line;
        Kind kind;
        std::uint64_t version;
    };
    const std::vector<Case> cases = {
        {"Newest Version;7", Kind::newestVersion, 7},
        {"Newest Version;6", Kind::newestVersion, 6},
        {"Newest Version;99999999999999999999", Kind::newestVersion, UINT64_MAX},
        {"Newest Version;7x", Kind::newestVersion, 7},
        {"Newest Version;7;x", Kind::ignored, 0},
        {"Other;7", Kind::ignored, 0},
        {"", Kind::ignored, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ListLine line = lobby::readListLine(c.line);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.newestVersion, c.version);
    }
}

TEST(ListLines, ChatSettingsAreCheckedBeforeUse)
{
    struct Case {
        std::string line;
        bool chat;
        std::string port;
        int maxNick;
    };
    // The fields are server;channel;nick prefix;nick length, then an optional port. A missing port
    // gives "6667" and an empty one stays empty. A nick length of 0, 1, 65 or an overflowing
    // number falls back to 16 instead of dropping the line. The whole line is ignored for: a
    // server with a space or no server, a channel without '#', with nothing after it, or holding a
    // space, comma or control byte, a channel over 50 characters, a prefix with a space or of 17
    // characters, or a port of 0 or 70000.
    const std::vector<Case> cases = {
        {"irc.h;#c;fc_;16", true, "6667", 16},
        {"irc.h;#c;fc_;16;", true, "", 16},
        {"irc.h;#c;fc_;16;7000", true, "7000", 16},
        {"127.0.0.1;#floetest;;40", true, "6667", 40},
        {"irc.h;#c;fc_;0", true, "6667", 16},
        {"irc.h;#c;fc_;1", true, "6667", 16},
        {"irc.h;#c;fc_;65", true, "6667", 16},
        {"irc.h;#c;fc_;99999999999", true, "6667", 16},
        {"irc h;#c;fc_;16", false, "", 0},
        {";#c;fc_;16", false, "", 0},
        {"irc.h;c;fc_;16", false, "", 0},
        {"irc.h;#;fc_;16", false, "", 0},
        {"irc.h;#a b;fc_;16", false, "", 0},
        {"irc.h;#a,b;fc_;16", false, "", 0},
        {"irc.h;#a\x07;fc_;16", false, "", 0},
        {"irc.h;#" + std::string(50, 'c') + ";fc_;16", false, "", 0},
        {"irc.h;#" + std::string(49, 'c') + ";fc_;16", true, "6667", 16},
        {"irc.h;#c;f c;16", false, "", 0},
        {"irc.h;#c;" + std::string(17, 'p') + ";16", false, "", 0},
        {"irc.h;#c;fc_;16;70000", false, "", 0},
        {"irc.h;#c;fc_;16;0", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ListLine line = lobby::readListLine(c.line);
        // ASSERT ends the whole test on a wrong kind, so the fields of an unexpected kind are
        // never compared.
        ASSERT_EQ(line.kind, c.chat ? Kind::chat : Kind::ignored);
        if (!c.chat)
            continue;
        EXPECT_EQ(line.chat.port, c.port);
        EXPECT_EQ(line.chat.maxNickLength, c.maxNick);
    }
    // The loop checks only port and length, so the text fields are checked once here.
    const ListLine line = lobby::readListLine("irc.h;#c;fc_;16");
    EXPECT_EQ(line.chat.server, "irc.h");
    EXPECT_EQ(line.chat.channel, "#c");
    EXPECT_EQ(line.chat.nickPrefix, "fc_");
}

TEST(ListLines, ServerLinesGiveRows)
{
    // The counts pair across fields: the third and fifth give "2/4", the fourth and sixth give
    // "0/8". The address moves to its own column, ping stays empty and password reads "no".
    const ListLine line = lobby::readListLine("1.2.3.4:4000;Name;2;0;4;8");
    ASSERT_EQ(line.kind, Kind::server);
    EXPECT_EQ(line.row, (lobby::ServerRow{"Name", "2/4", "0/8", "1.2.3.4:4000", "", "no", "", ""}));

    struct Case {
        std::string line;
        std::string password;
    };
    // The password flag is the eleventh field and counts only when it is exactly "1". Ten fields
    // or "01" give "no", and fields after the flag are ignored.
    const std::vector<Case> passwords = {
        {"h;n;0;0;4;8;a;b;c;1", "no"},
        {"h;n;0;0;4;8;a;b;c;d;1", "yes"},
        {"h;n;0;0;4;8;a;b;c;d;01", "no"},
        {"h;n;0;0;4;8;a;b;c;d;1;more", "yes"},
    };
    for (const Case& c : passwords) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(lobby::readListLine(c.line).row[lobby::password], c.password);
    }

    const std::string longName(300, 'n');
    // Names are cut to 64 characters, not rejected.
    EXPECT_EQ(lobby::readListLine("h;" + longName + ";1;2;3;4").row[lobby::name], std::string(64, 'n'));
}

TEST(ListLines, BadServerAddressesAreIgnored)
{
    // The limit is on the whole address with its port: 100 characters pass (100 'h', or 97 plus
    // ":80"), while 101 or 254 fail. A port must be a single number from 1 to 65535, and a bare
    // host is accepted.
    for (const std::string& address : std::vector<std::string>{"::", ":", "", "h:", "h:0", "h:99999", "h:-1", "a b", "h:80:81",
                                      std::string(254, 'h'), std::string(98, 'h') + ":80"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(lobby::readListLine(address + ";n;0;0;4;8").kind, Kind::ignored);
    }
    for (const std::string& address : std::vector<std::string>{"h", "h:1", "127.0.0.1:65535", std::string(100, 'h'),
                                      std::string(97, 'h') + ":80"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(lobby::readListLine(address + ";n;0;0;4;8").kind, Kind::server);
    }
}

TEST(DiscoveryReplies, AcceptanceAndAddress)
{
    // The reply needs the tag as its first field, at least eight fields and "6" in the eighth. The
    // ping column becomes "<10" and the sender address fills the ip column.
    const auto row = lobby::readDiscoveryReply("VOVUDUZEZEROZOR;LAN;1;0;4;8;8738;6;win;1;0", "127.0.0.1");
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, (lobby::ServerRow{"LAN", "1/4", "0/8", "127.0.0.1", "<10", "no", "", ""}));
    // With 4000 in the port field the address gains ":4000", while the reply above with 8738 keeps
    // the bare address. A last field of "1" marks a password.
    EXPECT_EQ(lobby::readDiscoveryReply("VOVUDUZEZEROZOR;LAN;1;0;4;8;4000;6;win;1;1", "10.0.0.2")->at(lobby::ip),
              "10.0.0.2:4000");
    EXPECT_EQ(lobby::readDiscoveryReply("VOVUDUZEZEROZOR;LAN;1;0;4;8;4000;6;win;1;1", "10.0.0.2")->at(lobby::password),
              "yes");
    // Eight fields are enough, and the counts are not checked for digits.
    EXPECT_TRUE(lobby::readDiscoveryReply("VOVUDUZEZEROZOR;a;b;c;d;e;8738;6", "h"));
    // These are rejected: another tag, "5" in the eighth field, seven fields, and a port that is
    // 0, non-numeric or empty.
    for (const std::string& reply : std::vector<std::string>{"VOVUDUZEZEROZOX;a;0;0;4;8;8738;6;w;1;0", "VOVUDUZEZEROZOR;a;0;0;4;8;8738;5;w;1;0",
                                    "VOVUDUZEZEROZOR;a;0;0;4;8;8738", "VOVUDUZEZEROZOR;a;0;0;4;8;0;6;w;1;0",
                                    "VOVUDUZEZEROZOR;a;0;0;4;8;abc;6;w;1;0", "VOVUDUZEZEROZOR;a;0;0;4;8;;6;w;1;0",
                                    "hello", ""}) {
        SCOPED_TRACE(reply);
        EXPECT_FALSE(lobby::readDiscoveryReply(reply, "127.0.0.1"));
    }
}

TEST(ChatNames, DisplayNick)
{
    // displayNick drops everything from '!', then one leading '@', '+' or '%', then the prefix
    // when it leads. A second '@' survives, and a nick without the prefix is kept as it is.
    EXPECT_EQ(lobby::displayNick("nick!u@h", ""), "nick");
    EXPECT_EQ(lobby::displayNick("@op", ""), "op");
    EXPECT_EQ(lobby::displayNick("+v", ""), "v");
    EXPECT_EQ(lobby::displayNick("%h", ""), "h");
    EXPECT_EQ(lobby::displayNick("@@op", ""), "@op");
    EXPECT_EQ(lobby::displayNick("fc_Player!x@y", "fc_"), "Player");
    EXPECT_EQ(lobby::displayNick("@fc_Player", "fc_"), "Player");
    EXPECT_EQ(lobby::displayNick("Player!x@y", "fc_"), "Player");
    EXPECT_EQ(lobby::displayNick("", "fc_"), "");
}

TEST(ChatNames, ChatNick)
{
    // chatNick joins prefix and name, and 20 characters at limit 16 come out as 15. Characters
    // outside the nick set become '_', and an empty name becomes "Player". A leading digit or '-'
    // with no prefix gets a '_' in front.
    EXPECT_EQ(lobby::chatNick("ab_", "Player", 16), "ab_Player");
    EXPECT_EQ(lobby::chatNick("ab_", "Player", 9), "ab_Player");
    EXPECT_EQ(lobby::chatNick("abcdefghij", "klmnopqrst", 16), "abcdefghijklmno");
    EXPECT_EQ(lobby::chatNick("", "\xe9.x", 16), "__x");
    EXPECT_EQ(lobby::chatNick("fc_", "", 16), "fc_Player");
    EXPECT_EQ(lobby::chatNick("", "1ab", 16), "_1ab");
    EXPECT_EQ(lobby::chatNick("", "-ab", 16), "_-ab");
    EXPECT_EQ(lobby::chatNick("fc_", "1ab", 16), "fc_1ab");
}

TEST(ChatNames, NextNickAfterRefusals)
{
    // The two draws are used only after the last character has reached '_'. The check below proves
    // both were consumed.
    std::deque<std::uint32_t> draws = {14, 27};
    auto draw = [&] {
        const std::uint32_t value = draws.front();
        draws.pop_front();
        return value;
    };
    std::string nick = "ab_Player";
    std::vector<std::string> tried;
    // At the length limit each step changes only the last character. 'r' becomes '2', digits count
    // up to '9', then comes '_', and after '_' two drawn values replace the last two characters.
    for (int i = 0; i < 10; ++i) {
        nick = lobby::nextNick(nick, 9, draw);
        tried.push_back(nick);
    }
    EXPECT_EQ(tried, (std::vector<std::string>{"ab_Playe2", "ab_Playe3", "ab_Playe4", "ab_Playe5", "ab_Playe6",
                                               "ab_Playe7", "ab_Playe8", "ab_Playe9", "ab_Playe_", "ab_Play47"}));
    EXPECT_TRUE(draws.empty());
    // A nick shorter than the limit gets '_' appended, and a longer one is cut to the limit ending
    // in '_'. 'a' becomes '2' but 'A' becomes '_'.
    EXPECT_EQ(lobby::nextNick("ab", 9, draw), "ab_");
    EXPECT_EQ(lobby::nextNick("ab_Player_long", 9, draw), "ab_Playe_");
    EXPECT_EQ(lobby::nextNick("ab_Playea", 9, draw), "ab_Playe2");
    EXPECT_EQ(lobby::nextNick("ab_PlayeA", 9, draw), "ab_Playe_");
}

} // namespace
