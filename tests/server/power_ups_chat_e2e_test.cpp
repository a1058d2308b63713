// floeclash-server with automatic recording, run as a program in an empty
// directory and played by scripted clients over loopback: chat, a power-up
// bought with the points of a real ball hit, remote administration and the
// join password, and what the replay file and the console keep of it all.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay_reader.h"
#include "tests/replay/replay_test_files.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

namespace {

using msg::Kind;
using testing_support::Received;
using testing_support::ScriptClient;
using testing_support::ServerProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* rconPassword = "Rc0n-0perator";

bool isPowerUpKind(Kind kind)
{
    return kind == Kind::PowerUpBought || kind == Kind::PowerUpUsed || kind == Kind::Teleport ||
           kind == Kind::Flashbang || kind == Kind::Mine || kind == Kind::MineExplosion;
}

// A logged-in client that keeps everything it receives and answers Pings.
struct Player {
    ScriptClient client;
    std::uint8_t id = 0;
    std::vector<Received> log;
    std::size_t looked = 0;

    void login(std::uint16_t port, const std::string& name)
    {
        ASSERT_TRUE(client.connect(port));
        const auto reply = client.login(name);
        ASSERT_TRUE(reply && reply->result == 0);
        id = reply->playerId;
    }
    void drain()
    {
        while (!client.received().empty()) {
            Received next = std::move(client.received().front());
            client.received().pop_front();
            if (next.kind == Kind::Ping)
                client.send(msg::Pong{});
            log.push_back(std::move(next));
        }
    }
    // Everything that arrived since the last call, behind a barrier: the
    // answer to RequestScores comes after whatever the server sent before.
    std::vector<Received> sync()
    {
        client.send(msg::RequestScores{});
        const std::size_t from = looked;
        EXPECT_TRUE(testing_support::pumpUntil([&] {
            drain();
            for (; looked < log.size(); ++looked)
                if (log[looked].kind == Kind::Scores && looked >= from) {
                    ++looked;
                    return true;
                }
            return false;
        }));
        return {log.begin() + static_cast<std::ptrdiff_t>(from), log.begin() + static_cast<std::ptrdiff_t>(looked)};
    }
    template <typename Record> std::vector<Record> all(const std::vector<Received>& messages) const
    {
        std::vector<Record> records;
        for (const Received& m : messages)
            if (m.kind == Record::kind)
                records.push_back(*msg::decode<Record>(m.payload));
        return records;
    }
    std::vector<Received> powerUps() const
    {
        std::vector<Received> kept;
        for (const Received& m : log)
            if (isPowerUpKind(m.kind))
                kept.push_back(m);
        return kept;
    }
};

// Where the ball leaves the ring of paddle faces next, from a Ball message.
std::optional<float> crossingAngle(const msg::BallState& ball)
{
    constexpr double faceRadius = 330;
    const double px = ball.x - 512.0, py = ball.y - 384.0;
    const double a = double{ball.vx} * ball.vx + double{ball.vy} * ball.vy;
    if (a == 0)
        return std::nullopt;
    const double b = 2 * (px * ball.vx + py * ball.vy);
    const double c = px * px + py * py - faceRadius * faceRadius;
    const double t = (-b + std::sqrt(std::max(0.0, b * b - 4 * a * c))) / (2 * a);
    return static_cast<float>(std::atan2(py + t * ball.vy, px + t * ball.vx) * 180.0 / 3.14159265358979323846);
}

// Steers one paddle to where the ball will meet the ring, and stops it there:
// a paddle at speed s slides s * s degrees before friction stops it.
class Steering {
public:
    explicit Steering(std::uint8_t id) : id_(id) {}

    void see(const Received& m)
    {
        if (m.kind == Kind::PlayerJoin) {
            if (const auto join = msg::decode<msg::PlayerJoin>(m.payload); join && join->id == id_)
                paddle_ = join->angle;
        } else if (m.kind == Kind::PlayerPos) {
            if (const auto pos = msg::decode<msg::PlayerPos>(m.payload); pos && pos->id == id_)
                paddle_ = pos->angle;
        } else if (m.kind == Kind::Ball) {
            if (const auto ball = msg::decode<msg::Ball>(m.payload))
                target_ = crossingAngle(ball->state);
        }
    }
    std::optional<float> speed() const
    {
        if (!paddle_ || !target_)
            return std::nullopt;
        const double error = std::remainder(double{*target_} - *paddle_, 360.0);
        return static_cast<float>(std::clamp(std::copysign(std::sqrt(std::fabs(error)), error), -10.0, 10.0));
    }

private:
    std::uint8_t id_;
    std::optional<float> paddle_;
    std::optional<float> target_;
};

// The message that shows a power-up of `kind` at work, just after its purchase.
void expectEffect(const Received& m, int kind, std::uint8_t id)
{
    switch (kind) {
    case 1:
        EXPECT_EQ(m.kind, Kind::Teleport);
        EXPECT_EQ(msg::decode<msg::Teleport>(m.payload), (msg::Teleport{id, 0, 0}));
        break;
    case 2: {
        EXPECT_EQ(m.kind, Kind::Mine);
        const auto mine = msg::decode<msg::Mine>(m.payload);
        EXPECT_TRUE(mine && mine->team == 1 && mine->armed == 0);
        break;
    }
    default:
        EXPECT_EQ(m.kind, Kind::Flashbang);
        EXPECT_EQ(msg::decode<msg::Flashbang>(m.payload), (msg::Flashbang{id, 1}));
    }
}

int flashbangsOff(const std::vector<Received>& messages)
{
    int n = 0;
    for (const Received& m : messages)
        n += m.kind == Kind::Flashbang && msg::decode<msg::Flashbang>(m.payload)->on == 0;
    return n;
}

bool teleportDone(const std::vector<Received>& messages)
{
    for (const Received& m : messages)
        if (m.kind == Kind::Teleport && msg::decode<msg::Teleport>(m.payload)->phase == 3)
            return true;
    return false;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::vector<std::string> chatTexts(const std::vector<msg::Chat>& chats, std::uint8_t sender)
{
    std::vector<std::string> texts;
    for (const msg::Chat& c : chats) {
        EXPECT_EQ(c.sender, sender);
        texts.push_back(c.text);
    }
    return texts;
}

TEST(PowerUpsAndChatEndToEnd, ARecordedGame)
{
    ServerProcess server;
    const std::uint16_t port = testing_support::freePort();
    fs::create_directory(server.directory() / "replays");
    server.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(port) + "\" mode=\"1\" rcon=\"" +
                                          rconPassword + "\"/>");
    server.start({"record"});
    ASSERT_TRUE(server.waitForOutput("is running!")) << server.output();

    // 1. Chat in a recorded game.
    Player a, b;
    a.login(port, "A");
    b.login(port, "B");
    a.client.send(msg::ChangeTeam{1});
    ASSERT_TRUE(server.waitForOutput("Starting Demo Recording")) << server.output();
    a.client.send(msg::AddAI{1, 3});
    a.client.send(msg::SendChat{"hello"});
    for (Player* p : {&a, &b})
        EXPECT_EQ(chatTexts(p->all<msg::Chat>(p->sync()), a.id), std::vector<std::string>{"hello"});

    // 2. A and the computer player hit the ball until their team holds the
    // points, then A buys and uses.
    Steering steering(a.id);
    for (const Received& m : a.log)
        steering.see(m);
    int points = 0;          // of team 1, from the last BallHit or Lostball
    int pointsAtPurchase = -1;
    bool asked = false;
    bool used = false;
    auto lastSteer = std::chrono::steady_clock::now();
    auto lastUse = lastSteer;
    const bool done = testing_support::pumpUntil(
        [&] {
            b.drain();
            const std::size_t from = a.log.size();
            a.drain();
            for (std::size_t i = from; i < a.log.size(); ++i) {
                const Received& m = a.log[i];
                steering.see(m);
                if (m.kind == Kind::BallHit) {
                    const auto hit = msg::decode<msg::BallHit>(m.payload);
                    points = hit->team == 1 ? hit->points : 0;
                    asked = false; // an unanswered purchase was ignored: ask again
                    if (points > 0 && pointsAtPurchase < 0) {
                        a.client.send(msg::BuyPowerUp{});
                        a.client.send(msg::UsePowerUp{});
                        lastUse = std::chrono::steady_clock::now();
                        asked = true;
                    }
                } else if (m.kind == Kind::Lostball) {
                    points = 0;
                    asked = false;
                } else if (m.kind == Kind::PowerUpBought && asked) {
                    pointsAtPurchase = points;
                } else if (m.kind == Kind::PowerUpUsed && pointsAtPurchase >= 0) {
                    used = true;
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (pointsAtPurchase < 0 && now - lastSteer >= 30ms) {
                lastSteer = now;
                if (const auto speed = steering.speed())
                    a.client.send(msg::SetSpeed{*speed});
            }
            // A paddle stunned by a collision cannot use what it holds: again.
            if (pointsAtPurchase >= 0 && !used && now - lastUse >= 300ms) {
                lastUse = now;
                a.client.send(msg::UsePowerUp{});
            }
            return used;
        },
        60s);
    ASSERT_TRUE(done) << "no purchase; team 1 had " << points << " points";
    // The first points buy a teleport, unless the purchase came too late for
    // them and a later hit bought more.
    const int kind = std::min(pointsAtPurchase, 3);
    const msg::PowerUpBought bought{a.id, static_cast<std::uint8_t>(kind),
                                    static_cast<std::uint8_t>(pointsAtPurchase - kind)};
    const msg::PowerUpUsed usedUp{a.id, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(kind == 2)};

    // The teleport runs through its phases; a flashbang ends for everybody
    // 7.5 s after the throw; a mine stays.
    ASSERT_TRUE(testing_support::pumpUntil(
        [&] {
            a.drain();
            b.drain();
            return kind == 2 || (kind == 1 && teleportDone(b.log)) || (kind == 3 && flashbangsOff(b.log) == 1);
        },
        15s));
    a.sync();
    b.sync();
    const std::vector<Received> seenByA = a.powerUps();
    const std::vector<Received> seenByB = b.powerUps();
    for (const auto* seen : {&seenByA, &seenByB}) {
        ASSERT_GE(seen->size(), 3u);
        EXPECT_EQ((*seen)[0].kind, Kind::PowerUpBought);
        EXPECT_EQ(msg::decode<msg::PowerUpBought>((*seen)[0].payload), bought);
        expectEffect((*seen)[1], kind, a.id);
        EXPECT_EQ((*seen)[2].kind, Kind::PowerUpUsed);
        EXPECT_EQ(msg::decode<msg::PowerUpUsed>((*seen)[2].payload), usedUp);
    }
    if (kind == 1) {
        EXPECT_EQ(seenByA.size(), 6u); // the phases 1, 2 and 3 follow
    }
    // The thrower of a flashbang sees again first: its notice reaches it alone.
    if (kind == 3) {
        EXPECT_EQ(flashbangsOff(seenByA), 2);
        EXPECT_EQ(flashbangsOff(seenByB), 1);
    }

    // 3. Remote administration and the join password.
    const std::vector<std::string> guesses = {"guess-one", "guess-two", "guess-three", "guess-four", "guess-five"};
    for (std::size_t i = 0; i + 1 < guesses.size(); ++i)
        b.client.send(msg::SendChat{"/rcon " + guesses[i]});
    EXPECT_EQ(chatTexts(b.all<msg::Chat>(b.sync()), 255), std::vector<std::string>(4, "RCon login failed!"));
    // The console shows 5 lines a second of an address: the last guess's
    // lines begin another second of 127.0.0.1.
    std::this_thread::sleep_for(1100ms);
    b.client.send(msg::SendChat{"/rcon " + guesses.back()});
    EXPECT_EQ(chatTexts(b.all<msg::Chat>(b.sync()), 255), std::vector<std::string>{"RCon login failed!"});
    b.client.send(msg::SendChat{std::string("/rcon ") + rconPassword});
    EXPECT_TRUE(b.all<msg::Chat>(b.sync()).empty());
    EXPECT_TRUE(a.all<msg::Chat>(a.sync()).empty());

    Player c;
    c.login(port, "C");
    c.client.send(msg::SendChat{std::string("/rcon ") + rconPassword});
    for (Player* p : {&c, &a, &b}) // C's barrier first: its line is handled then
        EXPECT_EQ(chatTexts(p->all<msg::Chat>(p->sync()), 255), std::vector<std::string>{"Player C is now RCon Admin!"});
    c.client.send(msg::SendChat{"/pw newpw"});
    EXPECT_EQ(chatTexts(c.all<msg::Chat>(c.sync()), 255), std::vector<std::string>{"Server password changed."});
    for (Player* p : {&a, &b})
        EXPECT_TRUE(p->all<msg::Chat>(p->sync()).empty());
    ScriptClient withPassword, withoutPassword;
    ASSERT_TRUE(withPassword.connect(port));
    ASSERT_TRUE(withoutPassword.connect(port));
    EXPECT_EQ(withPassword.login("D", "newpw")->result, 0);
    EXPECT_EQ(withoutPassword.login("E", "")->result, 4);

    // 4. What the replay and the console keep.
    server.signal(SIGINT);
    EXPECT_EQ(server.waitForExit(), 0) << server.output();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(server.directory() / "replays"))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const replay_test::Bytes bytes = replay_test::readFile(files[0]);
    ReplayReader reader(bytes);
    ReplayRecord record;
    std::vector<Received> recordedPowerUps;
    std::vector<msg::Chat> recordedChats;
    while (reader.next(record)) {
        const auto kind = static_cast<Kind>(record.kind);
        const net::Bytes payload(record.payload.begin(), record.payload.end());
        if (isPowerUpKind(kind))
            recordedPowerUps.push_back({kind, payload});
        if (kind == Kind::Chat)
            recordedChats.push_back(*msg::decode<msg::Chat>(payload));
    }
    EXPECT_EQ(reader.status(), ReplayReader::Status::Clean) << reader.problem();
    EXPECT_EQ(recordedChats,
              (std::vector<msg::Chat>{{a.id, "hello"}, {255, "Player C is now RCon Admin!"}}));
    // A mine may still have armed or gone off after A's last look.
    ASSERT_GE(recordedPowerUps.size(), seenByA.size());
    EXPECT_TRUE(kind == 2 || recordedPowerUps.size() == seenByA.size());
    for (std::size_t i = 0; i < seenByA.size(); ++i) {
        EXPECT_EQ(recordedPowerUps[i].kind, seenByA[i].kind) << i;
        EXPECT_EQ(recordedPowerUps[i].payload, seenByA[i].payload) << i;
    }

    const std::string replay(bytes.begin(), bytes.end());
    const std::string out = server.output();
    std::vector<std::string> secrets = guesses;
    secrets.push_back(rconPassword);
    secrets.push_back("newpw");
    for (const std::string& secret : secrets) {
        EXPECT_EQ(replay.find(secret), std::string::npos) << secret;
        EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    }
    for (const char* line : {"RCon login failed!", "/rcon", "/pw"})
        EXPECT_EQ(replay.find(line), std::string::npos) << line;
    EXPECT_EQ(count(out, "RCon login failed for player B (127.0.0.1)\n"), 5u) << out;
    EXPECT_EQ(count(out, "RCon attempts from 127.0.0.1 ignored after 5 failures\n"), 1u) << out;
    EXPECT_EQ(count(out, "Player C is now RCon Admin\n"), 1u) << out;
    EXPECT_EQ(count(out, "Server Password changed.\n"), 1u) << out;
}

} // namespace
