#include "net/http_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "base/clock.h"
#include "net/session.h"
#include "net/socket_util.h"

namespace net {
namespace {

class Stream {
public:
    explicit Stream(int fd) : fd_(fd) {}
    ~Stream()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Stream(Stream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    Stream& operator=(Stream&&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

class Deadline {
public:
    explicit Deadline(int limitMs) : end_(base::nowMs() + static_cast<std::uint64_t>(std::max(limitMs, 0))) {}
    int remainingMs(int cap) const
    {
        const std::uint64_t now = base::nowMs();
        const std::uint64_t left = now < end_ ? end_ - now : 0;
        return static_cast<int>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(std::max(cap, 0))));
    }

private:
    std::uint64_t end_;
};

[[noreturn]] void failWith(int error) { throw Error(std::strerror(error)); }
[[noreturn]] void timedOut() { throw Error("timed out"); }

// Waits until the socket is ready for `events`; false when the time ran out.
bool waitFor(int fd, short events, int waitMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        if (waitMs <= 0)
            return false;
        const int ready = ::poll(&p, 1, waitMs);
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            failWith(errno);
    }
}

// A connected socket, or the text of the last address's failure.
std::optional<Stream> connectTo(const sock::Address& address, const Deadline& exchange, int connectTimeoutMs,
                                std::string& failure)
{
    Stream stream(sock::openStream(address.get()->sa_family));
    if (stream.fd() < 0) {
        failure = std::strerror(errno);
        return std::nullopt;
    }
    if (::connect(stream.fd(), address.get(), address.length) == 0)
        return stream;
    if (errno != EINPROGRESS) {
        failure = std::strerror(errno);
        return std::nullopt;
    }
    if (!waitFor(stream.fd(), POLLOUT, exchange.remainingMs(connectTimeoutMs))) {
        failure = "timed out";
        return std::nullopt;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(stream.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        failure = std::strerror(error);
        return std::nullopt;
    }
    return stream;
}

void sendAll(const Stream& stream, std::string_view bytes, const Deadline& exchange)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(stream.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(stream.fd(), POLLOUT, exchange.remainingMs(std::numeric_limits<int>::max())))
                timedOut();
        } else {
            failWith(n < 0 ? errno : EPIPE);
        }
    }
}

HttpReply receiveAll(const Stream& stream, std::size_t maxBytes, const Deadline& exchange)
{
    HttpReply reply;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(stream.fd(), chunk, sizeof chunk, 0);
        if (n == 0)
            return reply;
        if (n > 0) {
            const auto got = static_cast<std::size_t>(n);
            const std::size_t room = maxBytes - reply.bytes.size();
            reply.bytes.append(chunk, std::min(got, room));
            if (got > room) {
                reply.overLimit = true;
                return reply;
            }
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(stream.fd(), POLLIN, exchange.remainingMs(std::numeric_limits<int>::max())))
                timedOut();
        } else {
            failWith(errno);
        }
    }
}

bool isOkStatusLine(std::string_view reply)
{
    // "HTTP/1.x 200", then the end of the line or a blank before the reason.
    constexpr std::string_view prefix = "HTTP/1.";
    if (reply.size() < prefix.size() + 5 || reply.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view rest = reply.substr(prefix.size());
    if (rest[0] < '0' || rest[0] > '9' || rest.substr(1, 4) != " 200")
        return false;
    return rest.size() == 5 || rest[5] == ' ' || rest[5] == '\r' || rest[5] == '\n';
}

} // namespace

HttpReply httpExchange(const std::string& host, std::uint16_t port, std::string_view request,
                       const HttpLimits& limits)
{
    const Deadline exchange(limits.exchangeTimeoutMs);
    const std::vector<sock::Address> addresses = sock::resolve(host, std::to_string(port));
    std::string failure = "no address";
    for (const sock::Address& address : addresses) {
        std::optional<Stream> stream = connectTo(address, exchange, limits.connectTimeoutMs, failure);
        if (!stream)
            continue;
        sendAll(*stream, request, exchange);
        return receiveAll(*stream, limits.maxReplyBytes, exchange);
    }
    throw Error(failure);
}

std::optional<std::string_view> httpOkBody(std::string_view reply)
{
    if (!isOkStatusLine(reply))
        return std::nullopt;
    const std::size_t crlf = reply.find("\r\n\r\n");
    const std::size_t lf = reply.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos)
        return std::nullopt;
    if (lf < crlf)
        return reply.substr(lf + 2);
    return reply.substr(crlf + 4);
}

} // namespace net
