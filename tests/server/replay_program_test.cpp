// floeclash-server with automatic recording, run as a program in an empty
// directory and played by scripted clients over loopback.
#include <chrono>
#include <cctype>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "replay/replay_reader.h"
#include "tests/replay/replay_test_files.h"
#include "tests/support/script_client.h"
#include "tests/support/server_process.h"

namespace {

using testing_support::freePort;
using testing_support::ScriptClient;
using testing_support::ServerProcess;
namespace fs = std::filesystem;

// Starts `floeclash-server record` on a free port and waits until it runs.
std::uint16_t startRecordingServer(ServerProcess& server)
{
    // The port goes into Floeclash.xml before the start, so the value returned is the one the
    // server was told to listen on and the one the clients must use.
    const std::uint16_t port = freePort();
    server.writeFile("Floeclash.xml", "<server port=\"" + std::to_string(port) + "\"/>");
    server.start({"record"});
    // This is EXPECT rather than ASSERT because gtest's fatal assertions compile only in functions
    // that return void. A server that never reports running still hands back its port, and the
    // caller then fails at its first connect.
    EXPECT_TRUE(server.waitForOutput("is running!")) << server.output();
    return port;
}

// Logs in and takes a team, which starts a game and its recording.
void joinTeam(ScriptClient& client, std::uint16_t port, const std::string& name)
{
    // An ASSERT here returns only from this helper. The calling test goes on after a failed join,
    // and its own next assertion must catch the failure.
    ASSERT_TRUE(client.connect(port));
    ASSERT_TRUE(client.login(name));
    client.send(msg::ChangeTeam{1});
    ASSERT_TRUE(client.waitFor(msg::Kind::SRChangeTeam));
}

// Lists the direct entries of `folder` in directory_iterator order, which is unspecified. Throws
// std::filesystem::filesystem_error if the folder cannot be opened.
std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

// The date names ("YYYY-MM-DD HH-MM") of every minute from `from` to now.
std::set<std::string> minutesSince(std::time_t from)
{
    std::set<std::string> names;
    // Rounds `from` down to a whole minute so its own minute is included. For example, from = 125
    // gives t = 120, 180, … up to the current time, so a game that crosses a minute boundary still
    // matches one of the names.
    for (std::time_t t = from - from % 60; t <= std::time(nullptr); t += 60) {
        std::tm local{};
        // Converts with the local time zone. The 32-byte buffer holds the 16-character name and
        // its terminator.
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H-%M", &local);
        names.insert(text);
    }
    return names;
}

// Reads a file to its end: whether it ends cleanly with its end record.
void expectFinished(const fs::path& file)
{
    const replay_test::Bytes bytes = replay_test::readFile(file);
    ReplayReader reader(bytes);
    ReplayRecord record;
    // The loop body is empty on purpose. next() is called until it returns false, and only after
    // that does status() tell a clean end from a problem.
    while (reader.next(record)) {
    }
    EXPECT_EQ(reader.status(), ReplayReader::Status::Clean) << file << ": " << reader.problem();
    // Guards the slice below: the file must have at least 9 bytes before its last five are taken.
    ASSERT_GE(bytes.size(), 9u);
    // The file's last five bytes must equal this fixed tail.
    EXPECT_EQ(replay_test::Bytes(bytes.end() - 5, bytes.end()), (replay_test::Bytes{0x22, 0, 0, 0, 0})) << file;
}

// A game against a hard computer player, played to its end by a client that
// only jumps now and then and answers Pings.
TEST(RecordingServer, RecordsAGameToItsGameOver)
{
    using namespace std::chrono_literals;
    // Taken before the server starts, so minutesSince covers every minute the file name could
    // carry.
    const std::time_t started = std::time(nullptr);
    ServerProcess server;
    const std::uint16_t port = startRecordingServer(server);
    EXPECT_TRUE(fs::is_directory(server.directory() / "replays"));

    ScriptClient bob;
    ASSERT_TRUE(bob.connect(port));
    ASSERT_TRUE(bob.login("Bob"));
    bob.send(msg::AddAI{2, 3});
    // The NewPlayer reply carries the computer player's name, which the expected file name needs.
    const auto computer = bob.waitFor<msg::NewPlayer>();
    ASSERT_TRUE(computer);
    // The team change is not waited for here, because the loop below drains every message the
    // client receives.
    bob.send(msg::ChangeTeam{1});

    bool over = false;
    auto lastJump = std::chrono::steady_clock::now();
    testing_support::pumpUntil(
        [&] {
            // Empties the queue on each pass. Every Ping gets a Pong, and once GameOver has been
            // seen, `over` stays true for the rest of the loop.
            for (; !bob.received().empty(); bob.received().pop_front()) {
                if (bob.received().front().kind == msg::Kind::Ping)
                    bob.send(msg::Pong{});
                over = over || bob.received().front().kind == msg::Kind::GameOver;
            }
            // Sends at most one jump per 650 ms of steady-clock time.
            if (std::chrono::steady_clock::now() - lastJump >= 650ms) {
                lastJump = std::chrono::steady_clock::now();
                bob.send(msg::RequestJump{});
            }
            return over;
        },
        100s);
    ASSERT_TRUE(over) << "no GameOver in time";
    // Seeing GameOver is not enough; waiting for this line means the recording has been stopped
    // before its file is read.
    ASSERT_TRUE(server.waitForOutput("Stopping Demo Recording")) << server.output();

    const std::vector<fs::path> files = filesIn(server.directory() / "replays");
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
    std::string computerName; // as it goes into a file name: letters and digits
    for (const char c : computer->name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            computerName += c;
    // For a computer named "Ice-Bot 2", this gives " - [Bob IceBot2].fcd".
    const std::string suffix = " - [Bob " + computerName + "].fcd";
    ASSERT_GT(name.size(), suffix.size()) << name;
    EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
    // Whatever comes before the suffix must be exactly one of the minute names, so count() yields
    // 1 only on an exact match.
    EXPECT_EQ(minutesSince(started).count(name.substr(0, name.size() - suffix.size())), 1u) << name;
    expectFinished(files[0]);
    // SIGTERM is sent only after the file is checked; exit code 0 shows the shutdown that follows
    // a finished game is clean.
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.output();
}

TEST(RecordingServer, CreatesItsFolderAndKeepsAGameCutShortAsIncomplete)
{
    const std::time_t started = std::time(nullptr);
    ServerProcess server;
    const std::uint16_t port = startRecordingServer(server);
    // The test directory starts empty, so this folder exists only if the recording server created
    // it at start.
    EXPECT_TRUE(fs::is_directory(server.directory() / "replays"));

    ScriptClient bob;
    joinTeam(bob, port, "Bob");
    // SIGTERM comes only once recording has begun, so the game is cut short and the file gets the
    // " - Incomplete" suffix.
    ASSERT_TRUE(server.waitForOutput("Starting Demo Recording to File: replays/")) << server.output();
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.output();

    const std::vector<fs::path> files = filesIn(server.directory() / "replays");
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    const std::string suffix = " - [Bob] - Incomplete.fcd";
    ASSERT_GT(name.size(), suffix.size());
    EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
    EXPECT_EQ(minutesSince(started).count(name.substr(0, name.size() - suffix.size())), 1u) << name;
    // Even a cut-short file must read cleanly and end with the same tail.
    expectFinished(files[0]);
}

TEST(RecordingServer, ARecordingThatCannotBeMadeCostsALineAndTheServerServesOn)
{
    ServerProcess server;
    // A regular file named "replays" takes the folder's place, so creating the folder fails.
    server.writeFile("replays", "a file where the folder should be");
    const std::uint16_t port = startRecordingServer(server);
    const std::string folderLine =
        "Auto replay recording on server enabled.\nCannot create folder replays: File exists\n";
    // Both lines must appear together and in this order in the server's output.
    EXPECT_NE(server.output().find(folderLine), std::string::npos) << server.output();

    ScriptClient bob;
    joinTeam(bob, port, "Bob");
    // Each game's recording attempt fails on its own and is reported with the file path and the
    // system error.
    ASSERT_TRUE(server.waitForOutput("Could not record replay to replays/")) << server.output();
    EXPECT_NE(server.output().find(".fcd: Not a directory\n"), std::string::npos) << server.output();
    // A Scores answer after the failed recording shows that the server still handles requests.
    bob.send(msg::RequestScores{});
    EXPECT_TRUE(bob.waitFor(msg::Kind::Scores));
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.output();
}

// Two servers whose "replays" link to one folder record in the same minute
// under the same player name: two files, neither overwritten.
TEST(RecordingServer, TwoServersSharingAFolderNeverShareAFile)
{
    struct SharedFolder {
        SharedFolder()
        {
            // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. On
            // failure it returns null, the path stays empty, and the assertion below stops the
            // test.
            char pattern[] = "/tmp/floeclash-shared-replays-XXXXXX";
            path = ::mkdtemp(pattern) ? pattern : "";
        }
        ~SharedFolder() { fs::remove_all(path); }
        fs::path path;
    } folder;
    ASSERT_FALSE(folder.path.empty());
    const fs::path& shared = folder.path;

    ServerProcess first;
    ServerProcess second;
    // The links are made before either server starts, so each one finds "replays" already in place
    // and writes through it into the shared folder.
    fs::create_directory_symlink(shared, first.directory() / "replays");
    fs::create_directory_symlink(shared, second.directory() / "replays");
    const std::uint16_t firstPort = startRecordingServer(first);
    const std::uint16_t secondPort = startRecordingServer(second);

    ScriptClient a;
    ScriptClient b;
    joinTeam(a, firstPort, "Bob");
    // Both players have the same name, so both servers would pick the same file name within the
    // same minute.
    joinTeam(b, secondPort, "Bob");
    ASSERT_TRUE(first.waitForOutput("Starting Demo Recording")) << first.output();
    ASSERT_TRUE(second.waitForOutput("Starting Demo Recording")) << second.output();
    first.signal(SIGTERM);
    second.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(), 0);
    EXPECT_EQ(second.waitForExit(), 0);

    const std::vector<fs::path> files = filesIn(shared);
    // Exactly two files: the second server must choose another name rather than overwrite the
    // first file.
    EXPECT_EQ(files.size(), 2u);
    for (const fs::path& file : files)
        expectFinished(file);
}

} // namespace
