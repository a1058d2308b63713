// Sound sessions on the real library, with the ALSA null device.
#include <ClanLib/core.h>
#include <ClanLib/sound.h>
#include <ClanLib/vorbis.h>

#include <chrono>
#include <cstdlib>
#include <sys/resource.h>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "client/audio/sound_manager.h"
#include "client/game_data.h"
#include "tests/e2e/child_process.h"

namespace {

class SoundTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home_ = e2e::makeTempDirectory("floeclash_sound_home");
        std::ofstream(home_ / ".asoundrc") << "pcm.!default { type null }\n";
        setenv("HOME", home_.c_str(), 1);
        core_ = new CL_SetupCore;
        sound_ = new CL_SetupSound;
        vorbis_ = new CL_SetupVorbis;
        zip_ = new CL_Zip_Archive(FLOECLASH_ARCHIVE);
    }
    static void TearDownTestSuite()
    {
        delete zip_;
        delete vorbis_;
        delete sound_;
        delete core_;
        std::filesystem::remove_all(home_);
    }

    static std::filesystem::path home_;
    static CL_SetupCore* core_;
    static CL_SetupSound* sound_;
    static CL_SetupVorbis* vorbis_;
    static CL_Zip_Archive* zip_;
};
std::filesystem::path SoundTest::home_;
CL_SetupCore* SoundTest::core_ = nullptr;
CL_SetupSound* SoundTest::sound_ = nullptr;
CL_SetupVorbis* SoundTest::vorbis_ = nullptr;
CL_Zip_Archive* SoundTest::zip_ = nullptr;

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
    // The null device plays a sound out within milliseconds, and the mixer
    // may end it between any two calls here. An ended session stays at its
    // end: rewound and played again once it loops, it stays alive.
    session.setLooping(true);
    session.setPosition(0);
    session.play();
    session.setSpeedFactor(1.2f);
    EXPECT_TRUE(session.isPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(session.isPlaying());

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
    SoundSession session = manager.play(99); // initialises on demand
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "loading sound '99' failed\n");
    exerciseEveryCall(session);
    EXPECT_FALSE(session.isPlaying());
    manager.setVolume(0.5f);
    EXPECT_FLOAT_EQ(manager.volume(), 0.5f);
}

TEST_F(SoundTest, WithoutTheResourceFileInitFails)
{
    CL_Zip_Archive empty;
    SoundManager manager;
    manager.archive() = &empty;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(manager.init());
    EXPECT_FALSE(manager.play(7).isPlaying());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SoundManager init failed.\nloading sound '7' failed\n");
}

TEST_F(SoundTest, MusicTracksOpenOnlyFromFilesTheVorbisReaderTakes)
{
    const std::filesystem::path dir = e2e::makeTempDirectory("floeclash_tracks");
    const std::string good = (dir / "A.ogg").string();
    const std::string bad = (dir / "bad.ogg").string();
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 '" + good + "' synth 0.5 sine 500").c_str()), 0);
    std::ofstream(bad) << "random bytes, not an Ogg stream at all";

    SoundManager manager;
    manager.archive() = zip_;
    ASSERT_TRUE(manager.init());
    std::unique_ptr<MusicTrack> track = manager.openMusic(good);
    ASSERT_TRUE(track);
    track->setVolume(0.5f);
    track->play();
    track->setPosition(0);
    track->setSpeedFactor(1.2f);
    EXPECT_TRUE(manager.musicOpens(good));

    EXPECT_FALSE(manager.openMusic(bad)); // the headers are read when opened
    EXPECT_FALSE(manager.musicOpens(bad));
    EXPECT_FALSE(manager.openMusic((dir / "gone.ogg").string()));
    EXPECT_FALSE(manager.musicOpens((dir / "gone.ogg").string()));
    track.reset();

    // A folder whose only track is broken stays silent.
    std::filesystem::remove(good);
    GameData game;
    game.musicFolder = dir.string();
    ScopedSoundSink sink(manager);
    game.playMusic();
    EXPECT_FALSE(game.musicPlaying);
    EXPECT_EQ(game.customMusic, "bad.ogg");
    game.drawMusicBanner(); // tries again, still silent
    EXPECT_FALSE(game.musicPlaying);
    manager.deinit();
    std::filesystem::remove_all(dir);
}

// Peak resident memory of this process so far, in bytes.
long peakResidentBytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

// A 1 GiB track (sparse: no disk) is never read whole: opening it reads its
// headers, playing it decodes as it goes, and a gigabyte of zeros behind its
// sound ends it. One with no Vorbis header at all is refused at once.
TEST_F(SoundTest, AGigabyteTrackIsStreamedNotReadWhole)
{
    const std::filesystem::path dir = e2e::makeTempDirectory("floeclash_big_track");
    const std::filesystem::path sound = dir / "a.ogg", zeros = dir / "zeros.ogg";
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 '" + sound.string() + "' synth 0.3 sine 500").c_str()), 0);
    constexpr std::uintmax_t gigabyte = 1u << 30;
    std::filesystem::resize_file(sound, gigabyte);
    std::ofstream(zeros).close();
    std::filesystem::resize_file(zeros, gigabyte);

    SoundManager manager;
    manager.archive() = zip_;
    ASSERT_TRUE(manager.init());
    const long before = peakResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(manager.musicOpens(zeros.string()));
    EXPECT_FALSE(manager.openMusic(zeros.string()));
    EXPECT_TRUE(manager.musicOpens(sound.string()));
    std::unique_ptr<MusicTrack> track = manager.openMusic(sound.string());
    ASSERT_TRUE(track);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    track->setVolume(0.5f);
    track->play();
    track->setPosition(0);
    // The null device plays 0.3 s of sound out at once; the zeros end it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (track->isPlaying() && std::chrono::steady_clock::now() < limit)
        CL_System::sleep(10);
    EXPECT_FALSE(track->isPlaying());
    EXPECT_LT(peakResidentBytes() - before, 20L << 20);
    track.reset();
    manager.deinit();
    std::filesystem::remove_all(dir);
}

} // namespace
