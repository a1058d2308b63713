// Replay speed: appending one PlayerPos to a recording (gathered in memory,
// written out every 100 ms), reading a file of 100,000 PlayerPos records, and
// what recording adds to a game of 31 computer players: the same simulated
// game with and without a recording, process CPU time per simulated second
// and their ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <ctime>

#include "base/clock.h"
#include "base/random.h"
#include "server/demo_recorder.h"
#include "server/server.h"
#include "server/server_replay_source.h"
#include "server/message_records.h"
#include "server/replay_file_format.h"
#include "server/replay_reader.h"

namespace {

struct NoGame : ReplayGameSource {
    std::vector<ReplayPacket> snapshot() const override { return {}; }
    std::vector<std::string> listedNames() const override { return {}; }
};

// A fresh temporary directory, removed again at the end.
struct TempFolder {
    TempFolder()
    {
        char pattern[] = "/tmp/floeclash-bench-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void RecordPlayerPos(benchmark::State& state)
{
    TempFolder folder;
    NoGame game;
    cDemo demo(game);
    demo.startRecording((folder.path / "bench.fcd").string());
    const net::Bytes payload = msg::encode(msg::PlayerPos{3, 123.5f, -4.25f});
    for (auto _ : state)
        demo.recordPacket(msg::Kind::PlayerPos, payload);
    demo.stopRecording(true);
}
BENCHMARK(RecordPlayerPos);

void Read100000Records(benchmark::State& state)
{
    TempFolder folder;
    const std::string path = (folder.path / "long.fcd").string();
    {
        const auto header = replay::encodeHeader();
        std::vector<std::uint8_t> file(header.begin(), header.end());
        const net::Bytes payload = msg::encode(msg::PlayerPos{3, 123.5f, -4.25f});
        for (int i = 0; i < 100000; ++i)
            replay::encodeRecord(file, i, static_cast<std::uint8_t>(msg::Kind::PlayerPos), payload);
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
    for (auto _ : state) {
        ReplayReader reader(path);
        ReplayRecord record;
        std::size_t count = 0;
        while (reader.next(record))
            ++count;
        if (count != 100000 || reader.status() != ReplayReader::Status::Clean)
            state.SkipWithError("the file did not read back whole");
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(Read100000Records)->Unit(benchmark::kMillisecond);

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU milliseconds per simulated second of a game of 31 computer players on a
// dedicated server, with every game recorded into `folder` or none.
double computerGameCpuMs(bool recorded, const std::filesystem::path& folder)
{
    constexpr int simulatedSeconds = 120;
    base::ManualClock clock(1000);
    const base::ScopedClock useClock(clock);
    base::seedRandom(11);
    cAnnouncerSetup quiet;
    quiet.discovery = false;
    cServer server(ServerRole::Dedicated, quiet);
    ServerReplaySource source(server);
    cDemo demo(source);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::create_directories(folder / "replays");
    std::filesystem::current_path(folder);
    server.port = std::string("0");
    server.mode = 1;
    server.maxPlayers = 32;
    server.recorder = &demo;
    server.start();
    server.autoRecord = recorded ? 1 : 0;
    server.update();
    for (int i = 0; i < 31; ++i)
        server.addComputerPlayer(static_cast<std::uint8_t>(1 + i % 4), static_cast<std::uint8_t>(1 + i % 3));
    const double cpuBefore = processCpuMs();
    for (int tick = 0; tick < simulatedSeconds * 200; ++tick) {
        clock.advance(5);
        server.update();
        if (server.gameOver)
            server.startGame();
        net::pumpEvents(0);
    }
    const double cpuMs = processCpuMs() - cpuBefore;
    server.stop();
    std::filesystem::current_path(before);
    return cpuMs / simulatedSeconds;
}

// Both games in one run, so that the ratio compares like with like.
void RecordedComputerGame(benchmark::State& state)
{
    TempFolder folder;
    for (auto _ : state) {
        const double plain = computerGameCpuMs(false, folder.path / "plain");
        const double recorded = computerGameCpuMs(true, folder.path / "recorded");
        state.counters["plain_cpu_ms_per_sim_s"] = plain;
        state.counters["recorded_cpu_ms_per_sim_s"] = recorded;
        state.counters["cpu_ratio"] = recorded / plain;
    }
}
BENCHMARK(RecordedComputerGame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
