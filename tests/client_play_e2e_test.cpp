// Playing end to end: the real dedicated server, a scripted spectator that
// watches the traffic, and the real game program under Xvfb choosing a team
// on the panel, adding a computer player, starting a game, steering with the
// arrow keys, chatting and leaving through the panel.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "server/message_records.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/pixels.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ScriptClient;
using testing_support::ServerProcess;

constexpr std::uint32_t labelColour = 0xad6117;
constexpr std::uint32_t hotColour = 0xf09028;
const std::string spectatorPassword = "_Obs3rvM0de#Kq9x!";

int count(const e2e::Image& s, int left, int top, int right, int bottom, std::uint32_t rgb)
{
    return e2e::countColour(s, left, top, right - left, bottom - top, rgb, 10);
}
int label(const e2e::Image& s, int left, int top, int right, int bottom)
{
    return count(s, left, top, right, bottom, labelColour) + count(s, left, top, right, bottom, hotColour);
}
bool panelShown(const e2e::Image& s) { return label(s, 330, 600, 470, 640) >= 30; }
bool loginShown(const e2e::Image& s) { return count(s, 38, 404, 330, 470, labelColour) > 100; }

// The next message of `kind` that `accept` takes, within the limit.
template <class R, class F> std::optional<R> next(ScriptClient& s, F accept, std::chrono::milliseconds limit = 10s)
{
    std::optional<R> found;
    testing_support::pumpUntil([&] {
        found = s.waitFor<R>(50ms);
        return found && accept(*found);
    }, limit);
    if (found && !accept(*found))
        found.reset();
    return found;
}

TEST(PlayRun, PanelSteeringChatAndLeaving)
{
    if (!e2e::xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::uint16_t port = testing_support::freePort();
    ServerProcess server;
    server.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(port) + "\" maxplayers=\"8\"/>");
    server.start({"record"});
    ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();

    ScriptClient watcher;
    watcher.answerPings = true;
    ASSERT_TRUE(watcher.connect(port));
    const auto reply = watcher.login("watcher", spectatorPassword);
    ASSERT_TRUE(reply && reply->result == 5);

    e2e::GameRun run("floeclash_play", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
    run.writeConfig("<client nick=\"e2e\"/>");
    ASSERT_TRUE(run.start({"floeclash://127.0.0.1:" + std::to_string(port) + "/"}));
    EXPECT_TRUE(server.waitForOutput("Client JoinGame - Nickname: e2e"));
    const auto joined = next<msg::NewPlayer>(watcher, [](const msg::NewPlayer& p) { return p.name == "e2e"; });
    ASSERT_TRUE(joined);
    const std::uint8_t e = joined->id;

    // The panel, with the admin's controls ("Add" and "Remove").
    run.waitScreen("panel", [](const e2e::Image& s) {
        return panelShown(s) && label(s, 580, 690, 700, 750) > 20 && label(s, 720, 690, 900, 750) > 20;
    });
    run.click(400, 300); // box 1
    const auto join = next<msg::PlayerJoin>(watcher, [&](const msg::PlayerJoin& j) { return j.id == e; });
    ASSERT_TRUE(join);
    EXPECT_EQ(join->team, 1);

    // Back on the panel: one computer player of red, easy; a right click closes.
    run.key("Escape");
    run.waitScreen("panel_again", panelShown);
    run.click(200, 720); // the team selector: red
    run.click(640, 720); // Add
    EXPECT_TRUE(server.waitForOutput(" added"));
    const auto computer = next<msg::PlayerJoin>(watcher, [&](const msg::PlayerJoin& j) { return j.id != e; });
    ASSERT_TRUE(computer);
    EXPECT_EQ(computer->team, 2);
    run.click(400, 300, 3);
    run.waitScreen("game", [](const e2e::Image& s) { return !panelShown(s) && !loginShown(s); });

    // Insert starts a game.
    watcher.received().clear();
    run.key("Insert");
    EXPECT_TRUE(watcher.waitFor<msg::NewRound>(10s));

    // Left held steers at full speed.
    watcher.received().clear();
    run.xdo({"keydown", "Left"});
    std::this_thread::sleep_for(300ms); // the time the key is held
    run.xdo({"keyup", "Left"});
    EXPECT_TRUE(next<msg::PlayerPos>(watcher, [&](const msg::PlayerPos& p) { return p.id == e && p.speed == 10; }));

    // A chat line goes to everybody and comes back into the log.
    const std::size_t log = run.logSize();
    run.type("hello");
    run.key("Return");
    const auto line = next<msg::Chat>(watcher, [&](const msg::Chat& c) { return c.sender == e; });
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "hello");
    EXPECT_TRUE(run.waitLog("cSceneMain::onReciveChat - Player: " + std::to_string(e) + ", Text: [e2e] hello\n", log));

    // Esc and Q leave: the computer player goes with the admin.
    watcher.received().clear();
    run.key("Escape");
    run.waitScreen("panel_to_leave", panelShown);
    run.key("q");
    run.waitScreen("login", loginShown);
    const auto quitComputer = next<msg::PlayerQuit>(watcher, [&](const msg::PlayerQuit& q) { return q.id == computer->id; });
    EXPECT_TRUE(quitComputer);
    EXPECT_TRUE(server.waitForOutput("disconnected"));

    EXPECT_TRUE(run.requestClose());
    EXPECT_EQ(run.game().waitForExit(15s), 0);
    if (HasFailure())
        run.keepFiles();
}

} // namespace
