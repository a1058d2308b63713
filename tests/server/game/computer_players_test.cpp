// Adding and removing computer players: who may, the checks on every request,
// capacity, game over, which one a removal takes, and their departure with
// the last human player.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/names.h"
#include "tests/server/game_fixture.h"

namespace {

using game_test::LoopbackGameTest;
using msg::Kind;

// Two logged-in players: the admin (id 0) and another (id 1), no team.
class ComputerPlayersTest : public LoopbackGameTest {
protected:
    // The ids that SetUp's two join() calls give, in that order. The first to join becomes the
    // admin.
    static constexpr std::uint8_t adminId = 0;
    static constexpr std::uint8_t otherId = 1;

    void SetUp() override
    {
        LoopbackGameTest::SetUp();
        join("Admin");
        join("Other");
        ASSERT_EQ(server.adminId, adminId);
        // Packets from joining are cleared, so each test sees only what it causes.
        forgetSent();
    }

    void addAI(const net::Bytes& payload, std::uint8_t from = adminId)
    {
        // The handlers are called directly with the sender's connection. `from` lets a test send a
        // request as the non-admin player.
        server.onAddAI(payload, playerOf(from).connection);
    }
    void addAI(std::uint8_t team, std::uint8_t difficulty) { addAI(msg::encode(msg::AddAI{team, difficulty})); }
    void removeAI(const net::Bytes& payload, std::uint8_t from = adminId)
    {
        server.onRemoveAI(payload, playerOf(from).connection);
    }
    void removeAI(std::uint8_t team, std::uint8_t difficulty)
    {
        removeAI(msg::encode(msg::RemoveAI{team, difficulty}));
    }

    // A computer player with its brain, made without draws.
    cNetPlayer& computer(std::uint8_t id, std::uint8_t team, std::uint8_t difficulty, std::uint8_t nextTeam = 0)
    {
        // The angle is id × 30. With nextTeam set, teamBeforeDeath differs from team: team 0 and
        // nextTeam 1 means out of this game but placed in team 1 for the next.
        cNetPlayer& p = addPlayer(id, team, id * 30.0f);
        p.teamBeforeDeath = nextTeam != 0 ? nextTeam : team;
        // The brain is appended in the same order as the player, which expectBrainsMatchPlayers
        // relies on.
        server.brains.emplace_back(server, p, difficulty);
        return p;
    }
    std::vector<std::uint8_t> computerIds() const
    {
        std::vector<std::uint8_t> ids;
        for (const cNetPlayer& p : server.computerPlayers)
            ids.push_back(p.id);
        return ids;
    }
    // Every brain steers a player of the list, in the list's order.
    void expectBrainsMatchPlayers() const
    {
        // brains and computerPlayers are parallel lists. Each brain must refer to the very element
        // at its own position, not just to a player with the same id.
        ASSERT_EQ(server.brains.size(), server.computerPlayers.size());
        auto player = server.computerPlayers.begin();
        for (const cAI& brain : server.brains)
            EXPECT_EQ(&brain.player, &*player++);
    }
    template <typename F> std::string printedBy(F&& action)
    {
        // Console lines go to stdout, so they are captured for comparison.
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(ComputerPlayersTest, RequestsFromOthersAndBadRequestsChangeNothing)
{
    computer(5, 1, 3);
    const net::Bytes oneByte{1};
    // No random draw either: the script is empty and fails on one.
    server.onAddAI(msg::encode(msg::AddAI{1, 1}), net::ConnectionHandle{});
    server.onRemoveAI(msg::encode(msg::RemoveAI{1, 255}), net::ConnectionHandle{});
    addAI(msg::encode(msg::AddAI{1, 1}), otherId);
    removeAI(msg::encode(msg::RemoveAI{1, 255}), otherId);
    for (const msg::AddAI bad : {msg::AddAI{0, 1}, msg::AddAI{5, 2}, msg::AddAI{1, 0}, msg::AddAI{1, 4},
                                 msg::AddAI{255, 1}, msg::AddAI{1, 255}})
        addAI(bad.team, bad.difficulty);
    for (const msg::RemoveAI bad : {msg::RemoveAI{0, 255}, msg::RemoveAI{5, 255}, msg::RemoveAI{1, 0},
                                    msg::RemoveAI{1, 4}})
        removeAI(bad.team, bad.difficulty);
    clock.advance(1000); // a new second: the console takes this sender's lines again
    const std::string printed = printedBy([&] {
        // A one-byte payload cannot be decoded. It is logged as a dropped message and nothing else
        // happens.
        addAI(oneByte);
        removeAI(oneByte);
    });

    EXPECT_TRUE(spy.packets.empty());
    EXPECT_EQ(computerIds(), std::vector<std::uint8_t>{5});
    EXPECT_NE(printed.find("Dropping AddAI"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Dropping RemoveAI"), std::string::npos) << printed;
}

TEST_F(ComputerPlayersTest, AddingOnAnIdleServerJoinsAndStartsAGame)
{
    random.push({2, 500, 1234}); // name, placement, the joining's own angle
    const std::string printed = printedBy([&] { addAI(2, 3); });

    const std::string name = computerName(3, 2);
    // Expected: id 2, the first id after the two humans; team 2; 10 lives; and angle 123.4, from
    // the third draw of 1234 read in tenths of a degree.
    EXPECT_EQ(printed, "AI " + name + " added\n");
    EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::NewPlayer, Kind::PlayerJoin, Kind::NewRound}));
    EXPECT_EQ(sent<msg::NewPlayer>()[0], (msg::NewPlayer{2, name}));
    const net::Bytes& newPlayer = spy.packets[0].payload;
    // 33 bytes: one id byte, then the name, padded with zeros to 32 bytes. The check starts right
    // after the name's last character.
    ASSERT_EQ(newPlayer.size(), 33u);
    EXPECT_TRUE(std::all_of(newPlayer.begin() + 1 + static_cast<long>(name.size()), newPlayer.end(),
                            [](std::uint8_t b) { return b == 0; }))
        << "NUL-terminated and zero-filled";
    EXPECT_EQ(sent<msg::PlayerJoin>()[0], (msg::PlayerJoin{2, 2, 10, 123.4f, 0}));
    EXPECT_EQ(random.left(), 0u);

    ASSERT_EQ(server.computerPlayers.size(), 1u);
    const cNetPlayer& p = server.computerPlayers.front();
    EXPECT_EQ(p.name, name);
    EXPECT_EQ(p.team, 2);
    EXPECT_EQ(p.teamBeforeDeath, 2);
    EXPECT_EQ(p.lives, 10);
    // A computer player has no network connection of its own.
    EXPECT_FALSE(p.connection.connected());
    EXPECT_EQ(server.brains.front().difficulty, 3);
    expectBrainsMatchPlayers();
}

TEST_F(ComputerPlayersTest, AFullServerRefusesAfterDrawingTheName)
{
    // With maxPlayers at 4, the server counts as full when four players hold a team, counting a
    // player kept for the next game, or when all 32 ids are in use. Case three has 3 holders, 26
    // teamless and the two humans, which makes 31 ids, so one is still free.
    const struct {
        const char* label;
        int teamHolders;        // in a team, the last one only chosen for the next game
        int teamlessComputers;  // ids beyond the two humans, no team
        bool added;
    } cases[] = {
        {"four of four hold a team", 4, 0, false},
        {"all 32 ids in use, none in a team", 0, 30, false},
        {"three of four hold a team, one id free", 3, 26, true},
    };
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        server.brains.clear();
        forgetSent();
        server.maxPlayers = 4;
        std::uint8_t id = 2;
        for (int i = 0; i < c.teamHolders; ++i, ++id) {
            cNetPlayer& p = addPlayer(id, static_cast<std::uint8_t>(i + 1), i * 90.0f);
            if (i == 3) {
                p.team = 0; // out of this game, in team 4 for the next
                p.teamBeforeDeath = 4;
            }
        }
        for (int i = 0; i < c.teamlessComputers; ++i, ++id)
            addPlayer(id, 0);
        const std::size_t before = server.computerPlayers.size();
        // The name draw comes first and is used up even when the request is then refused.
        random.push({1});
        if (c.added)
            random.push({2700, 2700}); // 270.0 touches none of 0, 90, 180

        const std::string printed = printedBy([&] { addAI(1, 1); });

        EXPECT_EQ(random.left(), 0u) << c.label;
        if (c.added) {
            EXPECT_EQ(printed, std::string("AI ") + computerName(1, 1) + " added\n") << c.label;
            EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::NewPlayer, Kind::PlayerJoin})) << c.label;
            EXPECT_EQ(server.computerPlayers.size(), before + 1) << c.label;
        } else {
            EXPECT_EQ(printed, "AI not added, Server full\n") << c.label;
            EXPECT_TRUE(spy.packets.empty()) << c.label;
            EXPECT_EQ(server.computerPlayers.size(), before) << c.label;
            EXPECT_TRUE(server.brains.empty()) << c.label;
        }
    }
}

TEST_F(ComputerPlayersTest, DuringGameOverItJoinsForTheNextGame)
{
    // During game over, a new computer gets only teamBeforeDeath and an SCChangeTeamBeforeDead. It
    // keeps team 0 until the next StartGame places it.
    server.gameOver = true;
    random.push({1, 0}); // name, placement
    addAI(3, 2);
    EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::NewPlayer, Kind::SCChangeTeamBeforeDead}));
    EXPECT_EQ(sent<msg::SCChangeTeamBeforeDead>()[0], (msg::SCChangeTeamBeforeDead{2, 3}));
    const cNetPlayer& p = server.computerPlayers.front();
    EXPECT_EQ(p.team, 0);
    EXPECT_EQ(p.teamBeforeDeath, 3);

    forgetSent();
    random.push({1234}); // its angle as the only paddle
    // The admin's StartGame moves the waiting computer into team 3 and clears gameOver.
    server.onStartGame({}, playerOf(adminId).connection);
    EXPECT_EQ(p.team, 3);
    EXPECT_EQ(sent<msg::PlayerJoin>().size(), 1u);
    EXPECT_FALSE(server.gameOver);
}

TEST_F(ComputerPlayersTest, RemovalTakesTheFirstMatchInTheOrderOfAdding)
{
    struct Computer {
        std::uint8_t id, team, difficulty, nextTeam;
    };
    const std::vector<Computer> medium2Hard1Hard1 = {{2, 2, 2, 0}, {3, 1, 3, 0}, {4, 1, 3, 0}};
    const std::vector<Computer> outEasy1Hard1 = {{2, 0, 1, 1}, {3, 1, 3, 0}};
    const struct {
        std::vector<Computer> computers;
        msg::RemoveAI request;
        // A team matches a computer in it, or one that is out but chosen for that team. Within the
        // team, the first with the requested difficulty goes; with none, the first of the team. In
        // the order of adding, {2,3} finds no hard computer in team 2 and takes id 2.
        int removed; // -1 = none
    } cases[] = {
        {medium2Hard1Hard1, {1, 2}, 3},   // no medium in team 1: the first of the team
        {medium2Hard1Hard1, {1, 3}, 3},
        {medium2Hard1Hard1, {1, 255}, 3},
        {medium2Hard1Hard1, {2, 3}, 2},
        {medium2Hard1Hard1, {3, 255}, -1},
        {outEasy1Hard1, {1, 255}, 2},     // out of this game, chosen for team 1
        {outEasy1Hard1, {1, 3}, 3},
    };
    for (const auto& c : cases) {
        server.computerPlayers.clear();
        server.brains.clear();
        std::vector<std::uint8_t> remaining;
        for (const Computer& k : c.computers) {
            computer(k.id, k.team, k.difficulty, k.nextTeam);
            // `remaining` keeps the order of adding, so the check also proves the survivors keep
            // their order.
            if (k.id != c.removed)
                remaining.push_back(k.id);
        }
        forgetSent();
        removeAI(c.request.team, c.request.difficulty);
        const std::string label = std::to_string(c.request.team) + " " + std::to_string(c.request.difficulty);
        if (c.removed < 0)
            EXPECT_TRUE(spy.packets.empty()) << label;
        else
            EXPECT_EQ(sent<msg::PlayerQuit>(), std::vector<msg::PlayerQuit>{{static_cast<std::uint8_t>(c.removed)}})
                << label;
        EXPECT_EQ(computerIds(), remaining) << label;
        expectBrainsMatchPlayers();
    }
}

TEST_F(ComputerPlayersTest, RemovingTheLastOpponentDoesNotEndTheGame)
{
    // Removing team 2's only player leaves team 1 alone in the game. gameOver stays false, and
    // only a PlayerQuit is sent.
    computer(2, 1, 3);
    computer(3, 2, 3);
    removeAI(2, 255);
    EXPECT_EQ(sentKinds(), std::vector<Kind>{Kind::PlayerQuit});
    EXPECT_FALSE(server.gameOver);
}

// Over the network: the subscriptions, and the departure of the admin when
// only a spectator client stays.
TEST_F(ComputerPlayersTest, TheAdminsDepartureTakesEveryComputerPlayerAlong)
{
    ScriptClient& spectator = connect();
    const auto login = spectator.login("Watcher", defaultSpectatorPassword);
    ASSERT_TRUE(login && login->result == 5);
    ScriptClient& admin = *clients[0];
    // Other leaves first, so the admin is the last human player and its id 1 is free again.
    clients[1]->close();
    ASSERT_TRUE(spectator.waitFor<msg::PlayerQuit>());
    random.push({0, 100, 200, 1, 2000}); // two names, two placements, one joining angle
    admin.send(msg::AddAI{1, 1});
    admin.send(msg::AddAI{2, 2});
    sync(admin);
    // The lowest free ids are taken: 1, left by Other, is reused for the first computer.
    ASSERT_EQ(computerIds(), (std::vector<std::uint8_t>{1, 3}));

    admin.close();
    std::vector<std::uint8_t> quits;
    for (int i = 0; i < 3; ++i) {
        const auto got = receiveUntil(spectator, Kind::PlayerQuit);
        ASSERT_FALSE(got.empty());
        for (const auto& m : got)
            EXPECT_NE(m.kind, Kind::AdminPlayer) << "no admin is left to name";
        quits.push_back(got.back().payload.at(0));
    }
    // The computers leave in the order they were added, then the admin. After that no admin
    // remains, and adminId is noPlayer.
    EXPECT_EQ(quits, (std::vector<std::uint8_t>{1, 3, adminId}));
    EXPECT_TRUE(server.computerPlayers.empty());
    EXPECT_TRUE(server.brains.empty());
    EXPECT_EQ(server.adminId, noPlayer);
}

class FixedRandom : public base::Random {
public:
    // Every draw returns 7, so this test needs no scripted draws.
    std::uint32_t next() override { return 7; }
};

TEST_F(ComputerPlayersTest, AnAdminDroppedByTheKeepAliveTakesThemAlongToo)
{
    FixedRandom fixed;
    base::ScopedRandom useFixed(fixed);
    cNetPlayer& watcher = playerOf(otherId);
    // The other player is marked as a spectator client and answers the ping. The admin is then the
    // only human player to be dropped.
    watcher.spectatorClient = 1;
    computer(2, 1, 1);
    computer(3, 2, 2);

    clock.advance(60001);
    server.update(); // pings both
    // Only the watcher's pong is recorded. After 30001 ms more the admin is dropped, taking
    // computers 2 and 3 along with it, in that order.
    watcher.lastPongTime = base::nowMs();
    clock.advance(30001);
    server.update();

    EXPECT_EQ(sent<msg::PlayerQuit>(), (std::vector<msg::PlayerQuit>{{2}, {3}, {adminId}}));
    EXPECT_TRUE(server.brains.empty());
    EXPECT_TRUE(server.computerPlayers.empty());
    EXPECT_NE(server.players.findById(otherId), nullptr);
}

} // namespace
