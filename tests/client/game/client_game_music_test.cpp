// The music's speed in the game view: following the ball (mode 1) or the own
// paddle (mode 2), and back to 1.0 when the game or the own play ends.
#include "tests/client/game_view_fixture.h"

#include <memory>

namespace {

using namespace gameview;

class MusicSpeed : public GameViewTest {
protected:
    // A track playing at `speed`.
    void playTrack(float speed)
    {
        track = std::make_shared<fakes::FakeTrack::State>();
        track->playing = true;
        track->speed = speed;
        game.musicTrack = std::make_unique<fakes::FakeTrack>(track);
        game.musicPlaying = true;
    }

    std::shared_ptr<fakes::FakeTrack::State> track;
};

TEST_F(MusicSpeed, TheOwnPaddleDrivesItInModeTwo)
{
    game.myId = 3;
    struct Case {
        const char* what;
        int mode;
        int id;
        std::uint8_t team;
        float speed;
        bool jumping, stunned, playing;
        float expected;
    };
    // Random draws give 5: a stunned factor of 0.95.
    const Case cases[] = {
        {"forward", 2, 3, 2, 8.0f, false, false, true, 1.3f},
        {"backward", 2, 3, 2, -8.0f, false, false, true, 1.3f},
        {"at rest", 2, 3, 2, 0.0f, false, false, true, 0.3f},
        {"jumping at size 1.4", 2, 3, 2, 8.0f, true, false, true, 1.7f},
        {"stunned", 2, 3, 2, -8.0f, false, true, true, 1.25f},
        {"another's paddle", 2, 4, 2, 8.0f, false, false, true, 0.6f},
        {"own without a team", 2, 3, 0, 8.0f, false, false, true, 0.6f},
        {"mode 1", 1, 3, 2, 8.0f, false, false, true, 0.6f},
        {"mode 0", 0, 3, 2, 8.0f, false, false, true, 0.6f},
        {"no music", 2, 3, 2, 8.0f, false, false, false, 0.6f},
    };
    random.value = 5;
    for (const Case& c : cases) {
        playTrack(0.6f);
        game.musicPlaying = c.playing;
        game.musicMode = c.mode;
        cPlayer& p = player(c.id, c.team);
        p.speed = c.speed;
        p.stunned = c.stunned;
        p.jumping = c.jumping;
        p.jumpStart = 1000;
        p.jumpEnd = 1600;
        p.jumpTime = 300;
        p.jumpHeight = 0.4f;
        p.draw(scene);
        EXPECT_NEAR(track->speed, c.expected, 1e-5) << c.what;
    }
}

TEST_F(MusicSpeed, TheBallDrivesItInModeOneByATenthASecond)
{
    struct Case {
        const char* what;
        int mode;
        double vx, vy, dt;
        float before, expected;
    };
    // Speed 5 aims at 4.1667, 0.6 at 0.5; a 5 ms step moves by 0.0005.
    const Case cases[] = {
        {"at rest", 1, 0, 0, 0.005, 0.6f, 1.0f},
        {"faster", 1, 3, 4, 0.005, 1.0f, 1.0005f},
        {"slower", 1, 0.6, 0, 0.005, 1.0f, 0.9995f},
        {"moving left", 1, -0.6, 0, 0.005, 1.0f, 0.9995f},
        {"within a step", 1, 0.6, 0, 0.005, 0.5003f, 0.5f},
        {"paused replay", 1, 3, 4, 0.0, 1.0f, 1.0f},
        {"mode 2", 2, 3, 4, 0.005, 0.6f, 0.6f},
        {"mode 0", 0, 0, 0, 0.005, 0.6f, 0.6f},
    };
    for (const Case& c : cases) {
        playTrack(c.before);
        game.musicMode = c.mode;
        game.ball.vx = c.vx;
        game.ball.vy = c.vy;
        game.ball.update(c.dt, demo, game);
        EXPECT_NEAR(track->speed, c.expected, 1e-6) << c.what;
    }

    // The scene's update moves it once per step: 12 ms are 0.005, 0.005, 0.002.
    playTrack(1.0f);
    game.musicMode = 1;
    game.ball.vx = 3;
    game.ball.vy = 4;
    scene.update();
    clock.advance(12);
    scene.update();
    EXPECT_NEAR(track->speed, 1.0012f, 1e-6);
    // No track plays: nothing is opened or set.
    game.musicPlaying = false;
    track->speed = 0.6f;
    game.ball.update(0.005, demo, game);
    EXPECT_EQ(track->speed, 0.6f);
}

TEST_F(MusicSpeed, LeavingTheGameOrThePlayResetsIt)
{
    // Leaving resets it in any mode.
    for (int mode : {0, 1, 2}) {
        playTrack(1.7f);
        game.musicMode = mode;
        scene.leaveGame(false);
        EXPECT_EQ(track->speed, 1.0f) << mode;
        scene.load(false);
    }

    // The own player leaving play in mode 2; others, other teams and other
    // modes leave it.
    game.myId = 3;
    struct Case {
        const char* what;
        int mode;
        std::uint8_t id, team;
        float expected;
    };
    const Case cases[] = {
        {"own to team 0", 2, 3, 0, 1.0f},
        {"own to team 1", 2, 3, 1, 1.7f},
        {"another to team 0", 2, 4, 0, 1.7f},
        {"own to team 0 in mode 1", 1, 3, 0, 1.7f},
    };
    for (const Case& c : cases) {
        playTrack(1.7f);
        game.musicMode = c.mode;
        player(c.id, 2);
        deliver(msg::SCChangeTeam{c.id, c.team});
        EXPECT_EQ(track->speed, c.expected) << c.what;
        EXPECT_EQ(game.players[c.id].team, c.team) << c.what;
    }
}

} // namespace
