// The tutorial replay the build writes beside the data archive.
#include <algorithm>

#include "protocol/message_records.h"
#include "tests/replay/replay_test_files.h"
#include "tools/tutorialgen/tutorial.h"

namespace {

using replay_test::ReadRecord;

// End records are handed out too, so the last record read is the replay's end record. The read
// must finish with Clean status.
std::vector<ReadRecord> recordsOf(const replay_test::Bytes& bytes)
{
    ReplayReader reader(bytes);
    reader.handOutEndRecords();
    const replay_test::ReadResult result = replay_test::readAll(reader);
    EXPECT_EQ(result.status, ReplayReader::Status::Clean);
    return result.records;
}

// Records keep their kind as a raw byte, so the enum value is cast before comparing.
bool holds(const std::vector<ReadRecord>& records, msg::Kind kind)
{
    return std::any_of(records.begin(), records.end(),
                       [kind](const ReadRecord& r) { return r.kind == static_cast<std::uint8_t>(kind); });
}

// The expected opening is a Scores record, then the Coach's NewPlayer record, then four NewPlayer
// and PlayerJoin pairs at records 2 to 9 covering teams 1 to 4 in any order, then Ball, all of
// them at time 0.
TEST(Tutorial, TheBuiltFileIsAWholeGameWithItsExplanations)
{
    const replay_test::Bytes bytes = replay_test::readFile(FLOECLASH_TUTORIAL);
    const std::vector<ReadRecord> records = recordsOf(bytes);
    ASSERT_GT(records.size(), 11u);

    using K = msg::Kind;
    const auto kindAt = [&](std::size_t i) { return static_cast<K>(records[i].kind); };
    EXPECT_EQ(kindAt(0), K::Scores);
    EXPECT_EQ(kindAt(1), K::NewPlayer);
    EXPECT_EQ(msg::decode<msg::NewPlayer>(records[1].payload)->name, "Coach");
    std::vector<int> teams;
    for (std::size_t i = 2; i < 10; i += 2) {
        EXPECT_EQ(kindAt(i), K::NewPlayer);
        ASSERT_EQ(kindAt(i + 1), K::PlayerJoin);
        teams.push_back(msg::decode<msg::PlayerJoin>(records[i + 1].payload)->team);
    }
    std::sort(teams.begin(), teams.end());
    EXPECT_EQ(teams, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(kindAt(10), K::Ball);
    for (std::size_t i = 0; i <= 10; ++i)
        EXPECT_EQ(records[i].time, 0);

    // The chat lines from sender 255 must match tutorial::lines() in order. Each must come at
    // least 6000 time units after the one before, and every line must be at most 80 printable
    // ASCII characters.
    for (K kind : {K::PlayerPos, K::BallHit, K::Lostball})
        EXPECT_TRUE(holds(records, kind)) << msg::nameOf(kind);
    std::vector<std::string> said;
    std::vector<std::int32_t> saidAt;
    for (const ReadRecord& r : records) {
        if (r.kind != static_cast<std::uint8_t>(K::Chat))
            continue;
        const auto chat = msg::decode<msg::Chat>(r.payload);
        EXPECT_EQ(chat->sender, 255);
        said.push_back(chat->text);
        saidAt.push_back(r.time);
    }
    EXPECT_EQ(said, tutorial::lines());
    for (std::size_t i = 1; i < saidAt.size(); ++i)
        EXPECT_GE(saidAt[i] - saidAt[i - 1], 6000);
    for (const std::string& line : tutorial::lines()) {
        EXPECT_LE(line.size(), 80u);
        EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) << line;
    }

    // The last game record before the end record must be GameOver. The end record's time bounds
    // the game's length to between 90000 and 240000.
    EXPECT_EQ(kindAt(records.size() - 2), K::GameOver);
    EXPECT_EQ(records.back().kind, replay::endRecordKind);
    EXPECT_GE(records.back().time, 90000);
    EXPECT_LE(records.back().time, 240000);
}

TEST(Tutorial, AnotherRunWritesTheSameBytes)
{
    tutorial::Game game;
    // Capturing stdout keeps what makeTutorial prints out of the test log. Matching the built file
    // byte for byte shows the tutorial comes out the same on every run.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(tutorial::makeTutorial(game));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(game.bytes, replay_test::readFile(FLOECLASH_TUTORIAL));
}

} // namespace
