/*
 * Runs the dedicated server until a stop is asked for. Each round installs the stop signals,
 * reloads the configuration, starts the server and sets auto recording from the command line, then
 * alternates update with event pumping. An error inside the loop stops the server, pauses and
 * starts a new round; a failure to start ends with exit code 1. Errors reach the console through
 * currentErrorMessage.
 */
#include "server/dedicated/server_loop.h"

#include <ClanLib/core.h>

#include <chrono>
#include <exception>
#include <thread>

#include "base/log.h"
#include "net/session.h"
#include "replay/replay_folder.h"
#include "server/config.h"
#include "server/dedicated/command_line.h"
#include "server/server.h"

namespace {

constexpr const char* version = "1.6";
// With nobody to serve the loop sleeps until a peer knocks, this long at most
// (the next tick makes up the time, so clients see no change).
constexpr int idleWaitMs = 1000;
constexpr int busyWaitMs = 5;

// The message of whatever is being handled, for the console.
std::string currentErrorMessage()
{
    // Valid only inside a catch block: a bare throw with no exception being handled calls
    // std::terminate.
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

void pauseBeforeRestart(const ServerLoopSeams& seams)
{
    // Sleeps in 10 ms steps so a stop request cuts the pause short within about 10 ms; 1000 ms is
    // at most 100 steps, and a pause of 0 or less does not sleep.
    for (int waited = 0; waited < seams.restartPauseMs && !seams.stopRequested(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

int runDedicatedServer(cConfig& config, cServer& server, const std::string& commandLine,
                       const ServerLoopSeams& seams)
{
    for (;;) {
        base::logText("Starting Dedicated Server...\n");
        if (!seams.installStopSignals()) {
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
        // Reset in every round so a restart decides it afresh from the command line.
        server.autoRecord = 0;
        if (asksForAutoRecord(commandLine)) {
            server.autoRecord = 1;
            base::logText("Auto replay recording on server enabled.\n");
            createReplayFolder();
        }
        base::logf("Dedicated Floeclash Server (version %s) is running!\n", version);

        try {
            while (!seams.stopRequested()) {
                server.update();
                // update runs at least once per wait, so a busy server passes about every
                // busyWaitMs and an idle one up to idleWaitMs.
                net::pumpEvents(server.idle() ? idleWaitMs : busyWaitMs);
                if (seams.afterPass)
                    seams.afterPass();
            }
            server.stop();
            return 0;
        } catch (...) {
            base::logf("Error while running server: %s\n", base::printable(currentErrorMessage()).c_str());
            base::logText("Restarting Server...\n\n");
            // Stopping can itself fail after an error; that is ignored so the restart still
            // happens.
            try {
                server.stop();
            } catch (...) {
            }
            pauseBeforeRestart(seams);
            // A stop asked for during the pause ends the program with 0 instead of restarting.
            if (seams.stopRequested())
                return 0;
        }
    }
}
