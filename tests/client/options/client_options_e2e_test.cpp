// The options screen, the music and the configuration file in the real game
// program under a private X server, with a private sound server whose
// output is recorded: which tone plays is read back from the recording.
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/archive_entries.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/sound_server.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double toneA = 500;
constexpr double toneB = 1300;

e2e::Image archiveImage(const std::string& entry) { return e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, entry)); }

// Pixels whose every channel is at least 0xA0.
int whitish(const e2e::Image& image, int left, int top, int right, int bottom, int dx = 0, int dy = 0)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const int ix = x - dx, iy = y - dy;
            if (ix < 0 || iy < 0 || ix >= image.width || iy >= image.height)
                continue;
            const std::uint32_t c = image.rgbAt(ix, iy);
            if ((c >> 16 & 0xff) >= 0xa0 && (c >> 8 & 0xff) >= 0xa0 && (c & 0xff) >= 0xa0)
                ++n;
        }
    return n;
}

class OptionsRun : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"pulseaudio", "parec", "sox", "inotifywait"})
            if (e2e::findProgram(program).empty())
                GTEST_SKIP() << program << " is not installed";
        run_ = std::make_unique<e2e::GameRun>("floeclash_options", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
        sound_ = &run_->sound();
        ASSERT_TRUE(sound_->ready()) << "the private sound server did not start";
        ASSERT_TRUE(sound_->record()) << "the recorder did not start";
    }
    void TearDown() override
    {
        watcher_.reset();
        if (run_)
            run_->stop();
        run_.reset();
    }

    bool start()
    {
        return run_->start();
    }
    // Ends the intro and waits for the login screen's own picture.
    void pastIntro()
    {
        run_->pastIntro("login", [&](const e2e::Image& s) { return loginPicture(s); });
    }
    bool loginPicture(const e2e::Image& s) const
    {
        return e2e::comparePoints(s, background_, 0, 0, {{300, 250}, {512, 300}, {950, 600}}, 12).empty();
    }
    void makeTrack(const char* name, double frequency)
    {
        const fs::path music = run_->runDirectory() / "music";
        fs::create_directories(music);
        const std::string command = "sox -n -r 44100 -c 2 '" + (music / name).string() + "' synth 30 sine " +
                                    std::to_string(static_cast<int>(frequency));
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The track's name where the banner rests, above the login screen's
    // lower bar (from y 674), which the banner covers on the options' row.
    int bannerPixels(const e2e::Image& s, int row) { return whitish(s, 10, row + 25, 40, row + 49); }
    int backgroundPixels(int row) { return whitish(background_, 10, row + 25, 40, row + 49); }

    std::unique_ptr<e2e::GameRun> run_;
    e2e::SoundServer* sound_ = nullptr; // the run's
    std::unique_ptr<e2e::ChildProcess> watcher_;
    const e2e::Image background_ = archiveImage("textures/4.png");
};

const char* const startConfig =
    "<macro key=\"g\" text=\"gg\"/><client nick=\"e2e\" theme=\"ice\"/><junk/>"
    "<macro key=\"h\" text=\"hi &amp; &lt;bye&gt;\"/>"
    "<server port=\"8738\" password=\"pw1\" rcon=\"rc1\" spectatorpassword=\"sp1\"/>";

const char* const savedConfig =
    "<macro key=\"g\" text=\"gg\"/>"
    "<client nick=\"e2e\" theme=\"ice\" server=\"\" volume=\"0.473684\" sensitivity=\"0.263158\" musicmode=\"1\" "
    "mousemode=\"1\" custommusic=\"B.ogg\" demomode=\"1\" lobbymode=\"0\" fullscreen=\"0\" shownames=\"0\" "
    "spectatorpassword=\"_Obs3rvM0de#Kq9x!\" masterhost=\"\" masterport=\"80\" broadcast=\"255.255.255.255\" "
    "site=\"\"/>"
    "<macro key=\"h\" text=\"hi &amp; &lt;bye&gt;\"/>"
    "<server maxplayers=\"5\" maxspecs=\"9\" mode=\"1\" name=\"Ice Rink\" port=\"8738\" password=\"pw1\" "
    "rcon=\"rc1\" powerups=\"0\" spectatorpassword=\"sp1\" masterhost=\"\" masterport=\"80\"/>";

// The options board at rest as the screen shows it at some points of its
// paper (texture 33, drawn over the board, texture 7), left of the page
// (texture 8) and of every text: the paper is partly transparent.
struct BoardAtRest {
    e2e::Image expected;
    std::vector<e2e::PixelPoint> points;

    BoardAtRest(const e2e::Image& paper, const e2e::Image& board) : expected(paper)
    {
        for (const int y : {5, 30, 60, 90, 430, 460, 490, 510})
            points.push_back({6, y});
        for (const e2e::PixelPoint& p : points) {
            const std::size_t i = (static_cast<std::size_t>(p.y) * paper.width + p.x) * 4;
            const std::size_t j = (static_cast<std::size_t>(p.y + 15) * board.width + p.x + 46) * 4;
            const double a = paper.rgba[i + 3] / 255.0;
            for (int c = 0; c < 3; ++c)
                expected.rgba[i + c] = static_cast<std::uint8_t>(
                    std::lround(paper.rgba[i + c] * a + board.rgba[j + c] * (1 - a)));
        }
    }
    bool shown(const e2e::Image& screen) const
    {
        return e2e::comparePoints(screen, expected, 134, 92, points, 8).empty();
    }
};

// The cells of a bar (12 px each from x 520) that hold item-coloured ink
// above the hyphens: only the knob's.
std::vector<int> knobCells(const e2e::Image& s, int barY)
{
    std::vector<int> cells;
    for (int i = 0; i < 20; ++i)
        if (e2e::countColour(s, 520 + 12 * i, barY + 12, 12, 11, 0xad6117, 10) > 0)
            cells.push_back(i);
    return cells;
}

TEST_F(OptionsRun, SettingsMusicAndTheFileTheyAreSavedTo)
{
    makeTrack("A.ogg", toneA);
    makeTrack("B.ogg", toneB);
    const std::string config = (run_->runDirectory() / "Floeclash.xml").string();
    run_->writeConfig(startConfig);
    fs::permissions(config, fs::perms(0644));
    struct stat before {};
    ASSERT_EQ(::stat(config.c_str(), &before), 0);
    fs::create_directories(run_->root() / "out/inotify");
    watcher_ = std::make_unique<e2e::ChildProcess>(
        e2e::findProgram("inotifywait"),
        std::vector<std::string>{"-m", "-e", "modify,close_write,moved_to,create", run_->runDirectory().string()},
        e2e::ChildProcess::Options{run_->root() / "out", {}, {}, run_->root() / "out/inotify"});
    for (int i = 0; i < 100 && watcher_->standardError().find("Watches established") == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);

    // 1: the first track plays and the banner names it.
    ASSERT_TRUE(start());
    // The intro's end brings a banner for about a second and a half: the game
    // is held from the key on, and while each screenshot is taken.
    run_->hold();
    run_->key("space");
    run_->waitScreenHeld("banner", [&](const e2e::Image& s) {
        return bannerPixels(s, 595) >= backgroundPixels(595) + 20;
    }, 30s, 100ms);
    EXPECT_TRUE(sound_->waitTone(toneA, toneB, 5s)) << "A's tone";
    run_->loginAfterIntro("login", [&](const e2e::Image& s) { return loginPicture(s); });

    // 2: the board swings in and rests.
    run_->key("F2");
    const BoardAtRest board(archiveImage("textures/33.png"), archiveImage("textures/7.png"));
    run_->waitScreen("options", [&](const e2e::Image& s) { return board.shown(s); }, 30s);

    // 3: mouse mode, speed, volume, pitch.
    run_->click(715, 292);
    run_->click(581, 220);
    run_->click(629, 355);
    run_->click(720, 425);

    // 4: the next track, its banner on the options' row, its tone.
    const int before4 = bannerPixels(run_->shot("before-music"), 625);
    run_->hold();
    run_->click(700, 485);
    run_->waitScreenHeld("music-banner", [&](const e2e::Image& s) { return bannerPixels(s, 625) >= before4 + 20; },
                         30s, 100ms);
    EXPECT_TRUE(sound_->waitTone(toneB, toneA, 10s)) << "B's tone";

    // 5: the hosted game's settings.
    run_->click(370, 567);
    // The page fades in: its "Max" label reaches its full item colour.
    run_->waitScreen("more-options", [](const e2e::Image& s) {
        return e2e::countColour(s, 270, 212, 60, 32, 0xad6117, 10) > 20;
    }, 30s);
    run_->click(485, 232);
    run_->click(755, 232);
    run_->click(650, 332);
    run_->click(670, 385);
    run_->xdo({"key", "--repeat", "14", "--delay", "5", "BackSpace"});
    run_->type("Ice Rink");
    run_->click(585, 480);
    run_->click(590, 285);

    // 6: OK saves once the board has swung out, in one step.
    run_->click(766, 576);
    run_->waitScreen("back", [&](const e2e::Image& s) {
        return e2e::comparePoints(s, background_, 0, 0, {{300, 250}, {512, 300}, {950, 600}}, 12).empty();
    }, 30s);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (e2e::readFile(config) != savedConfig && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    struct stat after {};
    ASSERT_EQ(::stat(config.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_FALSE(fs::exists(config + ".tmp"));

    // 7: Esc quits and the file holds everything.
    run_->key("Escape");
    EXPECT_EQ(run_->game().waitForExit(30s), 0);
    EXPECT_EQ(run_->config(), savedConfig);
    std::this_thread::sleep_for(200ms);
    const std::string events = watcher_->standardOutput();
    EXPECT_NE(events.find("MOVED_TO Floeclash.xml\n"), std::string::npos) << events;
    EXPECT_EQ(events.find("MODIFY Floeclash.xml\n"), std::string::npos) << events;
    EXPECT_EQ(events.find("CLOSE_WRITE,CLOSE Floeclash.xml\n"), std::string::npos) << events;

    // 8, 9: the next start plays B and shows the bars where they were left.
    ASSERT_TRUE(start());
    pastIntro();
    EXPECT_TRUE(sound_->waitTone(toneB, toneA, 5s)) << "B's tone after a restart";
    run_->key("F2");
    const e2e::Image again = run_->waitScreen("options-again", [&](const e2e::Image& s) { return board.shown(s); }, 30s);
    EXPECT_EQ(knobCells(again, 205), std::vector<int>{5});
    EXPECT_EQ(knobCells(again, 338), std::vector<int>{9});
    run_->key("Escape");
    run_->waitScreen("back-again", [&](const e2e::Image& s) {
        return e2e::comparePoints(s, background_, 0, 0, {{300, 250}, {512, 300}, {950, 600}}, 12).empty();
    }, 30s);
    run_->key("Escape");
    EXPECT_EQ(run_->game().waitForExit(30s), 0);
    EXPECT_EQ(run_->config(), savedConfig);
}

TEST_F(OptionsRun, AFirstStartWritesTheDefaultsOwnerOnly)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(run_->waitLog("No Config File found, creating a new one\n"));
    pastIntro();
    run_->key("Escape");
    EXPECT_EQ(run_->game().waitForExit(30s), 0);
    const std::string config = run_->config();
    EXPECT_EQ(config.find("<client nick=\"Player\" server=\"\" volume=\"1.000000\" sensitivity=\"0.900000\" "
                          "musicmode=\"0\" mousemode=\"0\" custommusic=\"\" demomode=\"0\" lobbymode=\"0\" "
                          "fullscreen=\"0\" shownames=\"0\""),
              0u)
        << config;
    struct stat st {};
    ASSERT_EQ(::stat((run_->runDirectory() / "Floeclash.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace
