// floeclash-server: runs one game server without graphics, restarts it after
// an error in its loop and stops it cleanly on Ctrl+C, SIGTERM or SIGHUP.
#include <ClanLib/core.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "base/clock.h"
#include "base/log.h"
#include "base/random.h"
#include "net/session.h"
#include "server/config.h"
#include "server/dedicated/command_line.h"
#include "server/dedicated/stop_signals.h"
#include "server/demo_recorder.h"
#include "server/server.h"
#include "server/server_replay_source.h"

namespace {

constexpr const char* version = "1.6";
constexpr int idleWaitMs = 1000;

// The message of whatever is being handled, for the console.
std::string currentErrorMessage()
{
    try {
        throw;
    } catch (const CL_Error& e) {
        return e.message;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// Recordings go into the folder "replays", which the recorder does not create.
void createReplayFolder()
{
    struct stat info {};
    if (::mkdir("replays", 0755) == 0 || (errno == EEXIST && ::stat("replays", &info) == 0 && S_ISDIR(info.st_mode)))
        return;
    base::logf("Cannot create folder replays: %s\n", std::generic_category().message(errno).c_str());
}

// Stops the server, ending a recording, while its recorder still exists.
struct StopServerFirst {
    cServer& server;
    ~StopServerFirst() { server.stop(); }
};

void waitBeforeRestart()
{
    for (int i = 0; i < 100 && !stopRequested(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (isatty(STDOUT_FILENO))
        base::logText("\033]0;Floeclash Dedicated Server Console\007");
    base::seedRandom(base::startSeed());
    CL_SetupCore setupCore;

    const std::string commandLine = joinCommandLine(argc, argv);
    cConfig config;
    cServer server(ServerRole::Dedicated);
    ServerReplaySource replaySource(server);
    cDemo demo(replaySource);
    server.recorder = &demo;
    const StopServerFirst stopServerFirst{server};

    for (;;) {
        base::logText("Starting Dedicated Server...\n");
        if (!installStopSignals()) {
            base::logText("Cannot set ExitHandler!\n");
            return 1;
        }
        try {
            config.load(server);
            server.start();
        } catch (...) {
            base::logf("Could not start server: %s\n", base::printable(currentErrorMessage()).c_str());
            return 1;
        }
        server.autoRecord = 0;
        if (asksForAutoRecord(commandLine)) {
            server.autoRecord = 1;
            base::logText("Auto replay recording on server enabled.\n");
            createReplayFolder();
        }
        base::logf("Dedicated Floeclash Server (version %s) is running!\n", version);

        try {
            while (!stopRequested()) {
                server.update();
                // Nobody to serve: sleep until a peer knocks, at most a second
                // (the next tick makes up the time, so clients see no change).
                net::pumpEvents(server.idle() ? idleWaitMs : 5);
            }
            server.stop();
            return 0;
        } catch (...) {
            base::logf("Error while running server: %s\n", base::printable(currentErrorMessage()).c_str());
            base::logText("Restarting Server...\n\n");
            try {
                server.stop();
            } catch (...) {
            }
            waitBeforeRestart();
            if (stopRequested())
                return 0;
        }
    }
}
