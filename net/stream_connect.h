#pragma once
// Outgoing TCP connections with bounded waits that a caller can cut short:
// the lobby's master request, pings and chat connection, the announcer's
// master requests.
#include <cstdint>
#include <functional>
#include <string>

#include "net/resolver.h"

namespace net {

// Asked at least every 50 ms while a wait lasts; false ends the wait with
// net::Error("stopped"). An empty one means "keep going".
using KeepGoing = std::function<bool()>;

// An owned, non-blocking, close-on-exec TCP socket with TCP_NODELAY.
class StreamSocket {
public:
    StreamSocket() = default;
    explicit StreamSocket(int fd) : fd_(fd) {}
    ~StreamSocket();
    StreamSocket(StreamSocket&& other) noexcept;
    StreamSocket& operator=(StreamSocket&& other) noexcept;
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void close();

private:
    int fd_ = -1;
};

// Milliseconds left until a point of the program's clock.
class Deadline {
public:
    explicit Deadline(int limitMs);
    // What is left, at most `cap` (and never below 0).
    int remainingMs(int cap) const;

private:
    std::uint64_t end_;
};

// Waits until the socket is ready for `events` (poll flags): true when it is,
// false when `waitMs` ran out. Throws net::Error on a poll failure or
// ("stopped") when keepGoing says so.
bool waitReady(int fd, short events, int waitMs, const KeepGoing& keepGoing);

// Connects to host:port, trying each resolved address in turn, each within
// `connectTimeoutMs` and all of them within `deadline`. Throws net::Error
// with the last address's failure ("timed out" for a wait that ran out).
// A host name is looked up on a thread of its own (net::PendingLookup) in
// `share`; the wait for it, a wait for a thread of the share included, counts
// against `deadline` and ends when keepGoing says so, leaving the lookup to
// end by itself.
StreamSocket connectStream(const std::string& host, const std::string& port, int connectTimeoutMs,
                           const Deadline& deadline, const KeepGoing& keepGoing,
                           LookupShare share = LookupShare::foreground);

} // namespace net
