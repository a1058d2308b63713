// What the main thread pays for the music: a change of track (the old track
// stopped and dropped, the new one opened and started) with a 3.9 MiB comment
// in each track's headers against tracks without one, and the end of a
// track's first and of a later session while its decoder reads 16 MiB of
// false page starts. Sound goes to ALSA's null device.
//
// Usage: music_track_change [changes]   (default 60)
// Run it by hand, best from a build without sanitizers; it is not part of
// the test suite.
#include <ClanLib/core.h>
#include <ClanLib/sound.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/audio/sound_manager.h"
#include "client/audio/streamed_vorbis.h"
#include "tests/support/track_maker.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void printTimes(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms)
        sum += m;
    std::printf("%-58s mean %7.3f ms, median %7.3f ms, 9 in 10 below %7.3f ms, slowest %7.3f ms (%zu)\n", what,
                sum / static_cast<double>(ms.size()), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(),
                ms.size());
    std::fflush(stdout);
}

struct FrameTimes {
    std::vector<double> changes; // the frames that changed the track
    std::vector<double> others;  // the frames between, which ask whether the track plays
};

// The main thread's music work in frames of 16 ms, as the game does it: a
// change of track every `framesPerChange` frames, cycling through `paths`,
// and in every frame the question whether the track still plays (which is
// also where a track whose headers are read is prepared and started).
FrameTimes trackChanges(SoundManager& manager, const std::vector<std::string>& paths, int changes,
                        int framesPerChange)
{
    FrameTimes times;
    std::unique_ptr<MusicTrack> track;
    for (int frame = 0; frame < changes * framesPerChange; ++frame) {
        const auto start = Clock::now();
        const bool change = frame % framesPerChange == 0;
        if (change) {
            if (track)
                track->stop();
            track.reset();
            track = manager.openMusic(paths[static_cast<std::size_t>(frame / framesPerChange) % paths.size()]);
            if (track) {
                track->setVolume(0.5f);
                track->play();
                track->setPosition(0);
            }
        }
        if (track)
            track->isPlaying();
        (change ? times.changes : times.others).push_back(msSince(start));
        std::this_thread::sleep_until(start + std::chrono::milliseconds(16));
    }
    return times;
}

void printFrames(const char* what, const FrameTimes& times)
{
    printTimes((std::string(what) + ": change").c_str(), times.changes);
    if (!times.others.empty())
        printTimes((std::string(what) + ": other frames").c_str(), times.others);
}

// The time to end a session once its decoder is well inside the false page
// starts behind 0.2 s of sound.
double endInsideFalsePages(CL_SoundProvider& provider)
{
    CL_SoundProvider_Session* session = provider.begin_session();
    std::vector<std::int16_t> left(4096), right(4096);
    void* data[2] = {left.data(), right.data()};
    for (int i = 0; i < 8; ++i) { // the sound goes out, the decoder reads on
        session->get_data(data, 4096);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto start = Clock::now();
    provider.end_session(session);
    return msSince(start);
}

} // namespace

int main(int argc, char** argv)
{
    const int changes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const fs::path dir = fs::temp_directory_path() / ("floeclash-music-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / ".asoundrc") << "pcm.!default { type null }\n";
    setenv("HOME", dir.c_str(), 1);

    std::vector<std::string> covers, plain;
    const std::string cover = tracks::vorbis(3.0, 3900u << 10), small = tracks::vorbis(3.0);
    for (int i = 0; i < 3; ++i) {
        covers.push_back((dir / ("cover" + std::to_string(i) + ".ogg")).string());
        tracks::write(covers.back(), cover);
        plain.push_back((dir / ("plain" + std::to_string(i) + ".ogg")).string());
        tracks::write(plain.back(), small);
    }
    const std::string pages = (dir / "pages.ogg").string();
    tracks::write(pages, tracks::vorbis(0.2) + tracks::falsePageStarts(16u << 20));

    {
        CL_SetupCore core;
        CL_SetupSound sound;
        CL_Zip_Archive archive(FLOECLASH_ARCHIVE);
        SoundManager manager;
        manager.archive() = &archive;
        if (!manager.init())
            return 1;
        printFrames("3.9 MiB comment, a change each frame", trackChanges(manager, covers, changes, 1));
        printFrames("3.9 MiB comment, a change each 13 frames", trackChanges(manager, covers, changes / 3, 13));
        printFrames("no comment, a change each 13 frames", trackChanges(manager, plain, changes / 3, 13));
        manager.deinit();
    }

    std::vector<double> first, later;
    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<CL_SoundProvider> provider = openStreamedVorbis(pages);
        if (!provider)
            return 1;
        first.push_back(endInsideFalsePages(*provider));
        later.push_back(endInsideFalsePages(*provider));
    }
    printTimes("end of a first session inside 16 MiB of false pages", first);
    printTimes("end of a later session inside 16 MiB of false pages", later);
    fs::remove_all(dir);
    return 0;
}
