// Replay speed: appending one PlayerPos to a recording (gathered in memory,
// written out every 100 ms), reading a file of 100,000 PlayerPos records, and
// what recording adds to a game of 31 computer players: the same simulated
// game with and without a recording, process CPU time per simulated second
// and their ratio. The game program's side on a generated hour of 32 paddles
// steered ten times a second plus a ball event every 0.5 s: starting playback
// (against a one-minute file), seeking through the hour in one update
// (against reading it), with counting handlers and into the real game view
// without a window, and joining two such hours.
#include <benchmark/benchmark.h>

#include <ClanLib/signals.h>
#include <fcntl.h>

#include "base/clock.h"
#include "client/client_network.h"
#include "client/game_data.h"
#include "client/replays/demo.h"
#include "client/replays/replay_source.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <ctime>

#include "base/clock.h"
#include "base/random.h"
#include "protocol/message_records.h"
#include "replay/demo_recorder.h"
#include "replay/replay_file_format.h"
#include "replay/replay_reader.h"
#include "server/server.h"
#include "server/server_replay_source.h"
#include "tests/client/headless_game_view.h"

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

// Generated replays in a folder that lives as long as the run.
struct GeneratedReplays {
    GeneratedReplays()
    {
        hour = write("hour.fcd", 3600);
        minute = write("minute.fcd", 60);
    }
    // 32 paddles, each steered every 100 ms; a Ball every 500 ms.
    std::string write(const std::string& name, int seconds) const
    {
        const auto header = replay::encodeHeader();
        std::vector<std::uint8_t> file(header.begin(), header.end());
        const net::Bytes ball = msg::encode(msg::Ball{{1, 300, 200, 1.5f, -0.5f}, 0});
        for (std::int32_t t = 0; t < seconds * 1000; t += 100) {
            for (std::uint8_t id = 0; id < 32; ++id)
                replay::encodeRecord(file, t, static_cast<std::uint8_t>(msg::Kind::PlayerPos),
                                     msg::encode(msg::PlayerPos{id, id * 11.25f, 5.0f}));
            if (t % 500 == 0)
                replay::encodeRecord(file, t, static_cast<std::uint8_t>(msg::Kind::Ball), ball);
        }
        replay::encodeRecord(file, seconds * 1000, replay::endRecordKind, {});
        const std::string path = (folder.path / name).string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
        return path;
    }
    TempFolder folder;
    std::string hour;
    std::string minute;
};

const GeneratedReplays& replays()
{
    static const GeneratedReplays generated;
    return generated;
}

// The replay object's log lines go nowhere while a case runs.
struct QuietStdout {
    QuietStdout()
    {
        std::fflush(stdout);
        saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
    }
    int saved;
};

// The replay object with handlers that count what they get.
struct Player {
    Player()
    {
        demo.network = &network;
        for (msg::Kind kind : {msg::Kind::PlayerPos, msg::Kind::Ball})
            slots.push_back(network.sigPacket(kind).connect_functor(
                [this](const net::Bytes&, const net::ConnectionHandle&) { ++handed; }));
    }
    base::ManualClock clock{1000};
    base::ScopedClock clockScope{clock};
    ClientNetwork network;
    GameData game;
    ClientReplaySource source{game};
    cClientDemo demo{source, game};
    std::vector<CL_Slot> slots;
    std::size_t handed = 0;
};

void StartPlayback(benchmark::State& state, const std::string& path)
{
    Player player;
    const QuietStdout quiet;
    for (auto _ : state) {
        player.demo.play(path);
        if (!player.demo.playing())
            state.SkipWithError("the replay did not play");
        player.demo.stopPlayback();
    }
}
void StartPlaybackOfAnHour(benchmark::State& state) { StartPlayback(state, replays().hour); }
void StartPlaybackOfAMinute(benchmark::State& state) { StartPlayback(state, replays().minute); }
BENCHMARK(StartPlaybackOfAMinute)->Unit(benchmark::kMicrosecond);
BENCHMARK(StartPlaybackOfAnHour)->Unit(benchmark::kMicrosecond);

// Baseline of the seek: the hour read through the reader alone.
void ReadAnHour(benchmark::State& state)
{
    for (auto _ : state) {
        ReplayReader reader(replays().hour);
        ReplayRecord record;
        std::size_t count = 0;
        while (reader.next(record))
            ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(ReadAnHour)->Unit(benchmark::kMillisecond);

// One update after the clock moved on by the hour hands every record over.
void SeekThroughAnHour(benchmark::State& state)
{
    Player player;
    const QuietStdout quiet;
    for (auto _ : state) {
        player.handed = 0;
        player.demo.play(replays().hour);
        player.clock.advance(3600 * 1000 + 1);
        player.demo.update();
        if (player.demo.playing() || player.handed != 36000 * 32 + 7200)
            state.SkipWithError("the hour was not played through");
    }
}
BENCHMARK(SeekThroughAnHour)->Unit(benchmark::kMillisecond);

double millisecondsOf(const auto& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The same seek into the game view's own handlers, and one frame of its
// steps after it; the reader alone on the hour, timed in the same run, is
// the baseline of the ratio.
void SeekThroughAnHourIntoTheGameView(benchmark::State& state)
{
    const QuietStdout quiet;
    double readMs = 0;
    double sceneMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        headless::GameView view;
        view.demo.play(replays().hour);
        view.frame(0);
        readMs += millisecondsOf([] {
            ReplayReader reader(replays().hour);
            ReplayRecord record;
            while (reader.next(record))
                benchmark::DoNotOptimize(record.kind);
        });
        state.ResumeTiming();
        sceneMs += millisecondsOf([&view] { view.frame(3600 * 1000 + 1); });
        if (view.demo.playing() || view.game.players[31].angle != 31 * 11.25f || view.game.ball.team != 1)
            state.SkipWithError("the hour was not played through");
    }
    state.counters["read_ms"] = readMs / static_cast<double>(state.iterations());
    state.counters["scene_vs_read"] = sceneMs / readMs;
}
BENCHMARK(SeekThroughAnHourIntoTheGameView)->Unit(benchmark::kMillisecond);

void CombineTwoHours(benchmark::State& state)
{
    Player player;
    const QuietStdout quiet;
    const std::string joined = replays().folder.path / "hour - Combined.fcd";
    for (auto _ : state) {
        player.demo.combine(replays().hour, replays().hour);
        state.PauseTiming();
        if (!std::filesystem::exists(joined))
            state.SkipWithError("nothing was joined");
        std::filesystem::remove(joined);
        state.ResumeTiming();
    }
}
BENCHMARK(CombineTwoHours)->Unit(benchmark::kMillisecond);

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
