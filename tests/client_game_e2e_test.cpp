// The game view end to end: the real dedicated server, a scripted admin with
// two computer players, and two real game programs (a player and a
// spectator), each under its own X server, driven with xdotool.
#include <csignal>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "server/message_records.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/pixels.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ScriptClient;
using testing_support::ServerProcess;

constexpr std::uint32_t labelColour = 0xad6117;
constexpr std::uint32_t statusColour = 0xff390a;

int count(const e2e::Image& s, int left, int top, int right, int bottom, std::uint32_t rgb, int tolerance = 10)
{
    return e2e::countColour(s, left, top, right - left, bottom - top, rgb, tolerance);
}

// The team panel: its "Spectator" label, hovered or not.
bool panelShown(const e2e::Image& s)
{
    return count(s, 330, 600, 470, 640, labelColour) + count(s, 330, 600, 470, 640, 0xf09028) >= 30;
}
bool loginShown(const e2e::Image& s) { return count(s, 38, 404, 330, 470, labelColour) > 100; }
// The four corner panels: the arena seen through their fills, not the login screen.
bool gameViewShown(const e2e::Image& s) { return !loginShown(s) && !panelShown(s); }

class GameViewRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        port = testing_support::freePort();
        server.writeFile("Floeclash.xml", serverElement());
        server.start();
        ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();
    }
    std::string serverElement() const
    {
        return "<server port=\"" + std::to_string(port) +
               "\" password=\"pw1\" maxplayers=\"30\" maxspecs=\"2\" powerups=\"0\"/>";
    }
    std::unique_ptr<e2e::GameRun> startGame(const std::string& name, const std::string& nick)
    {
        auto run = std::make_unique<e2e::GameRun>("floeclash_game_" + name, FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
        run->writeConfig("<client nick=\"" + nick + "\"/>");
        EXPECT_TRUE(run->start({"floeclash://127.0.0.1:" + std::to_string(port) + "/"}));
        return run;
    }
    // The password dialog slid in (the status line shows), then `password` and Enter.
    void answerPassword(e2e::GameRun& run, const std::string& name, const std::string& password)
    {
        run.waitScreen(name + "_password", [](const e2e::Image& s) { return count(s, 380, 618, 985, 661, statusColour) > 20; });
        if (!password.empty())
            run.type(password);
        run.key("Return");
    }

    // Screenshots and output stay for a failed run.
    void TearDown() override
    {
        if (HasFailure())
            for (e2e::GameRun* run : {a.get(), b.get()})
                if (run)
                    run->keepFiles();
    }

    std::uint16_t port = 0;
    ServerProcess server;
    std::unique_ptr<e2e::GameRun> a, b;
};

TEST_F(GameViewRun, PlayWatchSteerBrakeLeaveAndShutDown)
{
    ScriptClient admin;
    admin.answerPings = true;
    ASSERT_TRUE(admin.connect(port));
    const auto reply = admin.login("admin", "pw1");
    ASSERT_TRUE(reply && reply->result == 0);
    admin.send(msg::ChangeTeam{1});
    admin.send(msg::AddAI{3, 1});
    admin.send(msg::AddAI{4, 1});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(admin.waitFor<msg::PlayerJoin>()) << i;

    // A plays in team 2.
    a = startGame("a", "e2e-a");
    answerPassword(*a, "a", "pw1");
    EXPECT_TRUE(a->waitLog("Response: 0"));
    EXPECT_TRUE(a->waitLog("cSceneMain::onReciveScores - Teams: 1: 0 - 2: 0 - 3: 0 - 4: 0\n"));
    a->waitScreen("a_panel", panelShown);
    const auto joined = admin.waitFor<msg::NewPlayer>();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->name, "e2e-a");
    const std::uint8_t aId = joined->id;
    a->key("2");
    std::optional<msg::PlayerJoin> aJoin;
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        aJoin = admin.waitFor<msg::PlayerJoin>(100ms);
        return aJoin && aJoin->id == aId;
    }, 10s));
    EXPECT_EQ(aJoin->team, 2);
    a->waitScreen("a_game", gameViewShown);

    // B watches: an empty password field joins as a spectator.
    b = startGame("b", "e2e-b");
    answerPassword(*b, "b", "");
    EXPECT_TRUE(b->waitLog("Response: 5"));
    EXPECT_TRUE(b->waitLog("cSceneMain::onReciveScores - Teams: 1: 0 - 2: 0 - 3: 0 - 4: 0\n"));
    b->waitScreen("b_game", gameViewShown);

    // Steering: 60 pixels count once at sensitivity 0.9 (three counts: -9.33);
    // then the brake. The server adds the steering to the paddle's speed, so
    // a move made while a collision still pushes the paddle is tried again
    // once friction has brought it to rest.
    std::optional<msg::PlayerPos> pos;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0)
            testing_support::pumpFor(2500ms);
        admin.received().clear();
        a->xdo({"mousemove_relative", "--", "60", "0"});
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            pos = admin.waitFor<msg::PlayerPos>(100ms);
            return pos && pos->id == aId;
        }, 10s));
        if (std::fabs(pos->speed + 3.109f) <= 0.01f)
            break;
    }
    EXPECT_NEAR(pos->speed, -3.109, 0.01);
    a->xdo({"mousedown", "1"});
    a->xdo({"mouseup", "1"});
    for (std::uint8_t brake : {1, 0}) {
        std::optional<msg::PlayerState> state;
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            state = admin.waitFor<msg::PlayerState>(100ms);
            return state && state->id == aId;
        }, 10s));
        EXPECT_EQ(state->brake, brake);
    }

    // A leaves through the team panel; B sees it go.
    const std::size_t bLog = b->logSize();
    a->key("Escape");
    a->waitScreen("a_panel_again", panelShown);
    a->key("q");
    a->waitScreen("a_login", loginShown);
    EXPECT_TRUE(b->waitLog("cSceneMain::onRecivePlayerQuit - PlayerID: " + std::to_string(aId) +
                               " - Playername: e2e-a\n",
                           bLog));

    // The server shuts down: B is back at the login with the status.
    server.signal(SIGTERM);
    EXPECT_TRUE(b->waitLog("cSceneMain::onReciveShutdown\n"));
    b->waitScreen("b_shutdown", [](const e2e::Image& s) {
        return loginShown(s) && count(s, 380, 618, 984, 660, statusColour) > 20;
    });

    for (e2e::GameRun* run : {a.get(), b.get()}) {
        EXPECT_TRUE(run->requestClose());
        EXPECT_EQ(run->game().waitForExit(15s), 0);
        EXPECT_EQ(run->game().standardError(), "");
    }
}

} // namespace
