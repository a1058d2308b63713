// What an idle dedicated server costs: the real floeclash-server runs with no
// client for a while (30 s unless the first argument gives other seconds);
// its CPU share of one core and its wake-ups a second (context switches of
// all its threads, from /proc) are measured next to the same figures of a
// process that only sleeps 1 s at a time, in the same run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/process_usage.h"
#include "tests/support/server_process.h"

namespace {

struct Measure {
    double cpuShare; // of one core
    double wakeupsPerSecond;
};

Measure measure(pid_t pid, int seconds)
{
    const double cpuBefore = bench::cpuSeconds(pid);
    const long long switchesBefore = bench::contextSwitches(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpuAfter = bench::cpuSeconds(pid);
    const long long switchesAfter = bench::contextSwitches(pid);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {(cpuAfter - cpuBefore) / elapsed, static_cast<double>(switchesAfter - switchesBefore) / elapsed};
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    testing_support::ServerProcess server;
    server.writeFile("Floeclash.xml",
                     "<server port=\"" + std::to_string(testing_support::freePort()) + "\" mode=\"1\"/>");
    server.start();
    if (!server.waitForOutput("is running!")) {
        std::fprintf(stderr, "the server did not start: %s\n", server.output().c_str());
        return 1;
    }
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        for (;;)
            ::sleep(1);
    }
    // Past the start: the announcer binds its discovery port after a second.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Measure serverFigures{};
    Measure sleeperFigures{};
    std::thread other([&] { sleeperFigures = measure(sleeper, seconds); });
    serverFigures = measure(server.pid(), seconds);
    other.join();
    server.signal(SIGINT);
    server.waitForExit();
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);

    std::printf("idle_server over %d s\n", seconds);
    std::printf("  floeclash-server: %.3f %% of a core, %.1f wake-ups/s\n", serverFigures.cpuShare * 100,
                serverFigures.wakeupsPerSecond);
    std::printf("  1 s sleeper:      %.3f %% of a core, %.1f wake-ups/s\n", sleeperFigures.cpuShare * 100,
                sleeperFigures.wakeupsPerSecond);
    std::printf("  targets: at most 0.5 %% and 10 wake-ups/s (%s)\n",
                serverFigures.cpuShare <= 0.005 && serverFigures.wakeupsPerSecond <= 10 ? "met" : "missed");
    return 0;
}
