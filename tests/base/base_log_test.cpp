// Console safety: the sanitiser of outside text and the per-address limit of
// lines that peers cause; and the start seed of the random generator.
#include <gtest/gtest.h>

#include <string>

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

TEST(StartSeed, DiffersBetweenCallsInTheSameMillisecond)
{
    EXPECT_NE(base::startSeed(), base::startSeed());
}

} // namespace
