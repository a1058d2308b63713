// Power-ups on a dedicated server: buying and using them, the timers of
// teleports, flashbangs and mines tick by tick, the teleport's landing place,
// mine hits, and players who leave with an effect still running. Players who
// buy and use are scripted clients on loopback; the recorder spy sees every
// recorded message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "tests/server/game_fixture.h"

namespace {

using game_test::Sent;
using msg::Kind;
using testing_support::ScriptClient;

// A message the server recorded, with the ms since the use that started it.
struct Timed {
    // Milliseconds from the origin passed to runUntil to the end of the tick that sent the
    // message, so a Teleport stamped 55 went out in the tick that brought the clock to origin +
    // 55.
    std::uint64_t at;
    Kind kind;
    net::Bytes payload;
    // The defaulted comparison covers the time, the kind and the encoded bytes, so a whole
    // timeline can be checked with one EXPECT_EQ.
    bool operator==(const Timed&) const = default;
};

// Encodes the expected record with msg::encode, so it is compared byte for byte with what the
// recorder spy captured.
template <typename Record> Timed at(std::uint64_t ms, const Record& record)
{
    return {ms, Record::kind, msg::encode(record)};
}

// gtest finds this printer through argument-dependent lookup, since it sits in the same namespace
// as Timed, and uses it to show mismatching timelines readably.
void PrintTo(const Timed& t, std::ostream* os)
{
    *os << t.at << " ms " << msg::nameOf(t.kind) << " " << ::testing::PrintToString(t.payload);
}

class PowerUpTest : public game_test::LoopbackGameTest {
protected:
    void SetUp() override
    {
        LoopbackGameTest::SetUp();
        // Stdout is captured only after the base SetUp, so printed() sees just the console lines
        // of the test body.
        testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        // Ending the capture here is required before any more output; the lines of a passing test
        // are then dropped, while a failing test gets them all on stderr.
        const std::string rest = testing::internal::GetCapturedStdout();
        if (HasFailure())
            std::fprintf(stderr, "%s%s", output.c_str(), rest.c_str());
        LoopbackGameTest::TearDown();
    }
    // Everything printed so far.
    std::string printed()
    {
        // GetCapturedStdout ends the capture, so it is restarted at once and `output` collects
        // everything since SetUp; tests call printed() and then clear `output` to start from a
        // clean baseline.
        output += testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return output;
    }

    // A logged-in player in a team at an angle; `client` receives its messages.
    cNetPlayer& player(const std::string& name, std::uint8_t team, float angle, ScriptClient** client = nullptr)
    {
        // The record is found by name, so every player in a test needs its own name.
        ScriptClient& c = join(name);
        if (client)
            *client = &c;
        cNetPlayer* p = nullptr;
        for (auto& [connection, record] : server.players)
            if (record.name == name)
                p = &record;
        EXPECT_NE(p, nullptr);
        // Both team fields are set, so the team still holds after a death and a restore.
        p->team = p->teamBeforeDeath = team;
        p->angle = angle;
        // Drops the join traffic, so later sent<> and spy checks see only what the test itself
        // causes.
        forgetSent();
        return *p;
    }
    // Sets what the player holds directly, without a purchase, and so spends none of the ball's
    // points.
    cNetPlayer& holding(cNetPlayer& p, std::int32_t kind, std::uint8_t uses)
    {
        p.powerUpKind = kind;
        p.powerUpUses = uses;
        return p;
    }
    // The one-byte payload is the length the handlers need; AnEmptyRequestIsDroppedByItsLength
    // shows a 0-byte one being dropped.
    void buy(const cNetPlayer& p) { server.powerUps.onBuyPowerUp({1}, p.connection); }
    void use(const cNetPlayer& p) { server.powerUps.onUsePowerUp({1}, p.connection); }

    // Ticks of 5 ms until `ms` after `origin`, noting when each recorded
    // message went out.
    std::vector<Timed> runUntil(std::uint64_t origin, std::uint64_t ms)
    {
        std::vector<Timed> timeline;
        // Returns an empty timeline if the clock has already passed origin + ms. Because origin is
        // fixed, a second call with the same origin carries on the same timeline.
        while (clock.nowMs() < origin + ms) {
            tick();
            for (Sent& s : spy.packets)
                timeline.push_back({clock.nowMs() - origin, s.kind, std::move(s.payload)});
            spy.packets.clear();
        }
        return timeline;
    }
    // Keeps the given kinds in the order they were sent.
    static std::vector<Timed> only(const std::vector<Timed>& timeline, std::initializer_list<Kind> kinds)
    {
        std::vector<Timed> kept;
        for (const Timed& t : timeline)
            if (std::find(kinds.begin(), kinds.end(), t.kind) != kinds.end())
                kept.push_back(t);
        return kept;
    }
    // The messages of `kind` a client has received (behind a barrier).
    template <typename Record> std::vector<Record> receivedBy(ScriptClient& c)
    {
        // RequestScores acts as a barrier: its Scores answer arrives after everything sent before
        // it. Each call uses up what it read, so a second call reports only newer messages.
        c.send(msg::RequestScores{});
        std::vector<Record> records;
        for (const auto& m : receiveUntil(c, Kind::Scores))
            if (m.kind == Record::kind)
                records.push_back(*msg::decode<Record>(m.payload));
        return records;
    }

    std::string output;
};

// ---------------------------------------------------------------------------
// Buying and using.

TEST_F(PowerUpTest, PointsBuyByTheirAmount)
{
    // A purchase takes as many points as the kind it buys: 1 buys kind 1 with one use, 2 buys kind
    // 2 with two uses, and 3 or more buy kind 3 with one use. With 10 points the leftover is 10 −
    // 3 = 7.
    cNetPlayer& p = player("P", 2, 0);
    const struct {
        std::int16_t points;
        std::uint8_t kind, uses, left;
    } cases[] = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 1, 0}, {5, 3, 1, 2}, {10, 3, 1, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        forgetSent();
        holding(p, 0, 0);
        // The purchase counts only when the team in play is the buyer's team 2.
        server.ball.teamInPlay = 2;
        server.ball.points = c.points;
        buy(p);
        EXPECT_EQ(p.powerUpKind, c.kind);
        EXPECT_EQ(p.powerUpUses, c.uses);
        EXPECT_EQ(server.ball.points, c.left);
        EXPECT_EQ(sent<msg::PowerUpBought>(), (std::vector<msg::PowerUpBought>{{p.id, c.kind, c.left}}));
        // The purchase alone sends just the PowerUpBought; nothing takes effect until a use.
        EXPECT_EQ(spy.packets.size(), 1u);
    }
}

TEST_F(PowerUpTest, RefusedPurchasesCostNothing)
{
    cNetPlayer& p = player("P", 2, 0);
    const struct {
        const char* name;
        std::uint8_t teamInPlay;
        std::int16_t points;
        std::uint8_t dead;
    } cases[] = {{"another team in play", 1, 3, 0}, {"dead", 2, 3, 1}, {"no points", 2, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetSent();
        // Flushes the earlier cases' lines and clears them, so each case expects exactly one line.
        printed();
        output.clear();
        server.ball.teamInPlay = c.teamInPlay;
        server.ball.points = c.points;
        p.dead = c.dead;
        buy(p);
        EXPECT_EQ(printed(), "PowerUp buy ignored\n");
        EXPECT_TRUE(spy.packets.empty());
        EXPECT_EQ(p.powerUpKind, 0);
        EXPECT_EQ(server.ball.points, c.points);
    }
}

TEST_F(PowerUpTest, BuyingWhileHoldingUsesIt)
{
    // While the player still holds a mine with two uses, buying uses one of them and leaves the
    // ball's 5 points alone. The use places an unarmed mine at the player's angle 40 for team 3
    // and reports one use left.
    cNetPlayer& p = holding(player("P", 3, 40), 2, 2);
    server.ball.teamInPlay = 3;
    server.ball.points = 5;
    buy(p);
    EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::Mine, Kind::PowerUpUsed}));
    EXPECT_EQ(sent<msg::Mine>(), (std::vector<msg::Mine>{{3, 40, 0}}));
    EXPECT_EQ(sent<msg::PowerUpUsed>(), (std::vector<msg::PowerUpUsed>{{p.id, 2, 1}}));
    EXPECT_EQ(server.ball.points, 5);
    use(p);
    // The last use reports 0 left and clears the held kind.
    EXPECT_EQ(sent<msg::PowerUpUsed>().back(), (msg::PowerUpUsed{p.id, 2, 0}));
    EXPECT_EQ(p.powerUpKind, 0);
}

TEST_F(PowerUpTest, UsesThatDoNothing)
{
    cNetPlayer& p = player("P", 1, 0);
    const auto fillMines = [&] {
        // Fills the ring with 255 team-2 mines, one per whole degree from 0 to 254.
        for (int i = 0; i < 255; ++i)
            server.powerUps.mines.push_back({2, static_cast<float>(i), 0, 2000});
    };
    const struct {
        const char* name;
        std::int32_t kind;
        std::uint8_t stunned, dead, jumping;
        bool fullRing;
        const char* line;
    } cases[] = {
        {"stunned", 1, 1, 0, 0, false, "PowerUp use ignored\n"},
        {"dead", 3, 0, 1, 0, false, "PowerUp use ignored\n"},
        {"nothing held", 0, 0, 0, 0, false, "PowerUp use ignored\n"},
        {"a mine while jumping", 2, 0, 0, 1, false, ""},
        {"a mine with 255 on the ring", 2, 0, 0, 0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the mines from the previous case before the next one adds its own.
        server.powerUps.reset();
        if (c.fullRing)
            fillMines();
        forgetSent();
        printed();
        output.clear();
        holding(p, c.kind, c.kind ? 2 : 0);
        p.stunned = c.stunned;
        p.dead = c.dead;
        p.jumping = c.jumping;
        use(p);
        // The first three refusals print "PowerUp use ignored", while the two mine cases refuse
        // without printing anything. In every case no use is spent and no mine is added.
        EXPECT_EQ(printed(), c.line);
        EXPECT_TRUE(spy.packets.empty());
        EXPECT_EQ(p.powerUpUses, c.kind ? 2 : 0);
        EXPECT_EQ(server.powerUps.mines.size(), c.fullRing ? 255u : 0u);
    }
}

TEST_F(PowerUpTest, SwitchedOffOrWithoutAPlayerNothingHappens)
{
    cNetPlayer& p = holding(player("P", 1, 0), 3, 1);
    server.ball.teamInPlay = 1;
    server.ball.points = 3;
    server.powerUpsEnabled = false;
    buy(p);
    use(p);
    server.powerUpsEnabled = true;
    const net::ConnectionHandle connection = p.connection;
    // After the disconnect, requests on the old handle find no player, so the only message sent is
    // the PlayerQuit from the disconnect itself, and nothing mentioning PowerUp is printed.
    server.onComputerDisconnected(connection); // as the keep-alive drops it
    server.powerUps.onBuyPowerUp({1}, connection);
    server.powerUps.onUsePowerUp({1}, connection);
    EXPECT_EQ(sentKinds(), std::vector<Kind>{Kind::PlayerQuit});
    EXPECT_EQ(printed().find("PowerUp"), std::string::npos);
}

TEST_F(PowerUpTest, AnEmptyRequestIsDroppedByItsLength)
{
    cNetPlayer& p = holding(player("P", 1, 0), 3, 1);
    server.powerUps.onUsePowerUp({}, p.connection);
    server.powerUps.onBuyPowerUp({}, p.connection);
    EXPECT_TRUE(spy.packets.empty());
    const std::string out = printed();
    // The log line names the message, the peer, the length received and the length the layout
    // needs.
    EXPECT_NE(out.find("Dropping UsePowerUp from 127.0.0.1: payload of 0 bytes, layout needs 1\n"), std::string::npos);
    EXPECT_NE(out.find("Dropping BuyPowerUp from 127.0.0.1: payload of 0 bytes, layout needs 1\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Timers.

TEST_F(PowerUpTest, EveryTimerTickByTick)
{
    ScriptClient* teleporterClient = nullptr;
    ScriptClient* throwerClient = nullptr;
    cNetPlayer& teleporter = holding(player("T", 1, 10, &teleporterClient), 1, 1);
    cNetPlayer& thrower = holding(player("F", 2, 250, &throwerClient), 3, 1);
    cNetPlayer& layer = holding(player("M", 3, 300), 2, 1);
    const std::uint64_t origin = clock.nowMs();
    use(teleporter);
    use(thrower);
    use(layer);
    // The three uses happen at origin; their immediate messages are dropped, so the timeline holds
    // only what the timers send.
    forgetSent();

    // The run stops at 1100 ms first, so the flashbang's early notice at 1005 can be checked at
    // the clients before its end at 7505.
    std::vector<Timed> timeline = runUntil(origin, 1100);
    // The early notice went to the thrower alone.
    EXPECT_EQ(receivedBy<msg::Flashbang>(*throwerClient), (std::vector<msg::Flashbang>{{thrower.id, 1}, {thrower.id, 0}}));
    // The teleporter has so far seen only the throw, not the thrower's early notice.
    EXPECT_EQ(receivedBy<msg::Flashbang>(*teleporterClient), (std::vector<msg::Flashbang>{{thrower.id, 1}}));
    const std::vector<Timed> rest = runUntil(origin, 7600);
    timeline.insert(timeline.end(), rest.begin(), rest.end());

    // The teleport phases come 55 ms apart, and phase 2 lands at 190, which is 10 + 180. The mine
    // arms at 2000 and goes off in the next tick under its layer, who still sits at 300, leaving 9
    // lives.
    const std::vector<Timed> expected = {
        at(55, msg::Teleport{teleporter.id, 1, 0}),
        at(110, msg::Teleport{teleporter.id, 2, 190}),
        at(165, msg::Teleport{teleporter.id, 3, 0}),
        at(1005, msg::Flashbang{thrower.id, 0}),
        at(2000, msg::Mine{3, 300, 1}),
        at(2005, msg::MineExplosion{layer.id, 9, 300, 0, 300}),
        at(7505, msg::Flashbang{thrower.id, 0}),
    };
    EXPECT_EQ(only(timeline, {Kind::Teleport, Kind::Flashbang, Kind::Mine, Kind::MineExplosion}), expected);
    // The end of the flashbang at 7505 reaches everybody, the teleporter included.
    EXPECT_EQ(receivedBy<msg::Flashbang>(*teleporterClient), (std::vector<msg::Flashbang>{{thrower.id, 0}}));
    // Once every timer has run out, all three lists are empty again.
    EXPECT_TRUE(server.powerUps.mines.empty());
    EXPECT_TRUE(server.powerUps.flashbangs.empty());
    EXPECT_TRUE(server.powerUps.teleports.empty());
}

TEST_F(PowerUpTest, ALongPauseArmsAMineInOneTick)
{
    cNetPlayer& layer = holding(player("M", 1, 30), 2, 1);
    use(layer);
    // Moving away keeps the layer from setting off its own mine as soon as it arms.
    layer.angle = 200; // away from its own mine
    forgetSent();
    // 40 s go by in a single update, and the mine is armed in that one update.
    clock.advance(40000);
    server.update();
    EXPECT_EQ(sent<msg::Mine>(), (std::vector<msg::Mine>{{1, 30, 1}}));
}

TEST_F(PowerUpTest, TwoMinesAtOneAngle)
{
    cNetPlayer& layer = holding(player("M", 1, 100), 2, 2);
    use(layer);
    use(layer);
    // Computed in double and then cast, as the server does, so the second mine is nudged 0.0001
    // away from the first. uniqueMineAngle steps once more past that second angle.
    const float second = static_cast<float>(100 + 0.0001);
    EXPECT_EQ(sent<msg::Mine>(), (std::vector<msg::Mine>{{1, 100, 0}, {1, second, 0}}));
    EXPECT_EQ(server.powerUps.uniqueMineAngle(100), static_cast<float>(second + 0.0001));
}

// ---------------------------------------------------------------------------
// Where a teleport lands.

TEST_F(PowerUpTest, TeleportLandsOnTheNearestFreePlaceOpposite)
{
    const struct {
        const char* name;
        std::vector<float> others;
        std::uint8_t othersJumping;
        std::uint8_t dead;
        float landing;
    } cases[] = {
        // Offsets up to 18 degrees either way touch the paddle at 190; +21 is free.
        {"one paddle opposite", {190}, 0, 0, 211},
        {"that paddle in the air", {190}, 1, 0, 190},
        {"no free place", {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300, 320, 340}, 0, 0,
         190},
        {"dead", {}, 0, 1, 10},
    };
    cNetPlayer& p = player("P", 1, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties computerPlayers before this case adds its own paddles, which get ids from 10.
        server.computerPlayers.clear();
        std::uint8_t id = 10;
        for (const float angle : c.others) {
            cNetPlayer& other = addPlayer(id++, 2, angle);
            other.jumping = c.othersJumping;
            // The jump is set to end far ahead, so none lands during the 165 ms run.
            other.jumpEnd = clock.nowMs() + 100000;
        }
        p.angle = 10;
        p.dead = 0;
        holding(p, 1, 1);
        use(p);
        // Death comes after the use, before phase 2: a dead player stays where it was, at 10.
        p.dead = c.dead;
        forgetSent();
        const std::uint64_t origin = clock.nowMs();
        const std::vector<Timed> timeline = runUntil(origin, 110);
        EXPECT_EQ(p.angle, c.landing);
        EXPECT_EQ(only(timeline, {Kind::Teleport}).back(), at(110, msg::Teleport{p.id, 2, c.landing}));
        // Runs through phase 3, so the teleport is gone before the next case starts.
        runUntil(origin, 165);
    }
}

// ---------------------------------------------------------------------------
// Mines.

TEST_F(PowerUpTest, WhatSetsOffAnArmedMine)
{
    // An armed team-1 mine at 100 reaches 12 degrees either way: 112 and 88 set it off, 112.01
    // does not.
    const struct {
        const char* name;
        float angle;
        std::uint8_t jumping;
        bool teleporting;
        bool hit;
    } cases[] = {
        {"exactly in reach", 112, 0, false, true},
        {"the other side", 88, 0, false, true},
        {"just out of reach", 112.01f, 0, false, false},
        {"in the air", 100, 1, false, false},
        {"gone in a teleport", 100, 0, true, false},
    };
    cNetPlayer& p = player("P", 2, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.powerUps.reset();
        server.powerUps.mines.push_back({1, 100, 1, 0});
        if (c.teleporting)
            server.powerUps.teleports.push_back({p.id, c.angle, 50, 1});
        p.angle = c.angle;
        p.jumping = c.jumping;
        p.jumpEnd = clock.nowMs() + 100000;
        p.stunned = 0;
        forgetSent();
        tick();
        EXPECT_EQ(sent<msg::MineExplosion>().size(), c.hit ? 1u : 0u);
        EXPECT_EQ(server.powerUps.mines.size(), c.hit ? 0u : 1u);
    }
}

TEST_F(PowerUpTest, AMineHit)
{
    cNetPlayer& p = player("P", 2, 50);
    p.speed = 3;
    // Called directly with the mine at 45. The explosion carries the speed 3 times the float
    // nearest one third, followed by a jump in phase 0 and a stun.
    server.powerUps.explodeMine(p, 45);
    EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::MineExplosion, Kind::Jump, Kind::PlayerStun}));
    EXPECT_EQ(sent<msg::MineExplosion>()[0], (msg::MineExplosion{p.id, 9, 50, 3.0f * 0.33333334f, 45}));
    EXPECT_EQ(sent<msg::Jump>()[0].phase, 0);
    EXPECT_EQ(sent<msg::PlayerStun>()[0].stunned, 1);
}

TEST_F(PowerUpTest, AMineHitOnTheLastLifeEndsTheGame)
{
    // Another team-1 player is added beside P for the game-over case.
    addPlayer(20, 1, 200);
    cNetPlayer& p = player("P", 2, 50);
    p.lives = 1;
    server.powerUps.explodeMine(p, 50);
    // On the last life the death, the ball, the scores and the game over all come between the
    // explosion and the stun.
    EXPECT_EQ(sentKinds(), (std::vector<Kind>{Kind::MineExplosion, Kind::PlayerDead, Kind::Ball, Kind::Scores,
                                              Kind::GameOver, Kind::PlayerStun}));
    EXPECT_EQ(sent<msg::MineExplosion>()[0].lives, 0);
}

// ---------------------------------------------------------------------------
// Players who leave while their effect runs; the newcomer gets their id.

TEST_F(PowerUpTest, ALeavingTeleporterTakesItsTeleportAlong)
{
    ScriptClient* leaving = nullptr;
    cNetPlayer& p = holding(player("Gone", 1, 10, &leaving), 1, 1);
    const std::uint8_t id = p.id;
    use(p);
    leaving->close();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return server.players.empty(); }));
    cNetPlayer& newcomer = player("New", 1, 30);
    // The newcomer takes the leaver's id, so a teleport left over under that id would move the
    // newcomer.
    ASSERT_EQ(newcomer.id, id);
    forgetSent();
    runUntil(clock.nowMs(), 200);
    // Past the 165 ms the phases need, no Teleport is sent and the newcomer stays at 30: the
    // teleport left together with its owner.
    EXPECT_TRUE(sent<msg::Teleport>().empty());
    EXPECT_EQ(newcomer.angle, 30);
}

TEST_F(PowerUpTest, ALeavingThrowersNoticeReachesNobodyButItsFlashEndsForAll)
{
    ScriptClient* leaving = nullptr;
    cNetPlayer& p = holding(player("Gone", 1, 10, &leaving), 3, 1);
    const std::uint8_t id = p.id;
    const std::uint64_t origin = clock.nowMs();
    use(p);
    leaving->close();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return server.players.empty(); }));
    ScriptClient* newClient = nullptr;
    cNetPlayer& newcomer = player("New", 1, 30, &newClient);
    ASSERT_EQ(newcomer.id, id);
    forgetSent();

    // The early notice at 1005 is neither recorded nor delivered, even though the newcomer now
    // holds the thrower's id.
    EXPECT_TRUE(only(runUntil(origin, 1100), {Kind::Flashbang}).empty());
    EXPECT_TRUE(receivedBy<msg::Flashbang>(*newClient).empty());
    const std::vector<Timed> timeline = runUntil(origin, 7600);
    // The end at 7505 still goes out under the leaver's id and reaches the newcomer.
    EXPECT_EQ(only(timeline, {Kind::Flashbang}), (std::vector<Timed>{at(7505, msg::Flashbang{id, 0})}));
    EXPECT_EQ(receivedBy<msg::Flashbang>(*newClient), (std::vector<msg::Flashbang>{{id, 0}}));
}

// ---------------------------------------------------------------------------
// A new game starts with an empty ring.

TEST_F(PowerUpTest, MinesAndFlashbangsOfOneGameAreGoneAtTheNextGamesStart)
{
    cNetPlayer& layer = holding(player("Layer", 1, 10), 2, 2);
    cNetPlayer& thrower = holding(player("Thrower", 2, 100), 3, 1);
    use(layer);
    use(thrower);
    ASSERT_EQ(server.powerUps.mines.size(), 1u);
    ASSERT_EQ(server.powerUps.flashbangs.size(), 1u);

    for (int i = 0; i < 64; ++i)
        random.push({0}); // the next game's serve
    server.startGame();
    EXPECT_TRUE(server.powerUps.mines.empty());
    EXPECT_TRUE(server.powerUps.flashbangs.empty());
    EXPECT_TRUE(server.powerUps.teleports.empty());
    const auto login = connect().login("Newcomer");
    ASSERT_TRUE(login);
    // A player joining the new game receives no mines in its login reply.
    EXPECT_TRUE(login->mines.empty());

    // Neither the mine arms nor the flashbang ends: nothing of it goes off.
    forgetSent();
    // 8000 ms reach past both the 2000 ms arming and the 7505 ms end of the cleared effects.
    const std::vector<Timed> timeline = runUntil(clock.nowMs(), 8000);
    EXPECT_TRUE(only(timeline, {Kind::Mine, Kind::MineExplosion, Kind::Flashbang}).empty());
}

// The game program's own server records nothing, not even the thrower's notice.
TEST(EmbeddedPowerUps, NothingIsRecorded)
{
    // The manual clock starts at 100000 ms, and ScopedClock makes the server read it.
    base::ManualClock clock{100000};
    base::ScopedClock useClock{clock};
    game_test::RecorderSpy spy;
    cServer server(ServerRole::Embedded, game_test::quietAnnouncer());
    // Port "0" lets the server pick the port that listenPort() then reports.
    server.port = "0";
    server.mode = 1;
    server.recorder = &spy;
    ASSERT_TRUE(server.start());
    ScriptClient client;
    ASSERT_TRUE(client.connect(server.listenPort()));
    ASSERT_TRUE(client.login("F"));
    cNetPlayer& thrower = server.players.begin()->second;
    thrower.team = 1;
    thrower.powerUpKind = 3;
    thrower.powerUpUses = 1;
    server.powerUps.onUsePowerUp({1}, thrower.connection);
    // 1600 ticks of 5 ms make 8000 ms, past the flashbang's end at 7505.
    for (int tick = 0; tick < 1600; ++tick) {
        clock.advance(5);
        server.update();
    }
    EXPECT_EQ(client.waitFor<msg::Flashbang>(), (msg::Flashbang{thrower.id, 1}));
    // The embedded server still sends the thrower its early notice, between the throw and the end.
    EXPECT_EQ(client.waitFor<msg::Flashbang>(), (msg::Flashbang{thrower.id, 0})); // the notice
    EXPECT_EQ(client.waitFor<msg::Flashbang>(), (msg::Flashbang{thrower.id, 0})); // the end
    // The spy is attached as recorder, yet it gets nothing, not even the messages the client did
    // receive.
    EXPECT_TRUE(spy.packets.empty());
    client.close();
    testing_support::pumpUntil([&] { return client.closed(); });
}

} // namespace
