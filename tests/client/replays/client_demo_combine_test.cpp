// Joining two replay files.
#include "tests/client/replays/client_demo_support.h"

#include <filesystem>

namespace {

using namespace demotest;
using replay_test::ReadRecord;
namespace fs = std::filesystem;

// Kind byte of the end record, as it shows up in files read back with end records handed out.
constexpr std::uint8_t end = replay::endRecordKind;

class Combine : public DemoFixture {
protected:
    // Every record of a file as written, end records included; the file
    // must read clean.
    static std::vector<ReadRecord> recordsOf(const std::string& path)
    {
        const Bytes bytes = replay_test::readFile(path);
        ReplayReader reader(bytes);
        // Without this the reader keeps end records to itself, and the expected lists below place
        // each end record of the joined file.
        reader.handOutEndRecords();
        const replay_test::ReadResult result = replay_test::readAll(reader);
        // Checked here so that every expected list also asserts that the joined file reads to its
        // end without damage.
        EXPECT_EQ(result.status, ReplayReader::Status::Clean) << path;
        return result.records;
    }
    static ReadRecord rec(std::int32_t time, std::uint8_t kind, Bytes payload = {}) { return {time, kind, payload}; }
};

// Payloads shared by the tests: nm and nb differ only in name, so the expected lists show which
// source each record came from.
const Bytes over = msg::encode(msg::GameOver{2, 0});
const Bytes nm = msg::encode(msg::NewPlayer{5, "m"});
const Bytes nb = msg::encode(msg::NewPlayer{5, "b"});

TEST_F(Combine, TheSecondFollowsTwoSecondsAfterAGameOverWithANewRound)
{
    // A's GameOver is at 5000 and its end record at 6000. B's times are moved by 6000 + 2000 =
    // 8000, so its records at 0 and 700 land at 8000 and 8700. A 0x20 record with payload {10}
    // comes first at 8000, and A's own end record stays in place.
    write("A.fcd", replayOf({{0, msg::Kind::NewPlayer, nm}, {5000, msg::Kind::GameOver, over}}, true, 6000));
    write("B.fcd", replayOf({{0, msg::Kind::NewPlayer, nb}, {700, msg::Kind::NewPlayer, nb}}));
    testing::internal::CaptureStdout();
    demo.combine("A.fcd", "B.fcd");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("combining demos: A.fcd - and - B.fcd\n"), std::string::npos);
    EXPECT_EQ(recordsOf("replays/A - Combined.fcd"),
              (std::vector<ReadRecord>{rec(0, 0x06, nm), rec(5000, 0x19, over), rec(6000, end), rec(8000, 0x20, {10}),
                                       rec(8000, 0x06, nb), rec(8700, 0x06, nb), rec(8700, end)}));
}

TEST_F(Combine, WithoutAGameOverTheSecondFollowsAtOnce)
{
    // With no GameOver, B is moved by A's end time alone: its record at 10 lands at 3010, and no
    // record is put between the two.
    write("A.fcd", replayOf({{0, msg::Kind::NewPlayer, nm}}, true, 3000));
    write("B.fcd", replayOf({{10, msg::Kind::NewPlayer, nb}}));
    demo.combine("A.fcd", "B.fcd");
    EXPECT_EQ(recordsOf("replays/A - Combined.fcd"),
              (std::vector<ReadRecord>{rec(0, 0x06, nm), rec(3000, end), rec(3010, 0x06, nb), rec(3010, end)}));
}

TEST_F(Combine, ATakenNameGetsANumberAndANameWithoutFcdGetsOne)
{
    write("A.fcd", replayOf({{0, msg::Kind::NewPlayer, nm}}));
    // A one-byte file already holds the plain joined name, so the join goes to the " - 2" name.
    // Joining A with itself gives A's record and end record twice, four records in all.
    write("A - Combined.fcd", {1});
    demo.combine("A.fcd", "A.fcd");
    EXPECT_EQ(recordsOf("replays/A - Combined - 2.fcd").size(), 4u);
    write("plain", replayOf({{0, msg::Kind::NewPlayer, nm}}));
    demo.combine("plain", "A.fcd");
    EXPECT_TRUE(fs::exists("replays/plain - Combined.fcd"));
}

TEST_F(Combine, OnlyWholeRecordsOfADamagedFirstAreCopied)
{
    // Written without an end record. After the cut only the first record is whole, so B's record
    // keeps time 0 and only B's end record follows it.
    Bytes a = replayOf({{0, msg::Kind::NewPlayer, nm}, {100, msg::Kind::NewPlayer, nm}}, false);
    a.resize(a.size() - 5); // the second record's payload is cut short
    write("A.fcd", a);
    write("B.fcd", replayOf({{0, msg::Kind::NewPlayer, nb}}));
    demo.combine("A.fcd", "B.fcd");
    EXPECT_EQ(recordsOf("replays/A - Combined.fcd"),
              (std::vector<ReadRecord>{rec(0, 0x06, nm), rec(0, 0x06, nb), rec(0, end)}));
}

TEST_F(Combine, TimesNeverPassTheLargestATimeCanHold)
{
    // This is 100 below the largest int32. The two-second gap after the GameOver pushes B's offset
    // past it, so B's first record lands on 0x7FFFFFFF. The expected list holds neither B's record
    // at 1 nor an end record after it.
    constexpr std::int32_t late = 0x7FFFFFFF - 100;
    write("A.fcd", replayOf({{0, msg::Kind::NewPlayer, nm}, {late, msg::Kind::GameOver, over}}));
    write("B.fcd", replayOf({{0, msg::Kind::NewPlayer, nb}, {1, msg::Kind::NewPlayer, nb}}));
    demo.combine("A.fcd", "B.fcd");
    const auto records = recordsOf("replays/A - Combined.fcd");
    EXPECT_EQ(records, (std::vector<ReadRecord>{rec(0, 0x06, nm), rec(late, 0x19, over), rec(late, end),
                                                rec(0x7FFFFFFF, 0x20, {10}), rec(0x7FFFFFFF, 0x06, nb)}));
}

TEST_F(Combine, NothingIsLeftWhenNothingCouldBeCopied)
{
    testing::internal::CaptureStdout();
    // Neither source opens: a message is printed and replays/ stays empty.
    demo.combine("missing.fcd", "gone.fcd");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Nothing to combine"), std::string::npos);
    EXPECT_EQ(replayFiles(), std::vector<std::string>{});

    write("A.fcd", replayOf({{0, msg::Kind::NewPlayer, nm}, {9000, msg::Kind::NewPlayer, nm}}));
    // While A is being played, joining it with itself leaves no new file behind.
    demo.play("A.fcd");
    demo.combine("A.fcd", "A.fcd");
    EXPECT_EQ(replayFiles(), std::vector<std::string>{"A.fcd"});
}

TEST_F(Combine, OneUnreadableSourceLeavesTheOther)
{
    write("B.fcd", replayOf({{0, msg::Kind::NewPlayer, nb}}));
    // The unreadable first source adds no records, yet the joined name is still built from its
    // stem.
    demo.combine("missing.fcd", "B.fcd");
    EXPECT_EQ(recordsOf("replays/missing - Combined.fcd"), (std::vector<ReadRecord>{rec(0, 0x06, nb), rec(0, end)}));
}

} // namespace
