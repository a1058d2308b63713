// A storm of players: 10,000 connect, log in, leave cycles (the first argument
// gives another count) against a running dedicated server in process with a
// game of 8 computer players. Reports logins a second, and the p99 of the
// server's tick during the storm against the p99 of the same tick without it,
// measured in the same run.
//
// A tick's work grows with the time it makes up (one physics sub-step per
// 5 ms), and a loop busy with logins ticks more often, each tick making up
// less. So the server here starts a tick every 5 ms in both phases, handling
// connections in between, and the tick's cost is compared per millisecond
// of game time it made up: equal work on both sides. How late the ticks
// start (the interval between two tick starts) is reported beside it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/random.h"
#include "server/server.h"
#include "tests/support/raw_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> samples, std::size_t percent)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * percent / 100)];
}

double p99(const std::vector<double>& samples) { return percentile(samples, 99); }

} // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    std::FILE* report = stderr;
    // The server's console lines are not part of the figures.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;

    std::atomic<std::uint16_t> port{0};
    std::atomic<bool> storming{false};
    std::atomic<bool> done{false};
    struct Phase {
        std::vector<double> msPerGameMs; // tick time per ms of game time made up
        std::vector<double> intervals;   // ms from one tick start to the next
    };
    Phase quietPhase;
    Phase stormPhase;
    std::thread serverThread([&] {
        base::seedRandom(5);
        cAnnouncerSetup quiet;
        quiet.discovery = false;
        cServer server(ServerRole::Dedicated, quiet);
        server.port = std::string("0");
        server.mode = 1;
        server.maxPlayers = 32;
        server.maxSpecs = 0;
        server.start();
        server.update();
        for (int i = 0; i < 8; ++i)
            server.addComputerPlayer(static_cast<std::uint8_t>(1 + i % 4), 2);
        port = server.listenPort();
        // The first second (the game starting) is not part of the quiet figures.
        const auto settled = Clock::now() + std::chrono::seconds(1);
        constexpr auto period = std::chrono::milliseconds(5);
        auto previousStart = Clock::now();
        std::uint64_t previousGameMs = base::nowMs();
        while (!done) {
            const auto start = Clock::now();
            const std::uint64_t gameMs = base::nowMs();
            server.update();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const double interval = std::chrono::duration<double, std::milli>(start - previousStart).count();
            const double madeUp = static_cast<double>(std::max<std::uint64_t>(gameMs - previousGameMs, 1));
            Phase* phase = storming ? &stormPhase : start >= settled ? &quietPhase : nullptr;
            if (phase) {
                phase->msPerGameMs.push_back(ms / madeUp);
                phase->intervals.push_back(interval);
            }
            previousStart = start;
            previousGameMs = gameMs;
            if (server.gameOver)
                server.startGame();
            // Connections are served until the next tick is due.
            const auto next = start + period;
            for (auto now = Clock::now(); now < next && !done; now = Clock::now())
                net::pumpEvents(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()));
        }
        server.stop();
    });
    while (port == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    std::this_thread::sleep_for(std::chrono::seconds(3));
    storming = true;
    int accepted = 0;
    const auto start = Clock::now();
    for (int i = 0; i < cycles; ++i) {
        testing_support::RawPeer player;
        if (!player.open("127.0.0.1", port))
            continue;
        player.send(msg::LoginRequest{"Storm", msg::protocolVersion, ""});
        if (player.waitForLoginResult(std::chrono::seconds(2)) == std::uint8_t{0})
            ++accepted;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    serverThread.join();

    const double quiet = p99(quietPhase.msPerGameMs);
    const double storm = p99(stormPhase.msPerGameMs);
    const double quietInterval = p99(quietPhase.intervals);
    const double stormInterval = p99(stormPhase.intervals);
    std::fprintf(report, "login_storm: %d cycles, %d logins accepted, %.0f logins/s\n", cycles, accepted,
                 accepted / seconds);
    std::fprintf(report,
                 "  tick p99 per ms of game time without the storm %.4f ms (%zu ticks), during it %.4f ms (%zu ticks)\n",
                 quiet, quietPhase.msPerGameMs.size(), storm, stormPhase.msPerGameMs.size());
    std::fprintf(report, "  ratio %.2f (target at most 2); medians %.4f and %.4f ms\n", quiet > 0 ? storm / quiet : 0.0,
                 percentile(quietPhase.msPerGameMs, 50), percentile(stormPhase.msPerGameMs, 50));
    std::fprintf(report, "  p99 interval between tick starts without the storm %.2f ms, during it %.2f ms (ratio %.2f)\n",
                 quietInterval, stormInterval, quietInterval > 0 ? stormInterval / quietInterval : 0.0);
    return 0;
}
