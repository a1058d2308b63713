// What a server start, stop and new game reset, each pinned so that losing
// one of the resets fails a test.
#include <gtest/gtest.h>

#include "tests/server/game_fixture.h"

namespace {

using game_test::GameTest;

// Every field that startGame resets is set to a nonzero value first, so a reset that is dropped
// leaves a value that the table below catches.
TEST_F(GameTest, ANewGameResetsEveryPlayerAndClearsThePowerUps)
{
    cNetPlayer& p = addPlayer(3, 2, 90);
    p.powerUpKind = 2;
    p.powerUpUses = 1;
    p.stunned = 1;
    p.stunTimeLeft = 0.5;
    p.jumping = 1;
    p.jumpEnd = 123;
    p.brake = 1;
    p.bounceCounter = 2;
    p.lastJumper = 7;
    p.lastPingTime = 5;
    p.lastPongTime = 6;
    p.lastCommandTime = 7;
    p.lastChatTime = 8;
    p.lives = 3;
    // A leftover mine and flashbang show whether startGame clears the power-up lists as well as
    // the players.
    server.powerUps.mines.push_back(cMine{1, 45.0f, 1, 0});
    server.powerUps.flashbangs.push_back(cFlashbang{});

    server.startGame();

    // Each field is widened to double so that integer fields and stunTimeLeft share one table; a
    // new reset needs only one more row.
    const struct {
        const char* field;
        double value;
        double expected;
    } fields[] = {
        {"powerUpKind", static_cast<double>(p.powerUpKind), 0},
        {"powerUpUses", static_cast<double>(p.powerUpUses), 0},
        {"stunned", static_cast<double>(p.stunned), 0},
        {"stunTimeLeft", p.stunTimeLeft, 0},
        {"jumping", static_cast<double>(p.jumping), 0},
        {"jumpEnd", static_cast<double>(p.jumpEnd), 0},
        {"brake", static_cast<double>(p.brake), 0},
        {"bounceCounter", static_cast<double>(p.bounceCounter), 0},
        {"lastJumper", static_cast<double>(p.lastJumper), 0},
        {"lastPingTime", static_cast<double>(p.lastPingTime), 0},
        {"lastPongTime", static_cast<double>(p.lastPongTime), 0},
        {"lastCommandTime", static_cast<double>(p.lastCommandTime), 0},
        {"lastChatTime", static_cast<double>(p.lastChatTime), 0},
        {"lives", static_cast<double>(p.lives), 10},
    };
    // The field's name is streamed into the failure message, so a missing reset names its field
    // instead of only failing the loop.
    for (const auto& f : fields)
        EXPECT_EQ(f.value, f.expected) << f.field;
    EXPECT_TRUE(server.powerUps.mines.empty()) << "mines do not carry into the next game";
    EXPECT_TRUE(server.powerUps.flashbangs.empty());
}

TEST_F(GameTest, StopEmptiesTheComputerPlayersAndStartForgetsAdminAndWins)
{
    // Two players are added so that stop has something to empty in computerPlayers.
    addPlayer(4, 1);
    addPlayer(5, 2);
    server.adminId = 0;
    server.rconAdminId = 0;
    server.gamesWon = {1, 2, 3, 4};
    server.stop();
    EXPECT_TRUE(server.computerPlayers.empty());

    // Port "0" asks the system for any free port, so the test does not clash with a server already
    // listening.
    server.port = "0";
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.adminId, noPlayer) << "a stale id would make the next newcomer admin";
    EXPECT_EQ(server.rconAdminId, noPlayer);
    EXPECT_EQ(server.gamesWon, (std::array<std::int16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(server.ball.serveDelay, 1.0) << "the ball is served one second after a start";
}

// A Ping goes out in the tick right after a new game: at 1 s after the last
// Ping, where the 60 s rule alone would stay quiet.
class NewGamePing : public game_test::LoopbackGameTest {};

TEST_F(NewGamePing, APlayerIsPingedRightAfterANewGame)
{
    ScriptClient& c = join("Pia"); // the login counts as the last Ping
    // One second after the login is far inside the 60 s interval, so no Ping is expected from this
    // tick.
    clock.advance(1000);
    server.update();
    EXPECT_FALSE(c.waitFor(msg::Kind::Ping, std::chrono::milliseconds(100)));
    // Only startGame differs between the two ticks, so the Ping that follows 5 ms later comes from
    // the new game.
    server.startGame();
    clock.advance(5);
    server.update();
    EXPECT_TRUE(c.waitFor(msg::Kind::Ping, std::chrono::milliseconds(500)));
}

} // namespace
