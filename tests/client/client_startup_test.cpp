/*
 * Unit tests for client start-up: turning command-line words into a server link, choosing the
 * first scene, finding a named file and the data archive among the working, start and program
 * directories, switching fullscreen, and fading the help overlay. DataFilesTest builds a real
 * directory tree for each process and restores the working directory afterwards.
 * ScopedProgramDirectory and ScopedFatalErrorReporter hold their test values for the scope of each
 * test. ThrowingReporter turns a fatal report into an exception that the test can catch.
 * FakeScreen records each screen call as a string, so a test can compare both the calls and their
 * order.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/command_line.h"
#include "client/app/data_files.h"
#include "client/app/display/fullscreen.h"
#include "client/app/fatal_error.h"
#include "client/login/help_overlay.h"

namespace fs = std::filesystem;

namespace {

// Takes the words by value so the char pointers handed on stay valid through the call; argv[0] is
// the program name, as main would receive it.
std::string linkFrom(std::vector<std::string> words)
{
    std::vector<char*> argv = {const_cast<char*>("floeclash")};
    for (std::string& w : words)
        argv.push_back(w.data());
    // The empty separator joins the words with nothing between them, so {"my", "host"} becomes
    // "myhost".
    return linkServerFrom(commandLineWords(static_cast<int>(argv.size()), argv.data(), ""));
}

TEST(CommandLine, LinksNameAServerOrStartNormally)
{
    struct Case {
        std::vector<std::string> words;
        std::string server;
    };
    // The scheme matches in any case and one trailing slash is dropped. Paths, backslashes, an
    // empty host, ports 0 and 70000, an empty port, bad labels, control characters and hosts over
    // 100 characters all give no server.
    const Case cases[] = {
        {{"floeclash://host:4000/"}, "host:4000"},
        {{"FLOECLASH://MyHost"}, "MyHost"},
        {{"floeclash://a/b"}, ""},
        {{"floeclash://a\\b"}, ""},
        {{"floeclash://"}, ""},
        {{"floeclash://host//"}, ""},
        {{"my", "host"}, "myhost"},
        {{"10.0.0.7:3214"}, "10.0.0.7:3214"},
        {{"--help"}, ""},
        {{"floeclash://h:70000/"}, ""},
        {{"floeclash://h:0"}, ""},
        {{"host:"}, ""},
        {{"a..b"}, ""},
        {{"bad-.host"}, ""},
        {{std::string(101, 'a')}, ""},
        {{std::string(100, 'a')}, std::string(100, 'a')},
        {{"ho\x01st"}, ""},
        {{}, ""},
    };
    // Refused links print a notice, and the check below needs at least one of these cases to print
    // it.
    testing::internal::CaptureStdout();
    for (const Case& c : cases)
        EXPECT_EQ(linkFrom(c.words), c.server) << (c.words.empty() ? "(none)" : c.words[0]);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Ignoring link: not a server address\n"), std::string::npos);
}

TEST(CommandLine, TheFirstSceneFollowsReplayThenLink)
{
    // A replay file wins over a link; with neither, the client starts normally.
    EXPECT_EQ(chooseStartMode("a.fcd", "host"), StartMode::Replay);
    EXPECT_EQ(chooseStartMode("", "host"), StartMode::Link);
    EXPECT_EQ(chooseStartMode("", ""), StartMode::Normal);
}

struct FatalError {
    std::string text;
};

class ThrowingReporter : public FatalErrorReporter {
public:
    // Throwing satisfies [[noreturn]] and unwinds a failed lookup into the test instead of ending
    // the process.
    [[noreturn]] void report(const std::string& text) override { throw FatalError{text}; }
};

// A tree of real directories: start/, program/bin/, work/; the working
// directory is restored afterwards.
class DataFilesTest : public testing::Test {
protected:
    DataFilesTest()
        : root_(fs::temp_directory_path() / ("floeclash_files_" + std::to_string(::getpid()))),
          previous_(fs::current_path())
    {
        fs::remove_all(root_);
        for (const char* dir : {"start", "program/bin", "work"})
            fs::create_directories(root_ / dir);
        // Canonical form resolves any symlink in the temp path, so it compares equal with
        // fs::current_path(), which reports the resolved directory.
        root_ = fs::canonical(root_);
    }
    ~DataFilesTest() override
    {
        // The working directory is moved out before the tree is removed, because a test may have
        // left it inside root_.
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    void touch(const fs::path& path) { std::ofstream(root_ / path) << "x"; }
    fs::path path(const char* relative) const { return root_ / relative; }

    fs::path root_;
    fs::path previous_;
    ThrowingReporter reporter_;
};

TEST_F(DataFilesTest, CommandLineFileIsLookedUpInThreePlaces)
{
    // The trailing slash is given here, yet the expected result below has a single slash before
    // the file name.
    ScopedProgramDirectory program(path("program/bin").string() + "/");
    fs::current_path(path("work"));
    const std::string start = path("start").string();

    touch("work/here.fcd");
    touch("start/started.fcd");
    touch("program/bin/beside.fcd");
    touch("work/My Replay.fcd");
    fs::create_directories(path("work/folder.fcd"));

    // The working directory is searched first, and its match comes back as written; the start and
    // program directories follow, and their matches come back as full paths.
    EXPECT_EQ(resolveCommandLineFile("here.fcd", start), "here.fcd");
    EXPECT_EQ(resolveCommandLineFile("started.fcd", start), start + "/started.fcd");
    EXPECT_EQ(resolveCommandLineFile("beside.fcd", start), path("program/bin").string() + "/beside.fcd");
    EXPECT_EQ(resolveCommandLineFile("nowhere.fcd", start), "");
    // A directory with the name does not count as the file.
    EXPECT_EQ(resolveCommandLineFile("folder.fcd", start), "");
    EXPECT_EQ(resolveCommandLineFile("", start), "");

    char a[] = "floeclash", b[] = "My", c[] = "Replay.fcd";
    char* argv[] = {a, b, c};
    // The words are joined with a space, so a name split by the shell is still found.
    EXPECT_EQ(resolveCommandLineFile(commandLineWords(3, argv, " "), start), "My Replay.fcd");
}

TEST_F(DataFilesTest, ArchiveIsFoundHereBesideTheProgramOrAbove)
{
    ScopedProgramDirectory program(path("program/bin").string() + "/");
    ScopedFatalErrorReporter fatal(reporter_);
    struct Case {
        const char* archiveAt;
        const char* expectedDirectory;
    };
    // The third case finds the archive in the parent of the program directory.
    for (const Case& c : {Case{"work", "work"}, Case{"program/bin", "program/bin"}, Case{"program", "program"}}) {
        touch(fs::path(c.archiveAt) / "FLOECLASH.DAT");
        fs::current_path(path("work"));
        findDataFile("FLOECLASH.DAT");
        EXPECT_EQ(fs::current_path(), path(c.expectedDirectory));
        // Removing the archive keeps the next case from finding it at an earlier place.
        fs::remove(path(c.archiveAt) / "FLOECLASH.DAT");
    }
}

TEST_F(DataFilesTest, AFolderNamedLikeTheArchiveIsNotIt)
{
    ScopedProgramDirectory program(path("program/bin").string() + "/");
    ScopedFatalErrorReporter fatal(reporter_);
    fs::create_directories(path("work/FLOECLASH.DAT"));
    fs::current_path(path("work"));
    try {
        findDataFile("FLOECLASH.DAT");
        FAIL() << "no fatal error";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text, "Could not find FLOECLASH.DAT!");
    }
}

class FakeScreen : public ScreenControl {
public:
    std::vector<ScreenMode> modes() override { return offered; }
    void setFullscreen(const ScreenMode& mode) override { calls.push_back("full " + std::to_string(mode.bitsPerPixel)); }
    void setWindowed() override { calls.push_back("windowed"); }
    void setSize(int w, int h) override { calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h)); }
    void setPosition(int x, int y) override { calls.push_back("at " + std::to_string(x) + "," + std::to_string(y)); }

    std::vector<ScreenMode> offered;
    std::vector<std::string> calls;
};

TEST(Fullscreen, TakesTheDeepest1024x768Mode)
{
    FakeScreen screen;
    // 800x600 at 32 bits is deeper but has the wrong size, so 24 bits is taken.
    screen.offered = {{1024, 768, 16}, {1024, 768, 24}, {800, 600, 32}};
    bool fullscreen = false;
    toggleFullscreen(fullscreen, screen);
    EXPECT_TRUE(fullscreen);
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"full 24"}));
}

TEST(Fullscreen, WithoutAModeTheFlagStaysFalseAndEveryTryIsReported)
{
    FakeScreen screen;
    screen.offered = {{1280, 1024, 24}, {800, 600, 32}};
    bool fullscreen = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        testing::internal::CaptureStdout();
        toggleFullscreen(fullscreen, screen);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "No possible fullscreen mode found!\n");
        EXPECT_FALSE(fullscreen) << "attempt " << attempt;
    }
    // A failed switch leaves the screen untouched on every attempt.
    EXPECT_TRUE(screen.calls.empty());

    // The start-up switch that the configuration asks for finds the same.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(enterFullscreen(screen));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No possible fullscreen mode found!\n");
    EXPECT_TRUE(screen.calls.empty());
}

TEST(Fullscreen, FromFullScreenBackToTheWindow)
{
    FakeScreen screen;
    screen.offered = {{1024, 768, 32}};
    bool fullscreen = false;
    toggleFullscreen(fullscreen, screen);
    toggleFullscreen(fullscreen, screen);
    EXPECT_FALSE(fullscreen);
    // Leaving fullscreen goes windowed, then restores the 1024x768 size at 0,0, in that order.
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"full 32", "windowed", "size 1024x768", "at 0,0"}));
}

TEST(HelpOverlay, FadesInOverFiftyPassesAndOutAgain)
{
    HelpFade fade;
    std::optional<float> alpha;
    for (int i = 0; i < 60; ++i)
        alpha = fade.step(true);
    // The count stops at 50, so sixty passes leave it at 50 and alpha at 1.
    EXPECT_EQ(fade.value(), 50);
    ASSERT_TRUE(alpha);
    EXPECT_FLOAT_EQ(*alpha, 1.0f);
    for (int i = 0; i < 50; ++i)
        alpha = fade.step(false);
    EXPECT_EQ(fade.value(), 0);
    ASSERT_TRUE(alpha);
    EXPECT_FLOAT_EQ(*alpha, 0.0f);
    EXPECT_FALSE(fade.step(false)); // nothing drawn once it is gone
    ASSERT_TRUE(alpha = fade.step(true));
    // One pass in from zero gives a count of 1, shown as 1/50 = 0.02.
    EXPECT_FLOAT_EQ(*alpha, 0.02f); // a tap shows faintly
}

} // namespace
