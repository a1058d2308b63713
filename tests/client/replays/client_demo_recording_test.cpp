// Recording in the game program: the snapshot from the game data, automatic
// recording, and cuts of a replay being watched.
#include "tests/client/replays/client_demo_support.h"

#include <filesystem>

namespace {

using namespace demotest;
namespace fs = std::filesystem;

class Recording : public DemoFixture {
protected:
    // Watches replays/X.fcd: markers every second for 10 s.
    void watchX(const std::string& name = "X.fcd")
    {
        std::vector<Rec> records;
        for (int s = 0; s <= 10; ++s)
            records.push_back(marker(s * 1000, "m" + std::to_string(s)));
        write(name, replayOf(records));
        demo.play(name);
        frame(0);
    }
    // Reads the file at path, returning its records and how the read ended.
    static replay_test::ReadResult contents(const std::string& path) { return replay_test::readAll(fs::path(path)); }
};

struct GamesWon : ReplayViewState {
    // Gives the snapshot a won-games count of one in the first of the four counts, the value the
    // worked example holds.
    std::array<std::int16_t, 4> gamesWon() const override { return {1, 0, 0, 0}; }
};

TEST_F(Recording, TheSnapshotOfTheWorkedExampleIsItsFile)
{
    GamesWon view;
    source.view = &view;
    game.players[0].name = "Bob";
    game.players[0].team = 2;
    game.players[0].lives = 10;
    game.players[0].angle = 90;
    for (std::size_t i = 1; i < game.players.size(); ++i)
        game.players[i].name.clear();
    game.ball.team = 0;
    game.ball.x = 512;
    game.ball.y = 384;
    game.ball.vx = game.ball.vy = 0;
    demo.startRecording("example.fcd");
    // 1.5 s of clock pass between start and stop, as the worked example's bytes require.
    clock.advance(1500);
    demo.stopRecording(true);
    EXPECT_EQ(replay_test::readFile("replays/example - [Bob].fcd"), replay_test::workedExample());
}

TEST_F(Recording, SlotsGiveNewPlayerThenPlayerJoinOnlyInATeamThenMinesThenBall)
{
    game.players[3].name = "Al";
    game.players[3].team = 0;
    game.players[3].teamNext = 1;
    game.players[5].name = "Cy";
    game.players[5].team = 4;
    game.players[5].lives = 7;
    game.players[9].name = "Never";
    game.powerUps.addMine(2, 45);
    // Al, in team 0, gives a NewPlayer alone. Cy, in team 4 with 7 lives, gives a NewPlayer then a
    // PlayerJoin{5, 4, 7, 0, 0}. The mine and the ball come after the players.
    const std::vector<ReplayPacket> snapshot = source.snapshot();
    std::vector<msg::Kind> kinds;
    for (const ReplayPacket& p : snapshot)
        kinds.push_back(p.kind);
    using K = msg::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Scores, K::NewPlayer, K::NewPlayer, K::PlayerJoin, K::NewPlayer, K::Mine,
                                     K::Ball}));
    EXPECT_EQ(msg::decode<msg::NewPlayer>(snapshot[1].payload)->id, 3);
    EXPECT_EQ(*msg::decode<msg::PlayerJoin>(snapshot[3].payload), (msg::PlayerJoin{5, 4, 7, 0, 0}));
    // Never has a name but is not among the listed names.
    EXPECT_EQ(source.listedNames(), (std::vector<std::string>{"Al", "Cy"}));
}

TEST_F(Recording, AutomaticRecordingStartsWithTheSnapshotAndEndsAtGameOver)
{
    game.players[0].name = "Me";
    game.players[0].team = 1;
    demo.recordPacket(msg::Kind::NewRound, {10}); // the handler records first: nothing runs yet
    demo.gameStarted(true);
    ASSERT_TRUE(demo.recording());
    // The name is read while recording; the saved file swaps its extension for " - [Me].fcd", Me
    // being the only player in a team.
    const std::string name = demo.recordName();
    demo.recordPacket(msg::Kind::GameOver, {1, 0});
    demo.gameEnded(true);
    EXPECT_FALSE(demo.recording());
    const auto records = replay_test::rawRecords(replay_test::readFile("replays/" + fs::path(name).stem().string() +
                                                                       " - [Me].fcd"));
    ASSERT_GE(records.size(), 3u);
    // The record before the last is 0x19, the GameOver recorded above.
    EXPECT_EQ(records.front().kind, 0x35);
    EXPECT_EQ(records[records.size() - 2].kind, 0x19);
    EXPECT_EQ(records.back().kind, 0x22);

    // gameStarted(false) starts no recording.
    demo.gameStarted(false);
    EXPECT_FALSE(demo.recording());
}

TEST_F(Recording, KindsTheGameViewNeverRecordsAreNotAskedFor)
{
    // The fixture's spy calls recordPacket only for kinds that recordedByClient accepts.
    for (msg::Kind kind : {msg::Kind::AdminPlayer, msg::Kind::SRChangeTeam, msg::Kind::Ping, msg::Kind::Shutdown,
                           msg::Kind::Login})
        EXPECT_FALSE(msg::recordedByClient(kind)) << msg::nameOf(kind);
}

TEST_F(Recording, ACutTakesTheFirstFreeNumberAndRunsAtSpeedOne)
{
    // Number 1 is a file and number 2 a symlink to a missing target. Both count as taken, so the
    // cut gets number 3, and the link is neither followed nor replaced.
    replay_test::writeFile("replays/X CUT 1.fcd", {1});
    fs::create_symlink("nowhere.fcd", "replays/X CUT 2.fcd");
    demo.speed = 4.0;
    watchX();
    demo.startRecording();
    EXPECT_EQ(demo.recordName(), "replays/X CUT 3.fcd");
    // Starting a cut sets the watching speed back to 1.
    EXPECT_EQ(demo.speed, 1.0);
    EXPECT_TRUE(fs::is_symlink("replays/X CUT 2.fcd"));
    EXPECT_FALSE(fs::exists("replays/nowhere.fcd"));
    demo.stopRecording(true);
    EXPECT_TRUE(fs::exists("replays/X CUT 3.fcd")); // still playing: the name stays

    // A given name while playing cuts nothing.
    demo.startRecording("named.fcd");
    // While a replay plays, a recording under a given name is not started.
    EXPECT_FALSE(demo.recording());
}

// The extension in any letter case: a cut and a join put their words in
// place of the first ".fcd"; a name without one is not cut, and its join
// appends.
TEST_F(Recording, CutsAndJoinsAreNamedFromTheNameWithoutItsExtensionInAnyCase)
{
    const struct {
        std::string file;
        std::string cut; // empty: no cut
        std::string joined;
    } cases[] = {
        {"X.fcd", "replays/X CUT 1.fcd", "replays/X - Combined.fcd"},
        {"old.FCD", "replays/old CUT 1.fcd", "replays/old - Combined.fcd"},
        {"Mix.fCd", "replays/Mix CUT 1.fcd", "replays/Mix - Combined.fcd"},
        {"v1.5 [A].Fcd", "replays/v1.5 [A] CUT 1.fcd", "replays/v1.5 [A] - Combined.fcd"},
        {"plain", "", "replays/plain - Combined.fcd"},
        {"X.fcd.old", "replays/X CUT 1.fcd.old", "replays/X - Combined.fcd.old"},
    };
    for (const auto& c : cases) {
        write(c.file, replayOf({marker(0, "a"), marker(5000, "b")}));
        demo.play(c.file);
        ASSERT_TRUE(demo.playing()) << c.file;
        frame(0);
        demo.startRecording();
        // Only names carrying the extension are cut; "plain" plays but gets no cut.
        EXPECT_EQ(demo.recording(), !c.cut.empty()) << c.file;
        if (!c.cut.empty()) {
            EXPECT_EQ(demo.recordName(), c.cut) << c.file;
        }
        // Ends both the cut and playback, so the join below runs with nothing playing.
        demo.leaveGame();
        if (!c.cut.empty()) {
            EXPECT_TRUE(fs::exists(c.cut)) << c.file;
        }

        demo.combine(c.file, c.file);
        EXPECT_TRUE(fs::exists(c.joined)) << c.file;
    }
}

TEST_F(Recording, TimePausedDuringACutLeavesNoGap)
{
    watchX();
    // Replay time stands at 1000, and the cut's time counts from here.
    frame(1000); // m1
    demo.startRecording();
    demo.togglePause();
    clock.advance(30000);
    // A comment typed while paused is stamped with the time the replay stood at.
    demo.recordPacket(msg::Kind::Chat, msg::encode(msg::Chat{255, "hi"}));
    demo.togglePause();
    frame(1000); // m2, one second of replay after the cut began
    demo.stopRecording(true);
    const auto records = contents("replays/X CUT 1.fcd").records;
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2].kind, 0x31);
    // 0x31 is the Chat kind here; it is stamped 0 because the replay had not moved since the cut
    // began.
    EXPECT_EQ(records[records.size() - 2].time, 0);
    EXPECT_EQ(records.back().kind, 0x06);
    EXPECT_EQ(msg::decode<msg::NewPlayer>(records.back().payload)->name, "m2");
    // m2 at replay time 2000 lands at cut time 1000, so the paused 30 s left no gap.
    EXPECT_EQ(records.back().time, 1000);
}

TEST_F(Recording, EndingACutWhilePausedStaysPausedAndResumingGivesTheSpeedsBack)
{
    watchX();
    game.players[2].speed = 3.0f;
    demo.togglePause();
    demo.startRecording();
    demo.stopRecording(true);
    // Ending the cut does not resume playback.
    EXPECT_TRUE(demo.paused);
    EXPECT_EQ(game.players[2].speed, 0);
    demo.togglePause();
    EXPECT_EQ(game.players[2].speed, 3.0f);
}

TEST_F(Recording, ACutEndedAfterTheReplayEndedGetsThePlayerList)
{
    watchX();
    demo.startRecording();
    game.players[0].name = "Ann";
    game.players[0].team = 1;
    // The clock runs past m10 at 10 s and the end record, so playback ends before the cut does.
    frame(20000);
    EXPECT_FALSE(demo.playing());
    demo.stopRecording(true);
    // With playback over, the cut's name takes the player list, unlike a cut ended while still
    // playing.
    EXPECT_TRUE(fs::exists("replays/X CUT 1 - [Ann].fcd"));
}

TEST_F(Recording, LeavingTheGameKeepsTheCutName)
{
    watchX();
    demo.startRecording();
    demo.leaveGame();
    EXPECT_FALSE(demo.recording());
    EXPECT_FALSE(demo.playing());
    // The cut file reads clean and keeps the cut name without a player list.
    EXPECT_EQ(contents("replays/X CUT 1.fcd").status, ReplayReader::Status::Clean);
}

TEST_F(Recording, APlayedGameOverEndsTheCutAndPlaybackGoesOn)
{
    watchX();
    demo.startRecording();
    // A GameOver played from the replay closes the cut; watching goes on, and m1 arrives a second
    // later.
    demo.gameEnded(true);
    EXPECT_FALSE(demo.recording());
    EXPECT_TRUE(demo.playing());
    EXPECT_TRUE(fs::exists("replays/X CUT 1.fcd"));
    frame(1000);
    EXPECT_EQ(markers().back(), "m1");
}

} // namespace
