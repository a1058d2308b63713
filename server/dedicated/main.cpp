// floeclash-server: runs one game server without graphics, restarts it after
// an error in its loop and stops it cleanly on Ctrl+C, SIGTERM or SIGHUP.
#include <ClanLib/core.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "base/log.h"
#include "base/random.h"
#include "base/stop_signals.h"
#include "replay/demo_recorder.h"
#include "replay/replay_folder.h"
#include "server/config.h"
#include "server/dedicated/command_line.h"
#include "server/dedicated/server_loop.h"
#include "server/server.h"
#include "server/server_replay_source.h"

namespace {

// Stops the server, ending a recording, while its recorder still exists.
struct StopServerFirst {
    cServer& server;
    ~StopServerFirst() { server.stop(); }
};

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

    ServerLoopSeams seams;
    seams.installStopSignals = [] { return installStopSignals({SIGINT, SIGTERM, SIGQUIT, SIGHUP}); };
    seams.stopRequested = stopRequested;
    return runDedicatedServer(config, server, commandLine, seams);
}
