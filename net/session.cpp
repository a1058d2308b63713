/*
 * Runs sessions of framed connections on the calling thread. Each session listens, accepts and
 * connects, and pollAll gathers every session of the thread into one poll call, then services each
 * connection according to its state: resolving, connecting, handshake, open, closing, failed or
 * closed. Hellos, answers and frames that arrive become events queued per session, and pumpEvents
 * raises them in turn across sessions, calling the registered handlers. Sessions find each other
 * through a thread_local list linked by nextInThread_. Connections are shared with the handles
 * given out and leave conns_ once Closed. Destroying a session flushes its open and closing
 * connections for up to limits.flushTimeoutMs.
 */
#include "net/session.h"

#include "base/address_block.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/peer_log.h"
#include "net/connection.h"
#include "net/socket_util.h"
#include "net/wire_format.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {

// Shared by the sessions of every thread, hence atomic; serials start at 1, so the 0 that an empty
// handle reports never names a connection.
std::atomic<std::uint64_t> nextSerial{1};
// Ids also start at 1 and are never handed out twice, so pumpEvents can find a session again by id
// after a handler ran.
std::atomic<std::uint64_t> nextSessionId{1};

// Bytes reserved for each recv; a read shorter than this means the socket had no more, and
// readInput stops there.
constexpr std::size_t readChunk = 16384;
// At most 4 × 16384 = 64 KiB are read from one connection per pump.
constexpr int maxReadsPerPump = 4;      // per connection, so one busy peer cannot starve the rest
constexpr int maxAcceptsPerPump = 64;   // per listening socket
constexpr int closingPollMs = 5;        // how often a closing connection looks for the peer's acknowledgement
constexpr int acceptPauseMs = 100;      // after accept() ran out of descriptors

// A happening waiting for raiseNext. Only Packet fills channel and payload, and the handle keeps
// its connection alive until the event is raised.
struct Event {
    enum class Kind { Connected, Packet, Disconnected };
    Kind kind;
    ConnectionHandle conn;
    std::string channel;
    Bytes payload;
};

// revents is filled from poll's result through pollAll's slots and cleared by acceptNew.
struct Listener {
    int fd;
    short revents = 0;
};

// Milliseconds left until `when`, never wrapping below zero: when 1500 and now 2000 give 0, so a
// passed deadline makes poll return at once.
std::uint64_t untilMs(std::uint64_t when, std::uint64_t now) { return when > now ? when - now : 0; }

} // namespace

// Everything behind a Session: its listeners, connections, handlers and queue of events, serviced
// by pollAll and drained by raiseNext.
class SessionImpl {
public:
    SessionImpl(std::string appId, Limits limits);
    ~SessionImpl();

    // Searches this thread's list only; nullptr for a destroyed session or one of another thread.
    static SessionImpl* find(std::uint64_t id);
    static std::vector<std::uint64_t> liveIds();
    static void pollAll(int maxWaitMs);

    void startListen(const std::string& port);
    void stopListen();
    ConnectionHandle connect(const std::string& host, const std::string& port);
    std::vector<ConnectionHandle> openConnections() const;
    bool hasConnections() const { return !conns_.empty(); }
    // Raises the oldest queued event; false when none is queued. The session
    // may be gone when this returns.
    bool raiseNext();

    // Unique in the process; pumpEvents looks the session up again by it, because a handler may
    // destroy the session.
    const std::uint64_t id;
    const std::string appId;
    const Limits limits;
    // 0 while not listening; otherwise the port that openListeners reported as bound.
    std::uint16_t port = 0;
    // Held through shared_ptr so that raiseNext can keep a copy alive while it runs, even if the
    // handler replaces itself.
    std::shared_ptr<Session::ConnectHandler> connectedHandler;
    std::shared_ptr<Session::ConnectHandler> disconnectedHandler;
    // Frames on a channel without an entry here are dropped and raise no event.
    std::map<std::string, std::shared_ptr<Session::PacketHandler>, std::less<>> channels;

private:
    static ConnectionHandle handle(const std::shared_ptr<Connection>& c) { return ConnectionHandle(c); }

    void addPollFds(std::vector<pollfd>& fds, std::vector<short*>& slots, std::uint64_t& waitMs,
                    std::uint64_t now);
    void service(std::uint64_t now);
    void acceptNew(std::uint64_t now);
    std::size_t incomingCount() const;
    // Whether one more connection from the block stays within its limit;
    // logs a refusal at most once a second per block.
    bool roomForBlock(const std::string& block, const std::string& peer, std::uint64_t now);
    // Closes the oldest incoming connection not admitted; false when none.
    bool makeRoom();
    // Whether the connection's socket may be read: not while it has
    // limits.maxQueuedPackets packets waiting to be raised.
    bool readable(const Connection& c) const { return c.queuedPackets < limits.maxQueuedPackets; }
    void serviceConnection(const std::shared_ptr<Connection>& c, std::uint64_t now);
    void serviceResolving(Connection& c, std::uint64_t now);
    void serviceConnecting(Connection& c, short revents, std::uint64_t now);
    void serviceClosing(const std::shared_ptr<Connection>& c, short revents, std::uint64_t now);
    bool readInput(const std::shared_ptr<Connection>& c, std::uint64_t now);
    bool takeItems(const std::shared_ptr<Connection>& c, std::uint64_t now);
    void startConnect(Connection& c, int lastError);
    void drop(const std::shared_ptr<Connection>& c, const char* problem);
    void lost(const std::shared_ptr<Connection>& c);
    void close(const std::shared_ptr<Connection>& c);
    void flushAndCloseAll();

    // The next session of this thread; null for the last one.
    SessionImpl* nextInThread_ = nullptr;
    std::vector<Listener> listeners_;
    // Until this time the listeners are left out of poll, after accept ran out of resources.
    std::uint64_t acceptPausedUntil_ = 0;
    // Makes "too many connections" be logged once per run of refusals; the next accepted
    // connection resets it.
    bool fullLogged_ = false;
    std::map<std::string, std::uint64_t> blockRefusalLogged_; // when each block's last refusal was logged
    // Creation order, so makeRoom, which walks from the front, finds the oldest connection first.
    std::vector<std::shared_ptr<Connection>> conns_; // in serial order
    std::deque<Event> events_;
};

namespace {

// The sessions of this thread, oldest first, as a list through the sessions
// themselves: a plain pointer outlives the thread's other objects, so a
// session destroyed late at exit still finds it.
thread_local SessionImpl* firstSession = nullptr;

} // namespace

// ---------------------------------------------------------------- handles

bool ConnectionHandle::connected() const { return conn_ && conn_->state == Connection::State::Open; }

// An empty handle gives 0.
std::uint64_t ConnectionHandle::serial() const { return conn_ ? conn_->serial : 0; }

std::string ConnectionHandle::address() const { return conn_ ? conn_->address : std::string(); }

std::size_t ConnectionHandle::queuedPackets() const { return conn_ ? conn_->queuedPackets : 0; }

// Only accepted connections get a block, so an outgoing one reports its address instead.
std::string ConnectionHandle::addressBlock() const
{
    if (!conn_)
        return {};
    return conn_->block.empty() ? conn_->address : conn_->block;
}

// Admitted incoming connections are spared when makeRoom evicts one to make room for a newcomer.
void ConnectionHandle::setAdmitted() const
{
    if (conn_)
        conn_->admitted = true;
}

void ConnectionHandle::send(std::string_view channel, const Bytes& payload) const
{
    send(channel, payload.data(), payload.size());
}

// An empty handle sends nothing; otherwise the frame is queued and a write is requested.
void ConnectionHandle::send(std::string_view channel, const std::uint8_t* data, std::size_t size) const
{
    if (!conn_)
        return;
    conn_->queueFrame(channel, data, size);
    Connection::writeSoon(conn_);
}

// An open connection closes gracefully through Closing, so output already queued is still written.
// Earlier states fail without a message of their own, so only this line is logged. Later states
// are left alone.
void ConnectionHandle::disconnect(std::string_view reason) const
{
    if (!conn_)
        return;
    Connection& c = *conn_;
    switch (c.state) {
    case Connection::State::Open:
        base::logPeerf(c.address, "Disconnecting %s: %s\n", c.address.c_str(), base::printable(reason).c_str());
        c.beginClosing(base::nowMs());
        Connection::writeSoon(conn_);
        break;
    case Connection::State::Resolving:
    case Connection::State::Connecting:
    case Connection::State::Handshake: {
        // Before a socket connects the address may still be empty, so the host:port asked for is
        // logged instead.
        const std::string& peer = c.address.empty() ? c.target : c.address;
        base::logPeerf(peer, "Disconnecting %s: %s\n", peer.c_str(), base::printable(reason).c_str());
        // An empty text, so that serviceConnection logs nothing more when it finds the connection
        // failed.
        c.fail({});
        break;
    }
    case Connection::State::Closing:
    case Connection::State::Failed:
    case Connection::State::Closed:
        break;
    }
}

// ---------------------------------------------------------------- session

SessionImpl::SessionImpl(std::string appId_, Limits limits_)
    : id(nextSessionId++), appId(std::move(appId_)), limits(limits_)
{
    // Checked before the session joins the thread's list, so a throw leaves the list as it was.
    if (appId.empty() || appId.size() > maxAppId)
        throw Error("Invalid application identifier: it must have 1 to 64 bytes");
    // Appended at the end, which keeps the list oldest first, the order in which pollAll and
    // pumpEvents visit the sessions.
    SessionImpl** link = &firstSession;
    while (*link)
        link = &(*link)->nextInThread_;
    *link = this;
}

SessionImpl::~SessionImpl()
{
    // Unlinked first, so that the polling and raising done for other sessions never reach this one
    // while it is being torn down.
    for (SessionImpl** link = &firstSession; *link; link = &(*link)->nextInThread_) {
        if (*link == this) {
            *link = nextInThread_;
            break;
        }
    }
    stopListen();
    flushAndCloseAll();
}

SessionImpl* SessionImpl::find(std::uint64_t id)
{
    for (SessionImpl* s = firstSession; s; s = s->nextInThread_)
        if (s->id == id)
            return s;
    return nullptr;
}

std::vector<std::uint64_t> SessionImpl::liveIds()
{
    std::vector<std::uint64_t> ids;
    for (const SessionImpl* s = firstSession; s; s = s->nextInThread_)
        ids.push_back(s->id);
    return ids;
}

// Any earlier listeners are closed first; if opening throws, the session is left with none and
// port 0.
void SessionImpl::startListen(const std::string& portText)
{
    stopListen();
    std::uint16_t bound = 0;
    for (int fd : sock::openListeners(portText, bound))
        listeners_.push_back(Listener{fd});
    port = bound;
}

void SessionImpl::stopListen()
{
    for (const Listener& l : listeners_)
        ::close(l.fd);
    listeners_.clear();
    port = 0;
}

// checkPort throws for a bad port before any connection exists. The hello is queued at once, so it
// goes out as soon as the socket connects.
ConnectionHandle SessionImpl::connect(const std::string& host, const std::string& portText)
{
    sock::checkPort(portText);
    auto c = std::make_shared<Connection>(nextSerial++, true, limits, base::nowMs());
    c->target = base::printable(host) + ":" + portText;
    Bytes hello;
    wire::appendHello(hello, appId);
    c->queueBytes(hello);
    // An address needs no name service: connecting starts at once, in call order.
    c->candidates = sock::resolveNumeric(host, portText);
    if (c->candidates.empty()) {
        // Not a numeric address: the name is looked up on another thread, and the connection waits
        // on the lookup's wake descriptor until its deadline.
        c->lookup = PendingLookup::start(host, portText);
    } else {
        c->state = Connection::State::Connecting;
        // Even when every candidate fails here, the connection is still kept and returned, so that
        // its failure is reported from the next pump.
        startConnect(*c, 0);
    }
    conns_.push_back(c);
    return handle(c);
}

// take moves the addresses straight into candidates once the lookup has ended. The lookup is
// released as soon as it has answered.
void SessionImpl::serviceResolving(Connection& c, std::uint64_t now)
{
    std::string error;
    if (c.lookup->take(c.candidates, error)) {
        c.lookup.reset();
        if (c.candidates.empty()) {
            // A lookup that ended with neither an address nor an error is reported as having no
            // address.
            c.fail((error.empty() ? "Cannot resolve " + c.target + ": no address" : error) + "\n");
            return;
        }
        c.state = Connection::State::Connecting;
        startConnect(c, 0);
        return;
    }
    if (now >= c.deadlineMs)
        c.fail("Cannot connect to " + c.target + ": timed out\n");
}

// Tries the candidates from nextCandidate on, so a retry after a refused attempt continues with
// the next address. lastError carries the previous attempt's error, which the final message names
// once every candidate is used up.
void SessionImpl::startConnect(Connection& c, int lastError)
{
    while (c.nextCandidate < c.candidates.size()) {
        const sock::Address& a = c.candidates[c.nextCandidate++];
        const int fd = sock::openStream(a.storage.ss_family);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        c.address = sock::numericAddress(a.get(), a.length);
        // EINPROGRESS means the connect goes on in the background; serviceConnecting learns its
        // outcome once poll reports the socket.
        if (::connect(fd, a.get(), a.length) == 0 || errno == EINPROGRESS) {
            c.fd = fd;
            c.state = Connection::State::Connecting;
            return;
        }
        lastError = errno;
        ::close(fd);
    }
    c.fail("Cannot connect to " + c.target + ": " + std::strerror(lastError) + "\n");
}

std::vector<ConnectionHandle> SessionImpl::openConnections() const
{
    std::vector<ConnectionHandle> out;
    for (const auto& c : conns_)
        if (c->state == Connection::State::Open)
            out.push_back(handle(c));
    return out;
}

// ---------------------------------------------------------------- socket work

void SessionImpl::addPollFds(std::vector<pollfd>& fds, std::vector<short*>& slots, std::uint64_t& waitMs,
                             std::uint64_t now)
{
    // Queued events must not wait behind poll, so pumpEvents can raise them this pump.
    if (!events_.empty())
        waitMs = 0;
    // While accepting is paused, the wait is cut to the end of the pause so accepting resumes on
    // time.
    if (now < acceptPausedUntil_) {
        waitMs = std::min(waitMs, acceptPausedUntil_ - now);
    } else {
        for (Listener& l : listeners_) {
            fds.push_back(pollfd{l.fd, POLLIN, 0});
            slots.push_back(&l.revents);
        }
    }
    for (const auto& c : conns_) {
        short events = 0;
        switch (c->state) {
        case Connection::State::Resolving:
            // The lookup's event descriptor becomes readable once it has finished.
            fds.push_back(pollfd{c->lookup->wakeFd(), POLLIN, 0});
            slots.push_back(&c->revents);
            waitMs = std::min(waitMs, untilMs(c->deadlineMs, now));
            break;
        case Connection::State::Connecting:
            // A connect in progress reports completion or failure as writability or an error.
            events = POLLOUT;
            waitMs = std::min(waitMs, untilMs(c->deadlineMs, now));
            break;
        case Connection::State::Handshake:
            waitMs = std::min(waitMs, untilMs(c->deadlineMs, now));
            [[fallthrough]];
        case Connection::State::Open:
            // A connection whose raise queue is full is not read, which leaves further data in the
            // kernel until handlers have raised enough packets.
            events = static_cast<short>((readable(*c) ? POLLIN : 0) | (c->hasOutput() ? POLLOUT : 0));
            break;
        case Connection::State::Closing:
            // A closing connection is always read, to notice the peer's end of file.
            events = static_cast<short>(POLLIN | (c->hasOutput() ? POLLOUT : 0));
            waitMs = std::min(waitMs, untilMs(c->deadlineMs, now));
            // With nothing left to write, poll returns at once so that serviceClosing sends the
            // FIN now. Once it is sent, poll wakes every 5 ms, because the peer's acknowledgements
            // raise no poll event.
            if (!c->hasOutput())
                waitMs = std::min<std::uint64_t>(waitMs, c->finSent ? closingPollMs : 0);
            break;
        case Connection::State::Failed:
            // A failed connection is logged and closed this very pump.
            waitMs = 0;
            break;
        case Connection::State::Closed:
            break;
        }
        // A connection without a socket, or with nothing to wait for, adds no entry.
        if (events != 0 && c->fd >= 0) {
            fds.push_back(pollfd{c->fd, events, 0});
            slots.push_back(&c->revents);
        }
    }
}

// A single poll covers every session of the thread. slots runs parallel to fds and points at each
// listener's or connection's revents, which the poll results are copied into.
void SessionImpl::pollAll(int maxWaitMs)
{
    // Kept per thread to reuse their storage from call to call.
    thread_local std::vector<pollfd> fds;
    thread_local std::vector<short*> slots;
    fds.clear();
    slots.clear();
    // A negative wait counts as 0.
    std::uint64_t waitMs = static_cast<std::uint64_t>(std::max(maxWaitMs, 0));
    std::uint64_t now = base::nowMs();
    for (SessionImpl* s = firstSession; s; s = s->nextInThread_)
        s->addPollFds(fds, slots, waitMs, now);
    // waitMs starts at no more than maxWaitMs and only shrinks, so it fits in an int. When poll
    // fails, no revents are copied, but timers are still serviced.
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(waitMs));
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i)
        *slots[i] = fds[i].revents;
    // The clock is read again after the wait, so deadlines are compared with the time poll
    // returned.
    now = base::nowMs();
    for (SessionImpl* s = firstSession; s; s = s->nextInThread_)
        s->service(now);
}

// Accepting runs first, so new connections are serviced in the same pump with the POLLIN they
// start with. Connections that reached Closed leave the list at the end.
void SessionImpl::service(std::uint64_t now)
{
    acceptNew(now);
    // Accepting may add connections; indexes stay valid as nothing is removed here.
    for (std::size_t i = 0; i < conns_.size(); ++i)
        serviceConnection(conns_[i], now);
    std::erase_if(conns_, [](const auto& c) { return c->state == Connection::State::Closed; });
}

// Counts incoming connections in every state but Closed, closing ones included.
std::size_t SessionImpl::incomingCount() const
{
    return static_cast<std::size_t>(std::count_if(conns_.begin(), conns_.end(), [](const auto& c) {
        return !c->outgoing && c->state != Connection::State::Closed;
    }));
}

namespace {

bool openOrHandshaking(const Connection& c)
{
    return c.state == Connection::State::Handshake || c.state == Connection::State::Open;
}

} // namespace

// Only incoming connections in handshake or open count toward a block's limit. A refusal is logged
// when the block has none on record, when its last one is at least 1000 ms old, or when the clock
// reads earlier than the record.
bool SessionImpl::roomForBlock(const std::string& block, const std::string& peer, std::uint64_t now)
{
    const auto fromBlock = std::count_if(conns_.begin(), conns_.end(), [&block](const auto& c) {
        return !c->outgoing && openOrHandshaking(*c) && c->block == block;
    });
    if (static_cast<std::size_t>(fromBlock) < limits.maxConnectionsPerAddress)
        return true;
    // Pruned only past 4096 blocks, dropping records at least a second old, which bounds the map
    // under many refusing blocks.
    if (blockRefusalLogged_.size() > 4096)
        std::erase_if(blockRefusalLogged_, [now](const auto& entry) { return now >= entry.second + 1000; });
    const auto logged = blockRefusalLogged_.find(block);
    if (logged == blockRefusalLogged_.end() || now < logged->second || now >= logged->second + 1000) {
        blockRefusalLogged_[block] = now;
        base::logf("Refusing %s: %zu connections from that address are open\n", peer.c_str(),
                   limits.maxConnectionsPerAddress);
    }
    return false;
}

// Only an incoming connection in handshake or open that was never admitted can be evicted, and the
// oldest is taken; its Disconnected event is raised only if it was announced.
bool SessionImpl::makeRoom()
{
    for (const auto& c : conns_) {
        if (!c->outgoing && !c->admitted && openOrHandshaking(*c)) {
            base::logPeerf(c->address, "Dropping %s: room for a new connection\n", c->address.c_str());
            close(c);
            return true;
        }
    }
    return false;
}

// Drains each listener that poll found readable, up to 64 connections; a listener that still has
// more stays readable for the next poll.
void SessionImpl::acceptNew(std::uint64_t now)
{
    for (Listener& l : listeners_) {
        if (!(l.revents & POLLIN))
            continue;
        l.revents = 0;
        for (int i = 0; i < maxAcceptsPerPump; ++i) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int fd = ::accept4(l.fd, reinterpret_cast<sockaddr*>(&address), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // An interrupted or aborted accept is retried and still counts against the 64.
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // Out of descriptors or memory: accepting pauses for 100 ms, since otherwise the
                // listener stays readable and every poll wakes at once. Any other error just ends
                // this listener's round.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    base::logf("Cannot accept connections: %s\n", std::strerror(errno));
                    acceptPausedUntil_ = now + acceptPauseMs;
                }
                break;
            }
            const auto* from = reinterpret_cast<const sockaddr*>(&address);
            const std::string peer = sock::numericAddress(from, length);
            std::string block = base::addressBlock(peer);
            // The block limit is checked before the total one, so a block already at its limit
            // cannot evict other peers' connections through makeRoom.
            if (!roomForBlock(block, peer, now)) {
                ::close(fd);
                continue;
            }
            // At the total limit, the oldest unadmitted connection is evicted first. With
            // maxConnections 2 and two admitted incoming connections, makeRoom finds none and the
            // newcomer is refused.
            if (incomingCount() >= limits.maxConnections && !makeRoom()) {
                if (!fullLogged_)
                    base::logPeerf(peer, "Refusing %s: too many connections\n", peer.c_str());
                fullLogged_ = true;
                ::close(fd);
                continue;
            }
            fullLogged_ = false;
            sock::setNoDelay(fd);
            auto c = std::make_shared<Connection>(nextSerial++, false, limits, now);
            c->fd = fd;
            c->address = peer;
            c->block = std::move(block);
            c->revents = POLLIN; // the hello may be there already
            conns_.push_back(std::move(c));
        }
    }
}

// revents is taken and cleared at once, so a reading left over is never acted on in a later pump.
void SessionImpl::serviceConnection(const std::shared_ptr<Connection>& c, std::uint64_t now)
{
    const short revents = c->revents;
    c->revents = 0;
    switch (c->state) {
    case Connection::State::Resolving:
        serviceResolving(*c, now);
        return;
    case Connection::State::Connecting:
        serviceConnecting(*c, revents, now);
        return;
    case Connection::State::Handshake:
    case Connection::State::Open:
        // Input is read only while the raise queue has room; a false result means the connection
        // has been closed.
        if ((revents & (POLLIN | POLLHUP | POLLERR)) && readable(*c) && !readInput(c, now))
            return;
        if (c->hasOutput() && c->writeOutput() == Connection::Io::Error) {
            lost(c);
            return;
        }
        // The deadline is checked after reading, so a hello that arrives in the same pump as the
        // deadline still opens the connection.
        if (c->state == Connection::State::Handshake && now >= c->deadlineMs)
            drop(c, "handshake timed out");
        return;
    case Connection::State::Closing:
        serviceClosing(c, revents, now);
        return;
    case Connection::State::Failed:
        // The failure text stored for the connection is logged once, then the connection closes.
        if (!c->failLog.empty())
            base::logText(c->failLog);
        close(c);
        return;
    case Connection::State::Closed:
        return;
    }
}

// Any poll result ends the attempt, and SO_ERROR says how. A non-zero error closes the socket and
// moves on to the next candidate.
void SessionImpl::serviceConnecting(Connection& c, short revents, std::uint64_t now)
{
    if (revents != 0) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error == 0) {
            c.state = Connection::State::Handshake;
            // The queued hello is written at once; from here the connection waits for its answer.
            if (c.writeOutput() == Connection::Io::Error)
                c.fail({});
            return;
        }
        ::close(c.fd);
        c.fd = -1;
        startConnect(c, error);
        return;
    }
    if (now >= c.deadlineMs)
        c.fail("Cannot connect to " + c.target + ": timed out\n");
}

// discardInput reporting true, end of file or an error, finishes the close early.
void SessionImpl::serviceClosing(const std::shared_ptr<Connection>& c, short revents, std::uint64_t now)
{
    // Whatever the peer still sends is no longer wanted; its end of file or
    // an error ends the close.
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && sock::discardInput(c->fd)) {
        close(c);
        return;
    }
    if (c->hasOutput() && c->writeOutput() == Connection::Io::Error) {
        close(c);
        return;
    }
    // The FIN follows the last queued byte. After that the close waits until the kernel reports
    // every sent byte acknowledged, or until the deadline.
    if (!c->hasOutput()) {
        if (!c->finSent) {
            ::shutdown(c->fd, SHUT_WR);
            c->finSent = true;
        }
        if (sock::unacknowledgedBytes(c->fd) == 0) {
            close(c);
            return;
        }
    }
    if (now >= c->deadlineMs)
        close(c);
}

// Returns false once the connection has been closed. Each chunk is parsed as soon as it is read,
// and a read shorter than the chunk ends the loop.
bool SessionImpl::readInput(const std::shared_ptr<Connection>& c, std::uint64_t now)
{
    for (int i = 0; i < maxReadsPerPump; ++i) {
        std::uint8_t* buffer = c->reader.reserve(readChunk);
        const ssize_t got = ::recv(c->fd, buffer, readChunk, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            lost(c);
            return false;
        }
        if (got == 0) {
            lost(c);
            return false;
        }
        c->reader.commit(static_cast<std::size_t>(got));
        if (!takeItems(c, now))
            return false;
        if (static_cast<std::size_t>(got) < readChunk)
            return true;
    }
    return true;
}

// Takes every complete item in the reader. Returns false after dropping the connection for a bad
// item, a wrong application or too many frames.
bool SessionImpl::takeItems(const std::shared_ptr<Connection>& c, std::uint64_t now)
{
    using Kind = FrameReader::Item::Kind;
    for (;;) {
        const FrameReader::Item item = c->reader.next();
        switch (item.kind) {
        case Kind::None:
            return true;
        case Kind::Bad:
            drop(c, item.problem);
            return false;
        case Kind::Hello: {
            if (item.name != appId) {
                drop(c, "wrong application");
                return false;
            }
            Bytes answer;
            wire::appendAnswer(answer);
            c->queueBytes(answer);
            c->state = Connection::State::Open;
            c->announced = true;
            events_.push_back(Event{Event::Kind::Connected, handle(c), {}, {}});
            break;
        }
        case Kind::Answer:
            c->state = Connection::State::Open;
            c->announced = true;
            events_.push_back(Event{Event::Kind::Connected, handle(c), {}, {}});
            break;
        case Kind::Frame:
            // Frame rate limits apply only to incoming connections.
            if (!c->outgoing && !c->takeFrameToken(now)) {
                drop(c, "too many frames");
                return false;
            }
            // Each packet queued here raises queuedPackets, the count that readable() weighs
            // against limits.maxQueuedPackets.
            if (channels.find(item.name) != channels.end()) {
                events_.push_back(Event{Event::Kind::Packet, handle(c), std::string(item.name),
                                        Bytes(item.payload, item.payload + item.size)});
                ++c->queuedPackets;
            }
            break;
        }
    }
}

// An outgoing connection that never opened is logged as a failed connect to its target; any other
// is logged as dropped, by address.
void SessionImpl::drop(const std::shared_ptr<Connection>& c, const char* problem)
{
    if (c->outgoing && !c->announced)
        base::logf("Cannot connect to %s: %s\n", c->target.c_str(), problem);
    else
        base::logPeerf(c->address, "Dropping %s: %s\n", c->address.c_str(), problem);
    close(c);
}

void SessionImpl::lost(const std::shared_ptr<Connection>& c)
{
    // A peer that closes before its hello (a lobby's reachability check) is
    // not worth a line; a server that closes on our hello is.
    if (c->outgoing && !c->announced)
        base::logf("Cannot connect to %s: the server closed the connection\n", c->target.c_str());
    close(c);
}

// A Disconnected event is raised for announced connections and for every outgoing one, so an
// outgoing connect that never opened still reports its end. An incoming one that never got through
// its handshake ends silently.
void SessionImpl::close(const std::shared_ptr<Connection>& c)
{
    c->closeSocket();
    if (c->announced || c->outgoing)
        events_.push_back(Event{Event::Kind::Disconnected, handle(c), {}, {}});
}

// Open and closing connections get up to flushTimeoutMs to write their output, send a FIN and see
// it acknowledged; the rest close at once. Queued events are dropped, so no handler runs after
// this.
void SessionImpl::flushAndCloseAll()
{
    std::vector<std::shared_ptr<Connection>> flushing;
    for (const auto& c : conns_) {
        if (c->state == Connection::State::Open || c->state == Connection::State::Closing)
            flushing.push_back(c);
        else
            c->closeSocket();
    }
    const std::uint64_t deadline = base::nowMs() + static_cast<std::uint64_t>(std::max(limits.flushTimeoutMs, 0));
    // Also bounded by idle waits, in case the program's clock stands still.
    int idleBudgetMs = std::max(limits.flushTimeoutMs, 0);
    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        bool waiting = false;
        for (const auto& c : flushing) {
            if (c->state == Connection::State::Closed)
                continue;
            if (c->hasOutput() && c->writeOutput() == Connection::Io::Error) {
                c->closeSocket();
                continue;
            }
            if (c->hasOutput()) {
                fds.push_back(pollfd{c->fd, static_cast<short>(POLLIN | POLLOUT), 0});
                waiting = true;
                continue;
            }
            if (!c->finSent) {
                ::shutdown(c->fd, SHUT_WR);
                c->finSent = true;
            }
            if (sock::unacknowledgedBytes(c->fd) == 0) {
                c->closeSocket();
            } else {
                // A peer that has gone away acknowledges nothing more: watch
                // for its end of file or reset.
                fds.push_back(pollfd{c->fd, POLLIN, 0});
                waiting = true;
            }
        }
        const std::uint64_t now = base::nowMs();
        if (!waiting || now >= deadline || idleBudgetMs <= 0)
            break;
        // Each round waits at most 5 ms, and never past the deadline.
        const int waitMs = static_cast<int>(std::min<std::uint64_t>(closingPollMs, deadline - now));
        // Only a round in which nothing happened uses up the idle budget: a flushTimeoutMs of 1000
        // allows 200 such rounds even if nowMs never moves.
        if (::poll(fds.data(), fds.size(), waitMs) == 0)
            idleBudgetMs -= waitMs;
        // A peer's end of file or error ends its flush early.
        for (const pollfd& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            for (const auto& c : flushing)
                if (c->fd == p.fd && sock::discardInput(c->fd))
                    c->closeSocket();
        }
    }
    // Whatever is still open after the deadline is closed regardless.
    for (const auto& c : conns_)
        c->closeSocket();
    conns_.clear();
    events_.clear();
}

// ---------------------------------------------------------------- events

bool SessionImpl::raiseNext()
{
    if (events_.empty())
        return false;
    const Event event = std::move(events_.front());
    events_.pop_front();
    // Lowered before the handler runs, so the connection can be read again; never taken below 0.
    if (event.kind == Event::Kind::Packet && event.conn.conn_->queuedPackets > 0)
        --event.conn.conn_->queuedPackets;
    // Handlers are copied first: one may replace itself or destroy the session.
    switch (event.kind) {
    case Event::Kind::Connected:
        // The copied pointer keeps the handler alive if it replaces itself. Nothing reads the
        // session after a handler returns, since the session may be gone by then.
        if (const auto handler = connectedHandler; handler && *handler)
            (*handler)(event.conn);
        break;
    case Event::Kind::Disconnected:
        if (const auto handler = disconnectedHandler; handler && *handler)
            (*handler)(event.conn);
        break;
    case Event::Kind::Packet: {
        // The channel is looked up again at raise time, so a packet queued before unsubscribeAll
        // is dropped.
        const auto it = channels.find(event.channel);
        if (it == channels.end())
            break;
        if (const auto handler = it->second; handler && *handler)
            (*handler)(event.payload, event.conn);
        break;
    }
    }
    return true;
}

// Polls once, then raises events one session at a time, in turns. The budget is checked only after
// one event has been raised, so each pump raises at least one when any is queued; a negative
// budget means no limit. Sessions created by handlers wait for the next pump.
void pumpEvents(int maxWaitMs, int raiseBudgetMs)
{
    SessionImpl::pollAll(maxWaitMs);
    const DeferredWrites deferWrites;
    const std::uint64_t start = base::nowMs();
    const auto spent = [&] {
        return raiseBudgetMs >= 0 && base::nowMs() - start >= static_cast<std::uint64_t>(raiseBudgetMs);
    };
    // One event of each session in turn, so that no session's burst holds
    // back another's events.
    const std::vector<std::uint64_t> ids = SessionImpl::liveIds();
    bool raised = false;
    for (bool more = true; more;) {
        more = false;
        for (const std::uint64_t id : ids) {
            if (raised && spent())
                return;
            SessionImpl* s = SessionImpl::find(id);
            if (s && s->raiseNext())
                more = raised = true;
        }
    }
}

// ---------------------------------------------------------------- Session

Session::Session(std::string appId, Limits limits) : impl_(std::make_unique<SessionImpl>(std::move(appId), limits)) {}

// Destroying the implementation flushes and closes every connection, as flushAndCloseAll does.
Session::~Session() = default;

void Session::startListen(const std::string& port) { impl_->startListen(port); }

void Session::stopListen() { impl_->stopListen(); }

std::uint16_t Session::listenPort() const { return impl_->port; }

ConnectionHandle Session::connect(const std::string& host, const std::string& port)
{
    return impl_->connect(host, port);
}

void Session::onConnected(ConnectHandler handler)
{
    // A new shared_ptr takes the place of the old one, so a copy being run by raiseNext lives
    // until it returns.
    impl_->connectedHandler = std::make_shared<ConnectHandler>(std::move(handler));
}

void Session::onDisconnected(ConnectHandler handler)
{
    impl_->disconnectedHandler = std::make_shared<ConnectHandler>(std::move(handler));
}

void Session::subscribe(std::string channel, PacketHandler handler)
{
    // Subscribing again to a channel replaces its handler.
    impl_->channels[std::move(channel)] = std::make_shared<PacketHandler>(std::move(handler));
}

void Session::unsubscribeAll() { impl_->channels.clear(); }

// Only connections that are open, not those still connecting or closing.
std::vector<ConnectionHandle> Session::connections() const { return impl_->openConnections(); }

bool Session::hasConnections() const { return impl_->hasConnections(); }

} // namespace net
