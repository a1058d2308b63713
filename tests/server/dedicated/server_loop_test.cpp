// The dedicated server's loop: an error inside it is reported, the server
// pauses a second and starts again with its configuration read anew.
#include <gtest/gtest.h>

#include <ClanLib/core.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "server/config.h"
#include "server/dedicated/server_loop.h"
#include "server/server.h"
#include "tests/support/server_process.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(ServerLoop, AnErrorInTheLoopRestartsTheServerWithTheConfigurationReadAnew)
{
    // The directory is named per process and removed first, so a leftover from an earlier run with
    // the same pid cannot supply an old configuration.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("floeclash-loop-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "Floeclash.xml").string();
    const std::uint16_t first = testing_support::freePort();
    // The second port has to differ from the first, so that listening on it shows the
    // configuration was read again.
    std::uint16_t second = testing_support::freePort();
    while (second == first)
        second = testing_support::freePort();
    const auto writeConfig = [&](std::uint16_t port, const char* name) {
        std::ofstream(path) << "<server port=\"" << port << "\" mode=\"1\" name=\"" << name << "\"/>";
    };
    writeConfig(first, "First");

    cAnnouncerSetup quiet;
    quiet.discovery = false;
    cServer server(ServerRole::Dedicated, quiet);
    cConfig config(path);
    bool thrown = false;
    bool stop = false;
    int starts = 0;
    Clock::time_point thrownAt;
    Clock::time_point restartedAt;
    ServerLoopSeams seams;
    // This runs at each start of the loop. The count shows exactly one restart, and the time taken
    // after the throw measures the pause.
    seams.installStopSignals = [&] {
        ++starts;
        if (thrown)
            restartedAt = Clock::now();
        return true;
    };
    seams.stopRequested = [&] { return stop; };
    // The first pass checks the first port, rewrites the file and throws. Each later pass stops
    // the loop as soon as the running server listens on the second port.
    seams.afterPass = [&] {
        if (!thrown) {
            EXPECT_EQ(server.listenPort(), first);
            writeConfig(second, "Second");
            thrown = true;
            thrownAt = Clock::now();
            throw CL_Error("broken tick");
        }
        stop = server.running && server.listenPort() == second;
    };
    testing::internal::CaptureStdout();
    const int code = runDedicatedServer(config, server, "", seams);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(server.name, "Second");
    // At least 1000 ms must pass between the throw and the next installation of the stop signals.
    EXPECT_GE(restartedAt - thrownAt, std::chrono::milliseconds(1000)) << "a second's pause";
    EXPECT_NE(out.find("is running!\nError while running server: broken tick\nRestarting Server...\n\n"
                       "Starting Dedicated Server...\n"),
              std::string::npos)
        << out;
    std::filesystem::remove_all(dir);
}

} // namespace
