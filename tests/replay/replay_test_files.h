#pragma once
// Replay bytes written out by hand, and a temporary working directory, for
// the replay tests.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "replay/demo_recorder.h"
#include "replay/replay_reader.h"

namespace replay_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// The bytes without their last `count`.
inline Bytes drop(const Bytes& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.end() - static_cast<long>(count));
}

// The worked example of docs/replays.md, 129 bytes: games won {1, 0, 0, 0};
// player 0 "Bob" in team 2 with 10 lives at 90 degrees, speed 0; no mine;
// the ball of team 0 at (512, 384) standing still; stopped at 1500 ms.
inline const Bytes workedExampleHeader = {0x46, 0x43, 0x44, 0x06, 0x00, 0x00, 0x00};
inline const Bytes workedExampleScores = {0x00, 0x00, 0x00, 0x00, 0x35, 0x08, 0x00, 0x00, 0x00,
                                          0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
inline const Bytes workedExampleNewPlayer =
    cat({{0x00, 0x00, 0x00, 0x00, 0x06, 0x21, 0x00, 0x00, 0x00, 0x00, 0x42, 0x6F, 0x62}, zeros(29)});
inline const Bytes workedExamplePlayerJoin = {0x00, 0x00, 0x00, 0x00, 0x26, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x02,
                                              0x0A, 0x00, 0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0x00, 0x00};
inline const Bytes workedExampleBall = cat({{0x00, 0x00, 0x00, 0x00, 0x13, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x00, 0x00, 0xC0, 0x43},
                                            zeros(12)});
inline const Bytes workedExampleEnd = {0xDC, 0x05, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x00};

inline Bytes workedExample()
{
    return cat({workedExampleHeader, workedExampleScores, workedExampleNewPlayer, workedExamplePlayerJoin,
                workedExampleBall, workedExampleEnd});
}

inline Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct ReadRecord {
    std::int32_t time;
    std::uint8_t kind;
    Bytes payload;
    bool operator==(const ReadRecord&) const = default;
};

struct ReadResult {
    std::vector<ReadRecord> records;
    ReplayReader::Status status;
};

// Every record of a file as it stands, end records included (for files the
// recorder wrote; nothing is checked).
inline std::vector<ReadRecord> rawRecords(const Bytes& file)
{
    std::vector<ReadRecord> records;
    std::size_t at = 7;
    while (at + 9 <= file.size()) {
        const std::size_t length = base::readU32le(file.data() + at + 5);
        const auto payload = file.begin() + static_cast<long>(at + 9);
        records.push_back({static_cast<std::int32_t>(base::readU32le(file.data() + at)), file[at + 4],
                           Bytes(payload, payload + static_cast<long>(length))});
        at += 9 + length;
    }
    return records;
}

inline ReadResult readAll(ReplayReader& reader)
{
    ReadResult result;
    ReplayRecord record;
    while (reader.next(record))
        result.records.push_back({record.time, record.kind, Bytes(record.payload.begin(), record.payload.end())});
    result.status = reader.status();
    return result;
}

inline ReadResult readAll(const Bytes& bytes)
{
    ReplayReader reader(bytes);
    return readAll(reader);
}

inline ReadResult readAll(const std::filesystem::path& path)
{
    ReplayReader reader(path.string());
    return readAll(reader);
}

inline std::tm localTime(int year, int month, int day, int hour, int minute)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

// Recordings named as if started at 20:01 on 15 March 2006.
inline RecorderSeams at2006_03_15_20_01()
{
    RecorderSeams seams;
    seams.localTime = [] { return localTime(2006, 3, 15, 20, 1); };
    return seams;
}

// Runs each test in a fresh empty working directory (with a "replays"
// folder unless a test removes it) and goes back afterwards.
class TempWorkingDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        char pattern[] = "/tmp/floeclash-replay-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
        std::filesystem::current_path(directory_);
        std::filesystem::create_directory("replays");
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    // The names in "replays", sorted.
    static std::vector<std::string> replayFiles(const std::string& folder = "replays")
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path previous_;
    std::filesystem::path directory_;
};

} // namespace replay_test
