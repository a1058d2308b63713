#pragma once
// The game program for benchmarks: in a temporary tree of its own (run/ with
// the data archive and Floeclash.xml, home/ pointing its sound at a private
// sound server, out/ with its output), under its own Xvfb with software
// OpenGL, its page flips counted from inside it.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/frame_counter.h"
#include "tests/e2e/sound_server.h"
#include "tests/e2e/xvfb.h"

namespace bench {

class BenchGame {
public:
    // Starts the game with these words and this configuration file and waits
    // for its main loop; exits the benchmark when it does not get there.
    // `prepare` may add files to the game's working directory first.
    BenchGame(const std::vector<std::string>& arguments, const std::string& config,
              const std::function<void(const std::filesystem::path&)>& prepare = {});
    // Ends the game and removes the tree.
    ~BenchGame();
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    pid_t pid() const { return game_->pid(); }
    bool running() const { return game_->running(); }
    std::uint64_t frames() const { return frames_->frames(); }
    std::string output() const { return game_->standardOutput(); }

private:
    std::filesystem::path root_;
    std::unique_ptr<e2e::FrameCounter> frames_;
    std::unique_ptr<e2e::SoundServer> sound_;
    std::unique_ptr<e2e::Xvfb> x_;
    std::unique_ptr<e2e::ChildProcess> game_;
};

} // namespace bench
