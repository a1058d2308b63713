/*
 * Opens outgoing TCP connections in which every wait is bounded by a Deadline and can be ended
 * early by a KeepGoing callback. connectStream first gets addresses from lookUp. A numeric host is
 * converted directly; a name goes to a PendingLookup whose wake descriptor is polled.
 * connectStream then tries each address in turn with connectAddress, which starts a non-blocking
 * connect and polls for writability. Every wait goes through waitReady, which polls in slices of
 * at most 50 ms so that the callback is asked between slices. StreamSocket owns one descriptor and
 * closes it when it is destroyed or assigned over.
 */
#include "net/stream_connect.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "base/clock.h"
#include "base/log.h"
#include "net/resolver.h"
#include "net/session.h"
#include "net/socket_util.h"

namespace net {

StreamSocket::~StreamSocket() { close(); }

// The source is left at -1, so only one object ever closes the descriptor.
StreamSocket::StreamSocket(StreamSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StreamSocket& StreamSocket::operator=(StreamSocket&& other) noexcept
{
    if (this != &other) {
        // The held descriptor is closed before the other's is taken, so it is not leaked. The self
        // check keeps a self-move from closing the descriptor it would then keep.
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void StreamSocket::close()
{
    // Exchanging to -1 before closing makes a second close() do nothing.
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

// The end point is fixed once, at construction. A negative limit counts as 0, so such a deadline
// has already passed.
Deadline::Deadline(int limitMs) : end_(base::nowMs() + static_cast<std::uint64_t>(std::max(limitMs, 0))) {}

int Deadline::remainingMs(int cap) const
{
    const std::uint64_t now = base::nowMs();
    // The unsigned difference would wrap once now passes end_, so it is compared first. For
    // example, end 1000 and now 1200 give 0, not a huge value.
    const std::uint64_t left = now < end_ ? end_ - now : 0;
    // Clamps to the cap. For example, 300 ms left with cap 50 gives 50, 20 left with cap 50 gives
    // 20, and a negative cap gives 0.
    return static_cast<int>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(std::max(cap, 0))));
}

bool waitReady(int fd, short events, int waitMs, const KeepGoing& keepGoing)
{
    constexpr int sliceMs = 50;
    const Deadline deadline(waitMs);
    for (;;) {
        if (keepGoing && !keepGoing())
            throw Error("stopped");
        // Each poll lasts at most 50 ms so keepGoing is asked often. For example, waitMs 120 gives
        // slices of 50, 50 and 20, and then 0 returns false.
        const int slice = deadline.remainingMs(sliceMs);
        if (slice <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, slice);
        if (ready > 0)
            return true;
        // A poll interrupted by a signal loops and retries with whatever time is left; ready == 0
        // only means this slice ran out.
        if (ready < 0 && errno != EINTR)
            throw Error(std::strerror(errno));
    }
}

namespace {

// A connected socket, or the text of this address's failure.
StreamSocket connectAddress(const sock::Address& address, int waitMs, const KeepGoing& keepGoing,
                            std::string& failure)
{
    // A failure of openStream shows up as a closed socket; errno then supplies the text.
    StreamSocket stream(sock::openStream(address.get()->sa_family));
    if (!stream.isOpen()) {
        failure = std::strerror(errno);
        return {};
    }
    // A non-blocking connect can succeed at once; EINPROGRESS means the outcome arrives later.
    if (::connect(stream.fd(), address.get(), address.length) == 0)
        return stream;
    if (errno != EINPROGRESS) {
        failure = std::strerror(errno);
        return {};
    }
    // Writability means the connect finished, whether it succeeded or failed; SO_ERROR tells
    // which.
    if (!waitReady(stream.fd(), POLLOUT, waitMs, keepGoing)) {
        failure = "timed out";
        return {};
    }
    int error = 0;
    socklen_t length = sizeof error;
    // If getsockopt itself fails, its own errno is reported as the address's failure.
    if (::getsockopt(stream.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        failure = std::strerror(error);
        return {};
    }
    return stream;
}

// The addresses of host:port. A name is looked up on a thread of `share`,
// waited for within the deadline and while keepGoing says so; a lookup given
// up on is left to end by itself, its answer unread.
std::vector<sock::Address> lookUp(const std::string& host, const std::string& port, const Deadline& deadline,
                                  const KeepGoing& keepGoing, LookupShare share)
{
    // A numeric host needs no lookup thread, so a non-empty result returns at once.
    std::vector<sock::Address> addresses = sock::resolveNumeric(host, port);
    if (!addresses.empty())
        return addresses;
    const std::shared_ptr<PendingLookup> lookup = PendingLookup::start(host, port, share);
    std::string error;
    // take() stays false until the lookup has an answer, and each wait gets what is left of the
    // deadline. Throwing on timeout leaves the shared lookup to finish by itself.
    while (!lookup->take(addresses, error)) {
        if (!waitReady(lookup->wakeFd(), POLLIN, deadline.remainingMs(std::numeric_limits<int>::max()), keepGoing))
            throw Error("Cannot resolve \"" + base::printable(host) + "\": timed out");
    }
    // An empty result with no error text still gets a message naming the host.
    if (addresses.empty())
        throw Error(error.empty() ? "Cannot resolve \"" + base::printable(host) + "\": no address" : error);
    return addresses;
}

} // namespace

StreamSocket connectStream(const std::string& host, const std::string& port, int connectTimeoutMs,
                           const Deadline& deadline, const KeepGoing& keepGoing, LookupShare share)
{
    const std::vector<sock::Address> addresses = lookUp(host, port, deadline, keepGoing, share);
    // Each failed address overwrites this, so the thrown error is the last address's failure.
    std::string failure = "no address";
    for (const sock::Address& address : addresses) {
        // Each attempt gets connectTimeoutMs but never more than the deadline leaves. For example,
        // a cap of 5000 with 1200 left gives 1200. After the deadline, each remaining address gets
        // 0 ms and fails "timed out" unless its connect succeeds at once.
        StreamSocket stream = connectAddress(address, deadline.remainingMs(connectTimeoutMs), keepGoing, failure);
        if (stream.isOpen())
            return stream;
    }
    throw Error(failure);
}

} // namespace net
