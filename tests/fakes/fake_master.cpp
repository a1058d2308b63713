/*
 * Runs a TCP listener on a kernel-chosen loopback port whose thread accepts one connection at a
 * time and treats it according to behaviour_. Reply reads the request up to its blank line and
 * sends the scripted pieces, Silent reads it and keeps the socket open, CloseAtOnce closes it
 * unread, and FullBacklog never accepts. Recorded requests live in requests_ under mutex_, so test
 * threads can read them while the server runs. served_ and held_ are touched only by the serving
 * thread until the destructor joins it. stop_ ends the accept loop, any request read in progress
 * and any pause between reply pieces.
 */
#include "tests/fakes/fake_master.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Reading one request stops at 64 KiB or after two seconds, so a client that never sends a blank
// line cannot hold the single serving thread for long.
constexpr std::size_t maxRequestBytes = 64 * 1024;
constexpr auto requestReadLimit = std::chrono::seconds(2);

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

void sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. send may write only part of the
        // bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return; // the client gave up; nothing more to do
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

FakeMaster::FakeMaster(std::vector<std::vector<ReplyPiece>> replies)
    : FakeMaster(Behaviour::Reply, {}, std::move(replies))
{
}

FakeMaster::FakeMaster(Behaviour behaviour, std::vector<ReplyPiece> reply)
    : FakeMaster(behaviour, std::move(reply), {})
{
}

FakeMaster::FakeMaster(Behaviour behaviour, std::vector<ReplyPiece> reply, std::vector<std::vector<ReplyPiece>> replies)
    : behaviour_(behaviour), replies_(replies.empty() ? std::vector<std::vector<ReplyPiece>>{std::move(reply)} : std::move(replies))
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, behaviour == Behaviour::FullBacklog ? 0 : 16) != 0)
        throw std::runtime_error("FakeMaster: cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);

    if (behaviour == Behaviour::FullBacklog) {
        // The one connection a queue of length 0 takes; later ones stay pending.
        backlogFiller_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The filler connects to the master's own port and is never accepted. It keeps the queue
        // occupied until the destructor closes it.
        if (backlogFiller_ < 0 || ::connect(backlogFiller_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("FakeMaster: cannot fill the listen queue");
    }
    thread_ = std::thread([this] { serve(); });
}

FakeMaster::~FakeMaster()
{
    stop_ = true;
    // The thread is joined before any descriptor is closed, so serve() and handle() never touch a
    // closed socket.
    thread_.join();
    for (int fd : held_)
        ::close(fd);
    if (backlogFiller_ >= 0)
        ::close(backlogFiller_);
    ::close(listener_);
}

std::vector<std::string> FakeMaster::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

// Checks every 5 ms; each requests() call copies the vector under the lock.
bool FakeMaster::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (requests().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Sleeps in 2 ms steps so that stop_ set by the destructor cuts a long scripted pause short. A
// false result tells handle() to stop sending.
bool FakeMaster::pause(std::chrono::milliseconds duration) const
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (!stop_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !stop_;
}

void FakeMaster::serve()
{
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // With FullBacklog the listener is polled but never accepted, so queued connects stay
        // pending. The 10 ms timeout lets the loop notice stop_.
        if (::poll(&p, 1, 10) <= 0 || behaviour_ == Behaviour::FullBacklog)
            continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            handle(connection);
    }
}

void FakeMaster::handle(int connection)
{
    if (behaviour_ == Behaviour::CloseAtOnce) {
        ::close(connection);
        return;
    }
    std::string request = readRequest(connection);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    if (behaviour_ == Behaviour::Silent) {
        held_.push_back(connection);
        return;
    }
    // With three scripted replies, requests 0, 1 and 2 get replies 0, 1 and 2, and every later
    // request gets reply 2. served_ counts only connections that reach this line, not silent or
    // closed ones.
    const std::vector<ReplyPiece>& reply = replies_[std::min(served_++, replies_.size() - 1)];
    for (const ReplyPiece& piece : reply) {
        if (!pause(piece.pause))
            break;
        sendAll(connection, piece.bytes);
    }
    ::close(connection);
}

std::string FakeMaster::readRequest(int connection)
{
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + requestReadLimit;
    // Reading ends at the first blank line (the end of the HTTP headers), on stop, at the size
    // limit, at the deadline, or when the peer closes or fails. Bytes after the blank line that
    // came in the same chunk stay in the recorded request.
    while (!stop_ && request.find("\r\n\r\n") == std::string::npos && request.size() < maxRequestBytes &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{connection, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        request.append(chunk, static_cast<std::size_t>(n));
    }
    return request;
}

} // namespace testing_support
