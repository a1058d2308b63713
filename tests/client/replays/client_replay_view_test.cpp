// The game view as the recordings' view: a cut of a replay being watched, and
// a recording of a game, start with the games won that the view's panels show.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/app/scene_manager.h"
#include "tests/client/headless_game_view.h"
#include "tests/client/replays/client_demo_support.h"

namespace {

using namespace demotest;
namespace fs = std::filesystem;

using Won = std::array<std::int16_t, 4>;

Rec scores(std::int32_t time, Won won) { return {time, msg::Kind::Scores, msg::encode(msg::Scores{won})}; }

class ReplayView : public replay_test::TempWorkingDirectory {
protected:
    // The Scores that open a file's snapshot.
    static Won snapshotScores(const std::string& path)
    {
        const auto file = replay_test::readAll(fs::path(path));
        EXPECT_EQ(file.status, ReplayReader::Status::Clean);
        // An empty file, or one whose first record is not Scores, gives -99 in every slot, which
        // no test expects, so the comparison fails instead of decoding a different record.
        if (file.records.empty() || file.records.front().kind != static_cast<std::uint8_t>(msg::Kind::Scores))
            return {-99, -99, -99, -99};
        return msg::decode<msg::Scores>(file.records.front().payload)->gamesWon;
    }
};

TEST_F(ReplayView, ACutAfterASeekStartsWithTheGamesWonTheViewShows)
{
    headless::GameView view;
    replay_test::writeFile("replays/X.fcd",
                           replayOf({scores(0, {1, 0, 0, 0}), marker(1000, "m1"), scores(3000, {3, 0, -1, 7}),
                                     marker(4000, "m4"), marker(10000, "m10")}));
    view.demo.play("X.fcd");
    view.frame(0);
    // At frame 0 only the Scores at time 0 has been applied, so team panel 0 shows 1 game won.
    EXPECT_EQ(view.scene.teamPanels[0].gamesWon, 1u);
    view.frame(5000); // one update past the second Scores
    // Starting and at once stopping the recording writes a cut that holds only the snapshot of the
    // view at 5000 ms.
    view.demo.startRecording();
    view.demo.stopRecording(true);
    // The expected values are the second Scores unchanged, -1 included, so the snapshot takes them
    // from what the view shows and not from the record at time 0.
    EXPECT_EQ(snapshotScores("replays/X CUT 1.fcd"), (Won{3, 0, -1, 7}));
}

TEST_F(ReplayView, ARecordingOfAGameStartsWithTheGamesWonTheViewShows)
{
    headless::GameView view;
    view.game.players[0].name = "Al";
    view.game.players[0].team = 1;
    // The Scores packet goes through the network signal before recording starts, so the view
    // already shows these games won.
    theApp.network->sigPacket(msg::Kind::Scores).call(msg::encode(msg::Scores{{0, 12, 0, 2}}), {});
    view.demo.startRecording("game.fcd");
    view.demo.stopRecording(true);
    EXPECT_EQ(snapshotScores("replays/game - [Al].fcd"), (Won{0, 12, 0, 2}));
}

TEST(ReplayViewProgram, TheProgramsGameViewIsTheRecordingsViewWhileItLives)
{
    theApp.registerScenes();
    const auto* view = dynamic_cast<const cSceneMain*>(sceneManager.getScene(sceneid::game));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(replaySource.view, view);
    // Deleting every scene must clear the recordings' view again, or it would still point at the
    // destroyed game view.
    sceneManager.deleteAll();
    loginScene = nullptr;
    EXPECT_EQ(replaySource.view, nullptr);
}

} // namespace
