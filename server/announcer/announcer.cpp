/*
 * Runs the announcer thread. After a start delay it announces a public server to the master server
 * and binds the first free discovery port. It then loops, re-announcing when the player counts
 * change or the renewal interval passes, and answers discovery datagrams in passes between those
 * checks. The main thread feeds it through publish() under infoMutex and ends it with
 * requestStop(), whose eventfd write wakes any poll at once. When the loop ends by a stop request
 * it withdraws a public announcement; run() then drops the socket and sets boundPort() to 0.
 */
#include "server/announcer/announcer.h"

#include <ClanLib/core.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "base/log.h"
#include "net/http_client.h"
#include "net/session.h"
#include "protocol/announcer_messages.h"

namespace {

constexpr std::size_t maxDatagramBytes = 1024;
// Datagrams answered in one go before the thread looks at its stop flag again.
constexpr int maxDatagramsPerWake = 4096;

// Whether requests go to a master server at all: only a public server with a
// master host set.
bool towardsMaster(const cAnnounceInfo& state) { return state.mode == 0 && !state.masterHost.empty(); }

// Real elapsed time for poll deadlines, independent of setup_.clock, which may be a test clock.
std::uint64_t steadyMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// eventfd may fail and leave wakeFd_ at -1; waitFor then polls in slices of at most 10 ms, so a
// stop is still noticed.
cServerAnnouncer::cServerAnnouncer(cAnnouncerSetup setup)
    : setup_(setup), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

cServerAnnouncer::~cServerAnnouncer()
{
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

void cServerAnnouncer::requestStop()
{
    // The flag is cleared before the wake so that a woken wait sees it; the write's result is
    // ignored because the flag alone ends the loops at their next check.
    runRequested = false;
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
    }
}

bool cServerAnnouncer::waitFor(int ms, bool socket)
{
    // poll ignores an entry with a negative fd, so without a socket only the wake fd is watched.
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {socket && socket_ ? socket_->fd() : -1, POLLIN, 0}};
    // A negative ms counts as 0: one poll that does not wait.
    const std::uint64_t deadline = steadyMs() + static_cast<std::uint64_t>(std::max(ms, 0));
    for (;;) {
        // Checked on every round so that a stop ends the wait even when no wake arrives.
        if (!runRequested)
            return false;
        const std::uint64_t now = steadyMs();
        const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
        // The wake fd is never drained: once signalled it stays readable, so every later wait
        // returns at once.
        const int ready = ::poll(fds, 2, wakeFd_ >= 0 ? left : std::min(left, 10));
        if (ready > 0 && (fds[1].revents & POLLIN))
            return true;
        // EINTR polls again with the time left; other errors and an elapsed deadline end the wait
        // with no datagram.
        if (left == 0 || (ready < 0 && errno != EINTR))
            return false;
    }
}

void cServerAnnouncer::publish(const cAnnounceInfo& state)
{
    // info is copied under the lock, so the thread never sees a half-written snapshot.
    std::lock_guard lock(infoMutex);
    info = state;
}

cAnnounceInfo cServerAnnouncer::snapshot() const
{
    std::lock_guard lock(infoMutex);
    return info;
}

// setup_.clock drives the announce timing and the rate limit; poll deadlines use steadyMs instead.
std::uint64_t cServerAnnouncer::now() const { return setup_.clock ? setup_.clock->nowMs() : base::nowMs(); }

void cServerAnnouncer::run()
{
    running = true;
    // An exception leaving the thread would end the process.
    try {
        serve();
    } catch (const CL_Error& e) {
        base::logf("cServerAnnouncer: unexpected error: %s\n", base::printable(e.message).c_str());
    } catch (const std::exception& e) {
        base::logf("cServerAnnouncer: unexpected error: %s\n", base::printable(e.what()).c_str());
    } catch (...) {
        base::logf("cServerAnnouncer: unexpected error: %s\n", "unknown");
    }
    // Reset after serve so that boundPort() reports 0 once the thread is done; running goes false
    // last.
    boundPort_ = 0;
    socket_.reset();
    running = false;
}

void cServerAnnouncer::serve()
{
    // A stop during the start delay returns before any announcement, so nothing is withdrawn
    // either.
    if (!sleepWhileRunning(setup_.timings.startDelayMs))
        return;

    cAnnounceInfo current = snapshot();
    if (towardsMaster(current))
        announce(current);
    else if (current.mode == 0)
        base::logText("Master server not set: public server is not announced\n");
    // The counts last sent; any change re-announces on the next round.
    std::pair announced{current.players, current.spectators};

    if (setup_.discovery)
        bindDiscoveryPort();

    while (runRequested) {
        current = snapshot();
        const std::pair counts{current.players, current.spectators};
        const std::uint64_t time = now();
        // time >= lastAnnounceTime keeps the unsigned subtraction from wrapping when the clock
        // went back. For example, with a renewal interval of 300000, a last request at 1000 is
        // renewed at 301001.
        const bool renewalDue = time >= lastAnnounceTime && time - lastAnnounceTime > setup_.timings.renewalIntervalMs;
        // A mode or host change published later turns announcing on or off from the next round.
        if (towardsMaster(current) && (counts != announced || renewalDue)) {
            announce(current);
            announced = counts;
        }
        // Without a socket the loop still sleeps a pass, so the master checks run at most once per
        // pass.
        if (socket_)
            servePass(current);
        else
            sleepWhileRunning(setup_.timings.idlePassMs);
    }

    // A fresh snapshot makes the withdrawal follow the latest published mode and host.
    current = snapshot();
    if (towardsMaster(current))
        withdraw(current);
}

bool cServerAnnouncer::sleepWhileRunning(int ms)
{
    waitFor(ms, false);
    return runRequested;
}

void cServerAnnouncer::bindDiscoveryPort()
{
    const int first = setup_.firstDiscoveryPort;
    // Clamped to 65535 so that every port fits in 16 bits; the defaults 3516 and 10 try 3516 to
    // 3525.
    const int last = std::min(first + setup_.discoveryPortCount - 1, 65535);
    try {
        for (int port = first; port <= last; ++port) {
            net::UdpSocket candidate;
            // The first port that binds is kept, and the later ones are not tried.
            if (candidate.bind(static_cast<std::uint16_t>(port))) {
                // A flood must not push a lobby's question out before it is read.
                candidate.setReceiveBuffer(1 << 20);
                socket_ = std::move(candidate);
                boundPort_ = static_cast<std::uint16_t>(port);
                return;
            }
        }
        base::logf("No free discovery port from %d to %d: the server cannot be found on the local network\n", first,
                   last);
    } catch (const net::Error& e) {
        base::logf("Cannot open the discovery socket: %s\n", base::printable(e.what()).c_str());
    }
}

// Waits on the socket until the pass ends (by the program's clock or, should
// a test's clock stand still, by real time), answering whatever arrives.
void cServerAnnouncer::servePass(const cAnnounceInfo& state)
{
    // Both clocks are watched: the pass ends when either has run limit ms.
    const std::uint64_t start = now();
    const std::uint64_t realStart = steadyMs();
    const auto limit = static_cast<std::uint64_t>(std::max(setup_.timings.passLimitMs, 0));
    while (runRequested) {
        const std::uint64_t time = now();
        const std::uint64_t real = steadyMs();
        // time >= start ignores a program clock that went back; real time still ends the pass.
        if ((time >= start && time - start >= limit) || real - realStart >= limit)
            break;
        // real - realStart is below limit here, so the wait is positive and at most what real time
        // leaves of the pass.
        if (waitFor(static_cast<int>(limit - (real - realStart)), true))
            answerWaitingDatagrams(state);
    }
}

void cServerAnnouncer::answerWaitingDatagrams(const cAnnounceInfo& state)
{
    // The reply is built once per wake and sent to every allowed sender.
    const std::string reply = discoveryReply(state);
    // The bound keeps a flood from holding the thread, so a stop request is seen after at most
    // maxDatagramsPerWake datagrams.
    for (int i = 0; i < maxDatagramsPerWake; ++i) {
        const auto datagram = socket_->receive(maxDatagramBytes);
        if (!datagram)
            return;
        // Refused senders get nothing; allowed ones are answered at their address but on
        // setup_.replyPort, not the port they sent from.
        if (!rateLimit_.allow(datagram->from.address, now()))
            continue;
        // A reply that cannot be sent is lost; the lobby asks again.
        socket_->sendTo(net::UdpEndpoint{datagram->from.address, setup_.replyPort}, reply);
    }
}

void cServerAnnouncer::announce(const cAnnounceInfo& state)
{
    // Any result other than 1 or 2, including 0 and 255, logs a failure.
    switch (sendToMasterServer(state.players, state.spectators, false)) {
    case 1:
        base::logText("Public server successfully announced!\n");
        break;
    case 2:
        base::logText("Public server announce successfully updated!\n");
        break;
    default:
        base::logText("Could not announce public server!\n");
    }
}

void cServerAnnouncer::withdraw(const cAnnounceInfo& state)
{
    if (sendToMasterServer(state.players, state.spectators, true) == 1)
        base::logText("Public server successfully de-announced!\n");
    else
        base::logText("Could not de-announce public server!\n");
}

std::uint8_t cServerAnnouncer::sendToMasterServer(std::uint8_t players, std::uint8_t spectators, bool disconnect)
{
    // The host, port and mode come from a fresh snapshot; only the counts come from the caller.
    cAnnounceInfo request = snapshot();
    if (!towardsMaster(request))
        return 255;
    // Stamped before the request, so a failed request also pushes the next renewal a full interval
    // away.
    lastAnnounceTime = now();
    request.players = players;
    request.spectators = spectators;
    try {
        // An invalid host is handled like a network error: logged, with result 0.
        if (!isValidMasterHost(request.masterHost))
            throw net::Error("invalid host name");
        const net::HttpLimits limits{setup_.timings.masterConnectTimeoutMs, setup_.timings.masterExchangeTimeoutMs,
                                     64 * 1024, {}};
        const net::HttpReply reply =
            net::httpExchange(request.masterHost, request.masterPort,
                              disconnect ? masterDeannounceRequest(request) : masterAnnounceRequest(request), limits);
        return masterResult(reply, disconnect);
    } catch (const net::Error& e) {
        base::logf("Error while connecting to Floeclash Master Server: %s\n", base::printable(e.what()).c_str());
        // Only net::Error is caught here; other exceptions reach run().
        return 0;
    }
}
