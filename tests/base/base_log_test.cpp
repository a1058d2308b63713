// Console safety: the sanitiser of outside text and the per-address limit of
// lines that peers cause; and the start seed of the random generator.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "base/address_block.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "base/random.h"

namespace {

struct PrintableCase {
    std::string in;
    std::string out;
};

TEST(Printable, ReplacesEveryControlCharacterAndKeepsText)
{
    const PrintableCase cases[] = {
        {"plain text", "plain text"},
        {std::string("a\0b\x1b[2Jc\x7f", 9), "a?b?[2Jc?"},
        {"\x80x\x9b" "31m\x9f", "?x?31m?"},   // C1 bytes, 8-bit CSI among them
        {"n\xc2\x9b" "1m\xc2\x80", "n?1m?"},   // C1 in UTF-8: one "?" each
        {"caf\xc3\xa9 \xc2\xa0!", "caf\xc3\xa9 \xc2\xa0!"}, // other UTF-8 stays
        {"\xc2", "\xc2"},
        {"\xc2\xc2\x9b", "\xc2?"},
    };
    for (const PrintableCase& c : cases)
        EXPECT_EQ(base::printable(c.in), c.out) << c.in;
}

// A text cut to a number of bytes never ends inside a letter: one that
// the cut would split is left out whole.
TEST(CutAtLetter, LeavesOutALetterThatTheCutWouldSplit)
{
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::string cut;
    };
    const std::string e2 = "\xc3\xa9";             // 2 bytes
    const std::string zh3 = "\xe4\xb8\xad";        // 3 bytes
    const std::string smile4 = "\xf0\x9f\x98\x80"; // 4 bytes
    const Case cases[] = {
        {"abc" + e2, 4, "abc"},
        {"ab" + e2 + "x", 4, "ab" + e2},
        {"ab" + e2, 2, "ab"},
        {"ab" + zh3, 3, "ab"},
        {"ab" + zh3, 4, "ab"},
        {"a" + zh3 + "x", 4, "a" + zh3},
        {"a" + smile4, 2, "a"},
        {"a" + smile4, 3, "a"},
        {"a" + smile4, 4, "a"},
        {smile4 + "x", 4, smile4},
        {"ab", 4, "ab"},
        {"abc\x80\x80\x80\x80x", 6, "abc\x80\x80\x80"}, // no letter: cut where asked
        {"ab\x80\x80", 3, "ab\x80"},
        {"a\xc3\xa9\xa9\xa9\xa9\xa9", 6, "a\xc3\xa9\xa9\xa9\xa9"}, // no letter is that long
    };
    for (const Case& c : cases)
        EXPECT_EQ(base::cutAtLetter(c.text, c.maxBytes), c.cut) << testing::PrintToString(c.text) << " at " << c.maxBytes;
}

TEST(PeerLog, FiveLinesASecondPerAddressThenOneSummary)
{
    base::ManualClock clock(500000);
    const base::ScopedClock useClock(clock);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 8; ++i)
        base::logPeerf("10.0.0.1", "line %d\n", i);
    base::logPeer("10.0.0.2", "other address\n");
    clock.advance(999);
    base::flushPeerLog();
    const std::string withinTheSecond = testing::internal::GetCapturedStdout();
    EXPECT_EQ(withinTheSecond, "line 0\nline 1\nline 2\nline 3\nline 4\nother address\n");

    testing::internal::CaptureStdout();
    clock.advance(1);
    base::flushPeerLog();
    base::logPeer("10.0.0.1", "next second\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "... 3 more messages from 10.0.0.1 not shown\nnext second\n");
}

TEST(PeerLog, TheSummaryAlsoComesWhenThePeerSpeaksAgainFirst)
{
    base::ManualClock clock(900000);
    const base::ScopedClock useClock(clock);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 6; ++i)
        base::logPeer("10.0.0.3", "x\n");
    clock.advance(1500);
    base::logPeer("10.0.0.3", "y\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "x\nx\nx\nx\nx\n... 1 more messages from 10.0.0.3 not shown\ny\n");
}

TEST(AddressBlock, IPv6CountsPerSlash64AndEverythingElsePerAddress)
{
    const std::pair<std::string, std::string> cases[] = {
        {"10.0.0.1", "10.0.0.1"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
        {"::ffff:10.0.0.7", "10.0.0.7"},     // IPv4 mapped into IPv6
        {"fe80::1%lo", "fe80::/64"},        // the scope is no part of it
        {"master.example", "master.example"}, // a name is its own block
        {"replay replays/a:b.fcd", "replay replays/a:b.fcd"},
    };
    for (const auto& [address, block] : cases)
        EXPECT_EQ(base::addressBlock(address), block) << address;
}

// Many connections of one /64 logging in and leaving, each second, for
// three seconds: the console limit counts the /64 as one, tells what it
// held back in one line a second whatever the number of blocks, and loses
// no count. IPv4 addresses keep a limit each.
TEST(PeerLog, LinesFromManyAddressesOfOneSlash64CountTogether)
{
    struct Case {
        const char* name;
        std::function<std::string(int)> address;
        int addresses;
        int linesEach;    // per second
        int shownASecond; // lines other than summaries
        std::size_t maxBytesASecond;
    };
    const auto v6 = [](int i) { return "2001:db8:0:7:" + std::to_string(i / 256) + ":" + std::to_string(i % 256) + "::1"; };
    const auto v4 = [](int i) { return "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256); };
    const Case cases[] = {
        {"one address", [](int) { return std::string("2001:db8:0:7::1"); }, 1000, 3, 5, 5000},
        {"1000 addresses of one /64", v6, 1000, 3, 5, 5000},
        {"1000 IPv4 addresses", v4, 1000, 3, 3000, 0},
        {"1000 IPv4 addresses flooding", v4, 1000, 10, 5000, 0},
    };
    // What the server prints for a login and a leave.
    const auto line = [](int l, const std::string& address) {
        switch (l % 3) {
        case 0:
            return "A computer connected from " + address + "\n";
        case 1:
            return std::string("Client JoinGame - Nickname: nnnnnnnnnnnnnnnnnnn\n");
        default:
            return "Computer " + address + " disconnected\n";
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::resetPeerLog();
        base::ManualClock clock(700000);
        const base::ScopedClock useClock(clock);
        std::uint64_t told = 0;
        std::uint64_t held = 0;
        const auto count = [&](const std::string& out, std::size_t maxBytes) {
            std::size_t summaries = 0;
            for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
                end = out.find('\n', at);
                unsigned long long n = 0;
                if (std::sscanf(out.substr(at, end - at).c_str(), "... %llu more messages from", &n) == 1) {
                    held += n;
                    ++summaries;
                } else {
                    ++told;
                }
            }
            EXPECT_LE(summaries, 1u);
            if (maxBytes != 0) {
                EXPECT_LE(out.size(), maxBytes);
            }
        };
        for (int second = 0; second < 3; ++second) {
            testing::internal::CaptureStdout();
            const std::uint64_t toldBefore = told;
            for (int i = 0; i < c.addresses; ++i) {
                clock.set(700000 + second * 1000 + i * 999 / c.addresses);
                const std::string address = c.address(i);
                for (int l = 0; l < c.linesEach; ++l)
                    base::logPeer(address, line(l, address));
                base::flushPeerLog();
            }
            count(testing::internal::GetCapturedStdout(), c.maxBytesASecond);
            EXPECT_EQ(told - toldBefore, static_cast<std::uint64_t>(c.shownASecond)) << "second " << second;
        }
        testing::internal::CaptureStdout();
        clock.advance(2000);
        base::flushPeerLog();
        count(testing::internal::GetCapturedStdout(), c.maxBytesASecond);
        EXPECT_EQ(told + held, 3u * c.addresses * c.linesEach);
    }
}

TEST(StartSeed, DiffersBetweenCallsInTheSameMillisecond)
{
    EXPECT_NE(base::startSeed(), base::startSeed());
}

} // namespace
