// The lobby in the real game program under a private X server, driven with
// xdotool, in a network namespace of its own: the fake master's list with
// pings and the newer-version notice, the chat over ngircd with a bot, the
// local list from a real server's discovery answer, a double click that
// joins, a second visit after the game, and hostile masters and IRC servers
// that cost seconds at most. Texts are read off the screen letter by letter
// through the archive's glyph sheets.
#include <ClanLib/core.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/archive_entries.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/sheet_font.h"
#include "tests/fakes/fake_master.h"
#include "tests/fakes/irc_bot.h"
#include "tests/fakes/ngircd_runner.h"
#include "tests/fakes/scripted_irc_server.h"
#include "tests/support/server_process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FakeMaster;
using testing_support::freePort;

constexpr int tolerance = 12;
constexpr std::uint32_t activeMode = 0x7cdc28;
constexpr std::uint32_t buttonNormal = 0xad6117;
constexpr std::uint32_t buttonHover = 0xf09028;
constexpr std::uint32_t rowInk = 0x202020;
constexpr std::uint32_t chatInfo = 0x0e1878;
constexpr std::uint32_t ownLine = 0x640000;

int count(const e2e::Image& s, int left, int top, int right, int bottom, std::uint32_t rgb, int tol = tolerance)
{
    return e2e::countColour(s, left, top, right - left, bottom - top, rgb, tol);
}

// Row k (0-based) of the server list: its ink between two x positions.
int rowInkIn(const e2e::Image& s, int k, int left, int right)
{
    const int top = 169 + 16 * k;
    return count(s, left, top, right, top + 16, rowInk, 24);
}

// A font of the archive with its glyph sheet.
struct Lettering {
    e2e::SheetFont font;
    e2e::Image sheet;

    Lettering(const std::string& name, const std::string& file)
        : font(e2e::sheetFont(FLOECLASH_ARCHIVE, name, file)),
          sheet(e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, font.sheetFile)))
    {
    }
    std::string find(const e2e::Image& s, const e2e::TextOnScreen& want) const
    {
        return e2e::findText(s, font, sheet, want);
    }
};

// The list's rows, the chat box's lines (dark, drawn from font 3's plain
// twin) and the lobby's big letters.
struct LobbyFonts {
    Lettering rows{"TreeViewItem/font", "resGui.xml"};
    Lettering chat{"103", "resFonts.xml"};
    Lettering big{"2", "resFonts.xml"};
};

const LobbyFonts& fonts()
{
    static const LobbyFonts loaded = [] {
        CL_SetupCore core;
        return LobbyFonts{};
    }();
    return loaded;
}

// Where the list's columns start, from its left edge.
constexpr int columnStart[] = {0, 280, 370, 500, 630, 700};

// The text of one cell of the list, or what is missing.
std::string cellFault(const e2e::Image& s, int row, int column, const std::string& text)
{
    return fonts().rows.find(s, {text, 101 + columnStart[column], 170 + 16 * row, rowInk});
}

// The given cells of a row (an empty text is not checked): empty when all show.
std::string rowFaults(const e2e::Image& s, int row, const std::vector<std::string>& cells)
{
    std::string faults;
    for (std::size_t column = 0; column < cells.size(); ++column)
        if (!cells[column].empty())
            if (const std::string fault = cellFault(s, row, static_cast<int>(column), cells[column]); !fault.empty())
                faults += fault + "\n";
    return faults;
}

// A ping over loopback: a number below 100 (mostly "0" or "1"; a busy
// machine has shown 9).
bool pingShown(const e2e::Image& s, int row)
{
    for (int ms = 0; ms < 100; ++ms)
        if (cellFault(s, row, 4, std::to_string(ms)).empty())
            return true;
    return false;
}

// A chat line's text (right of any nickname) among the chat box's `newest`
// lines.
bool chatLineShown(const e2e::Image& s, const std::string& text, std::uint32_t rgb = chatInfo, int newest = 4)
{
    for (int k = 0; k < newest; ++k)
        if (fonts().chat.find(s, {text, 96 + 125, 695 - 16 * (k + 1), rgb}).empty())
            return true;
    return false;
}

// The white line of a join, centred over the screen.
std::string connectingFault(const e2e::Image& s)
{
    const std::string text = "connecting to server...";
    return fonts().big.find(s, {text, 512 - fonts().big.font.width(text) / 2, 200, 0xffffff});
}

std::string httpReply(const std::string& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body; }

class LobbyRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        run_ = std::make_unique<e2e::GameRun>("floeclash_lobby_e2e", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
        // The join's white line lasts a few frames: each is looked at.
        run_->countFrames(FLOECLASH_SWAP_COUNTER);
    }

    void configure(std::uint16_t masterPort, const std::string& masterHost = "127.0.0.1")
    {
        run_->writeConfig("<client nick=\"e2e\" lobbymode=\"0\" masterhost=\"" + masterHost + "\" masterport=\"" +
                          std::to_string(masterPort) + "\" broadcast=\"127.255.255.255\"/>");
    }

    // Past the intro to the login screen, the lobby slid away.
    void skipIntro()
    {
        run_->pastIntro("login", [&](const e2e::Image& s) { return atLogin(s); });
    }

    // F3 until the lobby stands still ([Cancel] drawn at its place).
    e2e::Image openLobby(const std::string& name)
    {
        run_->key("F3");
        return run_->waitScreen(name, [](const e2e::Image& s) {
            return count(s, 420, 480, 580, 515, buttonNormal) + count(s, 420, 480, 580, 515, buttonHover) > 30;
        });
    }

    // Esc; the update thread has ended within the limit, then the login
    // screen is back.
    void escapeToLogin(std::chrono::milliseconds limit)
    {
        const std::size_t from = run_->logSize();
        const auto start = std::chrono::steady_clock::now();
        run_->key("Escape");
        EXPECT_TRUE(run_->waitLog("Lobby Update Thread finished!\n", from, limit + 1s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit);
        run_->waitScreen("back", [&](const e2e::Image& s) { return atLogin(s); });
    }

    bool atLogin(const e2e::Image& s) const
    {
        return e2e::comparePoints(s, background_, 0, 0, {{300, 250}, {512, 300}, {800, 330}, {200, 20}}).empty();
    }

    void closeGame()
    {
        ASSERT_TRUE(run_->requestClose());
        EXPECT_EQ(run_->game().waitForExit(30s), 0);
    }

    std::unique_ptr<e2e::GameRun> run_;
    const e2e::Image background_ = e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, "textures/4.png"));
};

TEST_F(LobbyRun, ListsChatsJoinsLocallyAndSlidesBack)
{
    testing_support::NgircdRunner ngircd;
    testing_support::IrcBot bot(ngircd.port(), "bot", "#floetest");

    const std::uint16_t gamePort = freePort();
    testing_support::ServerProcess server;
    server.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(gamePort) + "\" mode=\"1\" name=\"LAN Server\"/>");
    server.start();
    ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();

    const std::uint16_t closedPort = freePort();
    const std::string address = "127.0.0.1:" + std::to_string(gamePort);
    FakeMaster master(httpReply("Newest Version;7\n127.0.0.1;#floetest;fc_;16;" + std::to_string(ngircd.port()) +
                                "\n" + address + ";E2E Server;0;0;4;8\n127.0.0.1:" + std::to_string(closedPort) +
                                ";Dead Server;1;0;4;8\n"));
    configure(master.port());
    ASSERT_TRUE(run_->start());
    skipIntro();

    // open: one list request, as the master expects it.
    std::size_t from = run_->logSize();
    openLobby("open");
    ASSERT_TRUE(run_->waitLog("Lobby Update Thread running...\n", from));
    ASSERT_TRUE(master.waitForRequests(1));
    EXPECT_EQ(master.requests()[0], "GET /cgi-bin/RERIVODE.PL?list&v=6 HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: "
                                    "FLOECLASH/1.0 (127.0.0.1)\r\nAccept: */*;\r\n\r\n");

    // list: two rows, pinged; the dead one "999"; headers, notice, [Internet].
    // A refresh pings each of at most two rows once, so its "Pinging"
    // lines stay below the program's limit of five console lines a second
    // from one source, here and in the refreshes below.
    ASSERT_TRUE(run_->waitLog("Refreshing serverlist done!\n", from));
    ASSERT_TRUE(run_->waitLog("Pinging: 127.0.0.1 - Port: " + std::to_string(closedPort) + "\n", from));
    const std::vector<std::string> listed = {"E2E Server", "0/4", "0/8", address, "", "no"};
    const std::vector<std::string> dead = {"Dead Server", "1/4", "0/8", "127.0.0.1:" + std::to_string(closedPort),
                                           "999", "no"};
    const e2e::Image list = run_->waitScreen("list", [&](const e2e::Image& s) {
        return rowFaults(s, 0, listed).empty() && pingShown(s, 0) && rowFaults(s, 1, dead).empty();
    });
    EXPECT_EQ(rowFaults(list, 0, listed), "");
    EXPECT_TRUE(pingShown(list, 0));
    EXPECT_EQ(rowFaults(list, 1, dead), "");
    EXPECT_EQ(rowInkIn(list, 2, 100, 900), 0);                       // no third row
    EXPECT_GT(count(list, 105, 137, 900, 160, 0x000000, 8), 50);    // black headers
    EXPECT_GT(count(list, 630, 60, 900, 85, 0xe08c14, 40), 20);      // orange notice
    EXPECT_GT(count(list, 100, 88, 280, 123, activeMode), 30);       // [Internet] active

    // chat: the bot sees the join and talks; its line shows black.
    ASSERT_TRUE(bot.waitFor("JOIN", 10s));
    EXPECT_TRUE(bot.waitFor("fc_e2e"));
    bot.say("hello lobby");
    run_->waitScreen("chat", [](const e2e::Image& s) {
        return chatLineShown(s, "Entered Floeclash chat!") && chatLineShown(s, "hello lobby", 0x000000, 1);
    });

    // type: the line goes to the channel, shows in its own colour; the input empties.
    run_->click(300, 725);
    run_->type("hi bot");
    run_->key("Return");
    EXPECT_TRUE(bot.waitFor("PRIVMSG #floetest :hi bot"));
    run_->waitScreen("typed", [](const e2e::Image& s) {
        return chatLineShown(s, "hi bot", ownLine, 1) && count(s, 96, 715, 905, 737, rowInk, 24) == 0;
    });

    // local: no new master request; the real server's row, pinged.
    // "<10" until the ping replaces it.
    const std::vector<std::string> lan = {"LAN Server", "", "", address};
    std::vector<std::string> discovered = lan;
    discovered.push_back("<10");
    from = run_->logSize();
    run_->click(190, 70);
    run_->waitScreen("discovered", [&](const e2e::Image& s) { return rowFaults(s, 0, discovered).empty(); });
    ASSERT_TRUE(run_->waitLog("Pinging: 127.0.0.1 - Port: " + std::to_string(gamePort) + "\n", from));
    EXPECT_EQ(master.requests().size(), 1u);
    const e2e::Image local = run_->waitScreen("local", [&](const e2e::Image& s) {
        return count(s, 100, 53, 280, 87, activeMode) > 30 && rowFaults(s, 0, lan).empty() && pingShown(s, 0) &&
               rowInkIn(s, 1, 100, 900) == 0;
    });
    EXPECT_EQ(rowFaults(local, 0, lan), "");

    // join: a double click; the white line while the lobby slides away (a
    // few frames: the game is held while each screenshot is taken and runs
    // on one frame between two); the
    // chat quits, the server sees the player.
    from = run_->logSize();
    run_->click(200, 176);
    std::this_thread::sleep_for(300ms); // two clicks, not the X server's double click
    run_->hold();
    run_->click(200, 176);
    const e2e::Image connecting =
        run_->waitScreenHeld("connecting", [](const e2e::Image& s) { return connectingFault(s).empty(); });
    EXPECT_EQ(connectingFault(connecting), "");
    EXPECT_TRUE(bot.waitFor("QUIT", 1s)) << "no QUIT within 1 s of the game running on after the join";
    ASSERT_TRUE(run_->waitLog("trying to connect to server\n", from));
    EXPECT_TRUE(server.waitForOutput("Client JoinGame - Nickname: e2e")) << server.output();
    std::string config = run_->config();
    EXPECT_NE(config.find("lobbymode=\"1\""), std::string::npos) << config;
    EXPECT_NE(config.find("masterhost=\"127.0.0.1\""), std::string::npos) << config;

    // again: from the team panel ("q") back to the login screen, "xyz" typed
    // into the nickname field, F3: the list fills again and none of those
    // keys reached the chat input.
    const auto visitAgain = [&](const std::string& name) {
        run_->waitScreen(name + "-team", [](const e2e::Image& s) {
            return count(s, 330, 600, 470, 640, buttonNormal) + count(s, 330, 600, 470, 640, buttonHover) > 30;
        });
        run_->key("q");
        run_->waitScreen(name + "-left", [&](const e2e::Image& s) { return atLogin(s); });
        run_->click(700, 440);
        run_->type("xyz");
        const std::size_t visit = run_->logSize();
        openLobby(name);
        EXPECT_TRUE(run_->waitLog("Pinging: 127.0.0.1 - Port: " + std::to_string(gamePort) + "\n", visit));
        const e2e::Image again = run_->waitScreen(
            name + "-list", [&](const e2e::Image& s) { return rowFaults(s, 0, lan).empty() && pingShown(s, 0); });
        EXPECT_EQ(rowFaults(again, 0, lan), "") << name;
        EXPECT_EQ(count(again, 96, 715, 905, 737, rowInk, 24), 0) << name << ": the chat input is not empty";
    };
    visitAgain("again");

    // The double click leaves the list with the keyboard; [Connect] leaves
    // it with the chat input, whose keys must stop with the lobby.
    run_->click(200, 176);
    run_->click(300, 725);
    run_->click(825, 497);
    EXPECT_TRUE(server.waitForOutput("Client JoinGame - Nickname: e2exyz")) << server.output();
    visitAgain("again-connect");

    closeGame();
}

// The game's resident memory in KiB, from /proc.
long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

TEST_F(LobbyRun, HostileMasterAndChatServerCostSecondsAtMost)
{
    // A chat server that refuses every nickname and floods its client.
    std::string burst = ":srv 353 probe\r\nMODE\r\n:p\r\n" + std::string(1 << 20, 'a') + "\n";
    for (int i = 0; i < 50; ++i)
        burst += ":v!u@h PRIVMSG fc_e2e :\x01VERSION\x01\r\n";
    burst += ":" + std::string(2000, 'x') + " PRIVMSG #floetest :long prefix\r\n";
    testing_support::ScriptedIrcServer irc({{"", burst}, {"NICK", ":srv 433 * x :Nickname is already in use\r\n"}});

    // 300 rows to closed ports among unusable addresses.
    const std::uint16_t closedPort = freePort();
    std::string body = "Newest Version;99999999999999999999\n127.0.0.1;#floetest;fc_;16;" + std::to_string(irc.port()) +
                       "\n::;Bad;0;0;4;8\n:;Bad;0;0;4;8\n;Bad;0;0;4;8\nh:0;Bad;0;0;4;8\nh:99999;Bad;0;0;4;8\n" +
                       std::string(300, 'h') + ";Bad;0;0;4;8\n";
    for (int i = 0; i < 300; ++i)
        body += "127.0.0." + std::to_string(1 + i % 200) + ":" + std::to_string(closedPort) + ";S" + std::to_string(i) +
                ";0;0;4;8\n";
    FakeMaster master(httpReply(body));
    configure(master.port());
    // Freed memory goes back at once, so that the resident size means what
    // the game holds, not the sanitizer's quarantine.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ASSERT_TRUE(run_->start(
        {}, {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0:quarantine_size_mb=0"}}));
    skipIntro();
    const long rssBefore = residentKiB(run_->game().pid());

    std::size_t from = run_->logSize();
    openLobby("hostile-open");
    ASSERT_TRUE(run_->waitLog("Refreshing serverlist done!\n", from));
    EXPECT_TRUE(irc.waitForLines("NICK", 10, 10s));
    EXPECT_TRUE(irc.waitForLines("QUIT", 1, 5s));
    EXPECT_EQ(irc.countLines("NICK"), 10u);
    EXPECT_LE(irc.countLines("NOTICE"), 1u); // one CTCP answer in the flood at most
    run_->waitScreen("hostile-nick", [](const e2e::Image& s) { return chatLineShown(s, "No free chat nickname!"); });
    // The first valid row, pinged in vain.
    const std::vector<std::string> first = {"S0", "0/4", "0/8", "127.0.0.1:" + std::to_string(closedPort), "999", "no"};
    run_->waitScreen("hostile-rows", [&](const e2e::Image& s) { return rowFaults(s, 0, first).empty(); });

    // The screen keeps following the pointer.
    run_->xdo({"mousemove", "500", "497"});
    run_->waitScreen("hostile-hover", [](const e2e::Image& s) { return count(s, 420, 480, 580, 515, buttonHover) > 30; },
                     1500ms);
    run_->xdo({"mousemove", "600", "300"});
    run_->waitScreen("hostile-unhover", [](const e2e::Image& s) { return count(s, 420, 480, 580, 515, buttonNormal) > 30; },
                     1500ms);
    const std::string log = run_->game().standardOutput().substr(from);
    std::size_t pings = 0;
    for (std::size_t at = log.find("Pinging:"); at != std::string::npos; at = log.find("Pinging:", at + 1))
        ++pings;
    EXPECT_LE(pings, 256u);

    escapeToLogin(2s);
    const long rssAfter = residentKiB(run_->game().pid());
    EXPECT_LT(rssAfter - rssBefore, 64 * 1024) << rssBefore << " -> " << rssAfter;
    closeGame();
}

TEST_F(LobbyRun, EscDuringASilentMasterReturnsAtOnce)
{
    FakeMaster master(FakeMaster::Behaviour::Silent);
    configure(master.port());
    ASSERT_TRUE(run_->start());
    skipIntro();
    openLobby("silent-open");
    ASSERT_TRUE(master.waitForRequests(1));
    escapeToLogin(1s);
    closeGame();
}

} // namespace
