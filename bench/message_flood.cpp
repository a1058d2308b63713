// The game program under a flood from its server: a scripted server on
// loopback admits it as a spectator client into a game of eight players and
// then floods it with one message kind after the other, 2,500 messages a
// second for 10 s each. For each kind, against the frames a second of the 3 s
// before the flood: the slowest second and the mean during it, and the
// second 5 s after it; resident memory before, at most during, and 5 s after.
//
// Usage: message_flood [kind...]   (default: every kind a server sends but
// Login and Shutdown; names as in the catalogue, e.g. BounceDamage)
// Run it by hand from a build without sanitizers (cmake -B build-rel
// -DCMAKE_BUILD_TYPE=Release); it is not part of the test suite.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_game.h"
#include "bench/process_usage.h"
#include "net/session.h"
#include "protocol/message_records.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int perSecond = 2500;
constexpr auto floodLength = 10s;
constexpr int playerCount = 8;

// Payloads a hostile server might send, valid in form, varied by `n`.
net::Bytes payloadOf(msg::Kind kind, std::uint32_t n)
{
    using K = msg::Kind;
    const auto id = static_cast<std::uint8_t>(n % playerCount);
    const auto other = static_cast<std::uint8_t>((n + 1) % playerCount);
    const auto team = static_cast<std::uint8_t>(1 + n % 4);
    const float angle = static_cast<float>(n % 3600) * 0.1f;
    const float speed = static_cast<float>(n % 21) - 10.0f;
    switch (kind) {
    case K::SRChangeTeam: return msg::encode(msg::SRChangeTeam{static_cast<std::uint8_t>(n % 4)});
    case K::SCChangeTeam: return msg::encode(msg::SCChangeTeam{id, static_cast<std::uint8_t>(n % 5)});
    case K::NewPlayer: return msg::encode(msg::NewPlayer{id, "flood" + std::to_string(n)});
    case K::PlayerDead: return msg::encode(msg::PlayerDead{id, angle});
    case K::PlayerQuit: return msg::encode(msg::PlayerQuit{id});
    case K::PlayerPos: return msg::encode(msg::PlayerPos{id, angle, speed});
    case K::Ball: return msg::encode(msg::Ball{{team, 512 + angle * 0.5f, 384, 1.5f, -1.0f}, 1});
    case K::Jump: return msg::encode(msg::Jump{id, static_cast<std::uint8_t>(n % 3), angle, speed});
    case K::PlayerStun: return msg::encode(msg::PlayerStun{id, static_cast<std::uint8_t>(n % 2), angle, speed});
    case K::BallHit: return msg::encode(msg::BallHit{id, 10, team, static_cast<std::uint8_t>(n % 11)});
    case K::Lostball: return msg::encode(msg::Lostball{team, 3});
    case K::GameOver: return msg::encode(msg::GameOver{team, id});
    case K::NewRound: return msg::encode(msg::NewRound{10});
    case K::PlayerState: return msg::encode(msg::PlayerState{id, static_cast<std::uint8_t>(n % 2), angle, speed});
    case K::PlayerJoin: return msg::encode(msg::PlayerJoin{id, team, 10, angle, speed});
    case K::Chat: return msg::encode(msg::Chat{static_cast<std::uint8_t>(n % 33 == 32 ? 255 : id),
                                               std::string(200, static_cast<char>('a' + n % 26))});
    case K::SCChangeTeamBeforeDead: return msg::encode(msg::SCChangeTeamBeforeDead{id, team});
    case K::AdminPlayer: return msg::encode(msg::AdminPlayer{id});
    case K::Scores: {
        const auto s = static_cast<std::int16_t>(n % 1000);
        return msg::encode(msg::Scores{{s, s, s, s}});
    }
    case K::BounceDamage: return msg::encode(msg::BounceDamage{id, other});
    case K::Ping: return msg::encode(msg::Ping{});
    case K::PowerUpBought: return msg::encode(msg::PowerUpBought{id, static_cast<std::uint8_t>(1 + n % 3), 5});
    case K::PowerUpUsed: return msg::encode(msg::PowerUpUsed{id, static_cast<std::uint8_t>(1 + n % 3), 0});
    case K::Flashbang: return msg::encode(msg::Flashbang{id, static_cast<std::uint8_t>(n % 2)});
    case K::Teleport: return msg::encode(msg::Teleport{id, 2, angle});
    case K::Mine: return msg::encode(msg::Mine{team, angle, static_cast<std::uint8_t>(n % 2)});
    case K::MineExplosion: return msg::encode(msg::MineExplosion{id, 9, angle, speed, angle});
    default: return {};
    }
}

// Admits every login as a spectator client into a game of eight players;
// answers nothing else.
class FloodServer {
public:
    FloodServer() : session_("Floeclash", limits())
    {
        session_.startListen("0");
        session_.subscribe(msg::channelOf(msg::Kind::LoginRequest),
                           [this](const net::Bytes&, const net::ConnectionHandle& from) {
                               msg::Login login;
                               login.result = 5;
                               login.playerId = 31;
                               login.adminId = 255;
                               login.ball = {0, 512, 384, 1.0f, 0.5f};
                               for (std::uint8_t i = 0; i < playerCount; ++i)
                                   login.players.push_back({i, "p" + std::to_string(i),
                                                            static_cast<std::uint8_t>(1 + i % 4), 0, 10,
                                                            45.0f * i, 0.0f});
                               from.send(msg::channelOf(msg::Kind::Login), msg::encode(login));
                               game_ = from;
                           });
    }
    std::uint16_t port() const { return session_.listenPort(); }
    const net::ConnectionHandle& game() const { return game_; }

private:
    // The game program reads as fast as it likes; nothing it sends is too much.
    static net::Limits limits()
    {
        net::Limits l;
        l.maxSendQueue = std::size_t{1} << 30;
        l.maxFramesPerSecond = 1000000;
        l.frameBurst = 1000000;
        return l;
    }
    net::Session session_;
    net::ConnectionHandle game_;
};

// Pumps for `length`, sending `kind` at the flood rate when `flooding`;
// calls `second` with the frames of each whole second.
template <class Second>
void run(const FloodServer& server, const bench::BenchGame& game, std::chrono::seconds length, bool flooding,
         msg::Kind kind, Second second)
{
    const auto start = Clock::now();
    auto nextSecond = start + 1s;
    std::uint64_t sent = 0, frames = game.frames();
    while (Clock::now() < start + length) {
        net::pumpEvents(1);
        if (flooding) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const auto due = static_cast<std::uint64_t>(elapsed * perSecond);
            const net::DeferredWrites together;
            for (; sent < due; ++sent)
                server.game().send(msg::channelOf(kind), payloadOf(kind, static_cast<std::uint32_t>(sent)));
        }
        if (Clock::now() >= nextSecond) {
            nextSecond += 1s;
            const std::uint64_t now = game.frames();
            second(static_cast<double>(now - frames));
            frames = now;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<msg::Kind> kinds;
    for (int i = 1; i < argc; ++i)
        for (const msg::KindInfo& info : msg::catalogue())
            if (info.name == std::string(argv[i]))
                kinds.push_back(info.kind);
    if (kinds.empty())
        for (const msg::KindInfo& info : msg::catalogue())
            if (info.direction == msg::Direction::ToClient && info.kind != msg::Kind::Login &&
                info.kind != msg::Kind::Shutdown)
                kinds.push_back(info.kind);

    FloodServer server;
    bench::BenchGame game({"floeclash://127.0.0.1:" + std::to_string(server.port()) + "/"}, "<client nick=\"bench\"/>");
    const auto loggedIn = Clock::now() + 30s;
    while (!server.game().connected() && Clock::now() < loggedIn)
        net::pumpEvents(10);
    if (!server.game().connected()) {
        std::fprintf(stderr, "the game did not log in\n");
        return 1;
    }
    run(server, game, 3s, false, msg::Kind::Ping, [](double) {});

    std::printf("%d messages a second for %lld s, Xvfb with software OpenGL; frames a second and ratios to before\n",
                perSecond, static_cast<long long>(floodLength.count()));
    std::printf("%-22s %7s %13s %13s %13s %22s\n", "kind", "before", "slowest s", "mean during", "5 s after",
                "resident MB (peak, 5 s after)");
    for (const msg::Kind kind : kinds) {
        double before = 0;
        run(server, game, 3s, false, kind, [&](double f) { before += f / 3; });
        const double memoryBefore = bench::residentMb(game.pid());
        double slowest = 1e9, during = 0, peak = memoryBefore;
        run(server, game, floodLength, true, kind, [&](double f) {
            slowest = std::min(slowest, f);
            during += f / static_cast<double>(floodLength.count());
            peak = std::max(peak, bench::residentMb(game.pid()));
        });
        std::vector<double> after;
        run(server, game, 5s, false, kind, [&](double f) { after.push_back(f); });
        const double memoryAfter = bench::residentMb(game.pid());
        const double fifth = after.empty() ? 0 : after.back();
        const auto ratio = [before](double f) { return before > 0 ? f / before : 0.0; };
        std::printf("%-22s %7.1f %6.1f (%4.2f) %6.1f (%4.2f) %6.1f (%4.2f) %6.1f (%+6.1f, %+6.1f)\n",
                    msg::nameOf(kind), before, slowest, ratio(slowest), during, ratio(during), fifth, ratio(fifth),
                    memoryBefore, peak - memoryBefore, memoryAfter - memoryBefore);
        std::fflush(stdout);
        if (!server.game().connected() || !game.running()) {
            std::printf("the game lost its connection or ended\n");
            return 1;
        }
    }
    return 0;
}
