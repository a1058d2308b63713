// Sound sessions on the real library, with the ALSA null device.
#include <ClanLib/core.h>
#include <ClanLib/sound.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "client/sound_manager.h"
#include "tests/e2e/child_process.h"

namespace {

// The ClanLib setup objects and the archive are created once for the whole suite and shared by all
// its tests, then deleted in reverse order.
class SoundTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home_ = e2e::makeTempDirectory("floeclash_sound_home");
        // ALSA reads ~/.asoundrc, so pointing HOME at a temporary directory whose file sends the
        // default PCM to the null device lets sound open without hardware. HOME is set before
        // CL_SetupSound is created.
        std::ofstream(home_ / ".asoundrc") << "pcm.!default { type null }\n";
        setenv("HOME", home_.c_str(), 1);
        core_ = new CL_SetupCore;
        sound_ = new CL_SetupSound;
        zip_ = new CL_Zip_Archive(FLOECLASH_ARCHIVE);
    }
    static void TearDownTestSuite()
    {
        delete zip_;
        delete sound_;
        delete core_;
        std::filesystem::remove_all(home_);
    }

    static std::filesystem::path home_;
    static CL_SetupCore* core_;
    static CL_SetupSound* sound_;
    static CL_Zip_Archive* zip_;
};
std::filesystem::path SoundTest::home_;
CL_SetupCore* SoundTest::core_ = nullptr;
CL_SetupSound* SoundTest::sound_ = nullptr;
CL_Zip_Archive* SoundTest::zip_ = nullptr;

// Runs every setter plus play and stop, so a test can check that a session with no live sound
// behind it takes them all without effect.
void exerciseEveryCall(SoundSession& session)
{
    session.setVolume(0.5f);
    session.setLooping(true);
    session.setSpeedFactor(1.5f);
    session.setPan(-0.5f);
    session.play();
    session.stop();
}

TEST_F(SoundTest, AnEmptySessionDoesNothing)
{
    SoundSession session;
    exerciseEveryCall(session);
    EXPECT_FALSE(session.isPlaying());
    EXPECT_EQ(session.getLength(), 0);
}

TEST_F(SoundTest, PlayingGivesALiveSessionThatFallsSilentWithTheOutput)
{
    SoundManager manager;
    manager.archive() = zip_;
    ASSERT_TRUE(manager.init());
    SoundSession session = manager.play(21);
    EXPECT_GT(session.getLength(), 0);
    session.setLooping(true);
    session.setSpeedFactor(1.2f);
    EXPECT_TRUE(session.isPlaying());

    // After deinit, the session returned earlier by value must report not playing and length 0,
    // whatever was set on it before.
    manager.deinit();
    exerciseEveryCall(session);
    EXPECT_FALSE(session.isPlaying());
    EXPECT_EQ(session.getLength(), 0);
}

TEST_F(SoundTest, AMissingSoundGivesAnEmptySessionAndItsLine)
{
    SoundManager manager;
    manager.archive() = zip_;
    testing::internal::CaptureStdout();
    // A failed load prints one line to stdout and gives an empty session. The manager's own volume
    // still reads back what was set.
    SoundSession session = manager.play(99); // initialises on demand
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "loading sound '99' failed\n");
    exerciseEveryCall(session);
    EXPECT_FALSE(session.isPlaying());
    manager.setVolume(0.5f);
    EXPECT_FLOAT_EQ(manager.volume(), 0.5f);
}

TEST_F(SoundTest, WithoutTheResourceFileInitFails)
{
    // An archive with no entries lacks the resource file, so init fails. play then still tries to
    // load and fails too, and both lines appear in that order.
    CL_Zip_Archive empty;
    SoundManager manager;
    manager.archive() = &empty;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.init());
    EXPECT_FALSE(manager.play(7).isPlaying());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SoundManager init failed.\nloading sound '7' failed\n");
}

} // namespace
