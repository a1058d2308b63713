/*
 * Implements a connection's output queue, inbound frame budget and close steps, plus a per-thread
 * way to hold back socket writes. queueFrame and queueBytes only append to out_, and writeOutput
 * drains it with non-blocking sends. writeSoon writes at once, or, while a DeferredWrites scope is
 * alive on this thread, lists the connection once so that the outermost scope's destructor writes
 * it. fail only marks the connection Failed for the pump, and closeSocket is the step that ends in
 * Closed.
 */
#include "net/connection.h"

#include "base/log.h"
#include "base/peer_log.h"
#include "net/wire_format.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {

// Number of live DeferredWrites scopes on this thread; writes are held back while it is above
// zero.
thread_local int deferDepth = 0;
// Connections waiting for their held-back write; writeScheduled_ keeps each one in the list at
// most once.
thread_local std::vector<std::shared_ptr<Connection>> deferred;

} // namespace

// Negative limits are clamped to zero and the burst to at least one frame. The budget is kept in
// milli-frames and starts full: frameBurst 5 gives tokenCap_ 5000, so five frames may arrive at
// once.
Connection::Connection(std::uint64_t serial_, bool outgoing_, const Limits& limits, std::uint64_t nowMs)
    : serial(serial_),
      outgoing(outgoing_),
      state(outgoing_ ? State::Resolving : State::Handshake),
      deadlineMs(nowMs + static_cast<std::uint64_t>(std::max(limits.handshakeTimeoutMs, 0))),
      reader(outgoing_ ? FrameReader::Start::Answer : FrameReader::Start::Hello),
      maxSendQueue_(limits.maxSendQueue),
      flushTimeoutMs_(std::max(limits.flushTimeoutMs, 0)),
      frameRate_(std::max(limits.maxFramesPerSecond, 0)),
      tokenCap_(std::int64_t{std::max(limits.frameBurst, 1)} * 1000),
      tokens_(tokenCap_),
      refilledMs_(nowMs)
{
}

Connection::~Connection()
{
    if (fd >= 0)
        ::close(fd);
}

void Connection::queueFrame(std::string_view channel, const std::uint8_t* data, std::size_t size)
{
    // Incoming connections queue only once Open; outgoing ones may queue while still Resolving,
    // Connecting or in Handshake, and the bytes wait in out_ until canWrite allows writing.
    const bool sendable = state == State::Open ||
                          (outgoing && (state == State::Resolving || state == State::Connecting || state == State::Handshake));
    if (!sendable)
        return;
    // A frame the wire format rejects is logged and skipped; the connection stays up.
    if (const char* problem = wire::frameProblem(channel, size)) {
        base::logPeerf(address, "Not sending to %s: %s\n", address.c_str(), problem);
        return;
    }
    // Only the unsent bytes count against the limit; going over fails the whole connection instead
    // of losing this one frame.
    if (out_.size() - outPos_ + wire::frameHeaderSize + channel.size() + size > maxSendQueue_) {
        fail("Dropping " + address + ": send queue full\n");
        return;
    }
    // Everything queued has been sent, so the buffer is reused from its start.
    if (outPos_ == out_.size()) {
        out_.clear();
        outPos_ = 0;
    }
    wire::appendFrame(out_, channel, data, size);
}

void Connection::queueBytes(const Bytes& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

bool Connection::canWrite() const
{
    // Resolving and Connecting have no usable socket yet, and Failed or Closed connections write
    // nothing.
    return fd >= 0 && (state == State::Handshake || state == State::Open || state == State::Closing);
}

Connection::Io Connection::writeOutput()
{
    while (hasOutput()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; MSG_DONTWAIT keeps
        // the pump from blocking.
        const ssize_t sent = ::send(fd, out_.data() + outPos_, out_.size() - outPos_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // The socket is full: the rest stays queued for a later write and the result is still
            // Ok.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return Io::Error;
        }
        outPos_ += static_cast<std::size_t>(sent);
    }
    // With 60 of 100 bytes sent, the sent 60 are erased; with 10 sent they stay, so a large tail
    // is not moved after every small send.
    if (outPos_ == out_.size()) {
        out_.clear();
        outPos_ = 0;
    } else if (outPos_ > out_.size() / 2) {
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(outPos_));
        outPos_ = 0;
    }
    return Io::Ok;
}

void Connection::writeSoon(const std::shared_ptr<Connection>& c)
{
    if (!c->canWrite() || !c->hasOutput())
        return;
    if (deferDepth > 0) {
        if (!c->writeScheduled_) {
            c->writeScheduled_ = true;
            deferred.push_back(c);
        }
        return;
    }
    // An error while writing fails the connection with no log line.
    if (c->writeOutput() == Io::Error)
        c->fail({});
}

bool Connection::takeFrameToken(std::uint64_t nowMs)
{
    // frameRate_ frames per second is frameRate_ milli-frames per millisecond: rate 10 and 250 ms
    // elapsed add 2500, capped at tokenCap_. Elapsed time is capped at 1000000 ms, and a clock
    // that has not moved on adds nothing.
    if (nowMs > refilledMs_) {
        const auto elapsed = static_cast<std::int64_t>(std::min<std::uint64_t>(nowMs - refilledMs_, 1000000));
        tokens_ = std::min(tokenCap_, tokens_ + elapsed * frameRate_);
        refilledMs_ = nowMs;
    }
    // One frame costs 1000 milli-frames.
    if (tokens_ < 1000)
        return false;
    tokens_ -= 1000;
    return true;
}

void Connection::beginClosing(std::uint64_t nowMs)
{
    state = State::Closing;
    // The flush time-out replaces the handshake deadline.
    deadlineMs = nowMs + static_cast<std::uint64_t>(flushTimeoutMs_);
}

void Connection::fail(std::string logLine)
{
    // Closed is final, so a late fail cannot turn it back into Failed; a second fail before
    // closing replaces failLog.
    if (state == State::Closed)
        return;
    state = State::Failed;
    failLog = std::move(logLine);
}

void Connection::closeSocket()
{
    if (fd >= 0) {
        sock::discardInput(fd);
        ::close(fd);
        fd = -1;
    }
    state = State::Closed;
    // Output still queued is dropped together with the socket.
    out_.clear();
    outPos_ = 0;
}

DeferredWrites::DeferredWrites() { ++deferDepth; }

DeferredWrites::~DeferredWrites()
{
    // Only the outermost scope writes.
    if (--deferDepth > 0)
        return;
    // The list is moved out before writing; deferDepth is zero now, so writeSoon writes directly
    // instead of adding to it.
    auto pending = std::move(deferred);
    deferred.clear();
    for (const auto& c : pending) {
        // Cleared first so the connection can be scheduled again by a later scope.
        c->writeScheduled_ = false;
        Connection::writeSoon(c);
    }
}

} // namespace net
