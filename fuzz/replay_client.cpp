// The game program's replays: the first byte splits the rest of the input
// into files A and B. A is played to its end into the real game view,
// without a window but drawn frame by frame, beside spies that check every
// payload handed over is a whole record of A, handed in file order, and that
// what each record set is held where the server keeps it: angles in
// [0, 360), paddle and ball speeds and the ball's place within their
// bounds, every collection within its cap; every frame draws with finite
// angles. Then A and B are joined, and the joined file must read clean and
// hold exactly A's whole records, the NewRound when A held a GameOver, then
// B's whole records shifted behind them. The seeds start from hostile
// angles (1e12 with a lost ball) and counts (thousands of mines, flashbangs
// and announcements at once).
#include <ClanLib/signals.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "protocol/game_bounds.h"
#include "replay/replay_file_format.h"
#include "replay/replay_reader.h"
#include "tests/client/headless_game_view.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Record {
    std::int64_t time;
    std::uint8_t kind;
    Bytes payload;
    bool operator==(const Record&) const = default;
};

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The whole records of a file, end records included, up to its first damage.
std::vector<Record> wholeRecords(std::span<const std::uint8_t> bytes, ReplayReader::Status* status = nullptr)
{
    std::vector<Record> records;
    ReplayReader reader(bytes);
    reader.handOutEndRecords();
    ReplayRecord r;
    while (reader.next(r))
        records.push_back({r.time, r.kind, Bytes(r.payload.begin(), r.payload.end())});
    if (status)
        *status = reader.status();
    return records;
}

void writeFile(const fs::path& path, std::span<const std::uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct World {
    World()
    {
        // The replay object's and the game view's log lines would drown the fuzzer's.
        if (!std::freopen("/dev/null", "w", stdout))
            std::abort();
        // In memory where there is a tmpfs: every run writes and removes files.
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "floeclash-fuzz-replay-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
    }
    ~World() { fs::remove_all(folder); }

    fs::path folder;
};

bool inCircle(float angle) { return angle >= 0 && angle < 360; }

// What the game view took from the replay, checked after each record against
// what it showed before: an angle the record set lies in [0, 360), the ball
// it placed lies within reach, and no speed or collection passes its bound.
class Bounds {
public:
    explicit Bounds(const GameData& game) : game_(game) { note(); }

    // The view as it stands, as the base for the next record.
    void note()
    {
        for (std::size_t i = 0; i < angles_.size(); ++i)
            angles_[i] = game_.players[i].angle;
        ballX_ = game_.ball.x;
        ballY_ = game_.ball.y;
    }

    void checkRecord(const cSceneMain& scene)
    {
        for (std::size_t i = 0; i < angles_.size(); ++i) {
            const cPlayer& p = game_.players[i];
            check(p.angle == angles_[i] || inCircle(p.angle));
            check(std::fabs(p.speed) <= bounds::paddleSpeed);
        }
        const cBall& ball = game_.ball;
        if (ball.x != ballX_ || ball.y != ballY_)
            check(std::hypot(ball.x - bounds::centreX, ball.y - bounds::centreY) <= bounds::ballReach + 1e-3);
        check(std::hypot(ball.vx, ball.vy) <= bounds::ballSpeed + 1e-4);
        check(game_.powerUps.mines.size() <= cPowerUps::maxMines);
        for (const cMine& mine : game_.powerUps.mines)
            check(inCircle(mine.angle));
        check(game_.powerUps.flashbangs.size() <= cPowerUps::maxFlashbangs);
        check(scene.announcerQueue.size() <= cSceneMain::announcerQueueLimit);
        note();
    }

private:
    const GameData& game_;
    std::array<float, playerSlotCount> angles_{};
    double ballX_ = 0, ballY_ = 0;
};

// Every image the frame drew turned by a finite angle.
void checkFrame(fakes::FakeGraphics& graphics)
{
    for (const fakes::FakeGraphics::Call& c : graphics.calls)
        check(std::isfinite(c.look.angle));
    graphics.clear();
}

// Plays the file into a fresh game view, the clock only ever moved on and
// every texture there to draw: in file order, a frame at each record at
// least a second after the last frame (a longer gap is made up in one frame,
// as after a stall), then one at the latest record's time and one a second
// later.
void play(const std::string& path, const std::vector<Record>& records)
{
    headless::GameView view;
    for (int id = 0; id < 64; ++id)
        view.graphics.surfaceWidths[id] = 64;
    Bounds held(view.game);
    std::vector<Record> handed;
    std::vector<CL_Slot> spies;
    for (const msg::KindInfo& info : msg::catalogue()) {
        const std::uint8_t code = static_cast<std::uint8_t>(info.kind);
        spies.push_back(theApp.network->sigPacket(info.kind).connect_functor(
            [&, code](const net::Bytes& payload, const net::ConnectionHandle& from) {
                check(!from.valid());
                handed.push_back({0, code, payload});
                held.checkRecord(view.scene);
            }));
    }
    const auto frame = [&] {
        held.note();
        view.scene.frame();
        checkFrame(view.graphics);
    };
    view.demo.play(path);
    if (records.empty()) {
        check(!view.demo.playing());
        return;
    }
    check(view.demo.playing());
    const std::uint64_t start = view.clock.nowMs();
    std::int64_t shown = 0;
    for (const Record& r : records)
        if (r.time >= shown + 1000) {
            shown = r.time;
            view.clock.set(start + static_cast<std::uint64_t>(shown));
            frame();
        }
    std::int64_t last = shown;
    for (const Record& r : records)
        last = std::max(last, r.time);
    view.clock.set(start + static_cast<std::uint64_t>(last));
    frame();
    view.clock.advance(1000);
    frame();
    check(!view.demo.playing());

    std::vector<Record> expected;
    for (const Record& r : records) {
        const msg::KindInfo* kind = msg::findKind(r.kind);
        if (kind && msg::recordedByClient(kind->kind))
            expected.push_back({0, r.kind, r.payload});
    }
    check(handed == expected);
}

// What combine must write: A's records, the NewRound, B's records, every time
// within 0..2^31-1.
std::vector<Record> joined(const std::vector<Record>& a, const std::vector<Record>& b)
{
    std::vector<Record> out;
    std::int64_t last = 0;
    bool gameOver = false;
    for (const Record& r : a) {
        out.push_back(r);
        last = r.time;
        gameOver = gameOver || r.kind == 0x19;
    }
    if (gameOver) {
        last = std::min<std::int64_t>(last + 2000, replay::maxTime);
        out.push_back({last, 0x20, {10}});
    }
    for (const Record& r : b) {
        if (r.time + last > replay::maxTime)
            break;
        out.push_back({r.time + last, r.kind, r.payload});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World w;
    if (size == 0)
        return 0;
    const std::size_t cut = (size - 1) * data[0] / 255;
    const std::span<const std::uint8_t> a(data + 1, cut);
    const std::span<const std::uint8_t> b(data + 1 + cut, size - 1 - cut);
    const fs::path aPath = w.folder / "A.fcd";
    const fs::path bPath = w.folder / "B.fcd";
    writeFile(aPath, a);
    writeFile(bPath, b);
    const std::vector<Record> aRecords = wholeRecords(a);
    const std::vector<Record> bRecords = wholeRecords(b);

    play(aPath.string(), aRecords);

    // Joining needs no view: the replay object alone, idle.
    base::ManualClock clock{1000};
    base::ScopedClock clockScope{clock};
    GameData game;
    ClientReplaySource source{game};
    cClientDemo demo{source, game};
    demo.combine(aPath.string(), bPath.string());
    const fs::path out = w.folder / "A - Combined.fcd";
    const std::vector<Record> expected = joined(aRecords, bRecords);
    if (expected.empty()) {
        check(!fs::exists(out));
        return 0;
    }
    const Bytes combined = readFile(out);
    fs::remove(out);
    ReplayReader::Status status;
    check(wholeRecords(combined, &status) == expected);
    check(status == ReplayReader::Status::Clean);
    return 0;
}
