#pragma once
// One TCP connection of a session: its socket, state, input parser, output
// queue and inbound frame budget. The owning session drives it from the pump;
// handles reach it only to queue frames or to ask for a close.
#include "net/frame_reader.h"
#include "net/resolver.h"
#include "net/session.h"
#include "net/socket_util.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace net {

class Connection {
public:
    enum class State {
        Resolving,  // outgoing: looking up the host name
        Connecting, // outgoing: TCP connect in progress
        Handshake,  // incoming: waiting for the hello; outgoing: for the answer
        Open,
        Closing,    // flushing its output, then closes
        Failed,     // to be closed at once by the next pump
        Closed,
    };
    enum class Io { Ok, Error };

    Connection(std::uint64_t serial, bool outgoing, const Limits& limits, std::uint64_t nowMs);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::uint64_t serial;
    const bool outgoing;
    std::string address;
    State state;
    int fd = -1;
    short revents = 0;              // from the pump's last poll
    std::uint64_t deadlineMs = 0;   // end of the handshake or of the flush
    bool announced = false;         // its connected event is queued
    bool admitted = false;          // the program keeps it when room is needed
    std::string block;              // incoming: base::addressBlock of the peer
    bool finSent = false;           // Closing: our side is shut down
    std::string failLog;            // Failed: line logged when the pump closes it
    std::size_t queuedPackets = 0;  // its packets the session holds, not yet raised
    FrameReader reader;

    // Outgoing connections: where to connect, in order.
    std::string target;
    std::shared_ptr<PendingLookup> lookup; // while Resolving
    std::vector<sock::Address> candidates;
    std::size_t nextCandidate = 0;

    // Queues one frame when the state allows sends; an overfull queue fails
    // the connection. Never writes to the socket.
    void queueFrame(std::string_view channel, const std::uint8_t* data, std::size_t size);
    void queueBytes(const Bytes& bytes);
    bool hasOutput() const { return outPos_ < out_.size(); }
    bool canWrite() const;
    // Writes queued output until done or the socket is full.
    Io writeOutput();
    // Writes now, or after the pump has raised its events when called from a
    // handler (so that a handler's sends go out together).
    static void writeSoon(const std::shared_ptr<Connection>& c);

    // Takes one inbound frame from the budget; false when the peer is over it.
    bool takeFrameToken(std::uint64_t nowMs);

    void beginClosing(std::uint64_t nowMs);
    // Marks the connection for closing by the next pump, with an optional log line.
    void fail(std::string logLine);
    // Closes the socket (discarding unread input first) and sets Closed.
    void closeSocket();

private:
    Bytes out_;
    std::size_t outPos_ = 0;
    std::size_t maxSendQueue_;
    int flushTimeoutMs_;
    std::int64_t frameRate_;
    std::int64_t tokenCap_;          // milli-frames
    std::int64_t tokens_;            // milli-frames
    std::uint64_t refilledMs_;
    bool writeScheduled_ = false;
    friend class DeferredWrites;
};

} // namespace net
