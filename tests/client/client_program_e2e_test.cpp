// The game program as a player meets it, under a private X server without
// full-screen modes: Alt+Enter typed quickly, a long nickname, the password
// dialog over the status line, a configuration asking for full screen, and
// the start from a link.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <ClanLib/core.h>

#include <gtest/gtest.h>

#include "net/session.h"
#include "protocol/messages.h"
#include "replay/replay_file_format.h"
#include "replay/replay_reader.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/sheet_font.h"
#include "tests/e2e/x_session.h"
#include "tests/e2e/xvfb.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

using namespace std::chrono_literals;
using testing_support::ServerProcess;

namespace {

constexpr std::uint32_t statusColour = 0xff390a;
constexpr std::uint32_t labelColour = 0xad6117;
constexpr std::uint32_t focusedFieldColour = 0xf0cd28;
constexpr std::uint32_t lineColour = 0xf09028;
constexpr int tolerance = 10;
const std::string noMode = "No possible fullscreen mode found!\n";

int count(const e2e::Image& s, int left, int top, int right, int bottom, std::uint32_t rgb)
{
    return e2e::countColour(s, left, top, right - left, bottom - top, rgb, tolerance);
}

bool loginScreen(const e2e::Image& s) { return count(s, 38, 404, 330, 470, labelColour) > 100; }

// The intro is over: the screen shows the login background where no text,
// field or picture lies.
bool introOver(const e2e::Image& s)
{
    static const e2e::Image background = e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, "textures/4.png"));
    return loginScreen(s) && e2e::comparePoints(s, background, 0, 0, {{300, 250}, {950, 600}, {512, 700}, {100, 640}}).empty();
}

int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Counts the LoginRequests that reach it; answers none.
class CountingServer {
public:
    CountingServer()
    {
        session_.startListen("0");
        session_.subscribe(msg::channelOf(msg::Kind::LoginRequest),
                           [this](const net::Bytes&, const net::ConnectionHandle&) { ++requests; });
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(session_.listenPort()); }
    int requests = 0;

private:
    net::Session session_{"Floeclash"};
};

class ProgramRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        run_ = std::make_unique<e2e::GameRun>("floeclash_program_e2e", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
    }

    // Started with this "client" element, past the intro to the login screen.
    void startAtLogin(const std::string& client)
    {
        run_->writeConfig(client + "<server port=\"" + std::to_string(testing_support::freePort()) + "\"/>");
        ASSERT_TRUE(run_->start());
        skipIntro("login");
    }

    // A key cuts the intro short (when the login screen already takes input).
    void skipIntro(const std::string& name)
    {
        run_->pastIntro(name, introOver);
    }

    std::unique_ptr<e2e::GameRun> run_;
};

TEST_F(ProgramRun, QuickAltEnterNeverConnects)
{
    CountingServer server;
    startAtLogin("<client nick=\"e2e\" server=\"" + server.address() + "\"/>");
    const std::size_t from = run_->logSize();
    for (int i = 0; i < 10; ++i) {
        run_->key("alt+Return");
        testing_support::pumpFor(400ms);
    }
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] { return occurrences(run_->game().standardOutput().substr(from), noMode) >= 10; }, 10s))
        << run_->game().standardOutput().substr(from);
    testing_support::pumpFor(300ms);
    EXPECT_EQ(occurrences(run_->game().standardOutput().substr(from), noMode), 10);
    EXPECT_EQ(run_->game().standardOutput().find("trying to connect", from), std::string::npos);
    EXPECT_EQ(server.requests, 0);

    // The status line says so: red text right-aligned 40 px left of the
    // edge, as wide as "No full screen mode available".
    int textWidth = 0;
    {
        CL_SetupCore core;
        textWidth = e2e::sheetFont(FLOECLASH_ARCHIVE, "2").width("No full screen mode available", 0.5f);
    }
    const auto leftmostRed = [](const e2e::Image& s) {
        for (int x = 380; x < 985; ++x)
            if (count(s, x, 618, x + 1, 661, statusColour) > 0)
                return x;
        return -1;
    };
    const e2e::Image said = run_->waitScreen("no_full_screen", [&](const e2e::Image& s) {
        return count(s, 380, 618, 985, 661, statusColour) > 20 && std::abs(leftmostRed(s) - (984 - textWidth)) <= 4;
    });
    EXPECT_GT(count(said, 984 - textWidth / 8, 618, 986, 661, statusColour), 10);

    run_->key("Return"); // plain Enter still connects, and the line goes
    EXPECT_TRUE(testing_support::pumpUntil([&] { return server.requests == 1; }, 10s));
    run_->waitScreen("connecting", [](const e2e::Image& s) { return count(s, 380, 618, 985, 661, statusColour) == 0; });
}

// The nickname field shows all of 16 of the widest letter, inside the field,
// with the caret shown and hidden.
TEST_F(ProgramRun, SixteenWsFitTheNicknameFieldInBothCaretPhases)
{
    startAtLogin("<client nick=\"\"/>");
    const auto inField = [](const e2e::Image& s) { return count(s, 515, 406, 1001, 491, focusedFieldColour); };
    const auto outside = [](const e2e::Image& s) {
        return count(s, 300, 400, 515, 495, focusedFieldColour) + count(s, 1001, 400, 1024, 495, focusedFieldColour);
    };
    // Once the field holds at least `ink` pixels: the text's ink in the caret
    // phase that hides the caret (the fewest pixels), watched until both
    // phases were seen (at most 10 s).
    const auto inkWithoutCaret = [&](const std::string& name, int ink, int& phases) {
        run_->waitScreen(name, [&](const e2e::Image& s) { return inField(s) >= ink; });
        int fewest = 1 << 30, most = 0;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (most <= fewest && std::chrono::steady_clock::now() < until) {
            const e2e::Image s = run_->shot(name);
            EXPECT_EQ(outside(s), 0) << name;
            fewest = std::min(fewest, inField(s));
            most = std::max(most, inField(s));
            testing_support::pumpFor(60ms);
        }
        phases = most > fewest ? 2 : 1;
        return fewest;
    };
    run_->retype(700, 440, "W");
    int phases = 0;
    const int one = inkWithoutCaret("one_w", 40, phases);
    EXPECT_EQ(phases, 2);
    run_->type(std::string(15, 'W'));
    // All typed (with nothing cut, the 16th W alone adds `one`).
    const int sixteen = inkWithoutCaret("sixteen_w", 15 * one + one / 2, phases);
    EXPECT_EQ(phases, 2);
    EXPECT_NEAR(sixteen, 16 * one, one / 2) << "one W " << one;
}

// The password dialog's base strip lies over the status line: all of
// "Password is required!" shows.
TEST_F(ProgramRun, ThePasswordDialogLeavesTheWholeStatusLineVisible)
{
    ServerProcess locked;
    const std::uint16_t port = testing_support::freePort();
    locked.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(port) + "\" password=\"pw1\"/>");
    locked.start();
    ASSERT_TRUE(locked.waitForOutput("is running!")) << locked.output();
    startAtLogin("<client nick=\"e2e\" server=\"127.0.0.1:" + std::to_string(port) + "\"/>");

    int textWidth = 0;
    {
        CL_SetupCore core;
        textWidth = e2e::sheetFont(FLOECLASH_ARCHIVE, "2").width("Password is required!", 0.5f);
    }
    const int left = 984 - textWidth;
    run_->key("Return");
    // Fully slid in: the dialog's lock picture rests at (296, 298).
    const e2e::Image lock = e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, "textures/41.png"));
    std::vector<e2e::PixelPoint> lockPoints;
    for (int y = 5; y < lock.height; y += 9)
        for (int x = 5; x < lock.width; x += 9)
            if (lock.rgba[(static_cast<std::size_t>(y) * lock.width + x) * 4 + 3] == 255)
                lockPoints.push_back({x, y});
    ASSERT_GT(lockPoints.size(), 10u);
    const e2e::Image s = run_->waitScreen("dialog", [&](const e2e::Image& shot) {
        return e2e::comparePoints(shot, lock, 296, 298, lockPoints, 6).empty() &&
               count(shot, 380, 618, 985, 661, statusColour) > 0;
    });
    // Red in the text's first and last eighth, and as much under the dialog's
    // strip (x < 854) as the text's share there suggests.
    EXPECT_GT(count(s, left - 2, 618, left + textWidth / 8, 661, statusColour), 10);
    EXPECT_GT(count(s, 984 - textWidth / 8, 618, 986, 661, statusColour), 10);
    const int under = count(s, left - 2, 618, 854, 661, statusColour);
    const int all = count(s, left - 2, 618, 986, 661, statusColour);
    EXPECT_GE(under * textWidth, all * (854 - left) / 2) << under << " of " << all;
}

TEST_F(ProgramRun, AFullScreenStartWithoutAModeOpensTheWindowAndSavesTheFlagOff)
{
    run_->writeConfig("<client nick=\"e2e\" fullscreen=\"1\"/>");
    ASSERT_TRUE(run_->start());
    EXPECT_TRUE(run_->waitLog(noMode));
    skipIntro("windowed"); // the login screen in the 1024 x 768 window at the top left
    run_->key("Escape");
    EXPECT_EQ(run_->game().waitForExit(30s), 0);
    EXPECT_NE(run_->config().find("fullscreen=\"0\""), std::string::npos) << run_->config();
}

TEST_F(ProgramRun, ALinkLogsInAtOnceWithoutTheIntro)
{
    ServerProcess server;
    const std::uint16_t port = testing_support::freePort();
    server.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(port) + "\"/>");
    server.start();
    ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();
    run_->writeConfig("<client nick=\"e2e\"/>");
    ASSERT_TRUE(run_->start({"floeclash://127.0.0.1:" + std::to_string(port) + "/"}));
    EXPECT_TRUE(server.waitForOutput("Client JoinGame - Nickname: e2e"));
    EXPECT_TRUE(run_->waitLog("cSceneLogin::onReciveLogin - Response: 0"));
    // The screen after the login, with no black intro before it.
    // The team panel over the game view: its "Spectator" label, hovered or not.
    const e2e::Image s = run_->waitScreen("logged_in", [](const e2e::Image& shot) {
        return count(shot, 330, 600, 470, 640, labelColour) + count(shot, 330, 600, 470, 640, lineColour) >= 30 &&
               count(shot, 38, 404, 330, 470, labelColour) == 0;
    });
    EXPECT_LT(count(s, 0, 0, 1024, 768, 0x000000), 1024 * 768 / 2);
    EXPECT_EQ(run_->game().standardOutput().find(noMode), std::string::npos);
    run_->key("Escape");
}

// Resident memory of a process in bytes, from /proc.
long residentBytes(pid_t pid)
{
    const std::string status = e2e::readFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::stol(status.substr(at + 6)) * 1024L;
}

// A 1 GiB track (sparse: its sound, then zeros) chosen as the music: the
// program shows its first frame as soon as without it and uses about as much
// memory, since the track is decoded as it plays.
TEST_F(ProgramRun, AGigabyteTrackNeitherDelaysTheStartNorFillsTheMemory)
{
    struct Start {
        std::chrono::milliseconds firstFrame;
        long memory;
    };
    const auto startOnce = [&](bool withTrack) -> Start {
        run_ = std::make_unique<e2e::GameRun>("floeclash_program_e2e", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
        const std::filesystem::path music = run_->runDirectory() / "music";
        std::filesystem::create_directories(music);
        if (withTrack) {
            const std::string track = (music / "a.ogg").string();
            EXPECT_EQ(std::system(("sox -n -r 44100 -c 2 '" + track + "' synth 2 sine 500").c_str()), 0);
            std::filesystem::resize_file(track, std::uintmax_t{1} << 30);
        }
        run_->writeConfig(std::string("<client nick=\"e2e\" custommusic=\"") + (withTrack ? "a.ogg" : "") + "\"/>");
        // The sanitizer's quarantine of freed memory would count as the track's.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0:quarantine_size_mb=1";
        const auto began = std::chrono::steady_clock::now();
        EXPECT_TRUE(run_->start({}, {{"ASAN_OPTIONS", options}}));
        run_->waitScreen(withTrack ? "first_frame_track" : "first_frame", [](const e2e::Image& shot) {
            return count(shot, 0, 0, 1024, 768, 0x000000) < 1024 * 768;
        });
        const auto firstFrame = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        skipIntro(withTrack ? "login_track" : "login");
        testing_support::pumpFor(2s); // the track plays from the login screen's first frames
        return {firstFrame, residentBytes(run_->game().pid())};
    };
    const Start without = startOnce(false);
    const Start with = startOnce(true);
    EXPECT_LT(with.firstFrame, without.firstFrame + 1s)
        << with.firstFrame.count() << " ms against " << without.firstFrame.count() << " ms";
    EXPECT_LT(with.memory, without.memory + (20L << 20)) << with.memory << " against " << without.memory;
    std::printf("First frame %lld ms against %lld ms, resident %ld MB against %ld MB\n",
                static_cast<long long>(with.firstFrame.count()), static_cast<long long>(without.firstFrame.count()),
                with.memory >> 20, without.memory >> 20);
    EXPECT_TRUE(run_->game().running());
}

// A FIFO in place of the configuration would block the start waiting for a
// writer: it is set aside as an unreadable file and the defaults are used.
TEST_F(ProgramRun, AConfigurationThatIsNoRegularFileIsSetAsideAtTheStart)
{
    const std::filesystem::path config = run_->runDirectory() / "Floeclash.xml";
    ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
    ASSERT_TRUE(run_->start());
    EXPECT_TRUE(run_->waitLog("Cannot read Floeclash.xml: not a regular file; it was renamed to "
                              "Floeclash.xml.broken, starting with the defaults\n"))
        << run_->game().standardOutput();
    skipIntro("login");
    EXPECT_TRUE(std::filesystem::is_fifo(run_->runDirectory() / "Floeclash.xml.broken"));
    EXPECT_TRUE(std::filesystem::is_regular_file(config));
    EXPECT_NE(run_->config().find("<client nick=\"Player\""), std::string::npos) << run_->config();
}

// SIGTERM does what closing the window does: the running recording ends
// with its end record under its final name, the settings changed since the
// last save are saved, and the program exits with code 0.
TEST_F(ProgramRun, SigtermDuringARecordingEndsItAndSavesTheSettings)
{
    ServerProcess server;
    const std::uint16_t port = testing_support::freePort();
    server.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(port) + "\"/>");
    server.start();
    ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();
    run_->writeConfig("<client nick=\"e2e\" demomode=\"1\" sensitivity=\"0.500000\"/>");
    ASSERT_TRUE(run_->start({"floeclash://127.0.0.1:" + std::to_string(port) + "/"}));
    ASSERT_TRUE(run_->waitLog("cSceneLogin::onReciveLogin - Response: 0"));
    run_->waitScreen("panel", [](const e2e::Image& shot) {
        return count(shot, 330, 600, 470, 640, labelColour) + count(shot, 330, 600, 470, 640, lineColour) >= 30;
    });
    run_->key("1"); // the first team: the game starts, and with it the automatic recording
    ASSERT_TRUE(run_->waitLog("Starting Demo Recording to File: replays/"));
    run_->key("Prior"); // PageUp: a steering sensitivity the file does not hold yet
    testing_support::pumpFor(500ms);
    ASSERT_EQ(run_->config().find("sensitivity=\"0.552632\""), std::string::npos) << run_->config();

    ::kill(run_->game().pid(), SIGTERM);
    EXPECT_EQ(run_->game().waitForExit(30s), 0) << run_->game().standardOutput();
    EXPECT_NE(run_->game().standardOutput().find("Stopping Demo Recording\n"), std::string::npos);
    EXPECT_NE(run_->config().find("sensitivity=\"0.552632\""), std::string::npos) << run_->config();

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(run_->runDirectory() / "replays"))
        if (entry.path().filename() != "Floeclash Tutorial.fcd")
            names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find(" - [e2e] - Incomplete.fcd"), std::string::npos) << names[0];
    ReplayReader reader((run_->runDirectory() / "replays" / names[0]).string());
    reader.handOutEndRecords();
    ReplayRecord record;
    std::uint8_t lastKind = 0;
    while (reader.next(record))
        lastKind = record.kind;
    EXPECT_EQ(reader.status(), ReplayReader::Status::Clean) << reader.problem();
    EXPECT_EQ(lastKind, replay::endRecordKind);
}

} // namespace
