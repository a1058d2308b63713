/*
 * Tests the lookups in protocol/names.h: team and difficulty numbers give fixed words, numbers
 * outside the tables give empty text, and each difficulty has computerNamesPerDifficulty computer
 * names.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "protocol/names.h"

namespace {

TEST(Names, TeamsAndDifficulties)
{
    EXPECT_STREQ(teamName(1), "black");
    EXPECT_STREQ(teamName(2), "red");
    EXPECT_STREQ(teamName(3), "brown");
    EXPECT_STREQ(teamName(4), "yellow");
    EXPECT_STREQ(difficultyName(1), "easy");
    EXPECT_STREQ(difficultyName(2), "medium");
    EXPECT_STREQ(difficultyName(3), "hard");
}

TEST(Names, OutOfRangeGivesEmptyText)
{
    // Values on both sides of 1..4, a negative one and 255 must all miss the table.
    for (const int team : {-1, 0, 5, 255})
        EXPECT_STREQ(teamName(team), "") << team;
    for (const int difficulty : {-1, 0, 4, 255})
        EXPECT_STREQ(difficultyName(difficulty), "") << difficulty;
    EXPECT_STREQ(computerName(0, 0), "");
    EXPECT_STREQ(computerName(4, 0), "");
    EXPECT_STREQ(computerName(255, 1), "");
    // computerNamesPerDifficulty is one past the last index, and size_t(-1) wraps to the largest
    // possible index; both must miss.
    EXPECT_STREQ(computerName(1, computerNamesPerDifficulty), "");
    EXPECT_STREQ(computerName(3, static_cast<std::size_t>(-1)), "");
}

// A name must fit NewPlayer's 32-byte field with its terminator, print
// cleanly on a console and tell its difficulty.
TEST(Names, TwelveDistinctPrintableComputerNames)
{
    ASSERT_EQ(computerNamesPerDifficulty, 4u);
    std::set<std::string> seen;
    for (int difficulty = 1; difficulty <= 3; ++difficulty) {
        for (std::size_t i = 0; i < computerNamesPerDifficulty; ++i) {
            const std::string name = computerName(difficulty, i);
            EXPECT_GE(name.size(), 1u) << difficulty << " " << i;
            // 31 characters leave the 32nd byte for the terminator.
            EXPECT_LE(name.size(), 31u) << name;
            for (const char c : name)
                EXPECT_TRUE(c >= 0x20 && c < 0x7f) << name;
            seen.insert(name);
        }
    }
    // 3 difficulties × 4 names; any repeat would make the set smaller.
    EXPECT_EQ(seen.size(), 12u);
}

} // namespace
