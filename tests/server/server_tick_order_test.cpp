// The order of the steps inside one tick, seen by a player: computer players
// decide first, then the physics runs in 5 ms sub-steps (in each the ball
// before the paddles), then the keep-alive, then the power-ups. One tick of
// 10 ms is set up so that every step sends something; any two steps swapped
// change the order of what arrives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "server/game/ai.h"
#include "tests/server/game_fixture.h"

namespace {

using game_test::LoopbackGameTest;

// "Kind id" for the messages that name a player, "Ball wall" for a wall
// bounce, the bare kind otherwise.
std::string describe(const testing_support::Received& m)
{
    std::string text = msg::nameOf(m.kind);
    switch (m.kind) {
    case msg::Kind::PlayerPos:
        return text + " " + std::to_string(msg::decode<msg::PlayerPos>(m.payload)->id);
    case msg::Kind::PlayerStun:
        return text + " " + std::to_string(msg::decode<msg::PlayerStun>(m.payload)->id);
    case msg::Kind::Flashbang: {
        const auto f = *msg::decode<msg::Flashbang>(m.payload);
        return text + " " + std::to_string(f.thrower) + (f.on ? " on" : " off");
    }
    case msg::Kind::Ball:
        return msg::decode<msg::Ball>(m.payload)->wall ? text + " wall" : text;
    default:
        return text;
    }
}

TEST_F(LoopbackGameTest, OneTickDecidesMovesPingsAndTicksThePowerUpsInThisOrder)
{
    ScriptClient& watcher = join("Watcher"); // id 0, in no team: nothing moves it
    sync(watcher);

    // A computer player that decides its speed in this tick, far from the rest.
    cNetPlayer& thinker = addPlayer(9, 1, 300);
    server.brains.emplace_back(server, thinker, 3).speedTimer = -1;
    random.push({1}); // its cruise speed: 1 % 3 + 8
    // Two pairs of paddles that meet: the first pair in the first 5 ms
    // (0.5 degrees closer), the second in the next 5 ms (friction slows it).
    addPlayer(1, 2, 100).speed = 10;
    addPlayer(2, 3, 120.4f);
    addPlayer(3, 2, 200).speed = 10;
    addPlayer(4, 3, 220.9f);
    // The ball, moving straight out at one pixel per 5 ms, reaches the wall
    // in the second sub-step.
    const double towards = 30 * std::acos(-1.0) / 180;
    const double distance = cServerBall::wallRadius - 1.5;
    server.ball.x = server.ball.previousX = 512 + distance * std::cos(towards);
    server.ball.y = server.ball.previousY = 384 + distance * std::sin(towards);
    server.ball.previousDistance = distance;
    server.ball.velocity = {std::cos(towards), std::sin(towards)};
    // The watcher's Ping is due, and a flashbang runs out.
    server.players.findById(0)->lastPingTime = clock.nowMs() + 10 - 60001;
    server.powerUps.flashbangs.push_back(cFlashbang{5, 1, 9});

    clock.advance(10);
    server.update();

    std::vector<std::string> arrived;
    for (const auto& m : receiveUntil(watcher, msg::Kind::Flashbang))
        arrived.push_back(describe(m));
    const std::vector<std::string> expected{
        "PlayerPos 9",                                 // the computer player's decision
        "PlayerStun 1",  "PlayerStun 2",               // first 5 ms: paddles
        "Ball wall",                                   // next 5 ms: the ball first,
        "PlayerStun 3",  "PlayerStun 4",               // then the paddles
        "Ping",                                        // keep-alive
        "Flashbang 9 off",                             // power-ups
    };
    EXPECT_EQ(arrived, expected);
}

} // namespace
