// The real game program under a private X server, driven with xdotool,
// logging in to real dedicated servers, a scripted server and its own
// embedded server on 127.0.0.1. Each program runs in a temporary directory;
// screenshots are checked by colour counts and against the archive's images.
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <ClanLib/core.h>

#include "client/login/login_reply.h"
#include "protocol/message_records.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/password_dialog.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/sheet_font.h"
#include "tests/e2e/x_session.h"
#include "tests/e2e/xvfb.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ScriptClient;
using testing_support::ServerProcess;

namespace {

constexpr std::uint32_t statusColour = 0xff390a;
constexpr std::uint32_t labelColour = 0xad6117;
constexpr std::uint32_t fieldColour = 0xae9418;
constexpr std::uint32_t greyColour = 0x616161;
constexpr int tolerance = 10;

e2e::Image archiveImage(const std::string& entry) { return e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, entry)); }

// Points of the background away from every text, field and picture.
const std::vector<e2e::PixelPoint> backgroundPoints = {{300, 250}, {512, 300}, {800, 330}, {600, 380},
                                                       {950, 600}, {100, 640}, {512, 700}, {980, 760}};

int count(const e2e::Image& s, int left, int top, int right, int bottom, std::uint32_t rgb)
{
    return e2e::countColour(s, left, top, right - left, bottom - top, rgb, tolerance);
}

int statusPixels(const e2e::Image& s) { return count(s, 380, 618, 985, 661, statusColour); }

// The team panel: its "Spectator" label, hovered or not.
bool panelShown(const e2e::Image& s)
{
    return count(s, 330, 600, 470, 640, 0xAD6117) + count(s, 330, 600, 470, 640, 0xF09028) >= 30;
}
// The game view alone: neither the login screen's labels nor the team panel.
bool gameViewShown(const e2e::Image& s)
{
    return count(s, 38, 404, 330, 470, labelColour) == 0 &&
           count(s, 330, 600, 470, 640, 0xAD6117) + count(s, 330, 600, 470, 640, 0xF09028) < 5;
}

// The leftmost column of the status text; the texts differ in length.
int statusLeft(const e2e::Image& s)
{
    for (int x = 380; x < 985; ++x)
        if (count(s, x, 618, x + 1, 661, statusColour) > 0)
            return x;
    return -1;
}

// The password dialog fully slid in.
bool passwordDialogShown(const e2e::Image& s) { return e2e::passwordDialogShown(s, FLOECLASH_ARCHIVE); }

bool mostlyBlack(const e2e::Image& s, int top, int bottom)
{
    const int black = count(s, 0, top, 1024, bottom, 0x000000);
    return black * 10 >= 1024 * (bottom - top) * 6;
}

// A scripted game server answering each login with the next reply of its script.
class AnsweringServer {
public:
    explicit AnsweringServer(std::vector<net::Bytes> replies) : replies_(std::move(replies))
    {
        session_.startListen("0");
        session_.subscribe(msg::channelOf(msg::Kind::LoginRequest), [this](const net::Bytes&, const net::ConnectionHandle& from) {
            if (next_ < replies_.size())
                from.send(msg::channelOf(msg::Kind::Login), replies_[next_++]);
        });
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(session_.listenPort()); }

private:
    net::Session session_{"Floeclash"};
    std::vector<net::Bytes> replies_;
    std::size_t next_ = 0;
};

net::Bytes refusal(std::uint8_t result, std::uint8_t version)
{
    msg::Login login;
    login.result = result;
    login.version = version;
    login.adminId = 0;
    return msg::encode(login);
}

class LoginRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        run_ = std::make_unique<e2e::GameRun>("floeclash_login_e2e", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
    }

    // The game with nick "e2e" and this "server" element.
    void startGame(const std::string& serverElement)
    {
        run_->writeConfig("<client nick=\"e2e\"/>" + serverElement);
        ASSERT_TRUE(run_->start());
    }

    // Past the intro to the login screen.
    void skipIntro()
    {
        run_->pastIntro("login", [&](const e2e::Image& s) {
            return e2e::comparePoints(s, background_, 0, 0, backgroundPoints).empty() &&
                   count(s, 38, 404, 330, 470, labelColour) > 100 && count(s, 515, 406, 700, 470, fieldColour) > 50;
        });
    }

    void click(int x, int y) { run_->click(x, y); }
    void key(const std::string& name) { run_->key(name); }
    // From the team panel: Esc to the game view, Esc back, Q leaves the game.
    void leaveFromPanel(const std::string& name)
    {
        key("Escape");
        waitScreen(name + "_game", gameViewShown);
        key("Escape");
        waitScreen(name + "_panel", panelShown);
        key("q");
    }
    void type(const std::string& text) { run_->type(text); }
    void retype(int x, int y, const std::string& text) { run_->retype(x, y, text); }
    e2e::Image waitScreen(const std::string& name, const std::function<bool(const e2e::Image&)>& ok)
    {
        return run_->waitScreen(name, ok);
    }
    bool waitLog(const std::string& text, std::size_t from = 0) { return run_->waitLog(text, from); }
    std::size_t logSize() const { return run_->logSize(); }

    // Status text shown, and not the one seen before.
    int waitStatus(const std::string& name, int previousLeft)
    {
        const e2e::Image s = waitScreen(name, [&](const e2e::Image& shot) {
            return statusPixels(shot) > 20 && statusLeft(shot) != previousLeft;
        });
        return statusLeft(s);
    }

    std::string config() const { return run_->config(); }
    e2e::ChildProcess& game() { return run_->game(); }
    std::string display() const { return run_->display(); }

    std::unique_ptr<e2e::GameRun> run_;
    const e2e::Image background_ = archiveImage("textures/4.png");
};

std::string serverElement(std::uint16_t port, const std::string& extra = "")
{
    return "<server port=\"" + std::to_string(port) + "\" " + extra + "/>";
}

// Starts a dedicated server with this "server" element in its own folder.
void startServer(ServerProcess& server, const std::string& element)
{
    server.writeFile("Floeclash.xml", element);
    server.start();
    ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();
}

TEST_F(LoginRun, IntroThenEachFailureShowsItsText)
{
    const std::uint16_t embeddedPort = testing_support::freePort();
    ServerProcess holder; // holds the port the game would host on
    startServer(holder, serverElement(embeddedPort));
    startGame(serverElement(embeddedPort));

    waitScreen("intro", [](const e2e::Image& s) {
        return mostlyBlack(s, 0, 20) && mostlyBlack(s, 748, 768) && !mostlyBlack(s, 300, 400);
    });
    skipIntro();
    EXPECT_EQ(statusPixels(e2e::screenshot(display())), 0);

    // 2: no nickname.
    std::size_t from = logSize();
    retype(700, 440, "");
    click(850, 710);
    int left = waitStatus("no_nickname", -1);
    EXPECT_TRUE(waitLog("No nickname entered\n", from));

    // 3: no server.
    from = logSize();
    retype(700, 440, "e2e");
    key("Return");
    left = waitStatus("no_server", left);
    EXPECT_TRUE(waitLog("No server entered\n", from));

    // 4: nobody listens.
    from = logSize();
    retype(700, 520, "127.0.0.1:" + std::to_string(testing_support::freePort()));
    key("Return");
    left = waitStatus("connect_failed", left);
    EXPECT_TRUE(waitLog("connect failed\n", from));

    // 10: no tutorial replay.
    click(60, 115);
    left = waitStatus("no_tutorial", left);

    // 7: the port to host on is taken.
    from = logSize();
    click(200, 710);
    left = waitStatus("cannot_host", left);
    EXPECT_TRUE(waitLog("some wierd error during connection\n", from));

    key("Escape"); // quits
    EXPECT_EQ(game().waitForExit(30s), 0);
    EXPECT_EQ(game().standardError(), "");
}

TEST_F(LoginRun, ConnectingLoggingInAndTheServersRefusals)
{
    ServerProcess open;
    const std::uint16_t openPort = testing_support::freePort();
    startServer(open, serverElement(openPort));
    const std::string openAddress = "127.0.0.1:" + std::to_string(openPort);
    startGame(serverElement(testing_support::freePort()));
    skipIntro();

    // 1: a server that does not answer.
    open.signal(SIGSTOP);
    retype(700, 520, openAddress);
    click(850, 710);
    waitScreen("connecting", [](const e2e::Image& s) {
        return count(s, 700, 675, 1024, 743, greyColour) > 30 && count(s, 40, 675, 660, 743, greyColour) > 100 &&
               count(s, 15, 12, 180, 52, greyColour) > 30;
    });
    open.signal(SIGCONT);

    // Accepted: the team panel.
    EXPECT_TRUE(open.waitForOutput("Client JoinGame - Nickname: e2e"));
    EXPECT_TRUE(waitLog("cSceneLogin::onReciveLogin - Response: 0, MyPlayerID: 0 - NumPlayers: 1\n"));
    waitScreen("panel", [&](const e2e::Image& s) {
        return panelShown(s) && count(s, 38, 404, 330, 470, labelColour) == 0;
    });
    EXPECT_NE(config().find("server=\"" + openAddress + "\""), std::string::npos) << config();
    leaveFromPanel("panel");
    waitScreen("back_from_panel", [&](const e2e::Image& s) {
        return count(s, 38, 404, 330, 470, labelColour) > 100 && statusPixels(s) == 0;
    });

    // 5: full.
    ServerProcess full;
    const std::uint16_t fullPort = testing_support::freePort();
    startServer(full, serverElement(fullPort, "maxplayers=\"2\" maxspecs=\"0\""));
    ScriptClient a, b;
    ASSERT_TRUE(a.connect(fullPort) && a.login("a"));
    ASSERT_TRUE(b.connect(fullPort) && b.login("b"));
    retype(700, 520, "127.0.0.1:" + std::to_string(fullPort));
    key("Return");
    int left = waitStatus("full", -1);

    // 11: a join password.
    ServerProcess locked;
    const std::uint16_t lockedPort = testing_support::freePort();
    startServer(locked, serverElement(lockedPort, "password=\"pw1\""));
    const auto dialogShown = passwordDialogShown;
    retype(700, 520, "127.0.0.1:" + std::to_string(lockedPort));
    key("Return");
    left = waitStatus("password", left);
    waitScreen("password_dialog", [&](const e2e::Image& s) { return dialogShown(s) && statusPixels(s) > 20; });
    key("Escape");
    waitScreen("password_left", [&](const e2e::Image& s) { return !dialogShown(s) && statusPixels(s) == 0; });

    key("Return");
    waitScreen("password_again", dialogShown);
    type("pw1");
    key("Return");
    EXPECT_TRUE(locked.waitForOutput("Client JoinGame - Nickname: e2e"));
    waitScreen("panel_password", panelShown);
    EXPECT_EQ(locked.output().find("submitted wrong password"), std::string::npos);
    leaveFromPanel("panel_password");
    waitScreen("back_again", [&](const e2e::Image& s) { return count(s, 38, 404, 330, 470, labelColour) > 100; });

    const std::size_t from = logSize();
    key("Return");
    waitScreen("password_spectator", dialogShown);
    key("Return"); // nothing typed: watch
    EXPECT_TRUE(waitLog("cSceneLogin::onReciveLogin - Response: 5", from));
    // A spectator goes straight to the game view; its Esc leaves.
    waitScreen("watching", gameViewShown);
    key("Escape");
    waitScreen("back_from_watching", [&](const e2e::Image& s) { return count(s, 38, 404, 330, 470, labelColour) > 100; });

    // 6, then 4: a server that answers with a newer version, then "already logged in".
    AnsweringServer scripted({refusal(loginresult::wrongVersion, 7), refusal(loginresult::alreadyLoggedIn, 6)});
    retype(700, 520, scripted.address());
    key("Return");
    left = waitStatus("wrong_version", -1);
    key("Return");
    waitStatus("already_logged_in", left);

    key("Escape");
    EXPECT_EQ(game().waitForExit(30s), 0);
}

// The server closes a connection that has not logged in within 10 s; the
// dialog stays, and the password typed 15 s after it opened logs in.
TEST_F(LoginRun, ThePasswordDialogWaitsPastTheServersLoginDeadline)
{
    ServerProcess locked;
    const std::uint16_t lockedPort = testing_support::freePort();
    startServer(locked, serverElement(lockedPort, "password=\"pw1\""));
    startGame(serverElement(testing_support::freePort()));
    skipIntro();

    retype(700, 520, "127.0.0.1:" + std::to_string(lockedPort));
    const std::size_t from = logSize();
    key("Return");
    waitScreen("dialog", [](const e2e::Image& s) { return passwordDialogShown(s) && statusPixels(s) > 20; });
    const auto opened = std::chrono::steady_clock::now();
    EXPECT_TRUE(locked.waitForOutput("did not log in, connection closed", 14s)) << locked.output();
    std::this_thread::sleep_for(15s - (std::chrono::steady_clock::now() - opened));
    const e2e::Image late = run_->shot("dialog_after_15s");
    EXPECT_TRUE(passwordDialogShown(late));
    EXPECT_GT(statusPixels(late), 20);

    type("pw1");
    key("Return");
    EXPECT_TRUE(locked.waitForOutput("Client JoinGame - Nickname: e2e")) << locked.output();
    EXPECT_TRUE(waitLog("cSceneLogin::onReciveLogin - Response: 0", from));
    waitScreen("panel_after_15s", panelShown);
    const std::string log = game().standardOutput().substr(from);
    EXPECT_EQ(log.find("connect failed"), std::string::npos) << log;
    // Asked for once: no second prompt on the new connection.
    const std::size_t asked = log.find("Error 4\n");
    ASSERT_NE(asked, std::string::npos) << log;
    EXPECT_EQ(log.find("Error ", asked + 1), std::string::npos) << log;
}

// Where the status line's text begins: it ends 40 pixels left of Connect's
// right edge, drawn with font 2 at half size.
int statusLeftOf(const std::string& text)
{
    static const e2e::SheetFont font = [] {
        CL_SetupCore core;
        return e2e::sheetFont(FLOECLASH_ARCHIVE, "2");
    }();
    return 984 - font.width(text, 0.5f);
}

// A server that takes the connection and never answers the login: within
// 15 s the login is given up and the status line says so, and Connect then
// logs in to a real server.
TEST_F(LoginRun, AServerThatNeverAnswersTheLoginIsGivenUp)
{
    ServerProcess open;
    const std::uint16_t openPort = testing_support::freePort();
    startServer(open, serverElement(openPort));
    startGame(serverElement(testing_support::freePort()));
    skipIntro();
    std::this_thread::sleep_for(500ms); // input right after an intro that ended by itself only ends it

    AnsweringServer mute({}); // the handshake is the session's; no Login ever
    retype(700, 520, mute.address());
    const std::size_t from = logSize();
    key("Return");
    const auto pressed = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitLog("sending user informations\n", from));
    const int expectedLeft = statusLeftOf("The server did not answer");
    const e2e::Image given = run_->waitScreen("no_answer", [&](const e2e::Image& shot) {
        return statusPixels(shot) > 20 && std::abs(statusLeft(shot) - expectedLeft) <= 8;
    }, 20s);
    const auto took = std::chrono::steady_clock::now() - pressed;
    EXPECT_GE(took, 9s);
    EXPECT_LT(took, 15s);
    EXPECT_NEAR(statusLeft(given), expectedLeft, 8);
    EXPECT_TRUE(waitLog("The server did not answer the login\n", from));
    // The menu is no longer greyed: Connect acts again.
    EXPECT_EQ(count(given, 15, 12, 180, 52, greyColour), 0);

    retype(700, 520, "127.0.0.1:" + std::to_string(openPort));
    click(850, 710);
    EXPECT_TRUE(open.waitForOutput("Client JoinGame - Nickname: e2e")) << open.output();
    EXPECT_TRUE(waitLog("cSceneLogin::onReciveLogin - Response: 0", from));
    waitScreen("panel_after_no_answer", panelShown);
}

TEST_F(LoginRun, HostingLetsOthersInAndLeavingClosesTheGameAndLeaksNoPassword)
{
    const std::uint16_t embeddedPort = testing_support::freePort();
    const std::string password(25, 'h');
    ServerProcess locked;
    const std::uint16_t lockedPort = testing_support::freePort();
    startServer(locked, serverElement(lockedPort, "password=\"pw1\""));
    startGame(serverElement(embeddedPort, "password=\"" + password + "\""));
    skipIntro();

    click(200, 710);
    EXPECT_TRUE(waitLog("Client JoinGame - Nickname: e2e\n"));
    EXPECT_TRUE(waitLog("cSceneLogin::onReciveLogin - Response: 0, MyPlayerID: 0 - NumPlayers: 1\n"));
    waitScreen("hosting", panelShown);

    ScriptClient guest;
    ASSERT_TRUE(guest.connect(embeddedPort));
    const std::optional<msg::Login> reply = guest.login("guest", password.substr(0, 19));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, loginresult::accepted);
    EXPECT_EQ(reply->players.size(), 2u);
    EXPECT_EQ(reply->adminId, 0);

    leaveFromPanel("hosting");
    EXPECT_TRUE(guest.waitForClose(10s));
    waitScreen("hosting_left", [&](const e2e::Image& s) { return count(s, 38, 404, 330, 470, labelColour) > 100; });
    ScriptClient late;
    EXPECT_FALSE(late.connect(embeddedPort));

    // Another server never sees the hosted game's password.
    retype(700, 520, "127.0.0.1:" + std::to_string(lockedPort));
    key("Return");
    waitScreen("no_leak", [&](const e2e::Image& s) { return statusPixels(s) > 20; });
    testing_support::pumpFor(300ms);
    EXPECT_EQ(locked.output().find("submitted wrong password"), std::string::npos) << locked.output();

    key("Escape"); // leaves the prompt
    waitScreen("prompt_left", [&](const e2e::Image& s) { return statusPixels(s) == 0; });
    key("Escape");
    EXPECT_EQ(game().waitForExit(30s), 0);
}

} // namespace
