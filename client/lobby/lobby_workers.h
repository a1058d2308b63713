#pragma once
// The lives of the lobby's two worker threads, run from the main thread:
// started at the visit's start (update) and once the chat settings arrived
// (chat), asked to stop when the lobby closes, then waited for with bounded
// polls and joined, never detached. Neither waits for a name service: a
// lookup they give up on is left to end on its own (net::PendingLookup), so
// a stop takes effect within 50 ms. A change of mode only tells the update
// thread, which gives up its refresh and starts one in the new mode.
#include <memory>
#include <string>
#include <thread>

#include "client/lobby/chat_thread.h"
#include "client/lobby/update_thread.h"

namespace lobby {

class LobbyWorkers {
public:
    LobbyWorkers(LobbyShared& shared, ChatHistory& box, LobbyTimings timings = {});
    // Ends both threads.
    ~LobbyWorkers();
    LobbyWorkers(const LobbyWorkers&) = delete;
    LobbyWorkers& operator=(const LobbyWorkers&) = delete;

    // The update thread, refreshing at once in the mode `shared` holds.
    void start(const LobbySettings& settings);
    // When the update thread has published chat settings: the chat thread,
    // at most once per visit, with the player's nickname of this moment.
    // Answers whether it started one.
    bool startChatIfReady(const std::string& playerNick, const std::string& site);
    // Writes the mode and returns at once; the update thread refreshes in
    // the new mode, giving up a refresh in the old one.
    void changeMode(int mode);
    void requestRefresh();
    // Asks both threads to stop; returns at once.
    void requestStop();
    // Stops both threads, waits for them and drops them.
    void end();

    cLobbyUpdateThread* update() const { return update_.get(); }
    cIRCThread* chat() const { return chat_.get(); }

private:
    LobbyShared& shared_;
    ChatHistory& box_;
    const LobbyTimings timings_;
    std::unique_ptr<cLobbyUpdateThread> update_;
    std::thread updateThread_;
    std::unique_ptr<cIRCThread> chat_;
    std::thread chatThread_;
};

} // namespace lobby
