#pragma once
// A stand-in for a server's discovery responder: it listens on a UDP port on
// every local address and answers each datagram with crafted replies, sent
// to the requester's address on the lobby's reply port.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class DiscoveryResponder {
public:
    // Throws std::runtime_error when the port cannot be bound.
    DiscoveryResponder(std::uint16_t port, std::vector<std::string> replies, std::uint16_t replyPort = 3515);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Requests answered so far.
    int requests() const { return requests_; }

private:
    void serve();

    const std::vector<std::string> replies_;
    const std::uint16_t replyPort_;
    int fd_ = -1;
    std::atomic<int> requests_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace testing_support
