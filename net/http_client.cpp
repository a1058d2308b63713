/*
 * Performs one blocking request and reply over a stream socket. Connect, send and receive share
 * one Deadline and the caller's keepGoing callback, and failures become net::Error. sendAll and
 * receiveAll loop on send and recv, waiting through waitReady whenever the socket would block.
 * isHttpOk and httpOkBody both rely on the same status-line check.
 */
#include "net/http_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/session.h"
#include "net/socket_util.h"
#include "net/stream_connect.h"

namespace net {
namespace {

// The error's text comes from strerror.
[[noreturn]] void failWith(int error) { throw Error(std::strerror(error)); }
[[noreturn]] void timedOut() { throw Error("timed out"); }

void sendAll(const StreamSocket& stream, std::string_view bytes, const Deadline& exchange, const KeepGoing& keepGoing)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE.
        const ssize_t n = ::send(stream.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A false return from waitReady is reported as a time-out.
            if (!waitReady(stream.fd(), POLLOUT, exchange.remainingMs(std::numeric_limits<int>::max()), keepGoing))
                timedOut();
        } else {
            // send returning 0 sets no errno, so it is reported as EPIPE.
            failWith(n < 0 ? errno : EPIPE);
        }
    }
}

HttpReply receiveAll(const StreamSocket& stream, std::size_t maxBytes, const Deadline& exchange,
                     const KeepGoing& keepGoing)
{
    HttpReply reply;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::recv(stream.fd(), chunk, sizeof chunk, 0);
        // The peer closed its side: the reply is complete.
        if (n == 0)
            return reply;
        if (n > 0) {
            const auto got = static_cast<std::size_t>(n);
            // reply.bytes never exceeds maxBytes, so room cannot wrap. With 65536 allowed, 60000
            // held and 16384 received, 5536 are kept and overLimit is set.
            const std::size_t room = maxBytes - reply.bytes.size();
            reply.bytes.append(chunk, std::min(got, room));
            if (got > room) {
                reply.overLimit = true;
                return reply;
            }
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitReady(stream.fd(), POLLIN, exchange.remainingMs(std::numeric_limits<int>::max()), keepGoing))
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
    // "HTTP/1." plus a digit plus " 200" needs at least 12 bytes.
    if (reply.size() < prefix.size() + 5 || reply.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view rest = reply.substr(prefix.size());
    if (rest[0] < '0' || rest[0] > '9' || rest.substr(1, 4) != " 200")
        return false;
    // "HTTP/1.1 200 OK" passes, "HTTP/1.1 2000" does not.
    return rest.size() == 5 || rest[5] == ' ' || rest[5] == '\r' || rest[5] == '\n';
}

} // namespace

HttpReply httpExchange(const std::string& host, std::uint16_t port, std::string_view request,
                       const HttpLimits& limits)
{
    // One Deadline covers the whole exchange, including the connect.
    const Deadline exchange(limits.exchangeTimeoutMs);
    const StreamSocket stream =
        connectStream(host, std::to_string(port), limits.connectTimeoutMs, exchange, limits.keepGoing);
    sendAll(stream, request, exchange, limits.keepGoing);
    return receiveAll(stream, limits.maxReplyBytes, exchange, limits.keepGoing);
}

bool isHttpOk(std::string_view reply) { return isOkStatusLine(reply); }

std::optional<std::string_view> httpOkBody(std::string_view reply)
{
    if (!isOkStatusLine(reply))
        return std::nullopt;
    // npos is the largest value, so the comparison picks whichever separator comes first; with
    // only "\r\n\r\n" present, its branch is taken.
    const std::size_t crlf = reply.find("\r\n\r\n");
    const std::size_t lf = reply.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos)
        return std::nullopt;
    if (lf < crlf)
        return reply.substr(lf + 2);
    return reply.substr(crlf + 4);
}

} // namespace net
