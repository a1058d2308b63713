// Sound sessions on the real library, with the ALSA null device.
#include <ClanLib/core.h>
#include <ClanLib/sound.h>
#include <ClanLib/vorbis.h>
#include <vorbis/vorbisfile.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "client/audio/sound_manager.h"
#include "client/audio/streamed_vorbis.h"
#include "client/game_data.h"
#include "tests/e2e/child_process.h"
#include "tests/support/track_maker.h"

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

// Plays the track until it has ended (the null device plays a sound out
// at once) or turned out not to open; whether it opened.
bool playsThrough(MusicTrack& track)
{
    track.play();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (track.isPlaying() && std::chrono::steady_clock::now() < limit)
        CL_System::sleep(10);
    EXPECT_FALSE(track.isPlaying());
    return !track.openFailed();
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
    EXPECT_TRUE(playsThrough(*track));
    EXPECT_FLOAT_EQ(track->speedFactor(), 1.2f);
    EXPECT_TRUE(manager.musicOpens(good));

    for (const std::string& path : {bad, (dir / "gone.ogg").string()}) {
        std::unique_ptr<MusicTrack> refused = manager.openMusic(path);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(playsThrough(*refused)) << path;
        EXPECT_FALSE(manager.musicOpens(path)) << path;
    }
    track.reset();

    // A folder whose only track is broken stays silent: the track gives way
    // to the first of the folder, itself, which fails again.
    std::filesystem::remove(good);
    GameData game;
    game.musicFolder = dir.string();
    ScopedSoundSink sink(manager);
    game.playMusic();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (game.musicTrack && !(game.musicTrack->openFailed() && !game.musicMayGiveWay) &&
           std::chrono::steady_clock::now() < limit) {
        game.drawMusicBanner();
        CL_System::sleep(10);
    }
    ASSERT_TRUE(game.musicTrack);
    EXPECT_TRUE(game.musicTrack->openFailed());
    EXPECT_FALSE(game.musicTrack->isPlaying());
    EXPECT_EQ(game.customMusic, "bad.ogg");
    game.releaseMusic();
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
    std::unique_ptr<MusicTrack> refused = manager.openMusic(zeros.string());
    ASSERT_TRUE(refused);
    EXPECT_FALSE(playsThrough(*refused));
    EXPECT_TRUE(manager.musicOpens(sound.string()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    std::unique_ptr<MusicTrack> track = manager.openMusic(sound.string());
    ASSERT_TRUE(track);
    track->setVolume(0.5f);
    track->setPosition(0);
    // The null device plays 0.3 s of sound out at once; the zeros end it.
    EXPECT_TRUE(playsThrough(*track));
    EXPECT_LT(peakResidentBytes() - before, 20L << 20);
    track.reset();
    manager.deinit();
    std::filesystem::remove_all(dir);
}

// A track file that is a pipe: the reader gets what the writer has written
// so far, and a read past it waits until the writer goes on or closes it.
class PipedTrack {
public:
    explicit PipedTrack(std::filesystem::path path) : path_(std::move(path))
    {
        EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        std::signal(SIGPIPE, SIG_IGN); // a reader that stops early closes the pipe
    }
    ~PipedTrack()
    {
        if (writer_.joinable())
            writer_.join();
    }
    // Writes `first`, waits for goOn(), writes `rest` and closes; counts what got through.
    void write(std::string first, std::string rest)
    {
        writer_ = std::thread([this, first = std::move(first), rest = std::move(rest), go = go_.get_future()] {
            const int fd = ::open(path_.c_str(), O_WRONLY);
            if (fd < 0)
                return;
            send(fd, first);
            go.wait();
            send(fd, rest);
            ::close(fd);
        });
    }
    void goOn() { go_.set_value(); }
    // Bytes the reader took before it closed its end (once the writer is done).
    std::size_t written()
    {
        if (writer_.joinable())
            writer_.join();
        return written_;
    }
    // Bytes the reader has taken so far (the pipe holds up to 64 KiB more).
    std::size_t writtenSoFar() const { return written_; }
    std::string path() const { return path_.string(); }

private:
    void send(int fd, const std::string& bytes)
    {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 65536));
            if (n <= 0)
                return;
            at += static_cast<std::size_t>(n);
            written_ += static_cast<std::size_t>(n);
        }
    }

    std::filesystem::path path_;
    std::promise<void> go_;
    std::thread writer_;
    std::atomic<std::size_t> written_{0};
};

// Stereo buffers of one call of the mixer.
struct MixerBuffers {
    static constexpr int samples = 1024;
    std::vector<std::int16_t> left = std::vector<std::int16_t>(samples), right = std::vector<std::int16_t>(samples);
    void* data[2] = {left.data(), right.data()};
};

// What the session hands out until it ends, as the mixer would ask for it:
// the left channel without its silent samples (where the decoder lagged
// behind, the mixer got silence), the right channel being the same tone.
std::vector<std::int16_t> soundUntilTheEnd(CL_SoundProvider_Session& session)
{
    MixerBuffers buffers;
    std::vector<std::int16_t> sound;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!session.eof() && std::chrono::steady_clock::now() < limit) {
        const int n = session.get_data(buffers.data, MixerBuffers::samples);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(buffers.left[static_cast<std::size_t>(i)], buffers.right[static_cast<std::size_t>(i)]);
            if (buffers.left[static_cast<std::size_t>(i)] != 0)
                sound.push_back(buffers.left[static_cast<std::size_t>(i)]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(session.eof());
    return sound;
}

// The file's left channel as 16-bit samples, decoded in one go, without its
// silent samples.
std::vector<std::int16_t> decodedWhole(const std::string& path)
{
    OggVorbis_File file;
    std::vector<std::int16_t> sound;
    if (ov_fopen(path.c_str(), &file) != 0)
        return sound;
    float** pcm = nullptr;
    int link = 0;
    for (long n; (n = ov_read_float(&file, &pcm, 4096, &link)) > 0;)
        for (long i = 0; i < n; ++i)
            if (const auto v = static_cast<std::int16_t>(std::lrint(std::clamp(pcm[0][i], -1.0f, 1.0f) * 32767.0f)))
                sound.push_back(v);
    ov_clear(&file);
    return sound;
}

// The whole tone comes through, in order, and again from the start.
TEST_F(SoundTest, AStreamedTrackIsHandedOutWholeAndAgainFromTheStart)
{
    const std::filesystem::path dir = e2e::makeTempDirectory("floeclash_streamed");
    const std::string path = (dir / "tone.ogg").string();
    tracks::write(path, tracks::vorbis(1.0));
    const std::vector<std::int16_t> whole = decodedWhole(path);
    ASSERT_GT(whole.size(), 44100u * 9 / 10);
    std::unique_ptr<CL_SoundProvider> provider = openStreamedVorbis(path);
    ASSERT_TRUE(provider);
    CL_SoundProvider_Session* session = provider->begin_session();
    EXPECT_EQ(session->get_num_channels(), 2);
    EXPECT_EQ(session->get_frequency(), 44100);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(soundUntilTheEnd(*session) == whole) << pass;
        EXPECT_TRUE(session->set_position(0));
        EXPECT_EQ(session->get_position(), 0);
    }
    provider->end_session(session);
    std::filesystem::remove_all(dir);
}

// The mixer's thread holds the library's sound lock while it asks for data:
// it must never wait for the file. Here the file stalls behind the tone and
// the start of 16 MiB of false page starts, and every call still returns at
// once with silence; then the false page starts end the track.
TEST_F(SoundTest, TheMixerNeverWaitsForTheFile)
{
    const std::filesystem::path dir = e2e::makeTempDirectory("floeclash_stalled");
    PipedTrack file(dir / "stalls.ogg");
    const std::string pages = tracks::falsePageStarts(16u << 20);
    file.write(tracks::vorbis(0.5) + pages.substr(0, 1u << 20), pages.substr(1u << 20));
    std::unique_ptr<CL_SoundProvider> provider = openStreamedVorbis(file.path());
    ASSERT_TRUE(provider);
    CL_SoundProvider_Session* session = provider->begin_session();
    MixerBuffers buffers;
    bool returned = true;
    for (int i = 0; i < 3 * 44100 / MixerBuffers::samples && returned; ++i) {
        auto call = std::async(std::launch::async, [&] { return session->get_data(buffers.data, MixerBuffers::samples); });
        returned = call.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!returned)
            file.goOn(); // lets the stuck call end
        EXPECT_EQ(call.get(), MixerBuffers::samples);
    }
    ASSERT_TRUE(returned) << "a call for data waited for the file";
    EXPECT_FALSE(session->eof());
    file.goOn();
    soundUntilTheEnd(*session);
    provider->end_session(session);
    std::filesystem::remove_all(dir);
}

// Headers are read only so far: 40 MiB of comments are refused after a few
// MiB, and the mixer gets nothing from them.
TEST_F(SoundTest, OversizedHeadersAreRefusedAfterAFewMegabytes)
{
    const std::filesystem::path dir = e2e::makeTempDirectory("floeclash_big_header");
    PipedTrack file(dir / "comment.ogg");
    file.write(tracks::vorbis(1.0, 40u << 20), "");
    file.goOn();
    EXPECT_FALSE(openStreamedVorbis(file.path()));
    EXPECT_LT(file.written(), std::size_t{5} << 20);
    std::filesystem::remove_all(dir);
}

// Starting a track never waits for its file: here the headers carry a 3.9 MiB
// comment (a cover picture) and the file stalls 1 MiB into them. The start
// returns while the file still stalls; once it goes on, the track plays.
TEST_F(SoundTest, ATrackStartDoesNotWaitForItsHeaders)
{
    const std::filesystem::path dir = e2e::makeTempDirectory("floeclash_cover");
    PipedTrack file(dir / "cover.ogg");
    const std::string track = tracks::vorbis(0.5, 3900u << 10);
    file.write(track.substr(0, 1u << 20), track.substr(1u << 20));
    SoundManager manager;
    manager.archive() = zip_;
    ASSERT_TRUE(manager.init());
    // As the game starts a track, on a thread that plays the main one here.
    auto start = std::async(std::launch::async, [&] {
        std::unique_ptr<MusicTrack> started = manager.openMusic(file.path());
        if (started) {
            started->setVolume(0.5f);
            started->play();
            started->setPosition(0);
            started->isPlaying();
        }
        return started;
    });
    const bool returned = start.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    file.goOn(); // before the check: a call still waiting ends with it
    ASSERT_TRUE(returned) << "the start of a track waited for its headers";
    std::unique_ptr<MusicTrack> started = start.get();
    ASSERT_TRUE(started);
    EXPECT_TRUE(playsThrough(*started));
    started.reset();
    manager.deinit();
    std::filesystem::remove_all(dir);
}

// A track's first session (whose decoder read the headers) ends as quickly as
// a later one. Here its decoder reads false page starts behind the sound; the
// file stalls 1 MiB into them, and goes on just before the session is ended:
// the decoder reads hardly any further, where it would read on to the 4 MiB
// without sound that end a track.
TEST_F(SoundTest, TheFirstSessionEndsInTheMiddleOfFalsePageStarts)
{
    const std::filesystem::path dir = e2e::makeTempDirectory("floeclash_first_session");
    PipedTrack file(dir / "pages.ogg");
    const std::string pages = tracks::falsePageStarts(16u << 20);
    const std::string first = tracks::vorbis(0.2) + pages.substr(0, 1u << 20);
    file.write(first, pages.substr(1u << 20));
    std::unique_ptr<CL_SoundProvider> provider = openStreamedVorbis(file.path());
    ASSERT_TRUE(provider);
    CL_SoundProvider_Session* session = provider->begin_session();
    // The 0.2 s of sound fit the decoder's ring; it reads on into the pages
    // until the file stalls.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (file.writtenSoFar() < first.size() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(file.writtenSoFar(), first.size());
    file.goOn();
    const auto end = std::chrono::steady_clock::now();
    provider->end_session(session);
    const auto took = std::chrono::steady_clock::now() - end;
    std::printf("The session ended after %.3f ms\n", std::chrono::duration<double, std::milli>(took).count());
    // A session ended on time reads at most a few reads of 64 KiB more.
    EXPECT_LT(file.written(), first.size() + (1u << 20)) << "the session read on after its end";
    std::filesystem::remove_all(dir);
}

// Stereo samples of one call of the mixer that asks for two seconds at once,
// to see how many the decoder had ready: the count up to the last sound
// (what it had not decoded yet comes as silence).
int samplesReady(CL_SoundProvider_Session& session)
{
    std::vector<std::int16_t> left(2 * 44100), right(2 * 44100);
    void* data[2] = {left.data(), right.data()};
    const int n = session.get_data(data, static_cast<int>(left.size()));
    int ready = 0;
    for (int i = 0; i < n; ++i)
        if (left[static_cast<std::size_t>(i)] != 0)
            ready = i + 1;
    return ready;
}

// The decoder keeps half a second ahead of the mixer, no more: ready for a
// mixer that lags, and a few hundred kilobytes of memory whatever the track.
// Each look takes all that is ready and waits longer for the next, until a
// look finds the ring full.
TEST_F(SoundTest, TheDecoderKeepsHalfASecondAhead)
{
    const std::filesystem::path dir = e2e::makeTempDirectory("floeclash_ahead");
    const std::string path = (dir / "tone.ogg").string();
    tracks::write(path, tracks::vorbis(20.0));
    std::unique_ptr<CL_SoundProvider> provider = openStreamedVorbis(path);
    ASSERT_TRUE(provider);
    CL_SoundProvider_Session* session = provider->begin_session();
    constexpr int half = 44100 / 2, step = 2048; // the decoder adds up to a step at a time
    int most = 0;
    for (int wait = 10; wait <= 2560 && most <= half - step; wait *= 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        const int ready = samplesReady(*session);
        EXPECT_LE(ready, half) << "after " << wait << " ms";
        most = std::max(most, ready);
    }
    EXPECT_GT(most, half - step);
    provider->end_session(session);
    std::filesystem::remove_all(dir);
}

// Whether a thread of this process waits in read() on the file `path`.
bool aThreadWaitsReading(const std::filesystem::path& path)
{
    std::error_code error;
    std::vector<int> fds;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error))
        if (std::filesystem::read_symlink(fd.path(), error) == path)
            fds.push_back(std::stoi(fd.path().filename().string()));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        long number = -1;
        unsigned long fd = 0;
        std::ifstream syscall(task.path() / "syscall");
        syscall >> number >> std::hex >> fd;
        if (syscall && number == SYS_read && std::find(fds.begin(), fds.end(), static_cast<int>(fd)) != fds.end())
            return true;
    }
    return false;
}

// Started over while its decoder is inside a decoding step (here waiting for
// a file that stalls halfway), a session throws away what that step decodes
// and hands out the whole track from its start, and nothing else.
TEST_F(SoundTest, AStartOverDuringADecodingStepStartsFromTheStart)
{
    const std::filesystem::path dir = e2e::makeTempDirectory("floeclash_start_over");
    const std::filesystem::path path = dir / "tone.ogg", whole = dir / "whole.ogg";
    const std::string track = tracks::vorbis(2.0);
    tracks::write(whole, track);
    const std::vector<std::int16_t> sound = decodedWhole(whole.string());
    PipedTrack file(path);
    file.write(track.substr(0, track.size() / 2), track.substr(track.size() / 2));
    std::unique_ptr<CL_SoundProvider> provider = openStreamedVorbis(file.path());
    ASSERT_TRUE(provider);
    CL_SoundProvider_Session* session = provider->begin_session();
    // The mixer takes the first half until the decoder waits for the rest.
    MixerBuffers buffers;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool waits = false;
    while (!(waits = aThreadWaitsReading(path)) && std::chrono::steady_clock::now() < limit) {
        session->get_data(buffers.data, MixerBuffers::samples);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waits) << "the decoder never waited for the file";
    EXPECT_TRUE(session->set_position(0));
    // The start over opens the file anew: a regular file from now on.
    std::filesystem::rename(whole, path);
    file.goOn();
    EXPECT_TRUE(soundUntilTheEnd(*session) == sound);
    provider->end_session(session);
    std::filesystem::remove_all(dir);
}

} // namespace
