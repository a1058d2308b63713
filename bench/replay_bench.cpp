// Replay speed: appending one PlayerPos to a recording (one write call to a
// real file), and reading a file of 100,000 PlayerPos records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "server/demo_recorder.h"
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

} // namespace

BENCHMARK_MAIN();
