// Replays made by a hostile hand, played from the command line by the real
// game program under Xvfb: paddles at huge angles with a lost ball, 100,000
// mines at the start, a gibibyte of empty records. Frames are counted from
// inside the program (tests/e2e/frame_counter.h).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/message_records.h"
#include "replay/replay_file_format.h"
#include "tests/e2e/frame_counter.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/xvfb.h"
#include "tests/replay/replay_test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using replay_test::Bytes;

// A replay file written record by record.
class ReplayFile {
public:
    ReplayFile()
    {
        const auto header = replay::encodeHeader();
        bytes_.assign(header.begin(), header.end());
    }
    template <class R> ReplayFile& add(std::int32_t time, const R& record)
    {
        replay::encodeRecord(bytes_, time, static_cast<std::uint8_t>(R::kind), msg::encode(record));
        return *this;
    }
    ReplayFile& end(std::int32_t time)
    {
        replay::encodeRecord(bytes_, time, replay::endRecordKind, {});
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// Four players, one a team, round the ring, and the ball served.
ReplayFile gameStart()
{
    ReplayFile file;
    file.add(0, msg::NewRound{10});
    for (std::uint8_t id = 0; id < 4; ++id) {
        file.add(0, msg::NewPlayer{id, "p" + std::to_string(id)});
        file.add(0, msg::PlayerJoin{id, static_cast<std::uint8_t>(id + 1), 10, 90.0f * id, 0.0f});
    }
    file.add(0, msg::Ball{{0, 512, 384, 0.6f, 0.8f}, 0});
    return file;
}

// The real game program in a tree of its own, playing replays from its
// replays/ folder with its frames counted.
class ReplayPlayer {
public:
    ReplayPlayer() : run_("floeclash_hostile_replays", FLOECLASH_ARCHIVE, FLOECLASH_BINARY)
    {
        run_.writeConfig("<client nick=\"e2e\"/>");
        fs::create_directories(run_.runDirectory() / "replays");
    }

    e2e::GameRun& run() { return run_; }
    fs::path replay(const std::string& name) const { return run_.runDirectory() / "replays" / name; }

    // Starts the game on replays/<name>, its frames counted, and waits until
    // it plays.
    bool play(const std::string& name)
    {
        run_.stop();
        frames_ = std::make_unique<e2e::FrameCounter>(run_.root() / ("frames of " + name));
        return run_.start({"replays/" + name}, frames_->environment(FLOECLASH_SWAP_COUNTER)) &&
               run_.waitLog("Playing demo from file: replays/" + name + "\n");
    }
    std::uint64_t frames() const { return frames_->frames(); }

private:
    e2e::GameRun run_;
    std::unique_ptr<e2e::FrameCounter> frames_;
};

// The frames each player drew in each of the next `seconds` seconds, counted
// over the same seconds.
std::vector<std::vector<std::uint64_t>> framesPerSecond(const std::vector<const ReplayPlayer*>& players, int seconds)
{
    std::vector<std::vector<std::uint64_t>> counts(players.size());
    std::vector<std::uint64_t> before;
    for (const ReplayPlayer* player : players)
        before.push_back(player->frames());
    auto mark = std::chrono::steady_clock::now();
    for (int i = 0; i < seconds; ++i) {
        mark += 1s;
        std::this_thread::sleep_until(mark);
        for (std::size_t p = 0; p < players.size(); ++p) {
            const std::uint64_t now = players[p]->frames();
            counts[p].push_back(now - before[p]);
            before[p] = now;
        }
    }
    return counts;
}

class HostileReplays : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed";
        player_ = std::make_unique<ReplayPlayer>();
    }

    fs::path replay(const std::string& name) const { return player_->replay(name); }
    bool play(const std::string& name) { return player_->play(name); }
    std::vector<std::uint64_t> framesPerSecond(int seconds) const { return ::framesPerSecond({player_.get()}, seconds)[0]; }

    std::unique_ptr<ReplayPlayer> player_;
};

// The middle of the seconds' counts: a busy machine's lone fast or slow
// second does not move it.
std::uint64_t median(std::vector<std::uint64_t> counts)
{
    std::sort(counts.begin(), counts.end());
    return counts.empty() ? 0 : counts[counts.size() / 2];
}

std::string show(const std::vector<std::uint64_t>& counts)
{
    std::string text;
    for (std::uint64_t c : counts)
        text += std::to_string(c) + " ";
    return text;
}

// 2 KB: 32 paddles far round the ring and faster than any, a ball far
// away, then lost balls, a bounce, a mine's blast and eliminations, each of
// which draws lightning at the paddles' angles.
TEST_F(HostileReplays, HugeAnglesWithALostBallPlayToTheEnd)
{
    ReplayFile file;
    file.add(0, msg::NewRound{10});
    const float angles[] = {1e12f, -1e12f, 3.4e38f, -3.4e38f, 7.2e9f, -4.5e15f, 1e30f, 359.99997f};
    for (std::uint8_t id = 0; id < 32; ++id) {
        file.add(0, msg::NewPlayer{id, "hostile" + std::to_string(id)});
        file.add(0, msg::PlayerJoin{id, static_cast<std::uint8_t>(1 + id % 4), 10, angles[id % 8],
                                    id % 2 ? 1e30f : -1e12f});
    }
    file.add(0, msg::Ball{{2, 1e30f, -1e30f, 1e12f, 3e38f}, 0});
    file.add(100, msg::Lostball{1, 3});
    file.add(200, msg::MineExplosion{2, 5, 1e12f, 1e12f, -1e12f});
    file.add(300, msg::BounceDamage{3, 4});
    file.add(400, msg::PlayerDead{5, 1e12f});
    file.add(500, msg::Teleport{6, 2, -1e12f});
    file.add(600, msg::PlayerPos{7, 1e12f, 1e30f});
    file.add(900, msg::Lostball{2, 2});
    file.end(2500);
    ASSERT_GE(file.bytes().size(), 2000u);
    ASSERT_LE(file.bytes().size(), 2500u);
    replay_test::writeFile(replay("huge angles.fcd"), file.bytes());

    ASSERT_TRUE(play("huge angles.fcd"));
    ASSERT_TRUE(player_->run().waitLog("Stopped replaying demo!\n", 0, 20s));
    const std::vector<std::uint64_t> after = framesPerSecond(1);
    EXPECT_GT(after[0], 0u) << "no frame after the end";
}

// A replay that lays 100,000 mines at its start plays on at about the frame
// rate of the same game with the 255 mines the program keeps (the server
// lays no more), from its first second on. The two play side by side, so
// that a busy machine slows both alike.
TEST_F(HostileReplays, AHundredThousandMinesKeepTheFrameRate)
{
    const auto withMines = [](int count) {
        ReplayFile file = gameStart();
        for (int i = 0; i < count; ++i)
            file.add(0, msg::Mine{static_cast<std::uint8_t>(1 + i % 4), static_cast<float>(i) * 0.0036f, 0});
        for (std::int32_t t = 100; t < 12000; t += 100)
            file.add(t, msg::PlayerPos{static_cast<std::uint8_t>(t / 100 % 4), static_cast<float>(t % 360), 5.0f});
        return file.end(12000).bytes();
    };
    ReplayPlayer beside;
    replay_test::writeFile(beside.replay("255 mines.fcd"), withMines(255));
    replay_test::writeFile(replay("100000 mines.fcd"), withMines(100000));

    ASSERT_TRUE(beside.play("255 mines.fcd"));
    ASSERT_TRUE(play("100000 mines.fcd"));
    const auto counts = ::framesPerSecond({&beside, player_.get()}, 6);
    const std::vector<std::uint64_t>& few = counts[0];
    const std::vector<std::uint64_t>& many = counts[1];

    const double ratio =
        static_cast<double>(median(many)) / static_cast<double>(std::max<std::uint64_t>(median(few), 1));
    // While the 100,000 are read, a pass also spends its reading slice: on a
    // busy machine, where the two compete for the processor, that costs
    // about half the frames. Without the slices the first three seconds
    // had no frame at all and the rate was a fifth.
    EXPECT_GT(ratio, 0.4) << "frames a second with 255 mines: " << show(few) << "with 100,000: " << show(many);
    for (std::size_t i = 1; i < many.size(); ++i)
        EXPECT_GE(many[i], 1u) << "frames a second with 100,000 mines: " << show(many);

    // The records' console lines: 5 a second with the replay as their
    // source, and a line for each second of what was held back.
    EXPECT_TRUE(player_->run().waitLog("more messages from replay replays/100000 mines.fcd not shown\n"));
    std::printf("console of the replay of 100,000 mines after 6 s: %zu bytes\n", player_->run().logSize());
    EXPECT_LT(player_->run().logSize(), 20000u);
}

// A gibibyte of records of no kind (a sparse file: it takes no disk) is read
// a slice a frame: frames keep coming.
TEST_F(HostileReplays, AGibibyteOfEmptyRecordsPlaysWithFramesComing)
{
    const fs::path path = replay("empty records.fcd");
    replay_test::writeFile(path, ReplayFile().bytes());
    fs::resize_file(path, std::uintmax_t{1} << 30);

    ASSERT_TRUE(play("empty records.fcd"));
    // The first second may pass in loading on a busy machine.
    const std::vector<std::uint64_t> seconds = framesPerSecond(5);
    for (std::size_t i = 1; i < seconds.size(); ++i)
        EXPECT_GE(seconds[i], 1u) << "frames a second: " << show(seconds);
}

} // namespace
