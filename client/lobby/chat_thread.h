#pragma once
// The lobby's chat thread: it joins the IRC channel the master's list names,
// shows the channel's traffic in the chat box, answers PING and CTCP queries
// (at most one answer every 2 s) and sends the player's typed lines.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "client/lobby/chat_history.h"
#include "client/lobby/lobby_shared.h"
#include "net/irc_client.h"

namespace lobby {

inline constexpr std::uint32_t chatInfoColour = 0xff0e1878;
inline constexpr std::uint32_t ownLineColour = 0xff640000;
inline constexpr std::uint32_t otherLineColour = 0xff000000;

class cIRCThread {
public:
    static constexpr std::size_t maxOutbox = 100;
    static constexpr int maxNickRefusals = 10;
    static constexpr std::uint64_t ctcpAnswerIntervalMs = 2000;
    static constexpr std::size_t maxPingEcho = 64;
    // The longest text of one console line about the chat server's traffic
    // (a names list may fill an 8 kB line); a longer one is cut there, at a
    // letter's boundary, and ends in "...".
    static constexpr std::size_t maxLogText = 400;

    // `playerNick`: the login screen's nickname when the chat starts; `site`:
    // the setting named in the full name and the VERSION answer.
    cIRCThread(LobbyShared& shared, ChatHistory& box, std::string playerNick, std::string site,
               LobbyTimings timings = {});
    cIRCThread(const cIRCThread&) = delete;
    cIRCThread& operator=(const cIRCThread&) = delete;

    // The thread body. Never throws; ends with QUIT and the connection closed.
    void run();
    // Returns at once.
    void stop() { running = false; }

    // Main thread, Enter in the chat input: while connected, shows the line
    // at once, queues it for sending and answers true (the input is then
    // cleared); otherwise, or with 100 lines waiting, false.
    bool sendChatLine(const std::string& text);

    std::atomic<bool> running{true};
    std::atomic<bool> connected{false};

private:
    void connectAndLogIn();
    void handle(const net::IrcMessage& message);
    void onNumeric(const net::IrcMessage& message);
    void onNamesList(const net::IrcMessage& message);
    void onNickRefused();
    void onJoin(const net::IrcMessage& message);
    void onPrivmsg(const net::IrcMessage& message, bool notice);
    void onCtcpRequest(const std::string& from, const std::string& command, const std::string& data);
    void onCtcpReply(const std::string& from, const std::string& command, const std::string& data);
    void sendCtcp(const std::string& to, const std::string& command, const std::string& data, bool notice);
    void sendOutbox();
    void publishNick();
    void log(const std::string& channel, const std::string& text);
    std::string shown(const std::string& sender) const;

    LobbyShared& shared_;
    ChatHistory& box_;
    const std::string playerNick_;
    const std::string site_;
    const LobbyTimings timings_;

    // The chat thread's alone:
    ChatSettings chat_;
    net::IrcClient client_;
    int refusals_ = 0;
    bool gaveUp_ = false;
    bool ctcpAnswered_ = false;
    std::uint64_t lastCtcpAnswer_ = 0;

    std::mutex outboxMutex_; // guards the three below
    std::deque<std::string> outbox_;
    std::string ownNick_;
    std::string nickPrefix_;
};

} // namespace lobby
