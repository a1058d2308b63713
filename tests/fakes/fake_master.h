#pragma once
// A master server for tests: an in-process HTTP listener on 127.0.0.1 that
// records every request and answers by a script. It serves one connection at
// a time on its own thread and stops when destroyed.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct ReplyPiece {
    std::chrono::milliseconds pause; // before this piece is sent
    std::string bytes;
};

class FakeMaster {
public:
    enum class Behaviour {
        Reply,       // read the request, send the pieces, close
        Silent,      // read the request, then keep the connection open and quiet
        CloseAtOnce, // accept and close without reading
        FullBacklog, // never accept; the listen queue is full, so connects stay pending
    };

    explicit FakeMaster(Behaviour behaviour, std::vector<ReplyPiece> reply = {});
    // A master that answers the n-th request with replies[n], the last one
    // repeating for every later request.
    explicit FakeMaster(std::vector<std::vector<ReplyPiece>> replies);
    // A master that answers every request with these bytes at once.
    explicit FakeMaster(const std::string& reply) : FakeMaster(Behaviour::Reply, {{std::chrono::milliseconds(0), reply}}) {}
    ~FakeMaster();
    FakeMaster(const FakeMaster&) = delete;
    FakeMaster& operator=(const FakeMaster&) = delete;

    std::uint16_t port() const { return port_; }
    // The requests read so far, each as received.
    std::vector<std::string> requests() const;
    // Waits until at least `count` requests have been read.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    FakeMaster(Behaviour behaviour, std::vector<ReplyPiece> reply, std::vector<std::vector<ReplyPiece>> replies);
    void serve();
    void handle(int connection);
    std::string readRequest(int connection);
    bool pause(std::chrono::milliseconds duration) const;

    const Behaviour behaviour_;
    const std::vector<std::vector<ReplyPiece>> replies_;
    std::size_t served_ = 0; // requests answered (the serving thread only)
    int listener_ = -1;
    int backlogFiller_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> held_; // silent connections, closed at the end
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace testing_support
