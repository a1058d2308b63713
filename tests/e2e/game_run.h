#pragma once
// The real game program in a temporary tree of its own, under a private X
// server and a private sound server: run/ is its working directory
// (FLOECLASH.DAT, Floeclash.xml), home/ its HOME, out/ keeps its output and
// the screenshots (a failed test's tree is kept, see ~GameRun). xdotool
// drives it with the pointer inside the window.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/frame_counter.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/sound_server.h"
#include "tests/e2e/xvfb.h"

namespace e2e {

// Moves a run's scratch tree (screenshots, the program's output), without
// the archive, to a folder of the build named after the running test, and
// prints where it went: a temporary folder may be gone before anyone reads a
// failure of an unattended run.
void keepRunTree(const std::filesystem::path& root);

class GameRun {
public:
    // Makes the tree and starts the X and sound servers; throws when Xvfb or
    // xdotool is missing. Without PulseAudio the game gets ALSA's null device,
    // which takes samples at once: the library's mixing thread then spins.
    GameRun(const std::string& prefix, const std::string& archive, const std::string& binary);
    // Ends the game; removes the tree unless keepFiles() was called or the
    // test failed, else keeps it under the build's kept-runs/ and says where.
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path runDirectory() const { return root_ / "run"; }
    const std::string& display() const { return x_->display(); }
    SoundServer& sound() { return *sound_; }
    void keepFiles() { keep_ = true; }

    // The next start() preloads `library` (swap_counter.cpp), so that the
    // frames the game draws are counted: waitScreenHeld then runs the game
    // on by one frame between two screenshots instead of by a time slice.
    void countFrames(const std::string& library) { swapCounter_ = library; }

    // run/Floeclash.xml
    void writeConfig(const std::string& xml) const;
    std::string config() const;

    // Starts the game in run/ and waits until its main loop runs; the
    // pointer is then moved into the window. Leak detection is off in the
    // game: the software OpenGL driver's allocations cannot be told from
    // ours once it is unloaded (the unit tests check our code for leaks).
    // `environment` adds to the game's, its ASAN_OPTIONS to the options set
    // here.
    bool start(const std::vector<std::string>& arguments = {},
               const std::map<std::string, std::string>& environment = {});
    ChildProcess& game() { return *game_; }
    bool started() const { return game_ != nullptr; }
    // Ends the game at once.
    void stop() { game_.reset(); }

    // xdotool on this display; false when it failed.
    bool xdo(const std::vector<std::string>& arguments);
    bool click(int x, int y, int button = 1);
    bool key(const std::string& name);
    bool type(const std::string& text);
    // Replaces the text of the field under (x, y).
    bool retype(int x, int y, const std::string& text);

    // Polls the screen (pumping this process's sessions, then calling
    // `meanwhile`) until `ok`; keeps the last screenshot as out/<name>.png.
    // Records a test failure when the limit passes first.
    Image waitScreen(const std::string& name, const std::function<bool(const Image&)>& ok,
                     std::chrono::milliseconds limit = std::chrono::seconds(30),
                     const std::function<void()>& meanwhile = {});
    // For a screen that lasts only a few frames: the game is held (SIGSTOP)
    // while each screenshot is taken and runs between two until it has
    // drawn one new frame (its frames counted, see countFrames) or else for
    // `slice`, so that however slow the screenshots are on a busy machine,
    // such a screen cannot pass between them. The game runs on when it
    // returns.
    Image waitScreenHeld(const std::string& name, const std::function<bool(const Image&)>& ok,
                         std::chrono::milliseconds limit = std::chrono::seconds(30),
                         std::chrono::milliseconds slice = std::chrono::milliseconds(20));
    // Past the intro to the login screen, which `loginShown` tells by its
    // pixels: a key cuts the intro short, then loginAfterIntro.
    Image pastIntro(const std::string& name, const std::function<bool(const Image&)>& loginShown);
    // Waits for the login screen; a key within 500 ms after an intro that
    // ended by itself only ends it, so that time is then waited out, and the
    // next key reaches the login screen.
    Image loginAfterIntro(const std::string& name, const std::function<bool(const Image&)>& loginShown);
    // Keeps a screenshot as out/<name>.png.
    Image shot(const std::string& name);
    // The screen taken while the game is held (SIGSTOP), as waitScreenHeld
    // takes it; the game runs on when it returns. Tests that watch a moment
    // on two games at once take turns with it.
    Image heldShot();
    // Holds the game until the next heldShot or waitScreenHeld runs it on:
    // the moment that a key, a click or a message then brings is watched from
    // its first frame, however long the act itself takes on a busy machine.
    void hold();

    // Pumps (and calls `meanwhile`) until the game has printed `text` after
    // byte `from` of its output.
    bool waitLog(const std::string& text, std::size_t from = 0,
                 std::chrono::milliseconds limit = std::chrono::seconds(30),
                 const std::function<void()>& meanwhile = {});
    std::size_t logSize() const { return game_->standardOutput().size(); }

    // Asks the window to close as a window manager would.
    bool requestClose() const;

private:
    // Between two held screenshots: runs the held game on by one frame, or
    // for `slice` when its frames are not counted, and holds it again.
    void runOn(std::chrono::milliseconds slice, std::chrono::steady_clock::time_point deadline);

    std::filesystem::path root_;
    std::string archive_, binary_, xdotool_;
    std::unique_ptr<Xvfb> x_;
    std::unique_ptr<SoundServer> sound_;
    std::unique_ptr<ChildProcess> game_;
    std::string swapCounter_;
    std::unique_ptr<FrameCounter> frames_;
    bool keep_ = false;
};

} // namespace e2e
