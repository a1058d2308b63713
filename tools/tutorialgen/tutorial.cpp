/*
 * Records the tutorial replay by running a dedicated server in-process on a manual clock, with
 * four computer players and a connectionless Coach. It steps the server 5 ms at a time while the
 * server posts the explanation lines into chat. Each game runs in a temporary folder made the
 * working directory, and its replay is read back from the replays subfolder and checked.
 * makeTutorial repeats this over seeds until one game fits.
 */
#include "tools/tutorialgen/tutorial.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/clock.h"
#include "base/random.h"
#include "protocol/message_records.h"
#include "replay/demo_recorder.h"
#include "replay/replay_reader.h"
#include "server/server.h"
#include "server/server_replay_source.h"

namespace tutorial {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t stepMs = 5;
constexpr std::uint64_t pongEveryMs = 1000;
constexpr std::uint64_t firstLineMs = 3000;
// Lines go out at 3000 + n × 10000 ms of game time, so the sixth (n = 5) goes out at 53000 ms.
constexpr std::uint64_t lineEveryMs = 10000;
constexpr std::uint8_t medium = 2;
constexpr std::uint8_t serverSender = 255;

// Works inside a fresh scratch folder and leaves it (and removes it) at the end.
class ScratchFolder {
public:
    ScratchFolder() : previous_(fs::current_path())
    {
        std::string pattern = (fs::temp_directory_path() / "floeclash-tutorial-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern then names the created folder.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a scratch folder");
        path_ = pattern;
        fs::current_path(path_);
        fs::create_directory("replays");
    }
    ~ScratchFolder()
    {
        // Errors are swallowed because a destructor must not throw, and the old working directory
        // comes back before the folder is removed.
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    fs::path previous_;
    fs::path path_;
};

std::tm fixedDate()
{
    // The recorder gets this constant date instead of the local time, so the bytes do not depend
    // on when the tool runs.
    std::tm t{};
    t.tm_year = 2006 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 1;
    return t;
}

std::vector<std::uint8_t> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

const std::vector<std::string>& lines()
{
    static const std::vector<std::string> texts = {
        "Welcome! Steer your paddle along the ring with the mouse or Left and Right.",
        "Hold the left mouse button or Down to brake; press Up to jump.",
        "A hit by the team in play adds a point; a hit by another team takes one.",
        "When the ball hits the wall, the other teams lose one life per point.",
        "A player at 0 lives drops out; the last team with players wins the game.",
        "Replays: PageUp/PageDown set the speed, Space pauses, F2 cuts, Esc leaves.",
    };
    return texts;
}

Game playGame(std::uint32_t seed, std::int32_t limitMs)
{
    Game game;
    game.seed = seed;
    const ScratchFolder scratch;
    base::ManualClock clock(1000);
    const base::ScopedClock clockScope(clock);
    // Seeding the shared random source makes each seed play the same game.
    base::seedRandom(seed);

    cAnnouncerSetup setup;
    setup.discovery = false;
    setup.clock = &clock;
    cServer server(ServerRole::Dedicated, setup);
    server.port = "0";
    server.mode = 1;
    ServerReplaySource source(server);
    RecorderSeams seams;
    seams.localTime = fixedDate;
    cDemo recorder(source, seams);
    server.recorder = &recorder;
    server.start();

    // Coach is a player without a connection: what is sent to it goes nowhere.
    const net::ConnectionHandle coach;
    server.onLogin(msg::encode(msg::LoginRequest{"Coach", msg::protocolVersion, ""}), coach);
    for (std::uint8_t team = 1; team <= 4; ++team)
        server.onAddAI(msg::encode(msg::AddAI{team, medium}), coach);
    server.autoRecord = 1;
    server.onStartGame(msg::encode(msg::StartGame{}), coach);

    std::size_t said = 0;
    for (std::uint64_t t = stepMs; recorder.recording() && t <= static_cast<std::uint64_t>(limitMs); t += stepMs) {
        clock.advance(stepMs);
        server.update();
        if (t % pongEveryMs == 0)
            server.onPong(msg::encode(msg::Pong{}), coach);
        // A line is sent only on the step that matches its time exactly, and 5 ms steps reach
        // every line time because each is a multiple of 5.
        if (said < lines().size() && t == firstLineMs + said * lineEveryMs)
            server.broadcastChat(serverSender, lines()[said++]);
    }
    // A game counts only if the recorder stopped within limitMs and every line was said.
    game.gameOver = !recorder.recording() && said == lines().size();
    server.stop();
    // The recorder is a local destroyed before the server, so the server must not keep its
    // address.
    server.recorder = nullptr;

    // game.bytes keeps the last file the listing gives.
    for (const fs::directory_entry& entry : fs::directory_iterator("replays"))
        game.bytes = readFile(entry.path());
    ReplayReader reader(game.bytes);
    reader.handOutEndRecords();
    ReplayRecord record;
    bool sawGameOver = false;
    while (reader.next(record)) {
        game.endMs = record.time;
        sawGameOver = sawGameOver || record.kind == static_cast<std::uint8_t>(msg::Kind::GameOver);
    }
    // The file must also hold a GameOver record and read through with status Clean.
    game.gameOver = game.gameOver && sawGameOver && reader.status() == ReplayReader::Status::Clean;
    return game;
}

bool makeTutorial(Game& out, std::int32_t minMs, std::int32_t maxMs, int tries)
{
    for (int seed = 1; seed <= tries; ++seed) {
        Game game = playGame(static_cast<std::uint32_t>(seed), maxMs);
        // With the defaults, a game ending at 85000 ms, or one cut off at 240000 ms without
        // GameOver, moves on to the next seed.
        if (game.gameOver && game.endMs >= minMs && game.endMs <= maxMs) {
            out = std::move(game);
            return true;
        }
    }
    return false;
}

} // namespace tutorial
