// A dedicated server with its recorder, driven over loopback by scripted
// clients on a fake clock: what goes into its replay files and what stays out.
#include <algorithm>
#include <filesystem>
#include <list>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/random.h"
#include "replay/demo_recorder.h"
#include "server/server.h"
#include "server/server_replay_source.h"
#include "tests/replay/replay_test_files.h"
#include "tests/support/script_client.h"

namespace {

using namespace replay_test;
using namespace std::chrono_literals;
using testing_support::ScriptClient;
namespace fs = std::filesystem;

// Record kinds in a file are single bytes, so the enum is narrowed for comparison with
// ReadRecord::kind.
constexpr std::uint8_t kindOf(msg::Kind kind) { return static_cast<std::uint8_t>(kind); }

std::size_t countOf(const std::vector<ReadRecord>& records, msg::Kind kind)
{
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [&](const ReadRecord& r) { return r.kind == kindOf(kind); }));
}

// Keeps the kinds in file order, so position checks such as "the snapshot comes first" can be made
// on them.
std::vector<std::uint8_t> kindsOf(const std::vector<ReadRecord>& records)
{
    std::vector<std::uint8_t> kinds;
    for (const ReadRecord& r : records)
        kinds.push_back(r.kind);
    return kinds;
}

// Each test runs in a temporary working directory, so the relative "replays" path lands there.
// Members are built in declaration order: the manual clock is installed before the server exists,
// the source wraps the server, and demo takes the source. Destruction runs in reverse, after
// TearDown has stopped the server.
class DedicatedRecording : public TempWorkingDirectory {
protected:
    void SetUp() override
    {
        TempWorkingDirectory::SetUp();
        // Port "0" lets the system pick a free port; listenPort() reports the one actually used.
        server.port = "0";
        server.autoRecord = 1;
        server.recorder = &demo;
        ASSERT_TRUE(server.start());
    }
    void TearDown() override
    {
        server.stop();
        TempWorkingDirectory::TearDown();
    }

    // A logged-in client; in a team unless `team` is 0.
    ScriptClient& join(const std::string& name, std::uint8_t team, const std::string& password = "")
    {
        // A std::list keeps each returned reference valid while more clients are added.
        ScriptClient& client = clients.emplace_back();
        EXPECT_TRUE(client.connect(server.listenPort()));
        const auto login = client.login(name, password);
        EXPECT_TRUE(login) << name;
        // 255 marks a failed login, so ids always has an entry for the client.
        ids[&client] = login ? login->playerId : 255;
        if (team != 0) {
            client.send(msg::ChangeTeam{team});
            EXPECT_TRUE(client.waitFor<msg::SRChangeTeam>()) << name;
        }
        return client;
    }
    // Dereferences without a check. The client must have logged in and must still be on the
    // server.
    cNetPlayer& playerOf(ScriptClient& client) { return *server.players.findById(ids[&client]); }

    // Ends the game: the ball of `winner` with 10 points takes every life of `loser`.
    void eliminate(ScriptClient& loser, std::uint8_t winner)
    {
        server.ball.teamInPlay = winner;
        server.ball.points = 10;
        server.damagePlayer(playerOf(loser));
    }

    Bytes onlyFile(const std::string& name)
    {
        // Fails the test if "replays" holds anything but this one file, but reads the named file
        // either way.
        EXPECT_EQ(replayFiles(), std::vector<std::string>{name});
        return readFile(fs::path("replays") / name);
    }

    static void expectReadsCleanly(const Bytes& file)
    {
        ReplayReader reader(file);
        ReplayRecord record;
        while (reader.next(record)) {
        }
        EXPECT_EQ(reader.status(), ReplayReader::Status::Clean) << reader.problem();
    }

    // The fake clock starts at 100000 ms. Record times count from the recording's start: after
    // advance(2500), the end record carries 2500.
    base::ManualClock clock{100000};
    base::ScopedClock useClock{clock};
    cServer server{ServerRole::Dedicated};
    ServerReplaySource source{server};
    // The fixed date makes every file name start with "2006-03-15 20-01".
    cDemo demo{source, at2006_03_15_20_01()};
    std::list<ScriptClient> clients;
    std::map<ScriptClient*, std::uint8_t> ids;
};

TEST_F(DedicatedRecording, AGameFromItsSnapshotToItsGameOverAndNothingSentToOnePlayer)
{
    ScriptClient& ann = join("Ann", 1); // the admin; her team starts the game and the recording
    ASSERT_TRUE(demo.recording());
    ScriptClient& ben = join("Ben", 2); // Login and SRChangeTeam to Ben alone
    join("Cid", 1);

    // Both answers go to Ben alone; the counts below show that neither reaches the file.
    ben.send(msg::RequestBall{});
    ASSERT_TRUE(ben.waitFor(msg::Kind::Ball));
    ben.send(msg::RequestScores{});
    ASSERT_TRUE(ben.waitFor(msg::Kind::Scores));
    server.update(); // the game start reset Ann's keep-alive: she gets a Ping
    ASSERT_TRUE(ann.waitFor(msg::Kind::Ping));
    ann.close(); // the admin role goes to Ben with AdminPlayer
    ASSERT_TRUE(ben.waitFor(msg::Kind::AdminPlayer));

    clock.advance(2500);
    // Team 1 wins, which leaves Cid's team as the victor and ends the game.
    eliminate(ben, 1);
    EXPECT_FALSE(demo.recording());

    // Only Ben and Cid appear in the name: Ann had left before the game ended.
    const Bytes file = onlyFile("2006-03-15 20-01 - [Ben Cid].fcd");
    expectReadsCleanly(file);
    const std::vector<ReadRecord> records = rawRecords(file);
    const std::vector<std::uint8_t> kinds = kindsOf(records);
    ASSERT_GE(kinds.size(), 6u);
    EXPECT_EQ(kinds.front(), kindOf(msg::Kind::Scores)) << "the snapshot comes first, not the NewRound";
    EXPECT_EQ(countOf(records, msg::Kind::NewRound), 0u);
    // The file must end with the final Ball, the final Scores, the GameOver and the end record, in
    // that order.
    EXPECT_EQ(std::vector<std::uint8_t>(kinds.end() - 4, kinds.end()),
              (std::vector<std::uint8_t>{kindOf(msg::Kind::Ball), kindOf(msg::Kind::Scores),
                                         kindOf(msg::Kind::GameOver), replay::endRecordKind}));
    // The record four from the end is the final Ball.
    const auto finalBall = msg::decode<msg::Ball>(records[records.size() - 4].payload);
    ASSERT_TRUE(finalBall);
    EXPECT_EQ(finalBall->wall, 0);
    EXPECT_EQ(records.back().time, 2500);
    for (const msg::Kind kind : {msg::Kind::Login, msg::Kind::SRChangeTeam, msg::Kind::Ping, msg::Kind::AdminPlayer})
        EXPECT_EQ(countOf(records, kind), 0u) << msg::nameOf(kind);
    EXPECT_EQ(countOf(records, msg::Kind::Shutdown), 1u) << "the end record only";
    EXPECT_EQ(countOf(records, msg::Kind::Ball), 2u) << "snapshot and game over, not the RequestBall answer";
    EXPECT_EQ(countOf(records, msg::Kind::Scores), 2u) << "snapshot and game over, not the RequestScores answer";
    // The one PlayerQuit is Ann's, and the one PlayerDead below is Ben's.
    EXPECT_EQ(countOf(records, msg::Kind::PlayerQuit), 1u);
    EXPECT_EQ(countOf(records, msg::Kind::PlayerDead), 1u);
}

TEST_F(DedicatedRecording, TheAdminLeavingWithOnlyASpectatorClientLeftEndsItIncomplete)
{
    ScriptClient& ann = join("Ann", 1);
    // The computer player is put straight into computerPlayers rather than added through AddAI.
    // Its id comes from getFreeId, so it cannot clash with Ann's.
    cNetPlayer computer({}, "Al");
    computer.id = server.getFreeId();
    computer.team = 2;
    server.computerPlayers.push_back(computer);
    // Team 0 plus the spectator password make Eve a spectator, not a player.
    ScriptClient& watcher = join("Eve", 0, defaultSpectatorPassword);

    ann.close();
    ASSERT_TRUE(watcher.waitFor(msg::Kind::PlayerQuit)); // Al's
    ASSERT_TRUE(watcher.waitFor(msg::Kind::PlayerQuit)); // Ann's
    EXPECT_FALSE(demo.recording());

    const Bytes file = onlyFile("2006-03-15 20-01 - [Ann] - Incomplete.fcd");
    expectReadsCleanly(file);
    const std::vector<ReadRecord> records = rawRecords(file);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(countOf(records, msg::Kind::PlayerQuit), 1u);
    // The second-to-last record is the quit; the last is the end record.
    const ReadRecord& quit = records[records.size() - 2];
    EXPECT_EQ(quit.kind, kindOf(msg::Kind::PlayerQuit));
    // A PlayerQuit payload is the single id byte.
    EXPECT_EQ(quit.payload, Bytes{computer.id}) << "the computer player's PlayerQuit, not Ann's";
}

// Every draw gives 0: every computer player of a difficulty has one name.
class ZeroRandom : public base::Random {
public:
    std::uint32_t next() override { return 0; }
};

// The admin watches 31 computer players and leaves first: they leave with
// him, and the cut-short file keeps their names, cut to fit a file name
// with " - Incomplete" and a counter.
TEST_F(DedicatedRecording, ThirtyOneComputerPlayersLeftByTheAdminNameAFileThatFits)
{
    ZeroRandom zero;
    base::ScopedRandom useZero{zero};
    // 32 places fit the admin and all 31 computer players.
    server.maxPlayers = 32;
    // Both rounds happen in the same fixed minute with the same names, so the second file needs
    // the " - 2" counter.
    for (int round = 0; round < 2; ++round) {
        ScriptClient& admin = join("Ann", 0);
        for (int i = 0; i < 31; ++i)
            admin.send(msg::AddAI{static_cast<std::uint8_t>(1 + i % 4), 3});
        ASSERT_TRUE(testing_support::pumpUntil([&] { return server.computerPlayers.size() == 31; }, 5s));
        admin.send(msg::StartGame{});
        ASSERT_TRUE(testing_support::pumpUntil([&] { return demo.recording(); }, 5s));
        admin.close();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !demo.recording(); }, 5s));
    }
    const std::vector<std::string> files = replayFiles();
    ASSERT_EQ(files.size(), 2u);
    const std::string first = files[1], numbered = files[0]; // " - 2" sorts first
    // rfind with position 0 returning 0 is a prefix test.
    EXPECT_EQ(first.rfind("2006-03-15 20-01 - [GlacierWarden GlacierWarden ", 0), 0u) << first;
    // The list of names is cut so that the last kept character before "]" is "n".
    EXPECT_NE(first.find("n] - Incomplete.fcd"), std::string::npos) << first;
    // The numbered name is the first name with ".fcd" replaced by " - 2.fcd". The cut must leave
    // room for the counter within the 255-byte limit common to file names.
    EXPECT_EQ(numbered, first.substr(0, first.size() - 4) + " - 2.fcd");
    EXPECT_LE(numbered.size(), 255u);
    expectReadsCleanly(readFile(fs::path("replays") / numbered));
}

TEST_F(DedicatedRecording, StoppingTheServerEndsItIncompleteWithoutTheShutdown)
{
    join("Ann", 1);
    clock.advance(1000);
    server.stop();
    const Bytes file = onlyFile("2006-03-15 20-01 - [Ann] - Incomplete.fcd");
    expectReadsCleanly(file);
    // Stopping sends Shutdown to each player, but the file keeps only the end record of that kind.
    EXPECT_EQ(countOf(rawRecords(file), msg::Kind::Shutdown), 1u) << "the end record only";
    // After the 1000 ms advance, the file's last nine bytes must match this fixed ending.
    EXPECT_EQ(Bytes(file.end() - 9, file.end()), (Bytes{0xE8, 0x03, 0, 0, 0x22, 0, 0, 0, 0}));
}

TEST_F(DedicatedRecording, AGameRestartedBeforeItsEndStaysInOneFile)
{
    ScriptClient& ann = join("Ann", 1);
    ScriptClient& ben = join("Ben", 2);
    clock.advance(1000);
    // StartGame while a game runs restarts it; Ben's NewRound shows the restart happened.
    ann.send(msg::StartGame{});
    ASSERT_TRUE(ben.waitFor(msg::Kind::NewRound));
    clock.advance(1000);
    eliminate(ben, 1);

    const Bytes file = onlyFile("2006-03-15 20-01 - [Ann Ben].fcd");
    expectReadsCleanly(file);
    // The one NewRound is the restart's. The recording's own start writes a snapshot instead, as
    // the first test shows.
    EXPECT_EQ(countOf(rawRecords(file), msg::Kind::NewRound), 1u);
}

class EmbeddedRecording : public TempWorkingDirectory {};

TEST_F(EmbeddedRecording, AnEmbeddedServerRecordsNothingWhateverItsSettingSays)
{
    cServer server(ServerRole::Embedded);
    ServerReplaySource source(server);
    // No date is given here, and the test names no file.
    cDemo demo(source);
    server.port = "0";
    server.autoRecord = 1;
    server.recorder = &demo;
    ASSERT_TRUE(server.start());
    ScriptClient ann;
    ASSERT_TRUE(ann.connect(server.listenPort()));
    ASSERT_TRUE(ann.login("Ann"));
    ann.send(msg::ChangeTeam{1});
    // NewRound shows the game started, yet the embedded server never began recording.
    ASSERT_TRUE(ann.waitFor(msg::Kind::NewRound));
    EXPECT_FALSE(demo.recording());
    server.stop();
    // fs::is_empty throws if the path is missing, so this also needs "replays" to exist.
    EXPECT_TRUE(fs::is_empty("replays"));
}

} // namespace
