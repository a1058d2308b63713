// The real game program under a private X server, and its failed starts.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/archive_entries.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/x_session.h"
#include "tests/e2e/xvfb.h"
#include "tools/assetgen/zip_writer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A scratch tree: run/ (the working directory), home/ (with the ALSA null
// device), out/ (the game's captured output), tools/ (the helpers').
class GameRun : public testing::Test {
protected:
    // Each test gets its own scratch tree, so runs never share files. The .asoundrc makes ALSA's
    // default PCM a null device, so the game can open sound on a machine with no sound card.
    GameRun() : root_(e2e::makeTempDirectory("floeclash_e2e"))
    {
        for (const char* dir : {"run", "home", "out", "tools"})
            fs::create_directories(root_ / dir);
        std::ofstream(root_ / "home/.asoundrc") << "pcm.!default { type null }\n";
    }
    ~GameRun() override
    {
        // A failed test keeps its tree, with the game's captured output and any unmatched
        // screenshots, for inspection. A passing test removes it.
        if (HasFailure())
            e2e::keepRunTree(root_);
        else
            fs::remove_all(root_);
    }

    // The game runs in run/, with HOME at home/ so it picks up the null-device .asoundrc, and its
    // output goes to out/.
    e2e::ChildProcess::Options options(const std::string& display) const
    {
        e2e::ChildProcess::Options o{root_ / "run", {{"HOME", (root_ / "home").string()}}, {}, root_ / "out"};
        // An empty display means DISPLAY is taken out of the environment rather than set, so the
        // program finds no X server. This is how the "no display" start-up case is produced.
        if (display.empty()) {
            o.unsetEnvironment.push_back("DISPLAY");
        } else {
            o.setEnvironment["DISPLAY"] = display;
            // The software OpenGL driver is unloaded before a sanitizer build's
            // leak check runs, so its allocations can no longer be told from
            // ours; the unit tests check our own code for leaks.
            const char* asan = std::getenv("ASAN_OPTIONS");
            // Any ASAN_OPTIONS the test itself was given is kept, with detect_leaks=0 appended
            // after a colon.
            o.setEnvironment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
        }
        return o;
    }

    // Runs a helper program to its end.
    static void tool(const std::vector<std::string>& command, const std::string& display, const fs::path& scratch)
    {
        // Helpers run with the scratch folder as both working and output directory, and DISPLAY as
        // their only added variable. The command needs at least two words, since the failure
        // message reads command[1]. A failed ASSERT here only leaves this helper, not the calling
        // test.
        e2e::ChildProcess p(command[0], {command.begin() + 1, command.end()},
                            {scratch, {{"DISPLAY", display}}, {}, scratch});
        ASSERT_EQ(p.waitForExit(10s), 0) << command[0] << " " << command[1];
    }

    // Polls the screen until `check` gives no complaint; the last complaint
    // otherwise, with the last screenshot kept as out/unmatched-<n>.png.
    std::string waitForScreen(const std::string& display, const std::function<std::string(const e2e::Image&)>& check,
                                     e2e::Image& shot)
    {
        // The do-while takes at least one screenshot, even on a slow machine, and checks again
        // every 50 ms for up to 40 s. On return, shot always holds the last screenshot, so a
        // caller can save it after a match.
        const auto deadline = std::chrono::steady_clock::now() + 40s;
        std::string complaint;
        do {
            shot = e2e::screenshot(display);
            complaint = check(shot);
            if (complaint.empty())
                return {};
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < deadline);
        // The counter gives each failed wait in a test its own file: the first is unmatched-1.png,
        // the next unmatched-2.png.
        const fs::path kept = root_ / "out" / ("unmatched-" + std::to_string(++unmatched_) + ".png");
        e2e::writePng(shot, kept.string());
        return complaint + " (the screen: " + kept.filename().string() + ")";
    }

    fs::path root_;
    int unmatched_ = 0;
};

// Reads a PNG straight out of the game's archive, to serve as the expected pixels.
e2e::Image archiveImage(const std::string& entry) { return e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, entry)); }

TEST_F(GameRun, ShowsTheLoginBackgroundTheHelpWhileF1IsHeldAndClosesCleanly)
{
    if (!e2e::xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string xdotool = e2e::findProgram("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
    e2e::Xvfb x;
    // The game looks for its archive as FLOECLASH.DAT in its working directory.
    fs::copy_file(FLOECLASH_ARCHIVE, root_ / "run/FLOECLASH.DAT");
    const e2e::Image login = archiveImage("textures/4.png");
    const e2e::Image help = archiveImage("textures/20.png");

    e2e::ChildProcess game(FLOECLASH_BINARY, {}, options(x.display()));
    ASSERT_TRUE(game.waitForOutput("Entering the main loop...\n", 30s)) << game.standardError();
    ASSERT_TRUE(e2e::findWindow(x.display(), "Floeclash"));

    e2e::Image shot;
    // Eight points spread over the 1024 x 768 screen, from near the corners to the centre, all
    // compared against the login texture placed at the origin.
    const std::vector<e2e::PixelPoint> spread = {{10, 10},   {1010, 12}, {512, 150}, {300, 450},
                                                 {700, 520}, {100, 700}, {900, 740}, {512, 384}};
    EXPECT_EQ(waitForScreen(x.display(), [&](const e2e::Image& s) { return e2e::comparePoints(s, login, 0, 0, spread); }, shot), "");

    // The centre 200 x 200 box of the screen, in screen coordinates.
    std::vector<e2e::PixelPoint> box, boxInHelp;
    // Steps of 25 give 8 rows and 8 columns (x 412 to 587, y 284 to 459), so 64 points. The help
    // texture lies with its corner at (132, 104). Each screen point is therefore shifted back by
    // that offset: screen (412, 284) reads help pixel (280, 180).
    for (int y = 284; y < 484; y += 25)
        for (int x0 = 412; x0 < 612; x0 += 25) {
            box.push_back({x0, y});
            boxInHelp.push_back({x0 - 132, y - 104});
        }
    tool({xdotool, "mousemove", "512", "384"}, x.display(), root_ / "tools");
    tool({xdotool, "keydown", "F1"}, x.display(), root_ / "tools");
    EXPECT_EQ(waitForScreen(x.display(), [&](const e2e::Image& s) { return e2e::comparePoints(s, help, 132, 104, boxInHelp); }, shot), "");
    e2e::writePng(shot, (root_ / "out/help.png").string());

    tool({xdotool, "keyup", "F1"}, x.display(), root_ / "tools");
    // The box's upper half: the nickname field begins at y 406.
    std::vector<e2e::PixelPoint> boxAboveFields;
    // Only the rows at y 284 to 384 survive, 40 points. These show the bare login texture, while
    // the fields below may be drawn over it.
    for (const e2e::PixelPoint& p : box)
        if (p.y < 400)
            boxAboveFields.push_back(p);
    EXPECT_EQ(waitForScreen(x.display(), [&](const e2e::Image& s) { return e2e::comparePoints(s, login, 0, 0, boxAboveFields); }, shot), "");

    // The game is closed through its window, and must exit with 0 and write nothing to standard
    // error.
    tool({FLOECLASH_CLOSE_WINDOW, x.display(), "Floeclash"}, x.display(), root_ / "tools");
    EXPECT_EQ(game.waitForExit(30s), 0);
    EXPECT_EQ(game.standardError(), "");
}

TEST_F(GameRun, MissingArchiveShowsTheWarningDialogUntilEnter)
{
    if (!e2e::xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string xdotool = e2e::findProgram("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed";
    e2e::Xvfb x;
    // The binary is copied alone into bin/, and run/ holds no archive, so the start-up cannot find
    // FLOECLASH.DAT.
    fs::create_directories(root_ / "bin");
    fs::copy_file(FLOECLASH_BINARY, root_ / "bin/floeclash", fs::copy_options::overwrite_existing);

    e2e::ChildProcess game((root_ / "bin/floeclash").string(), {}, options(x.display()));
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    // The wait ends early if the game exits, so a crash is reported at once with its standard
    // error instead of after 15 s.
    while (!e2e::findWindow(x.display(), "Floeclash") && game.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(e2e::findWindow(x.display(), "Floeclash")) << game.standardError();

    const std::uint32_t warningYellow = 0xffd200;
    e2e::Image shot;
    EXPECT_EQ(waitForScreen(x.display(),
                            [&](const e2e::Image& s) {
                                // More than 500 pixels of the warning yellow anywhere on screen
                                // count as the dialog being shown.
                                return e2e::countColour(s, 0, 0, s.width, s.height, warningYellow) > 500
                                           ? std::string()
                                           : std::string("no warning triangle");
                            },
                            shot),
              "");
    EXPECT_TRUE(game.running()); // the dialog waits for the player
    tool({xdotool, "mousemove", "512", "384"}, x.display(), root_ / "tools");
    tool({xdotool, "key", "Return"}, x.display(), root_ / "tools");
    // Dismissing the dialog ends the program with exit code 1, the code every failed start shares.
    EXPECT_EQ(game.waitForExit(30s), 1);
    EXPECT_EQ(game.standardError(), "Floeclash: Could not find FLOECLASH.DAT!\n");
}

TEST_F(GameRun, FailedStartsWithoutADisplayEndWithTheirLine)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& run)> prepare;
        std::string stderrStart;
        std::string stdoutHas;
    };
    const Case cases[] = {
        {"no archive", [](const fs::path&) {}, "Floeclash: Could not find FLOECLASH.DAT!\n", ""},
        {"text file as archive",
         [](const fs::path& run) { std::ofstream(run / "FLOECLASH.DAT") << "this is no zip archive\n"; },
         "Floeclash: Could not open FLOECLASH.DAT: ", ""},
        {"archive without fonts",
         [](const fs::path& run) {
             // The rebuilt archive copies every entry but resFonts.xml. It opens as a zip, so
             // start-up gets past the archive and fails at the fonts.
             assets::ZipWriter zip;
             for (const std::string& name : e2e::archiveEntryNames(FLOECLASH_ARCHIVE))
                 if (name != "resFonts.xml")
                     zip.add(name, e2e::archiveEntry(FLOECLASH_ARCHIVE, name));
             const std::vector<std::uint8_t> bytes = zip.finish();
             std::ofstream(run / "FLOECLASH.DAT", std::ios::binary)
                 .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
         },
         "Floeclash: Could not initialize fonts\n", "FontManager init failed\n"},
        {"no display", [](const fs::path& run) { fs::copy_file(FLOECLASH_ARCHIVE, run / "FLOECLASH.DAT"); },
         "Floeclash: Start-up failed: ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run folder is emptied for each case, so no case's FLOECLASH.DAT is left over for the
        // next.
        fs::remove_all(root_ / "run");
        fs::create_directories(root_ / "run");
        fs::create_directories(root_ / "bin");
        // The program alone in its folder, so nothing beside or above it is found.
        fs::copy_file(FLOECLASH_BINARY, root_ / "bin/floeclash", fs::copy_options::overwrite_existing);
        c.prepare(root_ / "run");
        // With DISPLAY unset, the last case has a valid archive and fails only when the display is
        // opened.
        e2e::ChildProcess game((root_ / "bin/floeclash").string(), {}, options(""));
        EXPECT_EQ(game.waitForExit(30s), 1);
        // rfind with position 0 returns 0 only when standard error starts with the expected line.
        EXPECT_EQ(game.standardError().rfind(c.stderrStart, 0), 0u) << game.standardError();
        // An empty stdoutHas always passes, since find of an empty string returns 0.
        EXPECT_NE(game.standardOutput().find(c.stdoutHas), std::string::npos) << game.standardOutput();
    }
}

} // namespace
