#pragma once
// A plain IRC client for tests (not the game's): it logs in, joins a
// channel, says lines and records everything the server sends it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class IrcBot {
public:
    // Connects to 127.0.0.1:port, logs in as `nick` and joins `channel`;
    // throws std::runtime_error when that does not happen within 5 s.
    IrcBot(std::uint16_t port, std::string nick, std::string channel);
    ~IrcBot();
    IrcBot(const IrcBot&) = delete;
    IrcBot& operator=(const IrcBot&) = delete;

    // Sends one raw line (CR LF added).
    void send(const std::string& line);
    void say(const std::string& text) { send("PRIVMSG " + channel_ + " :" + text); }
    // Waits until a received line contains `text`.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    std::vector<std::string> lines() const;

private:
    void read();

    const std::string nick_;
    const std::string channel_;
    int fd_ = -1;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace testing_support
