// Replays in the real game program under a private X server, driven with
// xdotool: watching one in the game view (speed, pause, a cut with a
// comment), the browser's listing, joining and deleting, its chosen file
// kept across a cut, the tutorial, replays named on the command line, and
// recordings of a game on a real server. Replays are written by the test;
// the tutorial is the build's.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/message_records.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/pixels.h"
#include "tests/replay/replay_test_files.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t titleColour = 0xf0c228;
constexpr std::uint32_t rowColour = 0xad6117;
constexpr std::uint32_t chatColour = 0xe6b40a; // a player's line in the game's log
constexpr std::uint32_t selectedColour = 0x468246;
constexpr std::uint32_t armedHoverColour = 0xff0a0a;
constexpr std::uint32_t white = 0xffffff;
constexpr std::uint32_t red = 0xff0000;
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

std::vector<Rec> markers(const std::string& prefix, int lastSecond, int step = 2)
{
    std::vector<Rec> out;
    for (int s = step; s <= lastSecond; s += step)
        out.push_back({s * 1000, msg::Kind::NewPlayer, msg::encode(msg::NewPlayer{5, prefix + std::to_string(s)})});
    return out;
}

// Ann in team 1 at 90 degrees, Ben in team 2 at 270, the ball at rest;
// markers "m4", "m8", ... every 4 s, so that at ten times the speed their
// lines (2.5 a second) stay under the console's limit of 5 a second for the
// replay; GameOver and the end at 120 s.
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
    for (Rec& r : markers("m", 118, 4))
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

// The game view's line for a marker.
std::string markerLine(const std::string& name) { return "cSceneMain::onReciveNewPlayer - id: 5, Nick: " + name + "\n"; }

// The replay status at the top: "play" from x 767, "paused" and "record" from 732.
bool playShown(const e2e::Image& s) { return count(s, 767, 5, 830, 30, white) > 20 && count(s, 732, 5, 765, 30, white) == 0; }
bool pausedShown(const e2e::Image& s) { return count(s, 732, 5, 765, 30, white) > 20; }
bool recordShown(const e2e::Image& s) { return count(s, 732, 5, 830, 30, red) > 20; }
bool finishedShown(const e2e::Image& s) { return count(s, 385, 5, 700, 30, white) > 100; }

// Nine points round (x, y).
std::vector<e2e::PixelPoint> box(int x, int y)
{
    std::vector<e2e::PixelPoint> points;
    for (int dy = -4; dy <= 4; dy += 4)
        for (int dx = -8; dx <= 8; dx += 8)
            points.push_back({x + dx, y + dy});
    return points;
}

// The game's output from byte `from` on.
std::size_t occurrences(const std::string& log, const std::string& text, std::size_t from = 0)
{
    std::size_t n = 0;
    for (std::size_t at = log.find(text, from); at != std::string::npos; at = log.find(text, at + text.size()))
        ++n;
    return n;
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
        // Also where the browser slides out, so that it is gone.
        run_->pastIntro("login", [&](const e2e::Image& s) { return loginShown(s); });
    }
    // F4, until the browser has slid in and shows `rows` rows. A row counts
    // from 10 pixels of its colour: the outlined "A" at scale 0.4 shows 19.
    e2e::Image openBrowser(const std::string& name, int rows)
    {
        run_->key("F4");
        return waitRows(name, rows);
    }
    // Row `selectedRow` (from 1; 0 for none) in the chosen row's colour.
    e2e::Image waitRows(const std::string& name, int rows, int selectedRow = 0)
    {
        return run_->waitScreen(name, [&](const e2e::Image& s) {
            if (count(s, 380, 85, 650, 160, titleColour) < 100)
                return false;
            for (int k = 1; k <= rows; ++k)
                if (rowPixels(s, k, k == selectedRow ? selectedColour : rowColour) < 10)
                    return false;
            return rowPixels(s, rows + 1, rowColour) == 0;
        });
    }
    void clickRow(int k) { run_->click(300, 205 + 25 * (k - 1) + 10); }
    // The speed keys pressed 18 times: from 1.0 up to 10 and back.
    void speedKeys(const std::string& key) { run_->xdo({"key", "--repeat", "18", "--delay", "20", key}); }
    // The login screen without the browser.
    bool loginShown(const e2e::Image& s) const
    {
        return e2e::comparePoints(s, background_, 0, 0,
                                  {{300, 250}, {512, 300}, {800, 330}, {512, 60}, {900, 150}, {200, 20}})
            .empty();
    }
    // The replay files whose names end in `suffix`.
    std::vector<fs::path> replaysEndingIn(const std::string& suffix) const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(replays_)) {
            const std::string name = entry.path().filename().string();
            if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(entry.path());
        }
        return found;
    }

    std::unique_ptr<e2e::GameRun> run_;
    fs::path replays_;
    const e2e::Image background_ = e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, "textures/4.png"));
};

TEST_F(ReplaysRun, AReplayIsWatchedSpedUpPausedAndCut)
{
    ASSERT_TRUE(run_->start({"replays/A.fcd"}));
    ASSERT_TRUE(run_->waitLog("Playing demo from file: replays/A.fcd\n"));
    // "play", and Ann's and Ben's paddles over the arena at 90 and 270 degrees.
    const e2e::Image arena = e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, "textures/1.png"));
    run_->waitScreen("playing", [&](const e2e::Image& s) {
        return playShown(s) && !e2e::comparePoints(s, arena, 0, 0, box(512, 740)).empty() &&
               !e2e::comparePoints(s, arena, 0, 0, box(512, 28)).empty() &&
               e2e::comparePoints(s, arena, 0, 0, box(300, 600)).empty();
    });

    // Ten times as fast: "m4" to "m40" (36 s of replay) in under 8 s; then back to 1.
    ASSERT_TRUE(run_->waitLog(markerLine("m4")));
    const auto firstKey = std::chrono::steady_clock::now();
    speedKeys("Prior");
    EXPECT_TRUE(run_->waitLog(markerLine("m40"), 0, 8s));
    EXPECT_LT(std::chrono::steady_clock::now() - firstKey, 8s);
    speedKeys("Next");

    // Paused, nothing is handed over; resumed, the markers go on.
    run_->key("space");
    run_->waitScreen("paused", pausedShown);
    std::size_t from = run_->logSize();
    testing_support::pumpFor(3s);
    EXPECT_EQ(occurrences(run_->game().standardOutput(), "onReciveNewPlayer", from), 0u);
    run_->key("space");
    run_->waitScreen("resumed", playShown);
    EXPECT_TRUE(run_->waitLog("onReciveNewPlayer - id: 5", from, 10s));

    // F2 cuts what follows, with a comment typed while watching.
    from = run_->logSize();
    run_->key("F2");
    ASSERT_TRUE(run_->waitLog("Starting Demo Recording to File: replays/A CUT 1.fcd\n", from));
    run_->waitScreen("record", recordShown, 30s);
    run_->type("hi");
    run_->key("Return");
    from = run_->logSize();
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] { return occurrences(run_->game().standardOutput(), "onReciveNewPlayer - id: 5", from) >= 2; }, 20s));
    run_->key("F2");
    ASSERT_TRUE(run_->waitLog("Stopping Demo Recording\n", from));

    const fs::path cutPath = replays_ / "A CUT 1.fcd";
    const auto cut = replay_test::readAll(cutPath);
    EXPECT_EQ(cut.status, ReplayReader::Status::Clean);
    using K = msg::Kind;
    const auto k = [](K kind) { return static_cast<std::uint8_t>(kind); };
    // The snapshot: Scores, Ann and Ben in their teams, the marker slot, the ball.
    const std::vector<std::uint8_t> snapshot = {k(K::Scores),     k(K::NewPlayer), k(K::PlayerJoin), k(K::NewPlayer),
                                                k(K::PlayerJoin), k(K::NewPlayer), k(K::Ball)};
    ASSERT_GE(cut.records.size(), snapshot.size());
    for (std::size_t i = 0; i < snapshot.size(); ++i)
        EXPECT_EQ(cut.records[i].kind, snapshot[i]) << i;
    EXPECT_EQ(msg::decode<msg::NewPlayer>(cut.records[1].payload)->name, "Ann");
    EXPECT_EQ(*msg::decode<msg::PlayerJoin>(cut.records[2].payload), (msg::PlayerJoin{0, 1, 10, 90, 0}));
    // Then markers, the comment among them, and two markers after it.
    std::vector<std::string> rest;
    for (std::size_t i = snapshot.size(); i < cut.records.size(); ++i) {
        const auto& r = cut.records[i];
        if (r.kind == k(K::Chat))
            rest.push_back("chat " + msg::decode<msg::Chat>(r.payload)->text + " from " +
                           std::to_string(msg::decode<msg::Chat>(r.payload)->sender));
        else if (r.kind == k(K::NewPlayer))
            rest.push_back("marker");
        else
            rest.push_back("kind " + std::to_string(r.kind));
    }
    const auto chat = std::find(rest.begin(), rest.end(), "chat hi from 255");
    ASSERT_NE(chat, rest.end()) << testing::PrintToString(rest);
    EXPECT_EQ(std::count(rest.begin(), rest.end(), "marker") + 1, static_cast<long>(rest.size()))
        << testing::PrintToString(rest);
    EXPECT_EQ(rest.end() - chat, 3) << testing::PrintToString(rest);
    const auto raw = replay_test::rawRecords(replay_test::readFile(cutPath));
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw.back().kind, replay::endRecordKind);

    // Esc: the login screen, without the browser.
    run_->key("Escape");
    run_->waitScreen("login", [&](const e2e::Image& s) { return loginShown(s); });
    ASSERT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(std::chrono::seconds(15)), 0);
}

TEST_F(ReplaysRun, TheBrowserListsPlaysJoinsAndDeletes)
{
    ASSERT_TRUE(run_->start());
    skipIntro();
    openBrowser("browser", 3); // A, B, Floeclash Tutorial

    // Select A, Ctrl+click B: the joined file comes first, B stays chosen.
    std::size_t from = run_->logSize();
    clickRow(1);
    run_->xdo({"keydown", "ctrl"});
    clickRow(2);
    run_->xdo({"keyup", "ctrl"});
    ASSERT_TRUE(run_->waitLog("combining demos: A.fcd - and - B.fcd\n", from));
    run_->xdo({"mousemove", "50", "720"}); // off the list: no row is lit
    waitRows("joined", 4, 3); // B, clicked last, chosen where it was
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

    // A double click plays the joined file; at ten times the speed A's last
    // marker comes before B's first, and the end shows "finished demo".
    from = run_->logSize();
    run_->xdo({"mousemove", "300", "215", "click", "--repeat", "2", "--delay", "150", "1"});
    ASSERT_TRUE(run_->waitLog("Playing Replay: A - Combined.fcd\n", from));
    run_->waitScreen("playing_joined", playShown); // the browser has slid out: keys reach the game view
    speedKeys("Prior");
    EXPECT_TRUE(run_->waitLog("Stopped replaying demo!\n", from, 30s));
    const std::string played = run_->game().standardOutput();
    const std::size_t lastOfA = played.find(markerLine("m116"), from);
    const std::size_t firstOfB = played.find(markerLine("b2"), from);
    EXPECT_NE(lastOfA, std::string::npos);
    EXPECT_LT(lastOfA, firstOfB);
    EXPECT_EQ(played.find("Nick: m", firstOfB == std::string::npos ? played.size() : firstOfB), std::string::npos);
    run_->waitScreen("finished", finishedShown);

    // Esc goes back to the browser, the played file still selected.
    run_->key("Escape");
    run_->xdo({"mousemove", "50", "720"});
    waitRows("browser_again", 4, 1);

    // [Delete] twice on the joined file: A moves up, selected.
    clickRow(1);
    run_->click(500, 670);
    run_->waitScreen("armed", [](const e2e::Image& s) { return count(s, 420, 650, 630, 695, armedHoverColour) > 20; });
    from = run_->logSize();
    run_->click(500, 670);
    ASSERT_TRUE(run_->waitLog("deleting file A - Combined.fcd\n", from));
    EXPECT_FALSE(fs::exists(replays_ / "A - Combined.fcd"));
    waitRows("deleted", 3, 1);

    // Esc leaves the browser.
    run_->key("Escape");
    skipIntro();
    ASSERT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(std::chrono::seconds(15)), 0);
}

// A cut of the chosen replay puts a file above it in the list; back in the
// browser the chosen replay is still the one highlighted, and [Play] plays it.
TEST_F(ReplaysRun, TheChosenReplayStaysChosenWhenACutComesAboveIt)
{
    ASSERT_TRUE(run_->start());
    // The intro ends by itself; a key in the 500 ms after it only ends it.
    run_->waitScreen("login", [&](const e2e::Image& s) { return loginShown(s); }, 30s);
    testing_support::pumpFor(500ms);
    openBrowser("browser", 3); // A, B, Floeclash Tutorial
    clickRow(1);
    run_->xdo({"mousemove", "50", "720"}); // off the list: no row is lit
    waitRows("chosen", 3, 1);
    std::size_t from = run_->logSize();
    run_->click(150, 670); // [Play]
    ASSERT_TRUE(run_->waitLog("Playing Replay: A.fcd\n", from));
    run_->waitScreen("playing", playShown);

    // F2 cuts: "A CUT 1.fcd" comes before "A.fcd" in the list.
    from = run_->logSize();
    run_->key("F2");
    ASSERT_TRUE(run_->waitLog("Starting Demo Recording to File: replays/A CUT 1.fcd\n", from));
    run_->waitScreen("record", recordShown);
    run_->key("F2");
    ASSERT_TRUE(run_->waitLog("Stopping Demo Recording\n", from));
    run_->waitScreen("cut_done", playShown);

    // Esc: the browser again, A (now the second row) highlighted.
    run_->key("Escape");
    run_->xdo({"mousemove", "50", "720"});
    run_->waitScreen("browser_again", [&](const e2e::Image& s) {
        return count(s, 380, 85, 650, 160, titleColour) >= 100 && rowPixels(s, 1, rowColour) >= 10 &&
               rowPixels(s, 2, selectedColour) >= 10 && rowPixels(s, 3, rowColour) >= 10 &&
               rowPixels(s, 4, rowColour) >= 10 && rowPixels(s, 5, rowColour) == 0 &&
               rowPixels(s, 1, selectedColour) == 0;
    });
    from = run_->logSize();
    run_->click(150, 670); // [Play]
    ASSERT_TRUE(run_->waitLog("Playing demo from file: replays/A.fcd\n", from));
    EXPECT_NE(run_->game().standardOutput().find("Playing Replay: A.fcd\n", from), std::string::npos);
    run_->waitScreen("playing_again", playShown);
    ASSERT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(std::chrono::seconds(15)), 0);
}

TEST_F(ReplaysRun, TheTutorialPlaysToItsEnd)
{
    ASSERT_TRUE(run_->start());
    skipIntro();
    // [Tutorial]; at ten times the speed it ends; Esc comes back to the login screen.
    const std::size_t from = run_->logSize();
    run_->click(60, 115);
    ASSERT_TRUE(run_->waitLog("Playing demo from file: replays/Floeclash Tutorial.fcd\n", from));
    run_->waitScreen("playing_tutorial", playShown);
    speedKeys("Prior");
    EXPECT_TRUE(run_->waitLog("Stopped replaying demo!\n", from, 40s));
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
    EXPECT_TRUE(run_->waitLog(markerLine("m4")));
    ASSERT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(std::chrono::seconds(15)), 0);
}

// Recording a game on a real server: F2 starts and ends a recording named
// after the date and the players in a team; leaving ends one incomplete.
TEST_F(ReplaysRun, F2RecordsAGameAndLeavingEndsARecordingIncomplete)
{
    const std::uint16_t port = testing_support::freePort();
    testing_support::ServerProcess server;
    server.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(port) + "\" maxplayers=\"8\"/>");
    server.start();
    ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();
    ASSERT_TRUE(run_->start({"floeclash://127.0.0.1:" + std::to_string(port) + "/"}));
    ASSERT_TRUE(server.waitForOutput("Client JoinGame - Nickname: e2e"));
    // The team panel greets the player: key 1 joins team 1.
    run_->waitScreen("panel", [](const e2e::Image& s) { return count(s, 330, 600, 470, 640, rowColour) >= 30; });
    // The join's line comes with the answer to the team change, before the
    // round that the join starts has caused any: two lines, below the
    // program's limit of five console lines a second from one source.
    run_->key("1");
    ASSERT_TRUE(run_->waitLog("cSceneMain::onRecivePlayerJoin - id: 0, Team: 1"));

    std::size_t from = run_->logSize();
    run_->key("F2");
    ASSERT_TRUE(run_->waitLog("Starting Demo Recording to File: replays/", from));
    testing_support::ScriptClient guest;
    guest.answerPings = true;
    ASSERT_TRUE(guest.connect(port));
    ASSERT_TRUE(guest.login("guest"));
    // The guest's arrival and chat, received before the recording stops:
    // the chat shows (and came after the arrival on the same connection).
    // Their console lines share that limit with the round's lost balls.
    guest.send(msg::SendChat{"hey"});
    run_->waitScreen("chat", [](const e2e::Image& s) { return count(s, 180, 10, 844, 130, chatColour) > 20; });
    run_->key("F2");
    ASSERT_TRUE(run_->waitLog("Stopping Demo Recording\n", from));

    const auto complete = replaysEndingIn(" - [e2e].fcd");
    ASSERT_EQ(complete.size(), 1u);
    const auto recorded = replay_test::readAll(complete[0]);
    EXPECT_EQ(recorded.status, ReplayReader::Status::Clean);
    using K = msg::Kind;
    const auto kindOf = [&](std::size_t i) {
        return i < recorded.records.size() ? recorded.records[i].kind : std::uint8_t{0};
    };
    EXPECT_EQ(kindOf(0), static_cast<std::uint8_t>(K::Scores));
    EXPECT_EQ(kindOf(1), static_cast<std::uint8_t>(K::NewPlayer));
    EXPECT_EQ(kindOf(2), static_cast<std::uint8_t>(K::PlayerJoin));
    EXPECT_EQ(kindOf(3), static_cast<std::uint8_t>(K::Ball));
    if (kindOf(1) == static_cast<std::uint8_t>(K::NewPlayer)) {
        EXPECT_EQ(*msg::decode<msg::NewPlayer>(recorded.records[1].payload), (msg::NewPlayer{0, "e2e"}));
    }
    bool guestJoined = false, chat = false, login = false;
    for (const auto& r : recorded.records) {
        if (r.kind == static_cast<std::uint8_t>(K::NewPlayer))
            guestJoined = guestJoined || msg::decode<msg::NewPlayer>(r.payload)->name == "guest";
        if (r.kind == static_cast<std::uint8_t>(K::Chat))
            chat = chat || msg::decode<msg::Chat>(r.payload)->text.find("hey") != std::string::npos;
        login = login || r.kind == static_cast<std::uint8_t>(K::Login);
    }
    EXPECT_TRUE(guestJoined);
    EXPECT_TRUE(chat);
    EXPECT_FALSE(login);
    const auto raw = replay_test::rawRecords(replay_test::readFile(complete[0]));
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw.back().kind, replay::endRecordKind);

    // Recording again, Esc and Q leave the game: the file is kept incomplete.
    from = run_->logSize();
    run_->key("F2");
    ASSERT_TRUE(run_->waitLog("Starting Demo Recording to File: replays/", from));
    run_->key("Escape");
    run_->waitScreen("panel_to_leave", [](const e2e::Image& s) { return count(s, 330, 600, 470, 640, rowColour) >= 30; });
    run_->key("q");
    ASSERT_TRUE(run_->waitLog("Stopping Demo Recording\n", from));
    const auto incomplete = replaysEndingIn(" - [e2e] - Incomplete.fcd");
    ASSERT_EQ(incomplete.size(), 1u);
    EXPECT_EQ(replay_test::readAll(incomplete[0]).status, ReplayReader::Status::Clean);
    ASSERT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(std::chrono::seconds(15)), 0);
}

} // namespace
