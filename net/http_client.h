#pragma once
// One plain HTTP/1.0 exchange with a bounded cost, for the master server's
// announcements and server list.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace net {

struct HttpLimits {
    int connectTimeoutMs = 3000;        // for each address of the host
    int exchangeTimeoutMs = 5000;       // connect, send and receive together
    std::size_t maxReplyBytes = 64 * 1024;
    // Asked at least every 50 ms while waiting; false gives up with
    // net::Error("stopped"). Empty: wait for the limits alone.
    std::function<bool()> keepGoing;
};

struct HttpReply {
    std::string bytes;     // the reply as received, at most maxReplyBytes
    bool overLimit = false; // the peer sent more; reading stopped there
};

// Connects to host:port (each resolved address in turn), sends `request` as
// it stands and reads until the peer closes. Throws net::Error with the
// system's text when the name cannot be resolved, a connect, send or receive
// fails, or a limit runs out ("timed out"); the name's lookup counts against
// the exchange's time-out.
HttpReply httpExchange(const std::string& host, std::uint16_t port, std::string_view request,
                       const HttpLimits& limits);

// Whether the reply's status line is "HTTP/1.x 200".
bool isHttpOk(std::string_view reply);

// The body of a reply whose status line is "HTTP/1.x 200": everything after
// the earliest "\r\n\r\n" or "\n\n". nullopt for any other status or when no
// blank line ends the headers.
std::optional<std::string_view> httpOkBody(std::string_view reply);

} // namespace net
