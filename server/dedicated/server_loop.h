#pragma once
// The dedicated server's life: start with the configuration read anew, run
// until a stop is asked for, and start again after an error in the loop.
#include <functional>
#include <string>

class cConfig;
class cServer;

// What the loop takes from outside; tests replace it.
struct ServerLoopSeams {
    std::function<bool()> installStopSignals;
    std::function<bool()> stopRequested;
    // Runs after every pass of the loop (tests make it throw).
    std::function<void()> afterPass;
    int restartPauseMs = 1000;
};

// Returns the exit code: 0 after a stop, 1 when the stop signals cannot be
// installed or a start fails.
int runDedicatedServer(cConfig& config, cServer& server, const std::string& commandLine,
                       const ServerLoopSeams& seams);
