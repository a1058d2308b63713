#pragma once
// An IRC server for tests: a listener on 127.0.0.1 (a free port) that serves
// one client at a time on its own thread, records every line it gets and
// answers by a script. It stops when destroyed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ScriptedIrcServer {
public:
    // A rule: when a received line starts with `trigger`, send `reply`
    // (raw bytes, line ends included). An empty trigger fires on connect.
    struct Rule {
        std::string trigger;
        std::string reply;
    };

    using Rules = std::vector<Rule>;

    // closeOnQuit: the server closes the connection when it gets a QUIT, as
    // real servers do; without it QUIT is ignored.
    explicit ScriptedIrcServer(Rules rules = {}, bool closeOnQuit = false);
    ~ScriptedIrcServer();
    ScriptedIrcServer(const ScriptedIrcServer&) = delete;
    ScriptedIrcServer& operator=(const ScriptedIrcServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Sends raw bytes to the client now connected (dropped when none).
    void send(const std::string& bytes);
    // Closes the client's connection.
    void closeClient();

    // The lines received so far (without CR LF), over every connection.
    std::vector<std::string> lines() const;
    std::size_t countLines(const std::string& start) const;
    // Waits until `count` received lines start with `start`.
    bool waitForLines(const std::string& start, std::size_t count = 1,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // Whether the client has closed its connection since it connected.
    bool clientClosed() const { return clientClosed_; }
    int connections() const { return connections_; }

private:
    void serve();
    void serveClient(int fd);
    void take(const std::string& line, int fd);

    const Rules rules_;
    const bool closeOnQuit_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::string toSend_;
    bool closeRequested_ = false;
    std::atomic<bool> clientClosed_{false};
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace testing_support
