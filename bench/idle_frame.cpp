// The game program idle at its login screen under Xvfb with software OpenGL
// and the real archive: passes of the main loop per second, CPU time per
// pass, the process's CPU share and its resident memory, first paced (as
// players run it), then with pacing switched off (FLOECLASH_UNPACED=1) as the
// baseline of the same run.
//
// Usage: idle_frame [seconds]   (default 20; measured after the intro)
// Run it from a build without sanitizers (for example cmake -B build-bench
// -DCMAKE_BUILD_TYPE=Release); it is not part of the test suite.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/process_usage.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/frame_counter.h"
#include "tests/e2e/xvfb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Figures {
    double passesPerSecond = 0;
    double cpuMsPerPass = 0;
    double cpuShare = 0; // CPU seconds per wall second, all threads
    double rssMb = 0;
};

bool xdotool(const std::string& display, const std::string& key, const fs::path& dir)
{
    e2e::ChildProcess p(e2e::findProgram("xdotool"), {"key", key}, {dir, {{"DISPLAY", display}}, {}, dir});
    return p.waitForExit(10s) == 0;
}

Figures measure(bool paced, int seconds)
{
    const fs::path root = e2e::makeTempDirectory("floeclash_idle_frame");
    for (const char* dir : {"run", "home", "out"})
        fs::create_directories(root / dir);
    fs::copy_file(FLOECLASH_ARCHIVE, root / "run/FLOECLASH.DAT");
    std::ofstream(root / "run/Floeclash.xml") << "<client nick=\"bench\"/>";
    std::ofstream(root / "home/.asoundrc") << "pcm.!default { type null }\n";
    const e2e::FrameCounter swaps(root / "swaps");

    Figures f;
    {
        e2e::Xvfb x;
        e2e::ChildProcess::Options o{root / "run", {}, {}, root / "out"};
        o.setEnvironment = swaps.environment(FLOECLASH_SWAP_COUNTER);
        o.setEnvironment["DISPLAY"] = x.display();
        o.setEnvironment["HOME"] = (root / "home").string();
        o.setEnvironment["LIBGL_ALWAYS_SOFTWARE"] = "1";
        if (!paced)
            o.setEnvironment["FLOECLASH_UNPACED"] = "1";
        e2e::ChildProcess game(FLOECLASH_BINARY, {}, o);
        if (!game.waitForOutput("Entering the main loop...\n", 30s)) {
            std::fprintf(stderr, "the game did not start: %s\n", game.standardError().c_str());
            std::exit(1);
        }
        xdotool(x.display(), "space", root / "out"); // past the intro
        std::this_thread::sleep_for(2s);

        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = bench::cpuSeconds(game.pid());
        const std::uint64_t swapStart = swaps.frames();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const double cpu = bench::cpuSeconds(game.pid()) - cpuStart;
        const auto passes = static_cast<double>(swaps.frames() - swapStart);
        f.rssMb = bench::residentMb(game.pid());
        f.passesPerSecond = passes / wall;
        f.cpuMsPerPass = passes > 0 ? cpu * 1000.0 / passes : 0;
        f.cpuShare = cpu / wall;
    }
    fs::remove_all(root);
    return f;
}

void print(const char* name, const Figures& f)
{
    std::printf("%-9s %8.1f passes/s %8.2f ms CPU/pass %7.2f cores %8.1f MB resident\n", name, f.passesPerSecond,
                f.cpuMsPerPass, f.cpuShare, f.rssMb);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::printf("idle login screen, %d s after the intro, Xvfb with software OpenGL, %u cores\n", seconds,
                std::thread::hardware_concurrency());
    const Figures paced = measure(true, seconds);
    print("paced", paced);
    const Figures unpaced = measure(false, seconds);
    print("unpaced", unpaced);
    if (unpaced.cpuShare > 0 && unpaced.passesPerSecond > 0)
        std::printf("paced / unpaced: passes %.2f, CPU per second %.2f, CPU per pass %.2f, resident %.2f\n",
                    paced.passesPerSecond / unpaced.passesPerSecond, paced.cpuShare / unpaced.cpuShare,
                    unpaced.cpuMsPerPass > 0 ? paced.cpuMsPerPass / unpaced.cpuMsPerPass : 0,
                    unpaced.rssMb > 0 ? paced.rssMb / unpaced.rssMb : 0);
    return 0;
}
