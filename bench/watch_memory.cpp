// The game program watching a game of 31 computer players: a dedicated
// server in this process (its real clock, the next game started at every
// GameOver) and the program joined from a link, in the team selection over
// the game view. Reports the program's resident memory every minute and its
// growth from minute 1 on, with the frames a second and the times between
// them (median, 99th percentile, longest, and how many took over twice the
// median).
//
// Usage: watch_memory [minutes]   (default 10)
// Run it by hand from a build without sanitizers (cmake -B build-rel
// -DCMAKE_BUILD_TYPE=Release); it is not part of the test suite.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_game.h"
#include "bench/frame_times.h"
#include "bench/process_usage.h"
#include "server/server.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int computerPlayers = 31;

cAnnouncerSetup quietAnnouncer()
{
    cAnnouncerSetup setup;
    setup.discovery = false;
    return setup;
}

} // namespace

int main(int argc, char** argv)
{
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    cServer server(ServerRole::Dedicated, quietAnnouncer());
    server.port = std::string("0");
    server.maxPlayers = 32;
    server.start();
    for (int i = 0; i < computerPlayers; ++i)
        server.addComputerPlayer(static_cast<std::uint8_t>(1 + i % 4), static_cast<std::uint8_t>(1 + i % 3));

    bench::BenchGame game({"floeclash://127.0.0.1:" + std::to_string(server.listenPort()) + "/"},
                          "<client nick=\"watcher\"/>");
    bench::FrameTimes frameTimes([&game] { return game.frames(); });
    std::size_t slowFrames = 0;
    const auto start = Clock::now();
    auto nextMinute = start + 1min;
    std::uint64_t frames = game.frames();
    double atMinuteOne = 0, highest = 0;
    int games = 0;
    std::printf("watching %d computer players for %d minutes; resident memory and frames a second\n",
                computerPlayers, minutes);
    for (int minute = 1; minute <= minutes;) {
        server.update();
        if (server.gameOver) {
            ++games;
            server.startGame();
        }
        // As often as the dedicated server ticks while a game runs.
        net::pumpEvents(5);
        if (Clock::now() < nextMinute)
            continue;
        nextMinute += 1min;
        const double mb = bench::residentMb(game.pid());
        const std::uint64_t now = game.frames();
        const bench::FrameTimes::Summary times = frameTimes.take();
        slowFrames += times.slowFrames;
        std::printf("minute %2d: %7.1f MB resident, %6.1f frames a second, %d games; frames %.1f ms, 99%% %.1f ms, "
                    "longest %.1f ms, %zu over twice the median\n",
                    minute, mb, static_cast<double>(now - frames) / 60.0, games, times.medianMs, times.p99Ms,
                    times.longestMs, times.slowFrames);
        std::fflush(stdout);
        frames = now;
        if (minute == 1)
            atMinuteOne = mb;
        highest = std::max(highest, mb);
        if (!game.running()) {
            std::printf("the game ended\n");
            return 1;
        }
        ++minute;
    }
    std::printf("growth from minute 1 to %d: %+.1f MB (highest %+.1f MB); %zu frames over twice the median\n", minutes,
                bench::residentMb(game.pid()) - atMinuteOne, highest - atMinuteOne, slowFrames);
    server.stop();
    return 0;
}
