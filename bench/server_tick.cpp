// What one server tick costs: the clock moves 5 ms, update() runs one
// physics sub-step with the ball in play and every paddle on the ring, then
// one event pump. Four teams share the players; every 20 ticks each player
// gets a new speed by AddSpeed. With 32 players the ring is overfull, so
// paddles collide in every sub-step.
//
//   BM_TickDirect:   players inserted directly, broadcasts only counted.
//   BM_TickLoopback: real clients over loopback, each draining its socket on
//                    its own thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/random.h"
#include "server/server.h"

namespace {

// The bench's clock: moved by the ticking thread, read by the client threads.
class SharedManualClock : public base::Clock {
public:
    std::uint64_t nowMs() override { return now_.load(std::memory_order_relaxed); }
    void advance(std::uint64_t ms) { now_.fetch_add(ms, std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> now_{1000};
};

class CountingRecorder : public ReplayRecorder {
public:
    void recordPacket(msg::Kind, const net::Bytes&) override { ++messages; }
    void startRecording() override {}
    void stopRecording(bool) override {}
    std::uint64_t messages = 0;
};

// The n-th scripted speed change of a player.
float scriptedDelta(std::size_t player, std::uint64_t round)
{
    static constexpr float deltas[] = {6, -9, 3, -4, 10, -7, 2, -10};
    return deltas[(player * 3 + round) % std::size(deltas)];
}

constexpr int ticksPerSpeedChange = 20;
constexpr std::int16_t enoughLives = 30000; // the game must not end during a run

cAnnouncerSetup quietAnnouncer()
{
    cAnnouncerSetup setup;
    setup.discovery = false;
    return setup;
}

struct BenchServer {
    explicit BenchServer(int playerCount) : server(ServerRole::Dedicated, quietAnnouncer())
    {
        base::seedRandom(7);
        server.port = "0";
        server.mode = 1;
        server.maxPlayers = static_cast<std::uint8_t>(playerCount);
        server.maxSpecs = 0;
        server.recorder = &recorder;
        server.start();
        server.update();
    }
    void tick()
    {
        clock.advance(5);
        server.update();
        net::pumpEvents(0);
    }
    void keepEveryoneAlive()
    {
        server.forEachPlayer([](cNetPlayer& p) { p.lives = enoughLives; });
    }

    SharedManualClock clock;
    base::ScopedClock useClock{clock};
    CountingRecorder recorder;
    cServer server;
};

void reportPerTick(benchmark::State& state, const CountingRecorder& recorder, std::uint64_t before)
{
    state.counters["messages/tick"] =
        benchmark::Counter(static_cast<double>(recorder.messages - before), benchmark::Counter::kAvgIterations);
}

void BM_TickDirect(benchmark::State& state)
{
    const int playerCount = static_cast<int>(state.range(0));
    BenchServer bench(playerCount);
    for (int i = 0; i < playerCount; ++i) {
        cNetPlayer p({}, std::string("P").append(std::to_string(i)));
        p.id = static_cast<std::uint8_t>(i);
        p.lives = 10;
        bench.server.setTeam(bench.server.computerPlayers.emplace_back(p), static_cast<std::uint8_t>(1 + i % 4), false);
    }
    bench.keepEveryoneAlive();
    for (int i = 0; i < 700; ++i) // past the serve
        bench.tick();

    std::uint64_t tick = 0;
    std::uint64_t round = 0;
    const std::uint64_t before = bench.recorder.messages;
    for (auto _ : state) {
        if (++tick % ticksPerSpeedChange == 0) {
            std::size_t index = 0;
            for (cNetPlayer& p : bench.server.computerPlayers)
                bench.server.addSpeed(&p, scriptedDelta(index++, round));
            ++round;
            bench.keepEveryoneAlive();
        }
        bench.tick();
    }
    reportPerTick(state, bench.recorder, before);
    if (bench.server.gameOver)
        state.SkipWithError("the game ended during the run");
}
BENCHMARK(BM_TickDirect)->Arg(4)->Arg(32);

// One scripted client on its own thread with its own session: logs in,
// joins a team, answers Pings, drains everything and sends its AddSpeed
// whenever the ticking thread starts a new round.
class ClientThread {
public:
    ClientThread(std::uint16_t port, std::size_t index, const std::atomic<std::uint64_t>& round)
        : thread_([this, port, index, &round] {
              run(port, index, round);
              finished_ = true; // the session is gone, its close complete
          })
    {
    }
    ~ClientThread()
    {
        stop_ = true;
        thread_.join();
    }
    void requestStop() { stop_ = true; }
    bool finished() const { return finished_; }
    bool joined() const { return joined_; }
    bool failed() const { return failed_; }
    std::uint64_t received() const { return received_; }

private:
    void run(std::uint16_t port, std::size_t index, const std::atomic<std::uint64_t>& round)
    {
        net::Session session("Floeclash");
        net::ConnectionHandle server;
        bool connected = false;
        session.onConnected([&](const net::ConnectionHandle&) { connected = true; });
        session.onDisconnected([&](const net::ConnectionHandle&) { failed_ = true; });
        for (const msg::KindInfo& info : msg::catalogue()) {
            const msg::Kind kind = info.kind;
            session.subscribe(msg::channelOf(kind), [&, kind](const net::Bytes&, const net::ConnectionHandle&) {
                ++received_;
                if (kind == msg::Kind::Ping)
                    server.send(msg::channelOf(msg::Kind::Pong), msg::encode(msg::Pong{}));
                if (kind == msg::Kind::Login)
                    server.send(msg::channelOf(msg::Kind::ChangeTeam),
                                msg::encode(msg::ChangeTeam{static_cast<std::uint8_t>(1 + index % 4)}));
                if (kind == msg::Kind::SRChangeTeam)
                    joined_ = true;
            });
        }
        try {
            server = session.connect("127.0.0.1", std::to_string(port));
        } catch (const net::Error&) {
            failed_ = true;
            return;
        }
        bool loggedIn = false;
        std::uint64_t sentRound = 0;
        while (!stop_ && !failed_) {
            net::pumpEvents(1);
            if (connected && !loggedIn) {
                const std::string name = std::string("C").append(std::to_string(index));
                server.send(msg::channelOf(msg::Kind::LoginRequest),
                            msg::encode(msg::LoginRequest{name, msg::protocolVersion, ""}));
                loggedIn = true;
            }
            const std::uint64_t now = round.load();
            if (joined_ && now != sentRound) {
                sentRound = now;
                server.send(msg::channelOf(msg::Kind::AddSpeed), msg::encode(msg::AddSpeed{scriptedDelta(index, now)}));
            }
        }
        server.disconnect();
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> joined_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> finished_{false};
    std::atomic<std::uint64_t> received_{0};
    std::thread thread_;
};

// Stops the client threads while the server keeps pumping, so that no side
// waits for the other to acknowledge its close.
void stopClients(std::vector<std::unique_ptr<ClientThread>>& clients)
{
    for (auto& c : clients)
        c->requestStop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto allFinished = [&] {
        for (const auto& c : clients)
            if (!c->finished())
                return false;
        return true;
    };
    while (!allFinished() && std::chrono::steady_clock::now() < deadline)
        net::pumpEvents(1);
    clients.clear();
}

void BM_TickLoopback(benchmark::State& state)
{
    const int playerCount = static_cast<int>(state.range(0));
    BenchServer bench(playerCount);
    std::atomic<std::uint64_t> round{0};
    std::vector<std::unique_ptr<ClientThread>> clients;
    for (int i = 0; i < playerCount; ++i)
        clients.push_back(std::make_unique<ClientThread>(bench.server.listenPort(), i, round));

    // Everybody in, in real time: the game clock stands still meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto allJoined = [&] {
        for (const auto& c : clients)
            if (!c->joined())
                return false;
        return true;
    };
    while (!allJoined() && std::chrono::steady_clock::now() < deadline)
        net::pumpEvents(1);
    if (!allJoined()) {
        state.SkipWithError("not every client joined");
        stopClients(clients);
        return;
    }
    bench.keepEveryoneAlive();
    for (int i = 0; i < 700; ++i)
        bench.tick();

    const auto delivered = [&] {
        std::uint64_t sum = 0;
        for (const auto& c : clients)
            sum += c->received();
        return sum;
    };
    std::uint64_t tick = 0;
    const std::uint64_t before = bench.recorder.messages;
    const std::uint64_t deliveredBefore = delivered();
    for (auto _ : state) {
        if (++tick % ticksPerSpeedChange == 0) {
            round.fetch_add(1);
            bench.keepEveryoneAlive();
        }
        bench.tick();
    }
    reportPerTick(state, bench.recorder, before);
    // What the clients had taken in by the end of the run (they lag a little).
    state.counters["received/tick"] = benchmark::Counter(static_cast<double>(delivered() - deliveredBefore),
                                                         benchmark::Counter::kAvgIterations);
    for (const auto& c : clients)
        if (c->failed())
            state.SkipWithError("a client lost its connection");
    if (bench.server.gameOver)
        state.SkipWithError("the game ended during the run");
    stopClients(clients);
}
BENCHMARK(BM_TickLoopback)->Arg(4)->Arg(32)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
