/*
 * Runs the game end to end inside a private temporary tree. The constructor builds the tree and
 * starts Xvfb and the sound server, and start launches the game with an environment built from
 * them. xdo and its wrappers drive the game through xdotool, while the wait functions poll
 * screenshots or the game's output. hold freezes the game with SIGSTOP and confirms the stop
 * through /proc; with a FrameCounter, runOn lets it draw exactly one frame between two
 * screenshots. The destructor ends the game before the servers it uses, then removes or keeps the
 * tree.
 */
#include "tests/e2e/game_run.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/x_session.h"
#include "tests/support/script_client.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace e2e {

GameRun::GameRun(const std::string& prefix, const std::string& archive, const std::string& binary)
    : root_(makeTempDirectory(prefix)), archive_(archive), binary_(binary), xdotool_(findProgram("xdotool"))
{
    if (xdotool_.empty())
        throw std::runtime_error("xdotool is not installed");
    for (const char* dir : {"run", "home", "out", "tools"})
        fs::create_directories(root_ / dir);
    // The archive is copied into run/, and keepRunTree leaves this copy out.
    fs::copy_file(archive_, root_ / "run/FLOECLASH.DAT");
    x_ = std::make_unique<Xvfb>();
    sound_ = std::make_unique<SoundServer>(root_);
    // Without a ready sound server, .asoundrc sends ALSA's default device to null.
    if (sound_->ready())
        SoundServer::writeAlsaConfig(root_ / "home");
    else
        std::ofstream(root_ / "home/.asoundrc") << "pcm.!default { type null }\n";
}

GameRun::~GameRun()
{
    // The game is reset first, so the X and sound servers still exist while it is ended.
    game_.reset();
    sound_.reset();
    x_.reset();
    if (keep_ || testing::Test::HasFailure())
        keepRunTree(root_);
    else
        fs::remove_all(root_);
}

void keepRunTree(const fs::path& root)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "no_test";
    // The temporary folder's own name is appended, so several runs of one test go to separate
    // folders.
    const fs::path kept = fs::path(FLOECLASH_KEPT_RUNS) / (name + "-" + root.filename().string());
    // The files and folders; not the sound server's socket, nor the archive
    // as built.
    std::error_code error;
    fs::create_directories(kept, error);
    // The error_code overloads stop the loop at the first failure instead of throwing; the message
    // is printed below.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path to = kept / fs::relative(it->path(), root);
        if (it->is_directory())
            fs::create_directories(to, error);
        else if (it->is_regular_file() && it->path() != root / "run/FLOECLASH.DAT")
            fs::copy_file(it->path(), to, error);
    }
    // On failure the original tree stays where it is, so nothing is lost.
    if (error) {
        std::printf("Screenshots and output kept in %s (not copied to %s: %s)\n", root.c_str(), kept.c_str(),
                    error.message().c_str());
        return;
    }
    fs::remove_all(root, error);
    std::printf("Screenshots and output kept in %s\n", kept.c_str());
}

void GameRun::writeConfig(const std::string& xml) const { std::ofstream(root_ / "run/Floeclash.xml") << xml; }

std::string GameRun::config() const { return readFile(root_ / "run/Floeclash.xml"); }

bool GameRun::start(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment)
{
    // HOME points into the tree, so the game's per-user files land in home/.
    ChildProcess::Options o{root_ / "run", {{"HOME", (root_ / "home").string()}}, {}, root_ / "out"};
    o.setEnvironment["DISPLAY"] = x_->display();
    if (sound_->ready())
        o.setEnvironment["PULSE_SERVER"] = sound_->server();
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The inherited ASAN_OPTIONS are kept, and detect_leaks=0 is appended to them.
    o.setEnvironment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
    std::map<std::string, std::string> added = environment;
    if (!swapCounter_.empty()) {
        // The old game is ended before the counter is replaced, since the new FrameCounter
        // recreates the count file, which must not be in use.
        game_.reset();
        frames_ = std::make_unique<FrameCounter>(root_ / "out/frames");
        for (const auto& [name, value] : frames_->environment(swapCounter_))
            added[name] = added.count(name) && name == "ASAN_OPTIONS" ? added[name] + ":" + value : value;
    }
    for (const auto& [name, value] : added) {
        // ASAN_OPTIONS from the caller is appended after ':' to the options set above rather than
        // replacing them.
        if (name == "ASAN_OPTIONS")
            o.setEnvironment[name] += ":" + value;
        else
            o.setEnvironment[name] = value;
    }
    game_ = std::make_unique<ChildProcess>(binary_, arguments, o);
    if (!game_->waitForOutput("Entering the main loop...\n", 30s)) {
        ADD_FAILURE() << "the game did not reach its main loop: " << game_->standardError();
        return false;
    }
    return xdo({"mousemove", "512", "384"});
}

bool GameRun::xdo(const std::vector<std::string>& arguments)
{
    ChildProcess p(xdotool_, arguments, {root_ / "tools", {{"DISPLAY", x_->display()}}, {}, root_ / "tools"});
    // An empty result from waitForExit (a timeout or a signal) compares unequal to 0, so both
    // count as failure.
    const bool ok = p.waitForExit(10s) == 0;
    EXPECT_TRUE(ok) << "xdotool " << (arguments.empty() ? "" : arguments[0]);
    return ok;
}

bool GameRun::click(int x, int y, int button)
{
    return xdo({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

bool GameRun::key(const std::string& name) { return xdo({"key", name}); }

bool GameRun::type(const std::string& text) { return xdo({"type", "--delay", "30", text}); }

bool GameRun::retype(int x, int y, const std::string& text)
{
    // The field is cleared with 40 BackSpaces; an empty text leaves it cleared.
    if (!click(x, y) || !xdo({"key", "--repeat", "40", "--delay", "5", "BackSpace"}))
        return false;
    return text.empty() || type(text);
}

Image GameRun::waitScreen(const std::string& name, const std::function<bool(const Image&)>& ok,
                          std::chrono::milliseconds limit, const std::function<void()>& meanwhile)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Image image;
    bool passed = false;
    // The do-while loop always takes and writes at least one screenshot, even with a zero limit.
    do {
        image = screenshot(x_->display());
        passed = ok(image);
        if (!passed) {
            testing_support::pumpFor(30ms);
            if (meanwhile)
                meanwhile();
        }
    } while (!passed && std::chrono::steady_clock::now() < deadline);
    // The last screenshot is kept whether it passed or not.
    writePng(image, (root_ / "out" / (name + ".png")).string());
    EXPECT_TRUE(passed) << "screen \"" << name << "\" not reached";
    return image;
}

namespace {

// Whether /proc says the process is stopped ("T"); false once it is gone.
bool stopped(pid_t pid)
{
    // The state letter follows the last ')' and one space, because the command name in parentheses
    // may itself hold ')' or spaces; "123 (game) T 1" gives 'T'.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

} // namespace

Image GameRun::waitScreenHeld(const std::string& name, const std::function<bool(const Image&)>& ok,
                              std::chrono::milliseconds limit, std::chrono::milliseconds slice)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Image image;
    bool passed = false;
    // The game is frozen before the first screenshot, so the screen cannot change while it is
    // taken.
    hold();
    do {
        image = screenshot(x_->display());
        passed = ok(image);
        if (!passed)
            runOn(slice, deadline);
    } while (!passed && game_->running() && std::chrono::steady_clock::now() < deadline);
    ::kill(game_->pid(), SIGCONT);
    writePng(image, (root_ / "out" / (name + ".png")).string());
    EXPECT_TRUE(passed) << "screen \"" << name << "\" not reached";
    return image;
}

void GameRun::runOn(std::chrono::milliseconds slice, std::chrono::steady_clock::time_point deadline)
{
    // Without counted frames, the game simply runs for slice and is then held again.
    if (!frames_) {
        ::kill(game_->pid(), SIGCONT);
        testing_support::pumpFor(slice);
        hold();
        return;
    }
    // The game stops itself after its next frame, once the X server has
    // drawn it: each frame is seen, however busy the machine.
    const std::uint64_t drawn = frames_->frames();
    frames_->stopAfterEachFrame(true);
    ::kill(game_->pid(), SIGCONT);
    // The time left until the deadline, clamped at zero below.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    testing_support::pumpUntil([&] { return !game_->running() || (frames_->frames() != drawn && stopped(game_->pid())); },
                               std::max(left, std::chrono::milliseconds(0)));
    // The flag is cleared before hold, so a later plain SIGCONT does not stop the game after one
    // frame.
    frames_->stopAfterEachFrame(false);
    hold();
}

Image GameRun::pastIntro(const std::string& name, const std::function<bool(const Image&)>& loginShown)
{
    key("space");
    return loginAfterIntro(name, loginShown);
}

Image GameRun::loginAfterIntro(const std::string& name, const std::function<bool(const Image&)>& loginShown)
{
    Image image = waitScreen(name, loginShown);
    // 600 ms waits out the 500 ms after an intro during which a key would only end the intro.
    std::this_thread::sleep_for(600ms);
    return image;
}

void GameRun::hold()
{
    const pid_t pid = game_->pid();
    ::kill(pid, SIGSTOP);
    // SIGSTOP takes effect asynchronously, so /proc is polled every 1 ms for up to 1000 tries
    // until it reports the stop.
    for (int i = 0; i < 1000 && game_->running() && !stopped(pid); ++i)
        std::this_thread::sleep_for(1ms);
}

Image GameRun::heldShot()
{
    hold();
    Image image = screenshot(x_->display());
    ::kill(game_->pid(), SIGCONT);
    return image;
}

Image GameRun::shot(const std::string& name)
{
    Image image = screenshot(x_->display());
    writePng(image, (root_ / "out" / (name + ".png")).string());
    return image;
}

bool GameRun::waitLog(const std::string& text, std::size_t from, std::chrono::milliseconds limit,
                      const std::function<void()>& meanwhile)
{
    // meanwhile runs before each check, and the whole output is read again each time; text printed
    // before byte `from` is not searched.
    return testing_support::pumpUntil([&] {
        if (meanwhile)
            meanwhile();
        return game_->standardOutput().find(text, from) != std::string::npos;
    }, limit);
}

// The window is looked up by the fixed name "Floeclash".
bool GameRun::requestClose() const { return e2e::requestClose(x_->display(), "Floeclash"); }

} // namespace e2e
