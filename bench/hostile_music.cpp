// The game program watching a game of computer players while its music
// folder holds hostile files: for each folder, the frames a second (mean and
// slowest second), what the program reads a second and its peak resident
// memory, against an empty folder in the same run (measured first and again
// last, to show how much the figures vary by themselves).
//
// Usage: hostile_music [seconds] [folder...]   (default 20 s each, every
// folder: empty, hole, comment40, comment15, broken5000, opus2000, falsepages)
// Run it by hand from a build without sanitizers (cmake -B build-rel
// -DCMAKE_BUILD_TYPE=Release); it is not part of the test suite.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_game.h"
#include "bench/process_usage.h"
#include "server/server.h"
#include "tests/support/track_maker.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// One MiB is 1,048,576 bytes, so the 40 MiB comment header is 41,943,040 bytes.
constexpr std::size_t mebibyte = 1u << 20;

// One case of the benchmark: `name` is matched against the command-line arguments, `what` is
// printed beside its figures, and `make` fills the music folder before the game program starts.
struct Folder {
    const char* name;
    const char* what;
    std::function<void(const fs::path& music)> make;
};

const std::vector<Folder>& folders()
{
    // Built once, on the first call. `main` takes the first entry as the empty baseline and
    // compares entries by address, so "empty" must stay first.
    static const std::vector<Folder> all = {
        {"empty", "an empty music folder", [](const fs::path&) {}},
        {"hole", "one track: valid headers, then a 1 GiB hole",
         [](const fs::path& m) {
             tracks::write(m / "hole.ogg", tracks::vorbis(0));
             // Grows the file to 2^30 bytes after the written headers; the added bytes read as
             // zeros.
             fs::resize_file(m / "hole.ogg", std::uintmax_t{1} << 30);
         }},
        {"comment40", "one track with a 40 MiB comment header",
         [](const fs::path& m) { tracks::write(m / "comment.ogg", tracks::vorbis(5, 40 * mebibyte)); }},
        {"comment15", "one track with a 15 MiB comment header",
         [](const fs::path& m) { tracks::write(m / "comment.ogg", tracks::vorbis(5, 15 * mebibyte)); }},
        {"broken5000", "5,000 broken .ogg files",
         [](const fs::path& m) {
             for (unsigned i = 0; i < 5000; ++i)
                 tracks::write(m / ("broken" + std::to_string(i) + ".ogg"), tracks::noise(1024, i));
         }},
        {"opus2000", "2,000 Opus files named .ogg",
         [](const fs::path& m) {
             // The same header bytes are written to all 2,000 files.
             const std::string opus = tracks::opusHeaders();
             for (unsigned i = 0; i < 2000; ++i)
                 tracks::write(m / ("opus" + std::to_string(i) + ".ogg"), opus);
         }},
        {"falsepages", "one track: 8 s of sound, then 16 MiB of false page starts",
         [](const fs::path& m) {
             tracks::write(m / "pages.ogg", tracks::vorbis(8) + tracks::falsePageStarts(16 * mebibyte));
         }},
    };
    return all;
}

cAnnouncerSetup quietAnnouncer()
{
    cAnnouncerSetup setup;
    setup.discovery = false;
    return setup;
}

// The frame figures are frames counted in whole seconds; reads are in units of 1,000,000 bytes.
struct Result {
    double meanFps = 0;
    double slowestFps = 0;
    double peakMb = 0;
    double readMbPerSecond = 0;
};

// Keeps the server going for `length`; the frames of each whole second.
std::vector<double> framesEachSecond(cServer& server, const bench::BenchGame& game, std::chrono::seconds length)
{
    std::vector<double> seconds;
    // `end` is read before `next`, so the last second can never be recorded: a 20 s run gives at
    // most 19 counts.
    const auto end = Clock::now() + length;
    auto next = Clock::now() + 1s;
    std::uint64_t frames = game.frames();
    while (Clock::now() < end) {
        server.update();
        // Restarts a finished game so the program keeps playing for the whole measurement.
        if (server.gameOver)
            server.startGame();
        net::pumpEvents(5);
        // Counts are taken only at each second's boundary; `next` moves by exactly 1 s, so a late
        // sample does not push later ones back.
        if (Clock::now() < next)
            continue;
        next += 1s;
        const std::uint64_t now = game.frames();
        seconds.push_back(static_cast<double>(now - frames));
        frames = now;
    }
    return seconds;
}

Result run(cServer& server, const Folder& folder, std::chrono::seconds length)
{
    // The game program connects to this server's port, and its run directory gets a music folder
    // filled by the case's `make`.
    bench::BenchGame game({"floeclash://127.0.0.1:" + std::to_string(server.listenPort()) + "/"},
                          "<client nick=\"listener\" custommusic=\"\"/>", [&](const fs::path& run) {
                              fs::create_directories(run / "music");
                              folder.make(run / "music");
                          });
    framesEachSecond(server, game, 3s); // joining and the first track
    // Reads during the warm-up are left out of the figure.
    const double readBefore = bench::bytesRead(game.pid());
    const std::vector<double> seconds = framesEachSecond(server, game, length);
    Result r;
    // Divides by the full length, not by the number of counts: for example 200,000,000 bytes over
    // 20 s gives 10 MB/s.
    r.readMbPerSecond = (bench::bytesRead(game.pid()) - readBefore) / 1e6 / static_cast<double>(length.count());
    for (double f : seconds)
        r.meanFps += f;
    // The floor of 1 avoids dividing by zero when no whole second was counted.
    r.meanFps /= static_cast<double>(std::max<std::size_t>(1, seconds.size()));
    r.slowestFps = seconds.empty() ? 0 : *std::min_element(seconds.begin(), seconds.end());
    r.peakMb = bench::peakResidentMb(game.pid());
    if (!game.running())
        std::printf("  (the game ended)\n");
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    // Runs shorter than 5 s are raised to 5; a non-numeric argument gives 0 from atoi, so also 5.
    const auto length = std::chrono::seconds(argc > 1 ? std::max(5, std::atoi(argv[1])) : 20);
    std::vector<const Folder*> chosen;
    // With no folder names every case runs; otherwise only those named from the second argument
    // on, and unknown names are ignored.
    for (const Folder& f : folders())
        if (argc <= 2 || std::find_if(argv + 2, argv + argc, [&](const char* a) { return f.name == std::string(a); }) !=
                             argv + argc)
            chosen.push_back(&f);

    cServer server(ServerRole::Dedicated, quietAnnouncer());
    // Port "0" lets the server pick its port; `run` asks for it through `listenPort`.
    server.port = std::string("0");
    server.maxPlayers = 32;
    server.start();
    // The arguments cycle 1 to 4 and 1 to 3: the seventh player gets 3 and 1.
    for (int i = 0; i < 7; ++i)
        server.addComputerPlayer(static_cast<std::uint8_t>(1 + i % 4), static_cast<std::uint8_t>(1 + i % 3));

    std::printf("%ld s in a game of 7 computer players for each music folder\n", static_cast<long>(length.count()));
    const auto print = [](const char* name, const Result& r, const Result* base, const char* what) {
        std::printf("%-11s %6.1f frames/s (slowest second %5.1f), reads %7.1f MB/s, peak %6.1f MB", name, r.meanFps,
                    r.slowestFps, r.readMbPerSecond, r.peakMb);
        if (base)
            std::printf(": %.2f x the frames, %.2f x the slowest second, %+.1f MB", r.meanFps / std::max(1.0, base->meanFps),
                        r.slowestFps / std::max(1.0, base->slowestFps), r.peakMb - base->peakMb);
        std::printf("  (%s)\n", what);
        // Flushed so each line appears while the next case is still running.
        std::fflush(stdout);
    };
    const Folder& emptyFolder = folders().front();
    const Result empty = run(server, emptyFolder, length);
    print(emptyFolder.name, empty, nullptr, emptyFolder.what);
    for (const Folder* f : chosen)
        if (f != &emptyFolder)
            print(f->name, run(server, *f, length), &empty, f->what);
    // Measured again last, against the first empty run, to show how much the figures drift by
    // themselves.
    print("empty", run(server, emptyFolder, length), &empty, "again");
    server.stop();
    return 0;
}
