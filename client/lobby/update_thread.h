#pragma once
// The lobby's update thread: on request it rebuilds the server list, from
// the master server's list (internet mode) or by a discovery broadcast
// (local mode), then pings every listed server. It hands its results to the
// scene through LobbyShared and touches nothing else.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/lobby/lobby_settings.h"
#include "client/lobby/lobby_shared.h"

namespace lobby {

class cLobbyUpdateThread {
public:
    // Servers pinged at the same time: 256 servers that never answer cost
    // 16 rounds of the ping time-out.
    static constexpr std::size_t pingsAtOnce = 16;
    // Opens a TCP connection to host:port within timeoutMs and closes it
    // again; throws net::Error ("timed out", refused, "stopped" once
    // keepGoing says so). Tests replace the real one.
    using PingConnect = std::function<void(const std::string& host, const std::string& port, int timeoutMs,
                                           const std::function<bool()>& keepGoing)>;

    cLobbyUpdateThread(LobbyShared& shared, LobbySettings settings, LobbyTimings timings = {},
                       PingConnect connect = {});
    cLobbyUpdateThread(const cLobbyUpdateThread&) = delete;
    cLobbyUpdateThread& operator=(const cLobbyUpdateThread&) = delete;

    // The thread body. Never throws; always ends with the list cleared and
    // `alive` clear.
    void run();
    // Returns at once; the thread ends at its next check.
    void stop();
    void requestRefresh();
    // Returns at once: writes the mode the list shows; a refresh under way
    // is given up at its next check (it queues nothing more, its waits end)
    // and a new one starts in the new mode.
    void changeMode(int mode);

    // One refresh in the mode the scene holds, then nothing else.
    void refreshServerList();
    // Every listed server, at most pingsAtOnce at a time; returns when all
    // are pinged or the thread was stopped.
    void pingAll();
    // Safe to run for several positions at once.
    void pingServer(std::size_t position);

    // The master server's list request.
    static std::string listRequest(const std::string& masterHost);

    std::atomic<bool> running{true};
    std::atomic<bool> refreshRequested{true};
    std::atomic<bool> alive{true};

private:
    void loop();
    // Whether the refresh under way goes on: the thread runs and the mode
    // has not changed since the refresh began.
    bool carryOn() const { return running && modeChanges_ == modeChangesSeen_; }
    // After a refresh and its pings: idle again, unless the mode changed
    // meanwhile, which asks for the next refresh at once.
    void finishRefresh();
    void refreshFromMaster();
    void refreshByDiscovery();
    // Queues a change under the list mutex; false (nothing queued) once stopped.
    bool queue(ListUpdate update);
    bool addRow(const ServerRow& row);
    void takeListLine(std::string_view text);

    LobbyShared& shared_;
    const LobbySettings settings_;
    const LobbyTimings timings_;
    const PingConnect connect_;
    std::vector<std::string> rows_; // the IP texts of the listed rows, in order; read-only while pinging
    std::atomic<std::uint64_t> modeChanges_{0}; // written under the list mutex
    std::uint64_t modeChangesSeen_ = 0;        // ... when this refresh read the mode
    // Whose lines the pings are: the master server that listed the rows, or
    // empty when each row came from its own host.
    std::string listSource_;
};

} // namespace lobby
