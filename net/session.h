#pragma once
// The game protocol's session layer: TCP connections that carry frames on
// named channels, with a short handshake. Everything a session reports
// (connects, disconnects, packets) is queued and raised only from
// net::pumpEvents() on the thread that created the session.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace net {

using Bytes = std::vector<std::uint8_t>;

// Wire limits; docs/protocol.md describes the format.
inline constexpr std::size_t maxPayload = 8192;
inline constexpr std::size_t maxChannelName = 32;
inline constexpr std::size_t maxAppId = 64;

// A failure of the network layer that the caller must know about (a port that
// cannot be opened or is not a number).
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Limits {
    int handshakeTimeoutMs = 10000;     // a peer must complete its hello in this time
    std::size_t maxConnections = 256;   // open connections of one listening session
    // Open or handshaking connections from one address (an IPv6 /64) at a time.
    std::size_t maxConnectionsPerAddress = 16;
    std::size_t maxSendQueue = 1 << 20; // bytes queued to one peer before it is dropped
    int maxFramesPerSecond = 500;       // sustained inbound frames of one peer
    int frameBurst = 1000;              // inbound frames a peer may send at once
    // Packets of one connection waiting to be raised; while it has this many,
    // its socket is not read, and the peer's sends wait in the network.
    std::size_t maxQueuedPackets = 4096;
    int flushTimeoutMs = 2000;          // how long a closing connection may flush
};

class Connection;

// A copyable handle to one connection. Handles order by the connection's
// serial number (accept or connect order), which is stable for a run.
class ConnectionHandle {
public:
    ConnectionHandle() = default;

    bool valid() const { return static_cast<bool>(conn_); }
    // True while the connection is open and not closing.
    bool connected() const;
    std::uint64_t serial() const;
    // The peer's numeric address ("127.0.0.1", "::1"); empty for an empty handle.
    std::string address() const;
    // The block of addresses that per-address limits count together: the
    // IPv4 address, or the /64 of an IPv6 address ("2001:db8::/64").
    std::string addressBlock() const;
    // Packets of this connection that were read and wait to be raised
    // (see Limits::maxQueuedPackets).
    std::size_t queuedPackets() const;

    // Marks a connection that the program has admitted (a logged-in player):
    // it is never closed to make room for a new one. When all connections
    // of a listening session are taken, a new connection closes the oldest
    // connection that has not been admitted, else it is refused.
    void setAdmitted() const;

    // Queues one frame. Does nothing on an empty, closing or closed connection.
    void send(std::string_view channel, const Bytes& payload) const;
    void send(std::string_view channel, const std::uint8_t* data, std::size_t size) const;

    // Flushes what is queued (for a bounded time), then closes. The reason is
    // logged, never sent. The disconnected event follows from the pump.
    void disconnect(std::string_view reason = "No reason given") const;

    friend bool operator==(const ConnectionHandle& a, const ConnectionHandle& b) { return a.serial() == b.serial(); }
    friend bool operator<(const ConnectionHandle& a, const ConnectionHandle& b) { return a.serial() < b.serial(); }

private:
    friend class Session;
    friend class SessionImpl;
    explicit ConnectionHandle(std::shared_ptr<Connection> c) : conn_(std::move(c)) {}
    std::shared_ptr<Connection> conn_;
};

class SessionImpl;

class Session {
public:
    using ConnectHandler = std::function<void(const ConnectionHandle&)>;
    using PacketHandler = std::function<void(const Bytes& payload, const ConnectionHandle& from)>;

    explicit Session(std::string appId, Limits limits = {});
    // Closes every connection (flushing for a bounded time); raises nothing.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Listens on every address of this host on `port` ("0" picks a free port).
    // Throws net::Error when the port is invalid or cannot be opened.
    void startListen(const std::string& port);
    void stopListen();
    // The bound port while listening, else 0.
    std::uint16_t listenPort() const;

    // Starts connecting to host:port and returns at once: a host name is
    // looked up on another thread (a numeric address needs no lookup), then
    // each of its addresses is tried in turn, all within the handshake
    // time-out. The connected event follows
    // once the server has accepted the handshake; any failure (a name that
    // cannot be resolved included) raises the disconnected event. Throws
    // net::Error only when the port is not a number from 0 to 65535.
    ConnectionHandle connect(const std::string& host, const std::string& port);

    // Handlers. Subscribing a channel again replaces its handler; frames on a
    // channel without a handler are dropped.
    void onConnected(ConnectHandler handler);
    void onDisconnected(ConnectHandler handler);
    void subscribe(std::string channel, PacketHandler handler);
    void unsubscribeAll();

    // Open connections in serial order (tests, broadcasts of the caller's own).
    std::vector<ConnectionHandle> connections() const;
    // Whether any connection exists, in whatever state (handshakes included).
    bool hasConnections() const;

private:
    friend void pumpEvents(int maxWaitMs);
    std::unique_ptr<SessionImpl> impl_;
};

// Does the socket work of every session of this thread, then raises their
// queued events in order. Waits at most maxWaitMs for socket readiness when
// nothing is pending; returns early as soon as something arrives.
// With a raise budget (ms of the program's clock, 0 or more), raising stops
// once the budget is spent, after at least one event: the rest wait, in
// order, for the next pump, so that a burst is spread over pumps.
// An exception thrown by a handler propagates to the caller after the
// session's state is consistent.
void pumpEvents(int maxWaitMs, int raiseBudgetMs = -1);

// While one exists on this thread, sends are only queued; when the last one
// goes, each connection with output gets one write. Handlers run inside one
// already; a program's own burst of sends (a server tick) can use it too.
class DeferredWrites {
public:
    DeferredWrites();
    ~DeferredWrites();
    DeferredWrites(const DeferredWrites&) = delete;
    DeferredWrites& operator=(const DeferredWrites&) = delete;
};

} // namespace net
