#pragma once
// What the lobby scene and its two worker threads share. Only the main
// thread touches the GUI: the update thread queues list changes here and the
// scene applies them at the start of its frame.
#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "client/lobby/server_list_lines.h"

namespace lobby {

struct ListUpdate {
    enum class Kind { clear, addRow, setPing };
    Kind kind = Kind::clear;
    ServerRow row{};           // addRow
    std::size_t position = 0;  // setPing
    std::string ping;          // setPing
};

// The time-outs, cycles and ports, one place for tests to shorten or move.
struct LobbyTimings {
    int masterConnectTimeoutMs = 3000;
    int masterExchangeTimeoutMs = 5000;
    std::size_t masterMaxReplyBytes = 256 * 1024;
    int pingTimeoutMs = 2000;
    int ircConnectTimeoutMs = 10000;
    int ircPollMs = 100;
    int ircQuitLingerMs = 500;
    int idlePolls = 500;          // 10 ms each, between refresh requests
    int discoveryCycles = 8;
    int discoveryListenMs = 200;  // per cycle
    std::uint16_t discoveryReplyPort = 3515;
    std::uint16_t firstDiscoveryPort = 3516;
    int discoveryPortCount = 10;
    int stopPolls = 300;          // 10 ms each: waiting for a thread when the lobby closes
};

struct LobbyShared {
    std::mutex listMutex;
    // Guarded by listMutex:
    std::deque<ListUpdate> listUpdates;
    ChatSettings chat;  // the chat settings of the last list
    bool chatSet = false; // a list named them in this visit
    int lobbyMode = 0;  // 0 internet, 1 local network

    std::atomic<bool> refreshRunning{false};
    std::atomic<bool> newerVersion{false};
    std::atomic<bool> startChat{false}; // set after `chat` is written
};

} // namespace lobby
