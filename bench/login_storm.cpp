// A storm of players: 10,000 connect, log in, leave cycles (the first argument
// gives another count) against a running dedicated server in process with a
// game of 8 computer players. Reports logins a second, and the p99 of the
// server's tick during the storm against the p99 of the same tick without it,
// measured in the same run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/random.h"
#include "server/server.h"
#include "tests/support/raw_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

double p99(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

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
    std::vector<double> quietTicks;
    std::vector<double> stormTicks;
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
        while (!done) {
            const auto start = Clock::now();
            server.update();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (storming)
                stormTicks.push_back(ms);
            else if (start >= settled)
                quietTicks.push_back(ms);
            if (server.gameOver)
                server.startGame();
            net::pumpEvents(5);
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

    const double quiet = p99(quietTicks);
    const double storm = p99(stormTicks);
    std::fprintf(report, "login_storm: %d cycles, %d logins accepted, %.0f logins/s\n", cycles, accepted,
                 accepted / seconds);
    std::fprintf(report, "  tick p99 without the storm %.3f ms (%zu ticks), during it %.3f ms (%zu ticks)\n", quiet,
                 quietTicks.size(), storm, stormTicks.size());
    std::fprintf(report, "  ratio %.2f (target at most 2)\n", quiet > 0 ? storm / quiet : 0.0);
    return 0;
}
