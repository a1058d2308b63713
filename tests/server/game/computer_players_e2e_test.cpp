// A real floeclash-server runs a game of computer players only, from the
// admin's AddAI requests to GameOver and the admin's departure, while a
// spectator client watches every message.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/geometry.h"
#include "protocol/names.h"
#include "server/server.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

namespace {

using msg::Kind;
using testing_support::Received;
using testing_support::ScriptClient;
using testing_support::ServerProcess;
using namespace std::chrono_literals;

// One AddAI request the admin sends in the end-to-end test; the position of each entry in
// `requests` is also the order in which the spectator expects the resulting NewPlayer messages.
struct Request {
    std::uint8_t team, difficulty;
};
// Two per team, every difficulty at least twice.
constexpr Request requests[] = {{1, 1}, {1, 3}, {2, 2}, {2, 1}, {3, 3}, {3, 2}, {4, 1}, {4, 2}};
// Eight requests, as many as the maxplayers the server is configured with; the test expects the
// ninth AddAI to be refused.
constexpr std::size_t computerCount = std::size(requests);

// The spectator's running picture of one computer player, keyed by player id in `computers`. A
// team of 0 means the player is not in the game, either not yet joined or dead. While `stunned` is
// set, its speeds are not checked.
struct Computer {
    std::uint8_t difficulty = 0;
    std::uint8_t team = 0;
    float angle = 0;
    bool stunned = false;
};

// True when `name` is one of the computerNamesPerDifficulty names that computerName gives for this
// difficulty. It is used to check each NewPlayer against the request that produced it.
bool inTable(const std::string& name, std::uint8_t difficulty)
{
    for (std::size_t i = 0; i < computerNamesPerDifficulty; ++i)
        if (name == computerName(difficulty, i))
            return true;
    return false;
}

// A speed a computer player sets itself: 0, a wiggle of 0.4 either way, or a
// whole cruise speed of its difficulty.
bool allowedSpeed(float speed, std::uint8_t difficulty)
{
    // The sign is dropped, so a speed and its negative are judged alike.
    const float size = std::fabs(speed);
    if (size == 0 || size == 0.4f)
        return true;
    // Both tables are indexed by difficulty - 1, so only difficulties 1 to 3 may be passed. For
    // difficulty 2, the whole numbers 7 to 10 pass, 7.5 fails and 0.4 passes.
    const float lowest[] = {4, 7, 8};
    const float highest[] = {8, 10, 10};
    return std::floor(size) == size && size >= lowest[difficulty - 1] && size <= highest[difficulty - 1];
}

// Runs a real server process on a free port. Two script clients connect to it: a spectator, whose
// every message goes through observe(), and the admin, whose messages are only searched for
// replies.
class ComputerGameOnTheRealServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = testing_support::freePort();
        // The server reads its port and a cap of eight players from this file when it starts.
        process.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(port) + "\" maxplayers=\"8\"/>");
        process.start();
        // Clients may connect only after this startup line appears. The output so far is printed
        // if it never comes.
        ASSERT_TRUE(process.waitForOutput("is running!")) << process.output();
    }

    // Pumps both clients once: Pings are answered, everything else queued.
    void pumpOnce()
    {
        net::pumpEvents(5);
        // Each client drains into its own queue. Answering Pings here keeps both connections alive
        // through a game that can last minutes.
        for (auto [client, queue] : {std::pair{&spectator, &watched}, std::pair{&admin, &adminQueue}}) {
            while (!client->received().empty()) {
                Received next = std::move(client->received().front());
                client->received().pop_front();
                if (next.kind == Kind::Ping)
                    client->send(msg::Pong{});
                else
                    queue->push_back(std::move(next));
            }
        }
    }

    // The spectator's next message, already checked by observe(); nullopt
    // when none arrives in time.
    std::optional<Received> nextWatched(std::chrono::milliseconds limit = 10s)
    {
        // Messages are taken one at a time, and only here is observe() called. Every spectator
        // message is therefore checked once, in arrival order, whichever helper asked for it.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (watched.empty() && std::chrono::steady_clock::now() < deadline)
            pumpOnce();
        if (watched.empty())
            return std::nullopt;
        Received next = std::move(watched.front());
        watched.pop_front();
        observe(next);
        return next;
    }
    // Spectator messages up to and including the next of `kind` (only that
    // one unless `keepAll`).
    std::vector<Received> watchUntil(Kind kind, std::chrono::milliseconds limit = 10s, bool keepAll = true)
    {
        using std::chrono::duration_cast;
        using std::chrono::milliseconds;
        using std::chrono::steady_clock;
        std::vector<Received> got;
        const auto deadline = steady_clock::now() + limit;
        // The time left is recomputed from one deadline on each pass. The whole call therefore
        // ends within `limit`, even though each nextWatched wait is given only what remains.
        for (auto left = limit; left > 0ms; left = duration_cast<milliseconds>(deadline - steady_clock::now())) {
            auto next = nextWatched(left);
            if (!next)
                break;
            // Keeping only the latest message stops a ten-minute game from piling up in memory.
            // Everything is still passed to observe().
            if (!keepAll)
                got.clear();
            got.push_back(std::move(*next));
            if (got.back().kind == kind)
                return got;
        }
        // This records a non-fatal failure and returns what arrived, possibly nothing. Callers
        // check back().kind themselves.
        ADD_FAILURE() << "no " << msg::nameOf(kind) << " for the spectator";
        return got;
    }
    // The admin's next message of `kind`, dropping what comes before it.
    std::optional<Received> adminWaitFor(Kind kind, std::chrono::milliseconds limit = 10s)
    {
        // Messages already queued are searched before the deadline is checked, so one that has
        // already arrived is found even when no time is left.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            while (!adminQueue.empty()) {
                Received next = std::move(adminQueue.front());
                adminQueue.pop_front();
                if (next.kind == kind)
                    return next;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            pumpOnce();
        }
    }
    // Asks the server for the scores on the spectator's connection: whatever
    // the server did before is then in the spectator's queue.
    std::vector<Received> spectatorBarrier()
    {
        // The server answers requests on one connection in order. So when this Scores arrives,
        // every message caused by earlier actions has also reached the spectator and been
        // observed.
        spectator.send(msg::RequestScores{});
        return watchUntil(Kind::Scores);
    }

    // Follows the spectator's view of the game and checks what holds at any
    // time: the names, the joins, the speeds.
    void observe(const Received& m)
    {
        // checkFirstJoin sets this flag on the very first join. The message right after that join
        // must then be the NewRound.
        if (expectNewRoundNext) {
            EXPECT_EQ(m.kind, Kind::NewRound) << "the first join starts a game";
            expectNewRoundNext = false;
        }
        switch (m.kind) {
        case Kind::NewPlayer: {
            const auto record = msg::decodeOrLog<msg::NewPlayer>(m.payload);
            ASSERT_TRUE(record);
            // adminPlayerId is set before the first barrier, so the admin's own NewPlayer is
            // skipped here and not counted as a computer.
            if (record->id == adminPlayerId)
                return;
            // The n-th computer NewPlayer is matched with requests[n]. The assertion keeps that
            // index within the array. A failed ASSERT only leaves observe(); it does not stop the
            // test.
            ASSERT_LT(order.size(), computerCount) << "a computer player too many";
            const Request& r = requests[order.size()];
            EXPECT_TRUE(inTable(record->name, r.difficulty)) << record->name << " for difficulty " << int(r.difficulty);
            order.push_back(record->id);
            computers[record->id].difficulty = r.difficulty;
            break;
        }
        case Kind::PlayerJoin: {
            const auto join = msg::decodeOrLog<msg::PlayerJoin>(m.payload);
            // Only computer players ever join a team in this game; the admin stays teamless.
            ASSERT_TRUE(join && computers.count(join->id));
            // Only the joins made while adding are checked for placement. Rejoins in a later game
            // are not.
            if (firstJoins < computerCount)
                checkFirstJoin(*join);
            computers[join->id].team = join->team;
            computers[join->id].angle = join->angle;
            break;
        }
        case Kind::PlayerDead:
            // Byte 0 of PlayerDead is the player's id. A team of 0 marks the player as out, which
            // excludes it from the distance checks and puts it in the `out` set after the game.
            if (computers.count(m.payload.at(0))) {
                computers[m.payload.at(0)].team = 0;
                computers[m.payload.at(0)].stunned = false;
            }
            break;
        case Kind::NewRound:
            for (auto& [id, c] : computers)
                c.stunned = false;
            break;
        case Kind::PlayerStun: {
            const auto stun = msg::decodeOrLog<msg::PlayerStun>(m.payload);
            ASSERT_TRUE(stun);
            if (computers.count(stun->id))
                computers[stun->id].stunned = stun->stunned != 0;
            break;
        }
        case Kind::PlayerPos: {
            const auto pos = msg::decodeOrLog<msg::PlayerPos>(m.payload);
            ASSERT_TRUE(pos);
            const auto it = computers.find(pos->id);
            if (it == computers.end() || it->second.stunned)
                break;
            // Only the first five bad speeds are reported. badSpeeds keeps counting, so the final
            // check still sees them all.
            if (!allowedSpeed(pos->speed, it->second.difficulty) && ++badSpeeds <= 5)
                ADD_FAILURE() << "player " << int(pos->id) << " steers with " << pos->speed;
            break;
        }
        case Kind::PlayerState:
            // count() is 0 or 1, so each PlayerState of a computer player adds exactly one brake.
            brakes += computers.count(m.payload.at(0));
            break;
        case Kind::Jump:
            // A Jump counts only when byte 1 of its payload is 0.
            jumps += computers.count(m.payload.at(0)) && m.payload.at(1) == 0;
            break;
        case Kind::BallHit:
            if (computers.count(m.payload.at(0)))
                hitters.insert(m.payload.at(0));
            break;
        case Kind::Scores:
            lastScores = msg::decodeOrLog<msg::Scores>(m.payload);
            break;
        default:
            break;
        }
    }

    // The first join starts the game, the second goes opposite, every later
    // one keeps clear of the paddles in teams (which stand still for the
    // first second).
    void checkFirstJoin(const msg::PlayerJoin& join)
    {
        if (firstJoins == 0) {
            expectNewRoundNext = true;
        } else if (firstJoins == 1) {
            // Example: a first player at 123.4 puts the second at 303.4, and one at 200 gives 380,
            // which wraps to 20. A first at exactly 180 gives 360, because only values above 360
            // wrap.
            float opposite = computers[order[0]].angle + 180.0f;
            if (opposite > 360.0f)
                opposite -= 360.0f;
            EXPECT_EQ(join.angle, opposite);
        } else {
            // Players with team 0 have not joined yet or are dead, so the new paddle must keep
            // more than 20 degrees only from those already in play.
            for (const auto& [id, c] : computers) {
                if (id != join.id && c.team != 0) {
                    EXPECT_GT(getAngleDistance(join.angle, c.angle), 20.0) << int(join.id) << " next to " << int(id);
                }
            }
        }
        ++firstJoins;
    }

    ServerProcess process;
    std::uint16_t port = 0;
    ScriptClient spectator;
    ScriptClient admin;
    // Spectator messages that have arrived but have not yet gone through observe().
    std::deque<Received> watched;
    std::deque<Received> adminQueue;
    std::uint8_t adminPlayerId = noPlayer;

    // Created on a computer's NewPlayer; the admin never gets an entry.
    std::map<std::uint8_t, Computer> computers;
    std::vector<std::uint8_t> order; // computer players in the order they were added
    std::size_t firstJoins = 0;
    bool expectNewRoundNext = false;
    int badSpeeds = 0;
    int brakes = 0;
    int jumps = 0;
    std::set<std::uint8_t> hitters;
    std::optional<msg::Scores> lastScores;
};

// Counts the lines of `text` that start with `prefix` and end with `suffix`. Only lines ending in
// '\n' are seen, so an unfinished last line is not counted, and an empty suffix matches any line.
int countLines(const std::string& text, const std::string& prefix, const std::string& suffix)
{
    int count = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0 && line.size() >= suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++count;
    }
    return count;
}

TEST_F(ComputerGameOnTheRealServer, ComputerPlayersPlayAGameToItsEnd)
{
    // 1. A spectator client, then the admin, who stays without a team.
    ASSERT_TRUE(spectator.connect(port));
    // The test expects result 5 for a login with the spectator password and 0 for the player. It
    // also expects the first player to become admin.
    const auto watching = spectator.login("Watcher", defaultSpectatorPassword);
    ASSERT_TRUE(watching);
    EXPECT_EQ(watching->result, 5);
    EXPECT_EQ(watching->adminId, noPlayer);
    ASSERT_TRUE(admin.connect(port));
    const auto playing = admin.login("Admin");
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->result, 0);
    EXPECT_EQ(playing->adminId, playing->playerId);
    adminPlayerId = playing->playerId;
    // The barrier makes sure the admin's NewPlayer has been taken and skipped before any
    // computer's NewPlayer arrives.
    spectatorBarrier(); // the admin's NewPlayer

    // 2. Requests that add nobody.
    spectator.send(msg::AddAI{1, 1});
    for (const msg::AddAI bad : {msg::AddAI{0, 1}, msg::AddAI{5, 2}, msg::AddAI{1, 0}, msg::AddAI{1, 4}})
        admin.send(bad);
    admin.sendRaw(Kind::AddAI, net::Bytes{1});
    admin.send(msg::RequestBall{});
    // The Ball reply shows the server has handled every earlier request and is still running.
    ASSERT_TRUE(adminWaitFor(Kind::Ball)) << "the server still answers";
    for (const Received& m : spectatorBarrier())
        EXPECT_NE(m.kind, Kind::NewPlayer);

    // 3. Eight computer players, then one too many.
    for (const Request& r : requests)
        admin.send(msg::AddAI{r.team, r.difficulty});
    // This ninth request finds the server full.
    admin.send(msg::AddAI{1, 1});
    admin.send(msg::RequestBall{});
    ASSERT_TRUE(adminWaitFor(Kind::Ball));
    spectatorBarrier();
    ASSERT_EQ(order.size(), computerCount);
    EXPECT_EQ(firstJoins, computerCount);
    ASSERT_TRUE(process.waitForOutput("AI not added, Server full\n")) << process.output();
    // The refusal line ends in "full", not " added", so only successful adds are counted.
    EXPECT_EQ(countLines(process.output(), "AI ", " added"), 8) << process.output();
    EXPECT_EQ(countLines(process.output(), "AI not added, Server full", ""), 1) << process.output();

    // 5., 6. The game, to its end.
    const auto started = std::chrono::steady_clock::now();
    // keepAll is false, so only the GameOver comes back, but every message of the game has been
    // observed by then.
    const auto end = watchUntil(Kind::GameOver, 10min, false);
    ASSERT_FALSE(end.empty());
    ASSERT_EQ(end.back().kind, Kind::GameOver);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("GameOver after %.1f s\n", seconds);
    const auto result = msg::decodeOrLog<msg::GameOver>(end.back().payload);
    ASSERT_TRUE(result);
    ASSERT_TRUE(lastScores);
    // lastScores comes from the Scores sent just before GameOver. The winner must show one game
    // won, and every other team none.
    for (std::uint8_t team = 1; team <= 4; ++team)
        EXPECT_EQ(lastScores->gamesWon[team - 1], team == result->winner ? 1 : 0) << int(team);
    // With a winner of 0 there is no best player to check.
    if (result->winner != 0) {
        EXPECT_LE(result->winner, 4);
        ASSERT_TRUE(computers.count(result->bestPlayer));
        // A winning player never got a PlayerDead, so its tracked team is still the winning team.
        EXPECT_EQ(computers[result->bestPlayer].team, result->winner);
    }
    EXPECT_EQ(badSpeeds, 0);
    EXPECT_GT(brakes, 0) << "no computer player braked";
    EXPECT_GT(jumps, 0) << "no computer player jumped";
    EXPECT_GE(hitters.size(), 2u);

    // 7. After the game: the ball rests, the next game brings back who was
    // out, and a removal takes the first of team 1.
    ASSERT_TRUE(adminWaitFor(Kind::GameOver));
    admin.send(msg::RequestBall{});
    const auto ball = adminWaitFor(Kind::Ball);
    ASSERT_TRUE(ball);
    const auto rest = msg::decodeOrLog<msg::Ball>(ball->payload);
    ASSERT_TRUE(rest);
    // After the game the ball rests at the centre, 512 by 384, with no speed.
    EXPECT_EQ(rest->state, (msg::BallState{0, 512, 384, 0, 0}));

    std::set<std::uint8_t> out;
    for (const auto& [id, c] : computers)
        if (c.team == 0)
            out.insert(id);
    admin.send(msg::StartGame{});
    std::set<std::uint8_t> joined;
    // With no winner, the test waits for two NewRounds, otherwise one. It collects the id of every
    // PlayerJoin on the way.
    for (int rounds = 0; rounds < (result->winner == 0 ? 2 : 1); ++rounds)
        for (const Received& m : watchUntil(Kind::NewRound))
            if (m.kind == Kind::PlayerJoin)
                joined.insert(m.payload.at(0));
    EXPECT_EQ(joined, out);

    // 255 stands for any difficulty, so this removes the first computer of team 1. requests[0] is
    // a team-1 request, so that is order[0].
    admin.send(msg::RemoveAI{1, 255});
    const auto removal = watchUntil(Kind::PlayerQuit);
    ASSERT_FALSE(removal.empty());
    EXPECT_EQ(removal.back().payload.at(0), order[0]);

    // 8. The admin leaves: every computer player goes, in the order added.
    admin.close();
    std::vector<std::uint8_t> quits;
    // Eight quits are expected: the seven computers left, in the order they were added, and then
    // the admin.
    while (quits.size() < computerCount) {
        const auto got = watchUntil(Kind::PlayerQuit);
        if (got.empty() || got.back().kind != Kind::PlayerQuit)
            break;
        for (const Received& m : got)
            EXPECT_NE(m.kind, Kind::AdminPlayer);
        quits.push_back(got.back().payload.at(0));
    }
    std::vector<std::uint8_t> expected(order.begin() + 1, order.end());
    expected.push_back(adminPlayerId);
    EXPECT_EQ(quits, expected);

    // On SIGINT the server sends Shutdown to the spectator and is expected to exit with status 0.
    process.signal(SIGINT);
    EXPECT_TRUE(spectator.waitFor(Kind::Shutdown));
    EXPECT_EQ(process.waitForExit(), 0);
}

} // namespace
