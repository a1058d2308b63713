#pragma once
// The lobby's update thread: on request it rebuilds the server list, from
// the master server's list (internet mode) or by a discovery broadcast
// (local mode), then pings every listed server. It hands its results to the
// scene through LobbyShared and touches nothing else.
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "client/lobby/lobby_settings.h"
#include "client/lobby/lobby_shared.h"

namespace lobby {

class cLobbyUpdateThread {
public:
    cLobbyUpdateThread(LobbyShared& shared, LobbySettings settings, LobbyTimings timings = {});
    cLobbyUpdateThread(const cLobbyUpdateThread&) = delete;
    cLobbyUpdateThread& operator=(const cLobbyUpdateThread&) = delete;

    // The thread body. Never throws; always ends with the list cleared and
    // `alive` clear.
    void run();
    // Returns at once; the thread ends at its next check.
    void stop();
    void requestRefresh();

    // One refresh in the mode the scene holds, then nothing else.
    void refreshServerList();
    void pingServer(std::size_t position);

    // The master server's list request.
    static std::string listRequest(const std::string& masterHost);

    std::atomic<bool> running{true};
    std::atomic<bool> refreshRequested{true};
    std::atomic<bool> alive{true};

private:
    void loop();
    void refreshFromMaster();
    void refreshByDiscovery();
    // Queues a change under the list mutex; false (nothing queued) once stopped.
    bool queue(ListUpdate update);
    bool addRow(const ServerRow& row);
    void takeListLine(std::string_view text);

    LobbyShared& shared_;
    const LobbySettings settings_;
    const LobbyTimings timings_;
    std::vector<std::string> rows_; // the IP texts of the listed rows, in order
    // Whose lines the pings are: the master server that listed the rows, or
    // empty when each row came from its own host.
    std::string listSource_;
};

} // namespace lobby
