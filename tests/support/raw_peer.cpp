/*
 * Implements a test peer on a blocking TCP socket bound to a chosen loopback source address. open
 * resets the per-connection state, connects and, unless told not to, sends the session hello; send
 * writes one framed message without blocking. readSome appends whatever has arrived to input_, and
 * takeFrames first drops the server's fixed-size answer to the hello, then strips whole frames and
 * reports the last Login result byte. alive, waitForLoginResult and waitForClose pair readSome
 * with takeFrames, differing only in how long they wait.
 */
#include "tests/support/raw_peer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "net/wire_format.h"

namespace testing_support {

RawPeer::~RawPeer() { close(); }

// Taking the descriptor with std::exchange leaves -1 in the source, so its destructor does not
// close the socket this peer now owns.
RawPeer::RawPeer(RawPeer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), answered_(other.answered_), ended_(other.ended_),
      input_(std::move(other.input_))
{
}

RawPeer& RawPeer::operator=(RawPeer&& other) noexcept
{
    if (this != &other) {
        // The socket this peer held is closed before it is replaced, so move-assigning into an
        // open peer does not leak a descriptor.
        close();
        fd_ = std::exchange(other.fd_, -1);
        answered_ = other.answered_;
        ended_ = other.ended_;
        input_ = std::move(other.input_);
    }
    return *this;
}

bool RawPeer::open(const std::string& source, std::uint16_t port, bool hello)
{
    // Reopening clears answered_, ended_ and input_, so bytes left from an earlier connection are
    // never parsed as part of the new one.
    close();
    answered_ = ended_ = false;
    input_.clear();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A quick close without TIME_WAIT, so that thousands of peers fit.
    const linger abort{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    // Bounds connect() when the server's backlog is full.
    const timeval second{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
    // Binding to the chosen 127.0.0.x before connecting is what makes the server see that source
    // address.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close();
        return false;
    }
    // Without the hello the connection stays a half-done handshake.
    if (!hello)
        return true;
    net::Bytes bytes;
    net::wire::appendHello(bytes, "Floeclash");
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool RawPeer::send(msg::Kind kind, const net::Bytes& payload)
{
    if (fd_ < 0)
        return false;
    net::Bytes bytes;
    const std::string channel = msg::channelOf(kind);
    net::wire::appendFrame(bytes, channel, payload.data(), payload.size());
    // MSG_DONTWAIT makes a full send buffer fail at once instead of blocking, and a partial write
    // also counts as refused; MSG_NOSIGNAL gives an error rather than SIGPIPE once the server has
    // hung up.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(bytes.size());
}

bool RawPeer::readSome(int waitMs)
{
    if (fd_ < 0 || ended_)
        return false;
    pollfd p{fd_, POLLIN, 0};
    // When nothing arrives within waitMs the peer still counts as open.
    if (::poll(&p, 1, waitMs) <= 0)
        return true;
    char buffer[16384];
    // Drains everything waiting; a zero-byte read (the server closed) or any error other than
    // EINTR or EAGAIN sets ended_, which stops all later reads.
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            input_.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        ended_ = true;
        return false;
    }
}

std::optional<std::uint8_t> RawPeer::takeFrames()
{
    std::optional<std::uint8_t> loginResult;
    // The server's answer to the hello precedes every frame and is answerSize bytes long; until
    // all of it is here, nothing is parsed.
    if (!answered_) {
        if (input_.size() < net::wire::answerSize)
            return std::nullopt;
        input_.erase(0, net::wire::answerSize);
        answered_ = true;
    }
    const std::string loginChannel = msg::channelOf(msg::Kind::Login);
    for (;;) {
        if (input_.size() < net::wire::frameHeaderSize)
            return loginResult;
        const auto byte = [this](std::size_t i) { return static_cast<std::uint8_t>(input_[i]); };
        // The payload length is little-endian in the first two bytes and the channel name length
        // is in the third; header bytes 03 00 05 give a payload of 3, a channel of 5 and a total
        // of frameHeaderSize + 8.
        const std::size_t payload = byte(0) | (byte(1) << 8);
        const std::size_t channel = byte(2);
        const std::size_t total = net::wire::frameHeaderSize + channel + payload;
        if (input_.size() < total)
            return loginResult;
        // Only a Login frame with a payload sets the result, to its first payload byte; a later
        // Login frame in the same batch overwrites it, and every other frame is dropped.
        if (input_.compare(net::wire::frameHeaderSize, channel, loginChannel) == 0 && payload > 0)
            loginResult = byte(net::wire::frameHeaderSize + channel);
        input_.erase(0, total);
    }
}

bool RawPeer::alive()
{
    readSome(0);
    takeFrames();
    return fd_ >= 0 && !ended_;
}

std::optional<std::uint8_t> RawPeer::waitForLoginResult(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Frames are taken even after the read saw the end, so a Login reply that came just before
        // the close is still reported.
        const bool open = readSome(20);
        if (const auto result = takeFrames())
            return result;
        if (!open || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
    }
}

bool RawPeer::waitForClose(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // readSome answers false once the connection has ended, so the loop polls in 20 ms steps until
    // the close or the deadline.
    while (readSome(20)) {
        takeFrames();
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    return true;
}

void RawPeer::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting to -1 lets close run again harmlessly, from open or from the destructor.
    fd_ = -1;
}

} // namespace testing_support
