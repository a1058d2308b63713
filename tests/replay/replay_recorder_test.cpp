/*
 * Tests cDemo, the replay recorder, writing real files in a temporary working directory while a
 * manual clock makes every record time exact. One fixture connects a dedicated cServer to cDemo
 * through ServerReplaySource and compares whole recordings byte for byte, with broadcasts, mines,
 * dead and computer players added. Other fixtures use FakeGame to test how names are built from
 * the local time, the given name and the player list, how taken names get numbers, and how failing
 * writes, the size and payload limits, destruction and buffered writing behave. RecorderSeams
 * replaces the local time, the write call and a hook that runs just before the final rename.
 */
#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "protocol/message_records.h"
#include "replay/demo_recorder.h"
#include "server/server.h"
#include "server/server_replay_source.h"
#include "tests/replay/replay_test_files.h"

namespace {

using namespace replay_test;
namespace fs = std::filesystem;
using Status = ReplayReader::Status;

// A game that gives no snapshot and a fixed list of names.
struct FakeGame : ReplayGameSource {
    std::vector<std::string> names;
    // With an empty snapshot, the file holds only what each test records itself.
    std::vector<ReplayPacket> snapshot() const override { return {}; }
    std::vector<std::string> listedNames() const override { return names; }
};

// The dedicated server of the worked example, with its recorder, on a fake
// clock in a temporary working directory.
class ServerRecording : public TempWorkingDirectory {
protected:
    // Puts one player on a team with a score list; this is the server state from which the worked
    // example is recorded.
    void SetUp() override
    {
        TempWorkingDirectory::SetUp();
        server.autoRecord = 1;
        // The server hands its broadcasts to this recorder.
        server.recorder = &demo;
        server.gamesWon = {1, 0, 0, 0};
        cNetPlayer bob({}, "Bob");
        bob.id = 0;
        bob.team = 2;
        bob.lives = 10;
        bob.angle = 90.0f;
        server.players.insert(bob);
    }
    // Returns the entry stored in server.players, found by id 0, so that tests change the server's
    // own player.
    cNetPlayer& bob() { return *server.players.findById(0); }
    // Checks that the replay folder holds exactly the one expected file and returns its bytes; the
    // default name is the fixed time followed by the player list.
    Bytes recordedFile(const std::string& name = "2006-03-15 20-01 - [Bob].fcd")
    {
        EXPECT_EQ(replayFiles(), std::vector<std::string>{name});
        return readFile(fs::path("replays") / name);
    }

    // Members are built in order: the clock is installed first, then the server, then the source
    // that refers to the server, then the recorder that reads from the source. Reordering them
    // would hand a constructor an object that is not yet built.
    base::ManualClock clock{50000};
    base::ScopedClock useClock{clock};
    cServer server{ServerRole::Dedicated};
    ServerReplaySource source{server};
    // The seams fix the local time, so the file name does not depend on the real date.
    cDemo demo{source, at2006_03_15_20_01()};
};

TEST_F(ServerRecording, WorkedExampleByteForByte)
{
    demo.startRecording();
    // The end record carries the elapsed time, which is 1500 here.
    clock.advance(1500);
    demo.stopRecording(true);
    const Bytes file = recordedFile();
    // The header, four start records and the 9-byte end record.
    EXPECT_EQ(file.size(), 129u);
    EXPECT_EQ(file, workedExample());
}

TEST_F(ServerRecording, BroadcastsAreRecordedAtTheirTime)
{
    demo.startRecording();
    clock.advance(1234);
    server.broadcast(msg::PlayerPos{0, 90.0f, 0.0f});
    // 1234 + 266 = 1500, so the end record matches the worked example's.
    clock.advance(266);
    demo.stopRecording(true);
    const Bytes playerPos = {0xD2, 0x04, 0x00, 0x00, 0x12, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0x00, 0x00};
    const Bytes example = workedExample();
    // The worked example without its 9-byte end record, then the broadcast at its own time, then
    // the end record.
    EXPECT_EQ(recordedFile(), cat({drop(example, 9), playerPos, workedExampleEnd}));
}

TEST_F(ServerRecording, MinesFollowThePlayers)
{
    server.powerUps.mines.push_back({2, 45.0f, 1});
    demo.startRecording();
    clock.advance(1500);
    demo.stopRecording(true);
    const Bytes mine = {0x00, 0x00, 0x00, 0x00, 0x72, 0x0C, 0x00, 0x00, 0x00, 0x02, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x34, 0x42, 0x01, 0x00, 0x00, 0x00};
    // The mine record sits between the player's join record and the ball.
    EXPECT_EQ(recordedFile(), cat({workedExampleHeader, workedExampleScores, workedExampleNewPlayer,
                                   workedExamplePlayerJoin, mine, workedExampleBall, workedExampleEnd}));
}

TEST_F(ServerRecording, TimesStopAtTheLargestI32)
{
    demo.startRecording();
    // 2^32 ms is beyond what a signed 32-bit time holds, so times are clamped rather than wrapped.
    clock.advance(std::uint64_t{1} << 32);
    server.broadcast(msg::PlayerPos{0, 90.0f, 0.0f});
    demo.stopRecording(true);
    const Bytes file = recordedFile();
    ASSERT_EQ(file.size(), 129u + 21u);
    // Bytes 120..124 are the time and kind of the PlayerPos record, which follows the 120 bytes of
    // header and start records; the last nine bytes are the end record, whose first five are its
    // time and kind.
    EXPECT_EQ(Bytes(file.begin() + 120, file.begin() + 125), (Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x12}));
    EXPECT_EQ(Bytes(file.end() - 9, file.end() - 4), (Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x22}));
}

TEST_F(ServerRecording, ADeadPlayerIsNamedButNotInATeam)
{
    // With team 0 no join record is written, yet the file name still lists the player; in the next
    // test, with teamBeforeDeath left unset, the list is empty.
    bob().team = 0;
    bob().teamBeforeDeath = 2;
    demo.startRecording();
    clock.advance(1500);
    demo.stopRecording(true);
    EXPECT_EQ(recordedFile(), cat({workedExampleHeader, workedExampleScores, workedExampleNewPlayer,
                                   workedExampleBall, workedExampleEnd}));
}

TEST_F(ServerRecording, NobodyInATeamGivesAnEmptyList)
{
    bob().team = 0;
    cNetPlayer computer({}, "Al");
    computer.id = 1;
    server.computerPlayers.push_back(computer);
    demo.startRecording();
    clock.advance(1500);
    demo.stopRecording(true);
    // The computer player's NewPlayer record at time 0, with zeros filling the rest of its
    // payload.
    const Bytes alNewPlayer =
        cat({{0x00, 0x00, 0x00, 0x00, 0x06, 0x21, 0x00, 0x00, 0x00, 0x01, 0x41, 0x6C}, zeros(30)});
    // Nobody is on a team, so the brackets stay empty even though the records name both players.
    EXPECT_EQ(recordedFile("2006-03-15 20-01 - [].fcd"),
              cat({workedExampleHeader, workedExampleScores, workedExampleNewPlayer, alNewPlayer, workedExampleBall,
                   workedExampleEnd}));
}

TEST_F(ServerRecording, StartingTwiceAndStoppingOrRecordingWhileIdleChangeNothing)
{
    testing::internal::CaptureStdout();
    // Stopping while idle and a broadcast with no recording running print nothing and create no
    // file.
    demo.stopRecording(true);
    server.broadcast(msg::PlayerPos{0, 90.0f, 0.0f});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(replayFiles().empty());

    demo.startRecording();
    const std::string name = demo.recordName();
    clock.advance(700);
    // A second start while recording is ignored, and the first name stays.
    demo.startRecording("other.fcd");
    EXPECT_EQ(demo.recordName(), name);
    clock.advance(800);
    demo.paused = true;
    demo.stopRecording(true);
    // Stopping does not reset paused.
    EXPECT_TRUE(demo.paused);
    EXPECT_FALSE(demo.recording());
    // Identical to one uninterrupted recording of 700 + 800 = 1500 ms.
    EXPECT_EQ(recordedFile(), workedExample());
}

// Names of recordings, on the real file system.

class RecorderNames : public TempWorkingDirectory {
protected:
    base::ManualClock clock;
    base::ScopedClock useClock{clock};
    FakeGame game;
};

TEST_F(RecorderNames, DateNamesAndGivenNames)
{
    const struct {
        std::string given;
        std::string recorded;
    } cases[] = {
        {"", "replays/2007-01-02 03-04.fcd"},
        {"test.fcd", "replays/test.fcd"},
        {"a/b.fcd", "a/b.fcd"},
        {"a\\b.fcd", "a\\b.fcd"},
    };
    // The folder a must exist before a/b.fcd can be created.
    fs::create_directory("a");
    RecorderSeams seams;
    // This time is used only when the given name is empty.
    seams.localTime = [] { return localTime(2007, 1, 2, 3, 4); };
    cDemo demo(game, seams);
    for (const auto& c : cases) {
        // An empty name becomes a date name in the replay folder, a bare name goes into the
        // folder, and any path stays as given.
        demo.startRecording(c.given);
        EXPECT_EQ(demo.recordName(), c.recorded) << c.given;
        // While recording, the file exists under its working name.
        EXPECT_TRUE(fs::is_regular_file(c.recorded)) << c.given;
        // Stopping adds the list to the name, so the checks above must come before it.
        demo.stopRecording(true);
    }
}

TEST_F(RecorderNames, ThePlayerListKeepsLettersAndDigits)
{
    // Everything but letters and digits is removed; a name left empty still takes its place, which
    // gives the leading blank inside the brackets.
    game.names = {"?!", "Bob", "Al-2", "Mr. X?"};
    cDemo demo(game, at2006_03_15_20_01());
    demo.startRecording();
    demo.stopRecording(true);
    // The first file was renamed at stop, so the second recording reuses the same date name
    // without a number.
    game.names = {"Bob", "Al-2"};
    demo.startRecording();
    // Passing false adds " - Incomplete" after the list.
    demo.stopRecording(false);
    EXPECT_EQ(replayFiles(), (std::vector<std::string>{"2006-03-15 20-01 - [ Bob Al2 MrX].fcd",
                                                       "2006-03-15 20-01 - [Bob Al2] - Incomplete.fcd"}));
}

// The extension is found in any letter case: the list goes in front of it.
TEST_F(RecorderNames, TheListGoesInFrontOfTheExtensionInAnyCase)
{
    game.names = {"Bob"};
    cDemo demo(game, at2006_03_15_20_01());
    // The extension keeps the case it was given.
    for (const char* name : {"Upper.FCD", "mixed.Fcd"}) {
        demo.startRecording(name);
        demo.stopRecording(true);
    }
    EXPECT_EQ(replayFiles(), (std::vector<std::string>{"Upper - [Bob].FCD", "mixed - [Bob].Fcd"}));
}

TEST_F(RecorderNames, TakenNamesGetTheNextNumber)
{
    writeFile("replays/X - [A].fcd", {1});
    writeFile("replays/X - [A] - 2.fcd", {2});
    game.names = {"A"};
    cDemo demo(game);
    // At stop the final name X - [A].fcd is taken, and so is number 2, so number 3 is used.
    demo.startRecording("X.fcd");
    demo.stopRecording(true);
    EXPECT_EQ(replayFiles(), (std::vector<std::string>{"X - [A] - 2.fcd", "X - [A] - 3.fcd", "X - [A].fcd"}));
    // The files that already existed keep their contents.
    EXPECT_EQ(readFile("replays/X - [A].fcd"), Bytes{1});
    EXPECT_EQ(readFile("replays/X - [A] - 2.fcd"), Bytes{2});
}

TEST_F(RecorderNames, ADanglingLinkCountsAsTaken)
{
    // A symlink whose target does not exist still occupies its name, so the recorder moves on to
    // number 2 rather than writing through the link.
    fs::create_symlink("nowhere", "replays/X - [A].fcd");
    game.names = {"A"};
    cDemo demo(game);
    demo.startRecording("X.fcd");
    demo.stopRecording(true);
    EXPECT_EQ(replayFiles(), (std::vector<std::string>{"X - [A] - 2.fcd", "X - [A].fcd"}));
    EXPECT_TRUE(fs::is_symlink("replays/X - [A].fcd"));
    EXPECT_EQ(fs::read_symlink("replays/X - [A].fcd"), "nowhere");
    // Nothing was created at the link's target.
    EXPECT_FALSE(fs::exists("replays/nowhere"));
}

TEST_F(RecorderNames, AFileAnotherWriterHoldsIsNeverOpened)
{
    writeFile("replays/2006-03-15 20-01.fcd", {7, 7, 7});
    game.names = {"A"};
    cDemo demo(game, at2006_03_15_20_01());
    demo.startRecording();
    // The date name is already taken at start, so the working name gets number 2; at stop the list
    // goes after that number.
    EXPECT_EQ(demo.recordName(), "replays/2006-03-15 20-01 - 2.fcd");
    demo.stopRecording(true);
    EXPECT_EQ(readFile("replays/2006-03-15 20-01.fcd"), (Bytes{7, 7, 7}));
    // The recording itself reads back Clean.
    EXPECT_EQ(readAll(fs::path("replays/2006-03-15 20-01 - 2 - [A].fcd")).status, Status::Clean);
}

TEST_F(RecorderNames, ATargetCreatedJustBeforeTheRenameIsKept)
{
    RecorderSeams seams = at2006_03_15_20_01();
    // The hook runs right before the final rename with the chosen target; on its first call it
    // creates that target, as another program might.
    seams.beforeRename = [](const std::string& target) {
        if (!fs::exists("replays/planted"))
            writeFile(target, {9});
        // replays/planted marks that the hook has run, so later calls create nothing at the
        // target.
        writeFile("replays/planted", {});
    };
    game.names = {"A"};
    cDemo demo(game, seams);
    demo.startRecording();
    demo.stopRecording(true);
    // The rename does not replace the planted file; the recording moves on to number 2.
    EXPECT_EQ(readFile("replays/2006-03-15 20-01 - [A].fcd"), Bytes{9});
    EXPECT_EQ(readAll(fs::path("replays/2006-03-15 20-01 - [A] - 2.fcd")).status, Status::Clean);
}

TEST_F(RecorderNames, NumbersGoInFrontOfTheExtensionOfTheLastComponentOnly)
{
    fs::create_directory("my.replays");
    writeFile("my.replays/game", {});
    writeFile("replays/a.b.fcd", {});
    // A dot in a folder name is no extension, so a name without one gets the number at its end; in
    // a.b.fcd only the last dot counts.
    EXPECT_EQ(cDemo::makeUniqueFileName("my.replays/game"), "my.replays/game - 2");
    EXPECT_EQ(cDemo::makeUniqueFileName("replays/a.b.fcd"), "replays/a.b - 2.fcd");
    // A free name comes back unchanged.
    EXPECT_EQ(cDemo::makeUniqueFileName("replays/free.fcd"), "replays/free.fcd");

    cDemo demo(game);
    // my.replays/game exists, so the number is chosen when recording starts.
    demo.startRecording("my.replays/game");
    EXPECT_EQ(demo.recordName(), "my.replays/game - 2");
    demo.stopRecording(true);
    EXPECT_TRUE(fs::exists("my.replays/game - 2")) << "a name without .fcd is not renamed";
}

// The list is cut so that the name fits a file name's 255 bytes with
// " - Incomplete" and a counter; the cut drops the blank at its end.
TEST_F(RecorderNames, ALongPlayerListIsCutToFitAFileName)
{
    for (int i = 0; i < 12; ++i)
        game.names.push_back(std::string(18, 'a' + static_cast<char>(i)) + "x");
    cDemo demo(game, at2006_03_15_20_01());
    for (int round = 0; round < 2; ++round) {
        demo.startRecording();
        // Both rounds stop as incomplete, so the second file gets " - 2".
        demo.stopRecording(false);
    }
    const std::vector<std::string> files = replayFiles();
    ASSERT_EQ(files.size(), 2u);
    const std::string first = files[1], numbered = files[0]; // " - 2" sorts first
    // 248 bytes: 255 less the 7 of " - 9999", which leaves room for a counter of up to four
    // digits.
    EXPECT_EQ(first.size(), 255u - std::string(" - 9999").size()) << first;
    EXPECT_EQ(first.rfind("2006-03-15 20-01 - [aaaaaaaaaaaaaaaaaax bbbbbbbbbbbbbbbbbbx ", 0), 0u) << first;
    // The cut must not leave a blank before the closing bracket.
    EXPECT_EQ(first.find(" ] - Incomplete.fcd"), std::string::npos) << first;
    EXPECT_NE(first.find("] - Incomplete.fcd"), std::string::npos) << first;
    // The counter goes after " - Incomplete" and in front of the extension; the list is cut the
    // same way in both files.
    EXPECT_EQ(numbered, first.substr(0, first.size() - 4) + " - 2.fcd");

    // A cut that ends on a blank drops it: "X.fcd" leaves 238 bytes for
    // the names, 237 letters and the blank before "b".
    game.names = {std::string(237, 'a'), "b"};
    demo.startRecording("X.fcd");
    demo.stopRecording(true);
    EXPECT_TRUE(fs::exists("replays/X - [" + std::string(237, 'a') + "].fcd")) << replayFiles().size();
}

// Failures: one log line each, and the caller never notices.

class RecorderFailures : public TempWorkingDirectory {
protected:
    base::ManualClock clock;
    base::ScopedClock useClock{clock};
    FakeGame game;
};

TEST_F(RecorderFailures, NoFolderMeansNoRecordingAndOneLine)
{
    const struct {
        const char* what;
        void (*prepare)();
        const char* reason;
    } cases[] = {
        {"missing folder", [] { fs::remove("replays"); }, "No such file or directory"},
        {"a file where the folder should be",
         [] {
             fs::remove("replays");
             writeFile("replays", {});
         },
         "Not a directory"},
    };
    for (const auto& c : cases) {
        // Each setup makes the date-named file impossible to create; the recorder prints one line
        // with the system's reason, and neither recordPacket nor stopRecording adds another.
        c.prepare();
        cDemo demo(game, at2006_03_15_20_01());
        testing::internal::CaptureStdout();
        demo.startRecording();
        demo.recordPacket(msg::Kind::GameOver, {1, 0});
        demo.stopRecording(false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("Could not record replay to replays/2006-03-15 20-01.fcd: ") + c.reason + "\n")
            << c.what;
        // A failed start leaves the recorder not recording.
        EXPECT_FALSE(demo.recording()) << c.what;
    }
}

TEST_F(RecorderFailures, AFailingWriteKeepsWhatWasWrittenAndStillRenames)
{
    // The disk fills up 100 bytes into the file: inside the Ball record.
    std::size_t room = 100;
    RecorderSeams seams = at2006_03_15_20_01();
    // Replaces the write call: it writes no more than room allows, then fails with ENOSPC, as a
    // full disk would.
    seams.write = [&room](int fd, const void* data, std::size_t size) -> ssize_t {
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        // A short write: only part of the request is passed on.
        const std::size_t part = std::min(size, room);
        room -= part;
        return ::write(fd, data, part);
    };
    // A server like the fixture's, built here so that the seams can carry the write.
    cServer server(ServerRole::Dedicated);
    server.gamesWon = {1, 0, 0, 0};
    cNetPlayer bob({}, "Bob");
    bob.team = 2;
    bob.lives = 10;
    bob.angle = 90.0f;
    server.players.insert(bob);
    ServerReplaySource source(server);
    cDemo demo(source, seams);

    testing::internal::CaptureStdout();
    demo.startRecording();
    demo.recordPacket(msg::Kind::GameOver, {1, 0});
    demo.stopRecording(true);
    // The failure comes first, from the write at start: the header and start records make 120
    // bytes. The start and stop lines still follow.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Could not record replay to replays/2006-03-15 20-01.fcd: only 100 of 120 bytes written\n"
              "Starting Demo Recording to File: replays/2006-03-15 20-01.fcd\n"
              "Stopping Demo Recording\n");
    const fs::path file = "replays/2006-03-15 20-01 - [Bob].fcd";
    // Only the 100 bytes that fit remain, and the file is still renamed with the player list.
    EXPECT_EQ(fs::file_size(file), 100u);
    const ReadResult read = readAll(file);
    EXPECT_EQ(read.status, Status::Truncated);
    // The three records before the cut come out, and the reader reports Truncated.
    EXPECT_EQ(read.records.size(), 3u);
}

TEST_F(RecorderFailures, AFileStopsGrowingAt256MiB)
{
    std::uint64_t fileSize = 0;
    RecorderSeams seams;
    // Counts bytes instead of writing them, so nothing near 256 MiB reaches the disk.
    seams.write = [&fileSize](int, const void*, std::size_t size) -> ssize_t {
        fileSize += size;
        return static_cast<ssize_t>(size);
    };
    cDemo demo(game, seams);
    demo.startRecording("flood.fcd");
    const net::Bytes payload(1024, 'x');
    const std::uint64_t recordSize = 9 + payload.size();
    testing::internal::CaptureStdout();
    // Enough 1033-byte records to pass maxFileSize by ten records.
    for (std::uint64_t i = 0; i < cDemo::maxFileSize / recordSize + 10; ++i)
        demo.recordPacket(msg::Kind::Chat, payload);
    const std::string log = testing::internal::GetCapturedStdout();
    // Only one line, however many records are refused after the limit.
    EXPECT_EQ(log, "Could not record replay to replays/flood.fcd: the file has reached 256 MiB\n");
    EXPECT_LE(fileSize, cDemo::maxFileSize);
    // No record is split at the limit: the file ends on the last whole record that fits.
    EXPECT_GT(fileSize + recordSize, cDemo::maxFileSize);
    // Reaching the limit does not end the recording.
    EXPECT_TRUE(demo.recording());
    const std::uint64_t before = fileSize;
    demo.stopRecording(true);
    EXPECT_EQ(fileSize, before) << "nothing more is written, not even the end record";
    // The rename still happens at stop; the list is empty because FakeGame names nobody.
    EXPECT_TRUE(fs::exists("replays/flood - [].fcd"));
}

TEST_F(RecorderFailures, OverlongPayloadsAreDroppedWithALine)
{
    cDemo demo(game);
    demo.startRecording("long.fcd");
    testing::internal::CaptureStdout();
    demo.recordPacket(msg::Kind::Chat, net::Bytes(1025, 'x'));
    // 1025 bytes is dropped with a line naming the kind; 1024, the largest allowed, is recorded.
    demo.recordPacket(msg::Kind::Chat, net::Bytes(1024, 'x'));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Not recording Chat of 1025 bytes into replays/long.fcd: longer than 1024 bytes\n");
    demo.stopRecording(true);
    const ReadResult read = readAll(fs::path("replays/long - [].fcd"));
    EXPECT_EQ(read.status, Status::Clean);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].payload.size(), 1024u);
}

TEST_F(RecorderFailures, ARecorderDestroyedWhileRecordingLeavesAReadableFile)
{
    {
        cDemo demo(game, at2006_03_15_20_01());
        demo.startRecording();
        demo.recordPacket(msg::Kind::GameOver, {1, 0});
    }
    const ReadResult read = readAll(fs::path("replays/2006-03-15 20-01.fcd"));
    EXPECT_EQ(read.status, Status::Clean);
    // The GameOver record is all the file holds, as FakeGame gives no snapshot.
    EXPECT_EQ(read.records, (std::vector<ReadRecord>{{0, 0x19, {1, 0}}}));
}

// Records wait in memory: one write call at most every 100 ms (and at the
// start and stop), so a crash loses at most the last 100 ms.
TEST_F(RecorderFailures, RecordsGoOutInOneWriteAtMostEvery100Ms)
{
    // A local clock starting at 10000 is installed for this test.
    base::ManualClock clock(10000);
    const base::ScopedClock useClock(clock);
    std::vector<std::size_t> writes;
    RecorderSeams seams = at2006_03_15_20_01();
    seams.write = [&writes](int fd, const void* data, std::size_t size) {
        writes.push_back(size);
        return ::write(fd, data, size);
    };
    cDemo demo(game, seams);
    demo.startRecording("buffered.fcd");
    ASSERT_EQ(writes.size(), 1u) << "the header and the start snapshot";
    const net::Bytes payload{1, 0};
    for (int i = 0; i < 50; ++i)
        demo.recordPacket(msg::Kind::GameOver, payload);
    clock.advance(99);
    // flushIfDue writes only once 100 ms have passed since the last write: 99 is too few, 100 is
    // enough.
    demo.flushIfDue();
    EXPECT_EQ(writes.size(), 1u);
    clock.advance(1);
    demo.flushIfDue();
    ASSERT_EQ(writes.size(), 2u);
    // One write for all 50 records: 50 × (9 + 2) = 550 bytes.
    EXPECT_EQ(writes[1], 50 * (9 + payload.size()));
    demo.recordPacket(msg::Kind::GameOver, payload);
    // recordPacket on its own does not write.
    EXPECT_EQ(writes.size(), 2u);
    demo.stopRecording(true);
    EXPECT_EQ(writes.size(), 3u) << "the last record and the end record together";
    const ReadResult read = readAll(fs::path("replays/buffered - [].fcd"));
    EXPECT_EQ(read.status, Status::Clean);
    // The 50 flushed records and the last one; the end record is not handed out.
    EXPECT_EQ(read.records.size(), 51u);
}

} // namespace
