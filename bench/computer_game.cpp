// What a game of computer players costs: a dedicated server in process with
// a fake clock advanced 5 ms per update() runs 600 simulated seconds of
// computer players, starting the next game at every GameOver. Reports the
// process CPU time and the broadcasts by kind, each per simulated second.
//
//   BM_ComputerGame/32:         32 computer players (8 per team), nobody watching.
//   BM_ComputerGameWatched/31:  31 computer players and one spectator client
//                               on loopback that reads everything (with 32
//                               computer players no login is admitted).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>
#include <string>

#include "base/clock.h"
#include "base/random.h"
#include "server/server.h"

namespace {

constexpr int simulatedSeconds = 600;
constexpr int ticksPerSecond = 200;
constexpr std::uint64_t tickMs = 5;

class KindCounter : public ReplayRecorder {
public:
    void recordPacket(msg::Kind kind, const net::Bytes&) override { ++counts[static_cast<std::uint8_t>(kind)]; }
    void startRecording() override {}
    void stopRecording(bool) override {}
    std::array<std::uint64_t, 256> counts{};
};

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

cAnnouncerSetup quietAnnouncer()
{
    cAnnouncerSetup setup;
    setup.discovery = false;
    return setup;
}

struct ComputerGame {
    ComputerGame() : server(ServerRole::Dedicated, quietAnnouncer())
    {
        base::seedRandom(11);
        server.port = std::string("0"); // a temporary: GCC 12 warns wrongly on assigning the literal
        server.mode = 1;
        server.maxPlayers = 32;
        server.recorder = &counter;
        server.start();
        server.update();
    }
    // Teams and difficulties in turn: 8 per team with 32.
    void addComputers(int count)
    {
        for (int i = 0; i < count; ++i)
            server.addComputerPlayer(static_cast<std::uint8_t>(1 + i % 4), static_cast<std::uint8_t>(1 + i % 3));
    }
    // Runs the simulated time and reports per simulated second.
    void run(benchmark::State& state)
    {
        int games = 0;
        counter.counts = {};
        const double cpuBefore = processCpuMs();
        for (int tick = 0; tick < simulatedSeconds * ticksPerSecond; ++tick) {
            clock.advance(tickMs);
            server.update();
            if (server.gameOver) {
                ++games;
                server.startGame();
            }
            net::pumpEvents(0);
        }
        const double cpuMs = processCpuMs() - cpuBefore;
        state.counters["cpu_ms_per_sim_s"] = cpuMs / simulatedSeconds;
        state.counters["games"] = games;
        for (const msg::KindInfo& info : msg::catalogue()) {
            const std::uint64_t n = counter.counts[static_cast<std::uint8_t>(info.kind)];
            if (n == 0)
                continue;
            std::string key = info.name;
            key += "_per_sim_s";
            state.counters[key] = static_cast<double>(n) / simulatedSeconds;
        }
    }

    base::ManualClock clock{1000};
    base::ScopedClock useClock{clock};
    KindCounter counter;
    cServer server;
};

void BM_ComputerGame(benchmark::State& state)
{
    for (auto _ : state) {
        ComputerGame game;
        game.addComputers(static_cast<int>(state.range(0)));
        game.run(state);
    }
}
BENCHMARK(BM_ComputerGame)->Arg(32)->Iterations(1)->Unit(benchmark::kMillisecond);

// A spectator client in the same thread: every pump also reads its socket.
class Spectator {
public:
    explicit Spectator(std::uint16_t port) : session_("Floeclash")
    {
        session_.onDisconnected([this](const net::ConnectionHandle&) { lost_ = true; });
        for (const msg::KindInfo& info : msg::catalogue())
            session_.subscribe(msg::channelOf(info.kind), [this, kind = info.kind](const net::Bytes& payload,
                                                                                   const net::ConnectionHandle&) {
                ++messages_;
                bytes_ += payload.size();
                if (kind == msg::Kind::Ping)
                    server_.send(msg::channelOf(msg::Kind::Pong), msg::encode(msg::Pong{}));
                if (kind == msg::Kind::Login)
                    admitted_ = payload.size() > 0 && payload[0] == 5;
            });
        server_ = session_.connect("127.0.0.1", std::to_string(port));
    }
    // Logs in with the spectator password; whether it was admitted in time.
    bool logIn()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_.connected() && !lost_ && std::chrono::steady_clock::now() < deadline)
            net::pumpEvents(1);
        server_.send(msg::channelOf(msg::Kind::LoginRequest),
                     msg::encode(msg::LoginRequest{"Watcher", msg::protocolVersion, defaultSpectatorPassword}));
        while (!admitted_ && !lost_ && std::chrono::steady_clock::now() < deadline)
            net::pumpEvents(1);
        return admitted_;
    }
    bool lost() const { return lost_; }
    std::uint64_t messages() const { return messages_; }
    std::uint64_t bytes() const { return bytes_; }

private:
    net::Session session_;
    net::ConnectionHandle server_;
    bool lost_ = false;
    bool admitted_ = false;
    std::uint64_t messages_ = 0;
    std::uint64_t bytes_ = 0;
};

void BM_ComputerGameWatched(benchmark::State& state)
{
    for (auto _ : state) {
        ComputerGame game;
        Spectator spectator(game.server.listenPort());
        if (!spectator.logIn()) {
            state.SkipWithError("the spectator was not admitted");
            return;
        }
        game.addComputers(static_cast<int>(state.range(0)));
        game.run(state);
        if (spectator.lost())
            state.SkipWithError("the spectator lost its connection");
        state.counters["spectator_messages_per_sim_s"] = static_cast<double>(spectator.messages()) / simulatedSeconds;
        state.counters["spectator_kB_per_sim_s"] = static_cast<double>(spectator.bytes()) / 1e3 / simulatedSeconds;
    }
}
BENCHMARK(BM_ComputerGameWatched)->Arg(31)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
