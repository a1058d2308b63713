// The replay browser and replay starts in the real game program under a
// private X server, driven with xdotool: listing, joining, deleting, the
// tutorial and replays named on the command line. Replays are written by
// the test; the tutorial is the build's.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/message_records.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/pixels.h"
#include "tests/replay_test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t titleColour = 0xf0c228;
constexpr std::uint32_t rowColour = 0xad6117;
constexpr std::uint32_t selectedColour = 0x468246;
constexpr std::uint32_t armedHoverColour = 0xff0a0a;
constexpr int tolerance = 10;

using replay_test::Bytes;

struct Rec {
    std::int32_t time;
    msg::Kind kind;
    Bytes payload;
};

Bytes replayOf(const std::vector<Rec>& records, std::int32_t endTime)
{
    const auto header = replay::encodeHeader();
    Bytes out(header.begin(), header.end());
    for (const Rec& r : records)
        replay::encodeRecord(out, r.time, static_cast<std::uint8_t>(r.kind), r.payload);
    replay::encodeRecord(out, endTime, replay::endRecordKind, {});
    return out;
}

std::vector<Rec> markers(const std::string& prefix, int lastSecond)
{
    std::vector<Rec> out;
    for (int s = 2; s <= lastSecond; s += 2)
        out.push_back({s * 1000, msg::Kind::NewPlayer, msg::encode(msg::NewPlayer{5, prefix + std::to_string(s)})});
    return out;
}

// Ann in team 1 at 90 degrees, Ben in team 2 at 270, the ball at rest;
// markers "m2", "m4", ... every 2 s; GameOver and the end at 120 s.
Bytes fixtureA()
{
    std::vector<Rec> records = {
        {0, msg::Kind::Scores, msg::encode(msg::Scores{})},
        {0, msg::Kind::NewPlayer, msg::encode(msg::NewPlayer{0, "Ann"})},
        {0, msg::Kind::PlayerJoin, msg::encode(msg::PlayerJoin{0, 1, 10, 90, 0})},
        {0, msg::Kind::NewPlayer, msg::encode(msg::NewPlayer{1, "Ben"})},
        {0, msg::Kind::PlayerJoin, msg::encode(msg::PlayerJoin{1, 2, 10, 270, 0})},
        {0, msg::Kind::Ball, msg::encode(msg::Ball{{0, 512, 384, 0, 0}, 0})},
    };
    for (Rec& r : markers("m", 118))
        records.push_back(std::move(r));
    records.push_back({120000, msg::Kind::GameOver, msg::encode(msg::GameOver{1, 0})});
    return replayOf(records, 120000);
}

// 10 s: markers "b2" to "b10".
Bytes fixtureB() { return replayOf(markers("b", 10), 10000); }

int count(const e2e::Image& s, int left, int top, int right, int bottom, std::uint32_t rgb)
{
    return e2e::countColour(s, left, top, right - left, bottom - top, rgb, tolerance);
}

// Pixels of a colour in list row k (1..16).
int rowPixels(const e2e::Image& s, int k, std::uint32_t rgb)
{
    const int top = 205 + 25 * (k - 1);
    return count(s, 120, top, 940, top + 25, rgb);
}

class ReplaysRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        run_ = std::make_unique<e2e::GameRun>("floeclash_replays_e2e", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
        run_->writeConfig("<client nick=\"e2e\"/>");
        replays_ = run_->runDirectory() / "replays";
        fs::create_directories(replays_);
        fs::copy_file(FLOECLASH_TUTORIAL, replays_ / "Floeclash Tutorial.fcd");
        replay_test::writeFile(replays_ / "A.fcd", fixtureA());
        replay_test::writeFile(replays_ / "B.fcd", fixtureB());
    }

    // Past the intro to the login screen.
    void skipIntro()
    {
        run_->key("space");
        run_->waitScreen("login", [&](const e2e::Image& s) {
            // Also where the browser slides out, so that it is gone.
            return e2e::comparePoints(s, background_, 0, 0,
                                      {{300, 250}, {512, 300}, {800, 330}, {512, 60}, {900, 150}, {200, 20}})
                .empty();
        });
    }
    // F4, until the browser has slid in and shows `rows` rows.
    e2e::Image openBrowser(const std::string& name, int rows)
    {
        run_->key("F4");
        return waitRows(name, rows);
    }
    e2e::Image waitRows(const std::string& name, int rows, std::uint32_t firstRow = rowColour)
    {
        return run_->waitScreen(name, [&](const e2e::Image& s) {
            if (count(s, 380, 85, 650, 160, titleColour) < 100 || rowPixels(s, 1, firstRow) < 20)
                return false;
            for (int k = 2; k <= rows; ++k)
                if (rowPixels(s, k, rowColour) < 20)
                    return false;
            return rowPixels(s, rows + 1, rowColour) == 0;
        });
    }
    void clickRow(int k) { run_->click(300, 205 + 25 * (k - 1) + 10); }

    std::unique_ptr<e2e::GameRun> run_;
    fs::path replays_;
    const e2e::Image background_ = e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, "textures/4.png"));
};

TEST_F(ReplaysRun, TheBrowserListsJoinsAndDeletesAndTheTutorialPlays)
{
    ASSERT_TRUE(run_->start());
    skipIntro();
    openBrowser("browser", 3); // A, B, Floeclash Tutorial

    // Select A, Ctrl+click B: the joined file comes first.
    std::size_t from = run_->logSize();
    clickRow(1);
    run_->xdo({"keydown", "ctrl"});
    clickRow(2);
    run_->xdo({"keyup", "ctrl"});
    ASSERT_TRUE(run_->waitLog("combining demos: A.fcd - and - B.fcd\n", from));
    run_->xdo({"mousemove", "50", "720"}); // off the list: no row is lit
    waitRows("joined", 4);
    const auto joined = replay_test::readAll(replays_ / "A - Combined.fcd");
    EXPECT_EQ(joined.status, ReplayReader::Status::Clean);
    const auto a = replay_test::readAll(fixtureA()).records;
    const auto b = replay_test::readAll(fixtureB()).records;
    ASSERT_EQ(joined.records.size(), a.size() + 1 + b.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), joined.records.begin()));
    EXPECT_EQ(joined.records[a.size()], (replay_test::ReadRecord{122000, 0x20, {10}}));
    for (std::size_t i = 0; i < b.size(); ++i) {
        replay_test::ReadRecord shifted = b[i];
        shifted.time += 122000;
        EXPECT_EQ(joined.records[a.size() + 1 + i], shifted);
    }

    // [Delete] twice on the joined file: A moves up, selected.
    clickRow(1);
    run_->click(500, 670);
    run_->waitScreen("armed", [](const e2e::Image& s) { return count(s, 420, 650, 630, 695, armedHoverColour) > 20; });
    from = run_->logSize();
    run_->click(500, 670);
    ASSERT_TRUE(run_->waitLog("deleting file A - Combined.fcd\n", from));
    EXPECT_FALSE(fs::exists(replays_ / "A - Combined.fcd"));
    waitRows("deleted", 3, selectedColour);

    // Esc, then the tutorial; Esc comes back to the login screen.
    run_->key("Escape");
    skipIntro();
    from = run_->logSize();
    run_->click(60, 115);
    ASSERT_TRUE(run_->waitLog("Playing demo from file: replays/Floeclash Tutorial.fcd\n", from));
    run_->key("Escape");
    skipIntro();
    ASSERT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(std::chrono::seconds(15)), 0);
}

TEST_F(ReplaysRun, AReplayNamedOnTheCommandLinePlays)
{
    ASSERT_TRUE(run_->start({"replays/A.fcd"}));
    EXPECT_TRUE(run_->waitLog("Playing demo from file: replays/A.fcd\n"));
    ASSERT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(std::chrono::seconds(15)), 0);

    // A bare name beside the archive is played from there, not from "replays".
    fs::copy_file(replays_ / "A.fcd", run_->runDirectory() / "A2.fcd");
    ASSERT_TRUE(run_->start({"A2.fcd"}));
    EXPECT_TRUE(run_->waitLog("Playing demo from file: ./A2.fcd\n"));
    ASSERT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(std::chrono::seconds(15)), 0);
}

} // namespace
