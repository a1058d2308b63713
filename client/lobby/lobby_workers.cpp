/*
 * Starts, signals and ends the lobby's update and chat threads. Each runnable object is owned by a
 * unique_ptr and run on a std::thread that captures a raw pointer to it, so an object must outlive
 * its thread's join.
 */
#include "client/lobby/lobby_workers.h"

#include <chrono>

namespace lobby {
namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

LobbyWorkers::LobbyWorkers(LobbyShared& shared, ChatHistory& box, LobbyTimings timings)
    : shared_(shared), box_(box), timings_(timings)
{
}

LobbyWorkers::~LobbyWorkers() { end(); }

void LobbyWorkers::start(const LobbySettings& settings)
{
    // A second start does nothing until end() has dropped the update thread.
    if (update_)
        return;
    // Flags are cleared before the thread exists so a flag left from an earlier visit cannot start
    // chat.
    shared_.startChat = false;
    shared_.refreshRunning = true;
    update_ = std::make_unique<cLobbyUpdateThread>(shared_, settings, timings_);
    updateThread_ = std::thread([runnable = update_.get()] { runnable->run(); });
}

bool LobbyWorkers::startChatIfReady(const std::string& playerNick, const std::string& site)
{
    // Acquire, so that the chat settings written before the flag was set are seen here.
    if (!shared_.startChat.load(std::memory_order_acquire))
        return false;
    // The flag is consumed even when a chat thread exists, so chat starts at most once.
    shared_.startChat = false;
    if (chat_)
        return false;
    chat_ = std::make_unique<cIRCThread>(shared_, box_, playerNick, site, timings_);
    chatThread_ = std::thread([runnable = chat_.get()] { runnable->run(); });
    return true;
}

void LobbyWorkers::changeMode(int mode)
{
    if (update_) {
        update_->changeMode(mode);
        return;
    }
    // With no update thread the mode is written straight into shared_ for the next start to read.
    std::lock_guard lock(shared_.listMutex);
    shared_.lobbyMode = mode;
}

void LobbyWorkers::requestRefresh()
{
    if (update_)
        update_->requestRefresh();
}

void LobbyWorkers::requestStop()
{
    if (update_)
        update_->stop();
    if (chat_)
        chat_->stop();
}

void LobbyWorkers::end()
{
    if (update_) {
        update_->stop();
        // Polls up to stopPolls times at 10 ms (3 s with the default timings) while the thread
        // reports alive, then joins.
        for (int i = 0; i < timings_.stopPolls && update_->alive; ++i)
            sleepMs(10);
        if (updateThread_.joinable())
            updateThread_.join();
    }
    if (chat_) {
        chat_->stop();
        if (chatThread_.joinable())
            chatThread_.join();
    }
    // Dropped only after both joins, because the threads run methods on these objects.
    update_.reset();
    chat_.reset();
}

} // namespace lobby
