// Playing end to end: the real dedicated server, a scripted spectator S that
// watches the traffic, and the real game program under Xvfb. One run chooses
// a team on the panel and steers, brakes and jumps; the other adds and
// removes computer players, starts a recorded game, chats with macros and an
// emote and leaves through the panel.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/message_records.h"
#include "protocol/names.h"
#include "replay/replay_reader.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/pixels.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Received;
using testing_support::ScriptClient;
using testing_support::ServerProcess;
namespace fs = std::filesystem;

constexpr std::uint32_t labelColour = 0xad6117;
constexpr std::uint32_t hotColour = 0xf09028;
const std::string spectatorPassword = "_Obs3rvM0de#Kq9x!";

e2e::Image archiveImage(int texture)
{
    return e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, "textures/" + std::to_string(texture) + ".png"));
}

int count(const e2e::Image& s, int left, int top, int right, int bottom, std::uint32_t rgb, int tolerance = 10)
{
    return e2e::countColour(s, left, top, right - left, bottom - top, rgb, tolerance);
}
int label(const e2e::Image& s, int left, int top, int right, int bottom)
{
    return count(s, left, top, right, bottom, labelColour) + count(s, left, top, right, bottom, hotColour);
}
bool panelShown(const e2e::Image& s) { return label(s, 330, 600, 470, 640) >= 30; }

// Everything S receives until `done` holds for it or the limit passes, in
// order of arrival.
std::vector<Received> collect(ScriptClient& s, const std::function<bool(const std::vector<Received>&)>& done,
                              std::chrono::milliseconds limit = 10s)
{
    std::vector<Received> traffic;
    testing_support::pumpUntil([&] {
        for (; !s.received().empty(); s.received().pop_front())
            traffic.push_back(s.received().front());
        return done(traffic);
    }, limit);
    return traffic;
}
// The messages of R in the traffic that `accept` takes.
template <class R>
std::vector<R> of(const std::vector<Received>& traffic, const std::function<bool(const R&)>& accept = [](const R&) { return true; })
{
    std::vector<R> found;
    for (const Received& r : traffic)
        if (r.kind == R::kind)
            if (const std::optional<R> record = msg::decode<R>(r.payload); record && accept(*record))
                found.push_back(*record);
    return found;
}
// The messages of R that `accept` takes, gathered until `done` holds for
// them or the limit passes; other messages are passed over.
template <class R>
std::vector<R> gather(ScriptClient& s, const std::function<bool(const R&)>& accept,
                      const std::function<bool(const std::vector<R>&)>& done, std::chrono::milliseconds limit = 10s)
{
    return of<R>(collect(s, [&](const std::vector<Received>& t) { return done(of<R>(t, accept)); }, limit), accept);
}
// The first message of R that `accept` takes.
template <class R>
std::optional<R> next(ScriptClient& s, const std::function<bool(const R&)>& accept, std::chrono::milliseconds limit = 10s)
{
    const auto found = gather<R>(s, accept, [](const std::vector<R>& f) { return !f.empty(); }, limit);
    return found.empty() ? std::nullopt : std::optional<R>(found.front());
}
// Everything S receives for `duration`, in order.
std::vector<Received> watch(ScriptClient& s, std::chrono::milliseconds duration)
{
    testing_support::pumpFor(duration);
    std::vector<Received> all(s.received().begin(), s.received().end());
    s.received().clear();
    return all;
}

// The TCP connections on 127.0.0.1:port that the server holds open, as the
// kernel lists them (/proc/net/tcp: "sl local rem st ...", addresses in hex):
// established (01), or hung up by the peer and not yet closed by the server
// (08, close wait).
int connectionsTo(std::uint16_t port)
{
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line); // the heading
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    int found = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (fields >> slot >> local >> remote >> state && local == wanted && (state == "01" || state == "08"))
            ++found;
    }
    return found;
}

bool isComputerName(const std::string& name, int difficulty)
{
    for (std::size_t i = 0; i < computerNamesPerDifficulty; ++i)
        if (name == computerName(difficulty, i))
            return true;
    return false;
}

class PlayRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        port = testing_support::freePort();
        fs::create_directory(server.directory() / "replays");
        server.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(port) + "\" maxplayers=\"8\"/>");
        server.start({"record"});
        ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();

        watcher.answerPings = true;
        ASSERT_TRUE(watcher.connect(port));
        const auto reply = watcher.login("watcher", spectatorPassword);
        ASSERT_TRUE(reply && reply->result == 5);
    }
    void TearDown() override
    {
        if (HasFailure() && run)
            run->keepFiles();
    }

    // Step 1: the game logs in from the login screen and shows the panel
    // with the admin's controls; the macros are loaded without the password.
    void startAndLogIn()
    {
        run = std::make_unique<e2e::GameRun>("floeclash_play", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
        run->writeConfig("<client nick=\"e2e\" server=\"127.0.0.1:" + std::to_string(port) +
                         "\"/><macro key=\"g\" text=\"good game\"/><macro key=\"h\" text=\"/haha\"/>"
                         "<macro key=\"r\" text=\"/rcon guess\"/>");
        ASSERT_TRUE(run->start());
        EXPECT_TRUE(run->waitLog("Loading Macro -> Key: R - Text: /rcon ***\n"));
        run->pastIntro("login", loginShown);
        run->key("Return");
        EXPECT_TRUE(server.waitForOutput("Client JoinGame - Nickname: e2e"));
        const auto joined = next<msg::NewPlayer>(watcher, [](const msg::NewPlayer& p) { return p.name == "e2e"; });
        ASSERT_TRUE(joined);
        e = joined->id;

        const e2e::Image frame = archiveImage(5), admin = archiveImage(26);
        const auto frameStrip = e2e::opaquePoints(frame, 0, 0, 8, frame.height, 2);
        std::vector<e2e::PixelPoint> adminPoints;
        // The plate is nearly opaque (alpha 247): what shines through stays within 10.
        for (const e2e::PixelPoint& p : e2e::opaquePoints(admin, 0, 0, admin.width, admin.height, 3, 247))
            if (!insideControls(108 + p.x, 655 + p.y))
                adminPoints.push_back(p);
        ASSERT_GT(frameStrip.size(), 100u);
        ASSERT_GT(adminPoints.size(), 50u);
        run->waitScreen("panel", [&](const e2e::Image& s) {
            return panelShown(s) && e2e::comparePoints(s, frame, 269, 102, frameStrip).empty() &&
                   e2e::comparePoints(s, admin, 108, 655, adminPoints, 10).empty() &&
                   count(s, 580, 690, 700, 750, labelColour) > 20 && count(s, 720, 690, 900, 750, labelColour) > 20;
        });
        EXPECT_EQ(run->game().standardOutput().find("guess"), std::string::npos);
    }
    static bool insideControls(int x, int y)
    {
        return y >= 690 && y <= 750 && ((x >= 160 && x <= 520) || (x >= 580 && x <= 700) || (x >= 720 && x <= 900));
    }
    static bool loginShown(const e2e::Image& s)
    {
        static const e2e::Image background = archiveImage(4);
        static const std::vector<e2e::PixelPoint> points = {{300, 250}, {512, 300}, {800, 330}, {600, 380}};
        return count(s, 38, 404, 330, 470, labelColour) > 100 && e2e::comparePoints(s, background, 0, 0, points).empty();
    }

    // Step 2: box 1; the click's place does not steer.
    void joinTeamOne()
    {
        watcher.received().clear();
        run->click(400, 300);
        const auto mine = [&](const msg::PlayerJoin& j) { return j.id == e; };
        const auto traffic = collect(watcher, [&](const std::vector<Received>& t) {
            return !of<msg::PlayerJoin>(t, mine).empty() && !of<msg::NewRound>(t).empty();
        });
        const auto joins = of<msg::PlayerJoin>(traffic, mine);
        ASSERT_EQ(joins.size(), 1u);
        EXPECT_EQ(joins[0].team, 1);
        EXPECT_EQ(joins[0].lives, 10);
        EXPECT_EQ(joins[0].speed, 0);
        EXPECT_EQ(of<msg::NewRound>(traffic).size(), 1u);
        EXPECT_TRUE(gather<msg::PlayerPos>(watcher, [&](const msg::PlayerPos& p) { return p.id == e; },
                                          [](const auto&) { return false; }, 1s)
                        .empty());
        // Where the panel's frame was, the arena shows again.
        const e2e::Image arena = archiveImage(1);
        const auto strip = e2e::opaquePoints(arena, 269, 160, 8, 440, 2);
        run->waitScreen("game", [&](const e2e::Image& s) {
            return !panelShown(s) && e2e::comparePoints(s, arena, 0, 0, strip).empty();
        });
    }

    std::uint16_t port = 0;
    ServerProcess server;
    ScriptClient watcher;
    std::unique_ptr<e2e::GameRun> run;
    std::uint8_t e = 0;
};

TEST_F(PlayRun, PanelSteeringBrakeAndJumps)
{
    startAndLogIn();
    joinTeamOne();
    if (HasFatalFailure())
        return;

    // Step 3: 60 pixels count once at sensitivity 0.9 (three counts: -9.33).
    watcher.received().clear();
    run->xdo({"mousemove_relative", "--", "60", "0"});
    const auto moved = next<msg::PlayerPos>(watcher, [&](const msg::PlayerPos& p) { return p.id == e; });
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->speed, -3.109, 0.01);

    // Step 3b: eight 5-px moves sent back to back steer like one 40-px move
    // (-2.07), though the game reads the pointer and puts it back between
    // their events. Measured from rest: the PlayerPos that the steering's one
    // AddSpeed brings; should the moves' events straddle two sends, the try
    // is made again.
    const auto steer = [&](int moves, int pixels) -> std::optional<float> {
        std::vector<std::string> burst;
        for (int i = 0; i < moves; ++i)
            burst.insert(burst.end(), {"mousemove_relative", std::to_string(pixels), "0"});
        for (int attempt = 0; attempt < 3; ++attempt) {
            watch(watcher, 1500ms); // the paddle comes to rest (5 units a second)
            EXPECT_TRUE(run->xdo(burst));
            const auto positions =
                of<msg::PlayerPos>(watch(watcher, 700ms), [&](const msg::PlayerPos& p) { return p.id == e; });
            if (positions.size() == 1)
                return positions[0].speed;
        }
        return std::nullopt;
    };
    const auto once = steer(1, 40);
    const auto burst = steer(8, 5);
    ASSERT_TRUE(once && burst);
    std::printf("steering from rest: one 40-px move %.3f, eight 5-px moves %.3f\n", *once, *burst);
    EXPECT_NEAR(*once, -2.073, 0.01);
    EXPECT_NEAR(*burst, *once, 0.1 * std::abs(*once));

    // Step 6: held arrows steer at full speed either way.
    for (const auto& [arrow, speed] : {std::pair<const char*, float>{"Left", 10.0f}, {"Right", -10.0f}}) {
        SCOPED_TRACE(arrow);
        watcher.received().clear();
        run->xdo({"keydown", arrow});
        std::this_thread::sleep_for(300ms); // the time the key is held
        run->xdo({"keyup", arrow});
        EXPECT_TRUE(next<msg::PlayerPos>(watcher, [&](const msg::PlayerPos& p) { return p.id == e && p.speed == speed; }));
    }

    // Step 7: a held Down auto-repeats but brakes once; so does the left button.
    watcher.received().clear();
    run->xdo({"keydown", "Down"});
    std::this_thread::sleep_for(1200ms);
    run->xdo({"keyup", "Down"});
    run->xdo({"mousedown", "1"});
    std::this_thread::sleep_for(300ms);
    run->xdo({"mouseup", "1"});
    const auto brakes = gather<msg::PlayerState>(watcher, [&](const msg::PlayerState& p) { return p.id == e; },
                                                 [](const auto& f) { return f.size() >= 4; });
    std::vector<int> flags;
    for (const auto& b : brakes)
        flags.push_back(b.brake);
    for (const Received& r : watch(watcher, 500ms))
        if (r.kind == msg::Kind::PlayerState && msg::decode<msg::PlayerState>(r.payload)->id == e)
            flags.push_back(msg::decode<msg::PlayerState>(r.payload)->brake);
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 1, 0}));

    // Step 8: Up jumps; Up in the air queues one jump that leaves as the first
    // lands; the right button jumps too. A jump refused (touching, stunned)
    // is tried again.
    const auto jumpOf = [&](std::uint8_t phase) {
        return [this, phase](const msg::Jump& j) { return j.id == e && j.phase == phase; };
    };
    bool jumped = false;
    for (int attempt = 0; attempt < 10 && !jumped; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        watcher.received().clear();
        const auto pressed = std::chrono::steady_clock::now();
        run->key("Up");
        if (!next<msg::Jump>(watcher, jumpOf(0), 1s))
            continue;
        std::this_thread::sleep_until(pressed + 250ms);
        run->xdo({"keydown", "Up"});
        const bool landed = next<msg::Jump>(watcher, jumpOf(2), 2s).has_value();
        const auto landedAt = std::chrono::steady_clock::now();
        const bool queuedLeft = landed && next<msg::Jump>(watcher, jumpOf(0), 1s).has_value();
        const auto queuedAt = std::chrono::steady_clock::now();
        run->xdo({"keyup", "Up"});
        if (!queuedLeft)
            continue;
        EXPECT_LE(queuedAt - landedAt, 100ms);
        ASSERT_TRUE(next<msg::Jump>(watcher, jumpOf(2), 2s));
        std::this_thread::sleep_for(1s);
        watcher.received().clear();
        run->xdo({"click", "3"}); // where the pointer is: the centre
        if (next<msg::Jump>(watcher, jumpOf(0), 1s))
            jumped = true;
    }
    EXPECT_TRUE(jumped);

    run->key("Escape");
    run->waitScreen("panel_to_leave", panelShown);
    run->key("q");
    run->waitScreen("login_again", loginShown);
    EXPECT_TRUE(next<msg::PlayerQuit>(watcher, [&](const msg::PlayerQuit& q) { return q.id == e; }));
    EXPECT_TRUE(run->requestClose());
    EXPECT_EQ(run->game().waitForExit(30s), 0);
}

TEST_F(PlayRun, ComputerPlayersChatAndTheRecordedGame)
{
    startAndLogIn();
    joinTeamOne();
    if (HasFatalFailure())
        return;

    // Step 4: the selector shows "red"; then black, hard: add two, remove
    // one, add an easy one; a right click closes.
    run->key("Escape");
    run->waitScreen("panel_again", panelShown);
    run->click(200, 720);
    run->waitScreen("red", [](const e2e::Image& s) { return count(s, 160, 690, 350, 750, 0xdc0000) > 20; });
    watcher.received().clear();
    for (int i = 0; i < 3; ++i)
        run->click(200, 720);
    run->click(440, 720);
    run->click(440, 720);
    run->click(640, 720); // Add
    run->click(640, 720); // Add
    run->click(800, 720); // Remove
    run->click(440, 720);
    run->click(640, 720); // Add
    std::vector<Received> traffic;
    testing_support::pumpUntil([&] {
        for (; !watcher.received().empty(); watcher.received().pop_front())
            traffic.push_back(watcher.received().front());
        int joins = 0;
        for (const Received& r : traffic)
            joins += r.kind == msg::Kind::PlayerJoin ? 1 : 0;
        return joins >= 3;
    }, 15s);
    run->click(400, 300, 3);
    run->waitScreen("game_again", [](const e2e::Image& s) { return !panelShown(s); });

    std::vector<std::string> names;
    std::vector<std::uint8_t> computers, quits;
    for (const Received& r : traffic) {
        if (r.kind == msg::Kind::NewPlayer) {
            const auto p = msg::decode<msg::NewPlayer>(r.payload);
            names.push_back(p->name);
            computers.push_back(p->id);
        } else if (r.kind == msg::Kind::PlayerJoin) {
            EXPECT_EQ(msg::decode<msg::PlayerJoin>(r.payload)->team, 1);
        } else if (r.kind == msg::Kind::PlayerQuit) {
            quits.push_back(msg::decode<msg::PlayerQuit>(r.payload)->id);
            EXPECT_EQ(names.size(), 2u); // after the two hard ones
        }
    }
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(isComputerName(names[0], 3)) << names[0];
    EXPECT_TRUE(isComputerName(names[1], 3)) << names[1];
    EXPECT_TRUE(isComputerName(names[2], 1)) << names[2];
    EXPECT_EQ(quits, std::vector<std::uint8_t>{computers[0]});
    const std::string out = server.output();
    std::size_t added = 0;
    for (std::size_t at = out.find(" added\n"); at != std::string::npos; at = out.find(" added\n", at + 1))
        ++added;
    EXPECT_EQ(added, 3u) << out;
    for (const std::string& name : names)
        EXPECT_NE(out.find("AI " + name + " added\n"), std::string::npos) << name;

    // Step 5: Insert starts a game.
    watcher.received().clear();
    run->key("Insert");
    EXPECT_TRUE(watcher.waitFor<msg::NewRound>(10s));

    // Step 9: a typed line, two Alt macros, an emote. The server's relay
    // tells what was sent; the screen tells what the game made of it: a
    // line in the chat's colour and the emote's phrase in the emote's. Its
    // console lines of the chat are no proof: they share the limit of lines
    // per second from the server with the computer players' events, which
    // may hold them back. The lines fade after four seconds: the game is
    // held between screenshots from the moment the server has relayed all
    // three, so that a busy machine cannot let them pass unseen.
    watcher.received().clear();
    run->type("hello");
    run->key("Return");
    std::this_thread::sleep_for(600ms);
    run->key("alt+g");
    std::this_thread::sleep_for(600ms);
    run->key("alt+h");
    const auto chats = gather<msg::Chat>(watcher, [&](const msg::Chat& c) { return c.sender == e; },
                                         [](const auto& f) { return f.size() >= 3; });
    EXPECT_EQ(chats, (std::vector<msg::Chat>{{e, "hello"}, {e, "good game"}, {e, "/haha"}}));
    run->waitScreenHeld("chat", [](const e2e::Image& s) {
        return count(s, 180, 10, 844, 130, 0xe6b40a, 24) > 20 && count(s, 180, 10, 844, 130, 0xe6641e, 24) > 20;
    });

    // Step 10: leaving takes the computer players along, in the order added.
    watcher.received().clear();
    run->key("Escape");
    run->waitScreen("panel_to_leave", panelShown);
    run->key("q");
    run->waitScreen("login_again", loginShown);
    const auto gone = gather<msg::PlayerQuit>(watcher, [](const msg::PlayerQuit&) { return true; },
                                              [](const auto& f) { return f.size() >= 3; });
    EXPECT_EQ(gone, (std::vector<msg::PlayerQuit>{{computers[1]}, {computers[2]}, {e}}));
    for (const Received& r : watch(watcher, 300ms))
        EXPECT_NE(r.kind, msg::Kind::AdminPlayer);
    // The server has closed the game's connection: only the watcher's is
    // left. (Its console line of it shares the per-address limit.)
    EXPECT_TRUE(testing_support::pumpUntil([&] { return connectionsTo(port) == 1; }, 10s)) << connectionsTo(port);

    // Step 11: the server's recording of the game.
    std::vector<fs::path> files;
    testing_support::pumpUntil([&] {
        files.clear();
        for (const auto& entry : fs::directory_iterator(server.directory() / "replays"))
            files.push_back(entry.path());
        return files.size() == 1 && files[0].string().ends_with(" - Incomplete.fcd");
    });
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].string().ends_with(" - Incomplete.fcd")) << files[0];
    ReplayReader reader(files[0].string());
    reader.handOutEndRecords();
    ReplayRecord record;
    std::vector<msg::Chat> recordedChats;
    int newRounds = 0;
    bool ended = false;
    while (reader.next(record)) {
        const auto kind = static_cast<msg::Kind>(record.kind);
        const net::Bytes payload(record.payload.begin(), record.payload.end());
        if (kind == msg::Kind::NewRound) {
            ++newRounds;
            EXPECT_TRUE(recordedChats.empty());
        }
        if (kind == msg::Kind::Chat)
            recordedChats.push_back(*msg::decode<msg::Chat>(payload));
        ended = record.kind == 0x22;
    }
    EXPECT_EQ(reader.status(), ReplayReader::Status::Clean) << reader.problem();
    EXPECT_TRUE(ended);
    EXPECT_EQ(newRounds, 1);
    EXPECT_EQ(recordedChats, chats);

    EXPECT_TRUE(run->requestClose());
    EXPECT_EQ(run->game().waitForExit(30s), 0);
}

} // namespace
