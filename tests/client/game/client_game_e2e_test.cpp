// The game view end to end: the real dedicated server, a scripted admin with
// two computer players, and two real game programs (a player and a
// spectator), each under its own X server, driven with xdotool.
#include <ClanLib/core.h>

#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "protocol/message_records.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/password_dialog.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/sheet_font.h"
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

e2e::Image archiveImage(const std::string& entry)
{
    return e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, entry));
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

// `rgb` at `alpha` (0..1) over the opaque `under`.
std::uint32_t blend(std::uint32_t rgb, double alpha, std::uint32_t under)
{
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const double top = (rgb >> shift) & 0xff, below = (under >> shift) & 0xff;
        out |= static_cast<std::uint32_t>(std::lround(top * alpha + below * (1 - alpha))) << shift;
    }
    return out;
}

// The image's centre texel tinted by `tint`, over `under`.
std::uint32_t tintedCentre(const e2e::Image& image, std::uint32_t tint, std::uint32_t under)
{
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(image.height / 2) * image.width + image.width / 2) * 4];
    std::uint32_t rgb = 0;
    for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        rgb |= static_cast<std::uint32_t>(std::lround(p[i] * ((tint >> shift) & 0xff) / 255.0)) << shift;
    }
    return blend(rgb, p[3] / 255.0, under);
}

// What the running game view shows in the corners, the ring and the centre.
class GameViewPicture {
public:
    GameViewPicture() : arena_(archiveImage("textures/1.png")), paddle_(archiveImage("textures/2.png")),
                        ball_(archiveImage("textures/3.png"))
    {
    }

    // The four corner panels' fills over the arena; empty when all match.
    std::string panelFaults(const e2e::Image& s) const
    {
        const std::pair<int, int> points[] = {{70, 5}, {954, 5}, {70, 573}, {954, 573}};
        const std::uint32_t fills[] = {0x282828, 0xA40000, 0x963C14, 0xB48700};
        std::string faults;
        for (int i = 0; i < 4; ++i) {
            const auto [x, y] = points[i];
            if (!near(s.rgbAt(x, y), blend(fills[i], 0x78 / 255.0, arena_.rgbAt(x, y)), 3))
                faults += " panel " + std::to_string(i + 1);
        }
        return faults;
    }

    // During the serve countdown: the grey ball in the centre, the red
    // digit, the panels, one paddle of each team on the ring and the
    // player's name in team 2's panel.
    std::string countdownFaults(const e2e::Image& s) const
    {
        std::string faults = panelFaults(s);
        if (!near(s.rgbAt(512, 384), tintedCentre(ball_, 0xDCDCDC, arena_.rgbAt(512, 384)), 3))
            faults += " ball";
        if (count(s, 470, 296, 554, 364, 0xA41E1E, 3) < 30)
            faults += " countdown";
        const std::uint32_t teams[] = {0x3C3C3C, 0xA41E1E, 0x782D0A, 0x826400};
        for (int t = 0; t < 4; ++t)
            if (ringPixels(s, teams[t]) < 200)
                faults += " paddle of team " + std::to_string(t + 1);
        if (nameRowPixels(s) < 10)
            faults += " name row";
        return faults;
    }

    // White letters in the first name row of team 2's panel.
    static int nameRowPixels(const e2e::Image& s) { return count(s, 894, 37, 1024, 53, 0xFFFFFF, 40); }

private:
    // Pixels on the ring r 330..382 that are not the arena's and show the
    // paddle's centre in the team's colour.
    int ringPixels(const e2e::Image& s, std::uint32_t teamColour) const
    {
        int n = 0;
        for (int y = 384 - 382; y <= 384 + 382; ++y)
            for (int x = 512 - 382; x <= 512 + 382; ++x) {
                const int d2 = (x - 512) * (x - 512) + (y - 384) * (y - 384);
                if (x < 0 || y < 0 || x >= s.width || y >= s.height || d2 < 330 * 330 || d2 > 382 * 382)
                    continue;
                const std::uint32_t under = arena_.rgbAt(x, y);
                if (!near(s.rgbAt(x, y), under, 3) && near(s.rgbAt(x, y), tintedCentre(paddle_, teamColour, under), 3))
                    ++n;
            }
        return n;
    }

    e2e::Image arena_, paddle_, ball_;
};

// The team panel: its "Spectator" label, hovered or not.
bool panelShown(const e2e::Image& s)
{
    return count(s, 330, 600, 470, 640, labelColour) + count(s, 330, 600, 470, 640, 0xf09028) >= 30;
}
bool loginShown(const e2e::Image& s) { return count(s, 38, 404, 330, 470, labelColour) > 100; }
bool statusShown(const e2e::Image& s) { return count(s, 380, 618, 984, 660, statusColour) > 20; }
// The first column of the login status line's letters (the line ends at a
// fixed right edge), or -1.
int statusLeft(const e2e::Image& s)
{
    for (int x = 380; x < 984; ++x)
        for (int y = 618; y < 660; ++y)
            if (near(s.rgbAt(x, y), statusColour, 10))
                return x;
    return -1;
}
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
        run.waitScreen(name + "_password", [](const e2e::Image& s) {
            return e2e::passwordDialogShown(s, FLOECLASH_ARCHIVE) && count(s, 380, 618, 985, 661, statusColour) > 20;
        });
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
    const GameViewPicture picture;
    a = startGame("a", "e2e-a");
    answerPassword(*a, "a", "pw1");
    // The answer to the scores that the game asks for on entering: no game
    // runs yet, so the server causes no other console line of the game in
    // that second and the per-address limit cannot hold this one back (the
    // players known come with the login's answer, logged apart).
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
    a->waitScreen("a_game", [&](const e2e::Image& s) { return gameViewShown(s) && picture.panelFaults(s).empty(); });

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

    // The game starts: both screens show the serve countdown.
    // The countdown lasts a moment: both games are held from the start on,
    // then watched at once, each held while its screen is taken.
    a->hold();
    b->hold();
    admin.send(msg::StartGame{});
    ASSERT_TRUE(admin.waitFor<msg::NewRound>(10s));
    struct Watched {
        e2e::GameRun* run;
        const char* name;
        e2e::Image shot;
        bool seen = false;
    };
    Watched watched[] = {{a.get(), "a_countdown", {}}, {b.get(), "b_countdown", {}}};
    testing_support::pumpUntil([&] {
        for (Watched& w : watched)
            if (!w.seen)
                w.seen = picture.countdownFaults(w.shot = w.run->heldShot()).empty();
        testing_support::pumpFor(20ms);
        return watched[0].seen && watched[1].seen;
    }, 30s);
    for (const Watched& w : watched) {
        e2e::writePng(w.shot, (w.run->root() / "out" / (std::string(w.name) + ".png")).string());
        EXPECT_EQ(picture.countdownFaults(w.shot), "") << w.name;
    }

    // A leaves through the team panel; the server tells everyone, and B's
    // screen shows it gone (B's console line of it shares the per-address
    // limit with the computer players' events of the running game).
    admin.received().clear();
    a->key("Escape");
    a->waitScreen("a_panel_again", panelShown);
    a->key("q");
    a->waitScreen("a_login", loginShown);
    std::optional<msg::PlayerQuit> quit;
    EXPECT_TRUE(testing_support::pumpUntil([&] {
        quit = admin.waitFor<msg::PlayerQuit>(100ms);
        return quit && quit->id == aId;
    }, 10s));
    b->waitScreen("b_name_gone", [](const e2e::Image& s) { return GameViewPicture::nameRowPixels(s) == 0; });

    // The server shuts down: B is back at the login with the status.
    server.signal(SIGTERM);
    EXPECT_TRUE(b->waitLog("cSceneMain::onReciveShutdown\n"));
    const e2e::Image shutDown = b->waitScreen("b_shutdown", [](const e2e::Image& s) { return loginShown(s) && statusShown(s); });
    server.waitForExit();

    // The connection is lost: B joins the server again, which is killed.
    server.writeFile("stdout.txt", ""); // the first run's "is running!" goes
    server.start();
    ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();
    const std::size_t bAgain = b->logSize();
    b->key("Return");
    EXPECT_TRUE(b->waitLog("Error ", bAgain)); // the password is asked for
    answerPassword(*b, "b_again", "");
    EXPECT_TRUE(b->waitLog("Response: 5", bAgain));
    b->waitScreen("b_game_again", gameViewShown);
    server.signal(SIGKILL);
    const e2e::Image lost = b->waitScreen("b_lost", [&](const e2e::Image& s) {
        return loginShown(s) && statusShown(s) && statusLeft(s) != statusLeft(shutDown);
    });
    EXPECT_EQ(b->game().standardOutput().find("onReciveShutdown", bAgain), std::string::npos);
    // "Disconnected from Server" in place of "Server Shut down", both ending at the same edge.
    CL_SetupCore core;
    const e2e::SheetFont font = e2e::sheetFont(FLOECLASH_ARCHIVE, "2");
    EXPECT_NEAR(statusLeft(shutDown) - statusLeft(lost),
                font.width("Disconnected from Server", 0.5f) - font.width("Server Shut down", 0.5f), 2);

    for (e2e::GameRun* run : {a.get(), b.get()}) {
        EXPECT_TRUE(run->requestClose());
        EXPECT_EQ(run->game().waitForExit(30s), 0);
        EXPECT_EQ(run->game().standardError(), "");
    }
}

} // namespace
