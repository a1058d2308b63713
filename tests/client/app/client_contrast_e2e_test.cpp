// Every text of the game's screens reads: the real game program under a
// private X server, a real server and a scripted player, one screenshot of
// each screen, and for each text the contrast ratio (relative luminance, as
// WCAG 2 defines it) between its strokes and the pixels just around them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/archive_entries.h"
#include "tests/e2e/contrast.h"
#include "net/session.h"
#include "protocol/message_records.h"
#include "protocol/messages.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/sheet_font.h"
#include "tests/replay/replay_test_files.h"
#include "tests/fakes/fake_master.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr double target = 4.5;
// What a graphic (a paddle, a lives arc, an icon) must reach against what
// lies around it.
constexpr double graphicTarget = 3.0;

// Colours the screens give their texts.
constexpr std::uint32_t item = 0xad6117;      // labels, menu items and buttons at rest
constexpr std::uint32_t fieldText = 0xae9418; // an unfocused text field
constexpr std::uint32_t message = 0xff390a;   // the login screen's status line
constexpr std::uint32_t title = 0xf0c228;     // the boards' titles
constexpr std::uint32_t grey = 0x616161;      // what does not react
constexpr std::uint32_t panelText = 0xfff8dc; // the team panels of the game view

struct Row {
    const char* text;
    e2e::TextArea area;
    // The alpha of the text's colour where the screen draws it translucent.
    std::uint32_t alpha = 0xff;
    // A target that holds whatever the colour: a graphic's, or a text's that
    // must read by its outline where its fill cannot.
    double need = 0;
    // A text on a plate of its own reads by its fill against the plate: the
    // plate's rim against what lies round it does not count.
    bool byFill = false;
};

double ratioOf(const Row& row, const e2e::TextContrast& c) { return row.byFill ? c.fillToEdge : c.ratio(); }

// What a row's fill shows: its colour, over black where it is drawn
// translucent (on a dark ground it shows little more).
e2e::TextArea shownArea(const Row& row)
{
    e2e::TextArea area = row.area;
    area.rgb = 0;
    for (int shift : {16, 8, 0})
        area.rgb |= (row.area.rgb >> shift & 0xff) * row.alpha / 0xff << shift;
    return area;
}

// A text drawn translucent over a dark ground cannot read better than its
// colour at that alpha over black does against black. Such a row must come
// within a tenth of that ceiling; every other row must reach the target.
double targetOf(const Row& row)
{
    if (row.need > 0)
        return row.need;
    const double ceiling = e2e::contrastRatio(e2e::relativeLuminance(shownArea(row).rgb), e2e::relativeLuminance(0));
    return std::min(target, 0.9 * ceiling);
}

struct Screen {
    const char* name;
    std::vector<Row> rows;
    // Boxes that must not show the first row's colour before the screen counts
    // as settled (texts that shrink into place).
    std::vector<e2e::TextArea> clear = {};
};

const Screen login = {"login",
                      {{"Nickname:", {35, 415, 200, 460, item}},
                       {"Server:", {135, 505, 255, 545, item}},
                       {"server address", {510, 505, 800, 545, fieldText}},
                       {"[Options]", {10, 18, 90, 42, item}},
                       {"[Replays]", {10, 60, 90, 84, item}},
                       {"[Tutorial]", {10, 102, 90, 126, item}},
                       {"[Exit]", {895, 18, 950, 42, item}},
                       {"Retry", {690, 690, 900, 735, item}},
                       {"Start Game", {35, 690, 215, 735, item}},
                       {"status line", {600, 615, 990, 650, message}}}};

// The small texts of the options board and the replay browser's list lie on
// white tags, without the outline: they read by their fill.
const Screen options = {"options",
                        {{"Options", {425, 128, 600, 175, title}},
                         {"[Credits]", {728, 115, 795, 132, item}, 0xff, target, true},
                         {"VERSION: 1.6", {755, 145, 866, 162, 0x000000}},
                         {"[ Full Screen ]", {145, 135, 298, 180, item}},
                         {"Full Screen", {176, 147, 266, 173, item}, 0xff, target, true},
                         {"Speed:", {335, 220, 420, 246, item}},
                         {"speed bar", {520, 222, 760, 246, item}},
                         {"Mode:", {343, 278, 418, 304, item}},
                         {"mode name", {518, 282, 620, 299, item}},
                         {"Volume:", {280, 353, 380, 379, item}},
                         {"volume bar", {520, 355, 760, 379, item}},
                         {"Pitch:", {338, 411, 408, 437, item}},
                         {"pitch name", {518, 415, 610, 432, item}},
                         {"Custom Music:", {175, 476, 312, 499, item}},
                         {"[More Options]", {148, 555, 325, 583, item}},
                         {"[ OK ]", {630, 555, 718, 587, item}}}};

const Screen moreOptions = {"more_options",
                            {{"Max", {268, 224, 306, 241, item}},
                             {"players:", {368, 224, 440, 241, item}},
                             {"player limit", {546, 224, 566, 244, item}},
                             {"spectators:", {599, 224, 694, 241, item}},
                             {"spectator limit", {836, 224, 856, 244, item}},
                             {"power-ups", {268, 277, 456, 294, item}},
                             {"Mode:", {268, 327, 323, 344, item}},
                             {"server mode", {393, 327, 575, 344, item}},
                             {"Server Name:", {158, 377, 273, 394, item}},
                             {"server name", {458, 377, 600, 394, item}},
                             {"auto recording", {258, 472, 465, 489, item}}}};

const Screen replays = {"replays",
                        {{"Replays", {425, 115, 600, 160, title}},
                         {"..up..", {98, 186, 135, 201, grey}, 0xff, target, true},
                         {"selected replay", {118, 211, 240, 227, 0x468246}, 0xff, target, true},
                         {"replay", {118, 236, 225, 252, item}, 0xff, target, true},
                         {"..down..", {98, 283, 160, 302, grey}, 0xff, target, true},
                         {"[Play]", {98, 660, 152, 682, item}},
                         {"[Delete]", {418, 660, 492, 682, item}},
                         {"[Close]", {738, 660, 802, 682, item}}}};

const Screen lobby = {"lobby",
                      {{"[Local]", {98, 62, 152, 80, item}},
                       {"[Internet]", {98, 97, 174, 115, 0x7cdc28}},
                       {"column headers", {103, 137, 886, 156, 0x000000}},
                       {"server row", {103, 160, 886, 180, 0x202020}},
                       {"[Refresh]", {98, 489, 170, 507, item}},
                       {"[Cancel]", {418, 489, 482, 507, item}},
                       {"[Connect]", {738, 489, 812, 507, grey}},
                       {"chat line", {219, 678, 540, 695, 0x0f1979, 60}}}};

const Screen team = {"team",
                     {{"Select your team:", {420, 150, 605, 182, 0x82461e}},
                      {"Team 1", {295, 218, 370, 240, 0x000000}},
                      {"member of team 1", {298, 240, 420, 262, 0xf0f0f0}},
                      {"Team 2", {522, 218, 597, 240, 0xdc0000}},
                      {"Team 3", {295, 406, 370, 428, 0x782d0a}},
                      {"Team 4", {522, 406, 597, 428, 0x785a00}},
                      {"Spectator", {328, 620, 416, 645, item}},
                      {"Quit", {596, 620, 641, 645, item}},
                      {"team name", {155, 700, 212, 723, 0x000000}},
                      {"difficulty", {355, 700, 405, 723, item}},
                      {"Add", {576, 700, 618, 723, item}},
                      {"Remove", {716, 700, 792, 723, item}}}};

const Screen game = {"game",
                     {{"team 1 panel", {8, 10, 80, 26, panelText}},
                      {"team 2 panel", {892, 10, 964, 26, panelText}},
                      {"name in team 2's panel", {892, 37, 990, 53, panelText}},
                      {"team 3 panel", {8, 578, 80, 594, panelText}},
                      {"name in team 4's panel", {892, 605, 994, 621, panelText}},
                      {"team 4 panel", {892, 578, 964, 594, panelText}},
                      {"log, team change", {178, 8, 846, 80, 0xdc143c}},
                      {"log, chat", {178, 8, 846, 80, 0xe6b40a}}}};

const Screen chatLine = {"chat_line", {{"chat line", {18, 740, 200, 762, 0xf09028}}}};

// The history draws its lines at alpha 0xC8 over deep water: its red can
// reach no more than 3.48 against black.
const Screen history = {"history", {{"chat history, chat", {28, 500, 600, 668, 0xe6c864, 50}, 0xc8},
                                    {"chat history, team change", {28, 500, 600, 668, 0xdc503c, 50}, 0xc8}}};

// A replay that ends in team 2's win.
const Screen gameOver = {"game_over",
                         {{"Game Over", {330, 200, 700, 285, 0xa41e1e}}, {"Team 2 Won!", {300, 300, 730, 365, 0xa41e1e}}},
                         {{150, 120, 300, 420, 0xa41e1e}, {730, 120, 880, 420, 0xa41e1e}}};

// Four players of the black team round the ring of a replay, their names
// shown: the arcs' black edges and the grey names on every part of the arena.
// Each arc runs from 10 degrees before its paddle to 9 after it (10 lives);
// the names (grey at alpha 0xDC) show about 0x6C6C6C on the ice.
const Screen ring = {"ring",
                     {{"black arc, top", {300, 0, 440, 100, 0x000000, 12}, 0xff, graphicTarget},
                      {"black arc, left", {100, 300, 150, 440, 0x000000, 12}, 0xff, graphicTarget},
                      {"black arc, right", {880, 300, 930, 440, 0x000000, 12}, 0xff, graphicTarget},
                      {"black arc, bottom", {250, 650, 400, 768, 0x000000, 12}, 0xff, graphicTarget},
                      {"black name, top", {325, 108, 420, 138, 0x6c6c6c, 30}, 0xff, target},
                      {"black name, left", {185, 375, 280, 405, 0x6c6c6c, 30}, 0xff, target},
                      {"black name, right", {760, 375, 845, 405, 0x6c6c6c, 30}, 0xff, target},
                      {"black name, bottom", {325, 640, 420, 670, 0x6c6c6c, 30}, 0xff, target}}};

replay_test::Bytes blackRing()
{
    const auto header = replay::encodeHeader();
    replay_test::Bytes out(header.begin(), header.end());
    const auto add = [&](msg::Kind kind, const replay_test::Bytes& payload) {
        replay::encodeRecord(out, 0, static_cast<std::uint8_t>(kind), payload);
    };
    add(msg::Kind::Scores, msg::encode(msg::Scores{}));
    const struct {
        const char* name;
        float angle;
    } seats[] = {{"Northwind", 240}, {"Westwind", 180}, {"Eastwind", 0}, {"Southwind", 120}};
    std::uint8_t id = 0;
    for (const auto& seat : seats) {
        add(msg::Kind::NewPlayer, msg::encode(msg::NewPlayer{id, seat.name}));
        add(msg::Kind::PlayerJoin, msg::encode(msg::PlayerJoin{id, 1, 10, seat.angle, 0}));
        ++id;
    }
    add(msg::Kind::Ball, msg::encode(msg::Ball{{0, 512, 384, 0, 0}, 0}));
    replay::encodeRecord(out, 60000, replay::endRecordKind, {});
    return out;
}

// A player waiting in the game view of a server whose admin is another
// player: the waiting text in the admin prompt's dark red, on the ice's lower
// half.
const Screen adminWait = {"admin_wait",
                          {{"Wait till admin", {380, 495, 650, 530, 0xa41e1e}, 0xff, target},
                           {"admin's name", {380, 535, 650, 570, 0xa41e1e}, 0xff, target},
                           {"starts new game", {380, 575, 650, 610, 0xa41e1e}, 0xff, target}}};

// A player out of play who chose team 1 for the next game: a faded white
// (alpha 0x8C) on the dark plate under it in team 1's box, where it shows
// about 0x868B92.
const Screen teamWaiting = {"team_waiting",
                            {{"waiting player in team 1", {298, 238, 400, 262, 0x868b92, 12}, 0xff, target, true}}};

// The password prompt, slid in: its small line at scale 0.3, on a white tag.
const Screen password = {"password",
                         {{"This server needs", {418, 328, 640, 364, item}},
                          {"(Press enter to join spectators)", {418, 424, 600, 444, item}, 0xff, target, true}}};

replay_test::Bytes wonByTeamTwo()
{
    const auto header = replay::encodeHeader();
    replay_test::Bytes out(header.begin(), header.end());
    const auto add = [&](std::int32_t time, msg::Kind kind, const replay_test::Bytes& payload) {
        replay::encodeRecord(out, time, static_cast<std::uint8_t>(kind), payload);
    };
    add(0, msg::Kind::Scores, msg::encode(msg::Scores{}));
    add(0, msg::Kind::NewPlayer, msg::encode(msg::NewPlayer{0, "Ann"}));
    add(0, msg::Kind::PlayerJoin, msg::encode(msg::PlayerJoin{0, 2, 10, 270, 0}));
    add(0, msg::Kind::Ball, msg::encode(msg::Ball{{0, 512, 384, 0, 0}, 0}));
    add(300, msg::Kind::GameOver, msg::encode(msg::GameOver{2, 0}));
    replay::encodeRecord(out, 60000, replay::endRecordKind, {});
    return out;
}

class ContrastRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        port_ = testing_support::freePort();
        server_.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(port_) +
                                               "\" maxplayers=\"30\" maxspecs=\"2\" powerups=\"0\"/>");
        server_.start();
        ASSERT_TRUE(server_.waitForOutput("is running!")) << server_.output();
        run_ = std::make_unique<e2e::GameRun>("floeclash_contrast", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
        const fs::path replays = run_->runDirectory() / "replays";
        fs::create_directories(replays);
        fs::copy_file(FLOECLASH_TUTORIAL, replays / "Floeclash Tutorial.fcd");
        fs::copy_file(FLOECLASH_TUTORIAL, replays / "2026-12-14 23-12.fcd");
        replay_test::writeFile(replays / "Over.fcd", wonByTeamTwo());
    }

    // Waits until every text of the screen shows some of its fill, the same
    // on two screenshots in a row (boards that swing and pages that fade in
    // have come to rest), then measures each on the last one.
    e2e::Image measure(const Screen& screen)
    {
        std::vector<int> before;
        const auto shown = [&](const e2e::Image& s) {
            std::vector<int> fill;
            for (const Row& row : screen.rows)
                fill.push_back(e2e::measureText(s, shownArea(row)).fillPixels);
            const bool steady = fill == before;
            before = fill;
            for (int n : fill)
                if (n < 8)
                    return false;
            for (const e2e::TextArea& box : screen.clear)
                if (e2e::measureText(s, box).fillPixels > 0)
                    return false;
            return steady;
        };
        const e2e::Image shot = run_->waitScreen(screen.name, shown, 30s);
        for (const Row& row : screen.rows) {
            const e2e::TextContrast c = e2e::measureText(shot, shownArea(row));
            const double ratio = ratioOf(row, c);
            std::printf("%-14s %-24s %s%s, target %.2f\n", screen.name, row.text, c.describe().c_str(),
                        row.byFill ? " by its fill" : "", targetOf(row));
            EXPECT_GE(ratio, targetOf(row)) << screen.name << ": " << row.text << " " << c.describe();
            if (lowest_.count(screen.name) == 0 || ratio < lowest_[screen.name])
                lowest_[screen.name] = ratio;
        }
        return shot;
    }
    void TearDown() override
    {
        for (const auto& [name, ratio] : lowest_)
            std::printf("lowest on %-14s %.2f\n", name.c_str(), ratio);
        if (run_ && HasFailure())
            run_->keepFiles();
    }

    std::uint16_t port_ = 0;
    testing_support::ServerProcess server_;
    std::unique_ptr<e2e::GameRun> run_;
    std::map<std::string, double> lowest_;
};

TEST_F(ContrastRun, EveryTextReadsOnEveryScreen)
{
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    testing_support::FakeMaster master("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nNewest Version;6\n127.0.0.1;#floetest;fc_;16;" +
                      std::to_string(testing_support::freePort()) + "\n" + address + ";Ice Rink;0;0;4;8\n");
    run_->writeConfig("<client nick=\"\" server=\"" + address +
                      "\" lobbymode=\"0\" masterhost=\"127.0.0.1\" masterport=\"" + std::to_string(master.port()) +
                      "\" broadcast=\"127.255.255.255\"/>");
    ASSERT_TRUE(run_->start());

    // The login screen, with the status line of a connect without a nickname.
    // The login screen with nothing over it: each of its texts whole.
    std::vector<int> loginFill;
    const auto atLogin = [&](const e2e::Image& s) {
        for (std::size_t i = 0; i < loginFill.size(); ++i)
            if (e2e::measureText(s, login.rows[i].area).fillPixels < loginFill[i] * 9 / 10)
                return false;
        return !loginFill.empty();
    };
    run_->pastIntro("login_shown", [](const e2e::Image& s) { return e2e::measureText(s, login.rows[0].area).fillPixels > 50; });
    run_->click(560, 440);
    for (int i = 0; i < 8; ++i)
        run_->key("BackSpace");
    run_->click(800, 712);
    run_->xdo({"mousemove", "512", "300"});
    const e2e::Image first = measure(login);
    for (std::size_t i = 0; i + 1 < login.rows.size(); ++i) // all but the status line
        loginFill.push_back(e2e::measureText(first, login.rows[i].area).fillPixels);

    // Both pages of the options board.
    run_->key("F2");
    measure(options);
    run_->click(236, 567);
    run_->xdo({"mousemove", "512", "650"});
    measure(moreOptions);
    run_->key("Escape");

    // The replay browser with the first replay selected.
    run_->waitScreen("login_again", atLogin);
    run_->key("F4");
    run_->waitScreen("replays_open", [](const e2e::Image& s) { return e2e::measureText(s, replays.rows[0].area).fillPixels > 50; });
    run_->click(160, 219);
    run_->xdo({"mousemove", "512", "450"});
    measure(replays);
    run_->key("Escape");

    // The lobby with the master's server listed.
    run_->waitScreen("login_back", atLogin);
    run_->key("F3");
    const e2e::Image lobbyShot = measure(lobby);
    run_->key("Escape");
    // Black on the pale plate: the column titles show their letters' ink
    // (font 1 at scale 1.1), not ink and outline merged into one blot.
    {
        const e2e::SheetFont font = e2e::sheetFont(FLOECLASH_ARCHIVE, "1");
        const e2e::Image sheet = e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, font.sheetFile));
        const e2e::TextPoints titles = e2e::textPoints(font, sheet, "NamePlayersSpectatorsIPPingPassword");
        const int shown = e2e::measureText(lobbyShot, lobby.rows[2].area).fillPixels;
        const double scale = 1.1 * 1.1;
        EXPECT_LE(shown, scale * (static_cast<double>(titles.ink.size()) + titles.outline.size() / 2.0))
            << "column titles: " << shown << " black pixels; their ink " << titles.ink.size() << ", outline "
            << titles.outline.size() << " at scale 1";
    }

    // The team selection of the game admin, a scripted player in team 1.
    run_->waitScreen("login_last", atLogin);
    run_->click(560, 440);
    run_->type("Reader");
    run_->key("Return");
    ASSERT_TRUE(run_->waitLog("Response: 0"));
    testing_support::ScriptClient other;
    other.answerPings = true;
    ASSERT_TRUE(other.connect(port_));
    const auto reply = other.login("Watcher");
    ASSERT_TRUE(reply && reply->result == 0);
    other.send(msg::ChangeTeam{1});
    ASSERT_TRUE(other.waitFor<msg::PlayerJoin>());
    run_->xdo({"mousemove", "512", "60"});
    measure(team);

    // The game view: lines in the log, the chat history, which "/" shows
    // until pressed again, and a chat line being typed; the panels. The
    // server's broadcasts tell that the program's requests arrived, the
    // screen what it made of the answers (its console lines of them share a
    // limit of lines per second from the server, which may hold them back).
    other.received().clear();
    run_->key("2");
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        const auto join = other.waitFor<msg::PlayerJoin>(100ms);
        return join && join->team == 2; // the only other player: Reader
    }, 10s));
    other.send(msg::ChangeTeam{4});
    other.send(msg::SendChat{"hello from the ice, out here on the open rink where the lines run long"});
    measure(game);
    run_->key("slash");
    measure(history);
    run_->key("slash");
    run_->type("hello all");
    measure(chatLine);
    run_->key("Return");
    EXPECT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(30s), 0);

    // Game over, at the end of a replay named on the command line.
    ASSERT_TRUE(run_->start({"replays/Over.fcd"}));
    measure(gameOver);
    EXPECT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(15s), 0);
}

// The black team round the ring, names shown (Shift keeps them after Tab).
TEST_F(ContrastRun, TheBlackTeamReadsRoundTheRing)
{
    replay_test::writeFile(run_->runDirectory() / "Ring.fcd", blackRing());
    ASSERT_TRUE(run_->start({"Ring.fcd"}));
    run_->waitScreen("ring_shown", [](const e2e::Image& s) { return e2e::measureText(s, ring.rows[0].area).fillPixels > 20; });
    run_->xdo({"keydown", "shift"});
    run_->key("Tab");
    measure(ring);
    run_->xdo({"keyup", "shift"});
    EXPECT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(15s), 0);
}

// Waiting for another admin between two games: a stand-in server takes the
// game program's login into a game that is over, whose admin is another
// player, and lets it watch.
TEST_F(ContrastRun, TheAdminPromptReadsOnTheIce)
{
    net::Session host("Floeclash");
    host.startListen("0");
    host.subscribe(msg::channelOf(msg::Kind::LoginRequest), [](const net::Bytes&, const net::ConnectionHandle& from) {
        msg::Login login;
        login.playerId = 1;
        login.gameOver = 1;
        login.adminId = 0;
        login.players = {{0, "Keeper", 0, 0, 10, 0, 0}, {1, "Reader", 0, 0, 10, 0, 0}, {2, "Sleeper", 0, 1, 0, 0, 0}};
        from.send(msg::channelOf(msg::Kind::Login), msg::encode(login));
    });
    host.subscribe(msg::channelOf(msg::Kind::ChangeTeam), [](const net::Bytes&, const net::ConnectionHandle& from) {
        from.send(msg::channelOf(msg::Kind::SRChangeTeam), msg::encode(msg::SRChangeTeam{0}));
    });
    run_->writeConfig("<client nick=\"Reader\"/>");
    ASSERT_TRUE(run_->start({"floeclash://127.0.0.1:" + std::to_string(host.listenPort()) + "/"}));
    ASSERT_TRUE(run_->waitLog("Response: 0"));
    run_->waitScreen("team_to_watch", [](const e2e::Image& s) { return e2e::measureText(s, team.rows[6].area).fillPixels > 50; });
    run_->xdo({"mousemove", "512", "60"});
    measure(teamWaiting);
    run_->click(372, 632);
    run_->xdo({"mousemove", "512", "300"});
    measure(adminWait);
    EXPECT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(15s), 0);
}

// A server that asks for a password: a stand-in answers the login with
// result 4, and the password prompt slides in.
TEST_F(ContrastRun, ThePasswordPromptReads)
{
    net::Session host("Floeclash");
    host.startListen("0");
    host.subscribe(msg::channelOf(msg::Kind::LoginRequest), [](const net::Bytes&, const net::ConnectionHandle& from) {
        msg::Login login;
        login.result = 4;
        from.send(msg::channelOf(msg::Kind::Login), msg::encode(login));
    });
    run_->writeConfig("<client nick=\"Reader\"/>");
    ASSERT_TRUE(run_->start({"floeclash://127.0.0.1:" + std::to_string(host.listenPort()) + "/"}));
    ASSERT_TRUE(run_->waitLog("Error 4"));
    run_->xdo({"mousemove", "512", "300"});
    measure(password);
    EXPECT_TRUE(run_->requestClose());
    EXPECT_EQ(run_->game().waitForExit(30s), 0);
}

} // namespace
