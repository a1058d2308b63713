/*
 * Binds a UDP socket to the given port on every local address and serves it from a background
 * thread. That thread answers each received datagram with every reply in order, sent to the
 * sender's address but on replyPort rather than its source port. The thread starts only after the
 * bind succeeds. The destructor sets stop_, joins the thread and only then closes the socket, so
 * serve() never uses a closed descriptor.
 */
#include "tests/fakes/discovery_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

DiscoveryResponder::DiscoveryResponder(std::uint16_t port, std::vector<std::string> replies, std::uint16_t replyPort)
    : replies_(std::move(replies)), replyPort_(replyPort)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        throw std::runtime_error("DiscoveryResponder: cannot bind port " + std::to_string(port));
    }
    thread_ = std::thread([this] { serve(); });
}

DiscoveryResponder::~DiscoveryResponder()
{
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

void DiscoveryResponder::serve()
{
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 10 ms poll timeout bounds how long the destructor waits for serve() to see stop_.
        if (::poll(&p, 1, 10) <= 0)
            continue;
        char buffer[1024];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        if (::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) < 0)
            continue;
        ++requests_;
        // Only the port is replaced: the sender's address filled in by recvfrom stays, so replies
        // go back to the same host.
        from.sin_port = htons(replyPort_);
        for (const std::string& reply : replies_)
            ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
}

} // namespace testing_support
