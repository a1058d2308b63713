#include "bench/bench_game.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace bench {

BenchGame::BenchGame(const std::vector<std::string>& arguments, const std::string& config,
                     const std::function<void(const fs::path&)>& prepare)
    : root_(e2e::makeTempDirectory("floeclash_bench_game"))
{
    for (const char* dir : {"run", "home", "out"})
        fs::create_directories(root_ / dir);
    fs::copy_file(FLOECLASH_ARCHIVE, root_ / "run/FLOECLASH.DAT");
    std::ofstream(root_ / "run/Floeclash.xml") << config;
    if (prepare)
        prepare(root_ / "run");
    // A sound device that takes samples at their real rate, as a sound card
    // does: ALSA's null device takes them at once, so the library's mixing
    // thread would spin and hold its lock against every sound the game starts.
    sound_ = std::make_unique<e2e::SoundServer>(root_);
    if (!sound_->ready()) {
        std::fprintf(stderr, "the sound server did not start\n");
        std::exit(1);
    }
    e2e::SoundServer::writeAlsaConfig(root_ / "home");
    frames_ = std::make_unique<e2e::FrameCounter>(root_ / "frames");
    x_ = std::make_unique<e2e::Xvfb>();
    e2e::ChildProcess::Options o{root_ / "run", frames_->environment(FLOECLASH_SWAP_COUNTER), {}, root_ / "out"};
    o.setEnvironment["DISPLAY"] = x_->display();
    o.setEnvironment["HOME"] = (root_ / "home").string();
    o.setEnvironment["LIBGL_ALWAYS_SOFTWARE"] = "1";
    o.setEnvironment["PULSE_SERVER"] = sound_->server();
    game_ = std::make_unique<e2e::ChildProcess>(FLOECLASH_BINARY, arguments, o);
    if (!game_->waitForOutput("Entering the main loop...\n", 30s)) {
        std::fprintf(stderr, "the game did not start: %s\n", game_->standardError().c_str());
        std::exit(1);
    }
}

BenchGame::~BenchGame()
{
    game_.reset();
    x_.reset();
    sound_.reset();
    frames_.reset();
    fs::remove_all(root_);
}

} // namespace bench
