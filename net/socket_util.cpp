/*
 * Wraps POSIX name lookup and socket calls for the session layer: checking ports, resolving hosts
 * into copied Address values, opening listening sockets on every local address, and small
 * per-socket queries. openListeners drives bindListener over each getaddrinfo entry, retrying
 * port-0 picks so every family shares one port. resolve and resolveNumeric share lookUp, which
 * copies the results before AddrInfoList frees the list. Failures surface as net::Error, except
 * that resolveNumeric returns an empty list when the lookup fails.
 */
#include "net/socket_util.h"

#include "base/log.h"
#include "net/session.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace net::sock {
namespace {

// Owns a getaddrinfo list and frees it when the scope ends, so the throws below leak no list; a
// null head is skipped.
struct AddrInfoList {
    addrinfo* head = nullptr;
    ~AddrInfoList()
    {
        if (head)
            freeaddrinfo(head);
    }
};

std::uint16_t portOf(const sockaddr* address)
{
    if (address->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
}

void setPort(sockaddr* address, std::uint16_t port)
{
    if (address->sa_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(address)->sin6_port = htons(port);
    else
        reinterpret_cast<sockaddr_in*>(address)->sin_port = htons(port);
}

void closeAll(std::vector<int>& fds)
{
    for (int fd : fds)
        ::close(fd);
    fds.clear();
}

// Failures that only mean this machine lacks the address family.
bool familyUnavailable(int error)
{
    return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT;
}

enum class BindResult { Bound, Skipped, PortTaken };

// Opens one socket for `ai`, then binds and listens on `port`. Skipped means this machine lacks
// the family, PortTaken is any other bind or listen failure, and any other socket() failure
// throws. On Bound, boundPort receives the port the kernel actually assigned.
BindResult bindListener(const addrinfo& ai, std::uint16_t port, std::vector<int>& fds, std::uint16_t& boundPort,
                        int& error)
{
    const int fd = openStream(ai.ai_family);
    if (fd < 0) {
        error = errno;
        if (familyUnavailable(error))
            return BindResult::Skipped;
        throw Error(std::string("Cannot open a socket: ") + std::strerror(error));
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // V6ONLY keeps the IPv6 socket off the IPv4 port, so the separate IPv4 entry can bind the same
    // port.
    if (ai.ai_family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    Address address;
    std::memcpy(&address.storage, ai.ai_addr, ai.ai_addrlen);
    address.length = ai.ai_addrlen;
    setPort(reinterpret_cast<sockaddr*>(&address.storage), port);
    if (::bind(fd, address.get(), address.length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        error = errno;
        ::close(fd);
        return familyUnavailable(error) ? BindResult::Skipped : BindResult::PortTaken;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    boundPort = portOf(reinterpret_cast<const sockaddr*>(&bound));
    fds.push_back(fd);
    return BindResult::Bound;
}

} // namespace

// The 1-to-5-digit test runs before stoul, so stoul never sees a sign, space or huge value;
// "65536" passes the digit test and fails the range test.
void checkPort(const std::string& port)
{
    const bool digits = !port.empty() && port.size() <= 5 &&
                        port.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoul(port) > 65535)
        throw Error("Invalid port \"" + base::printable(port) + "\": expected a number from 0 to 65535");
}

static std::vector<Address> addressesOf(const addrinfo* list)
{
    std::vector<Address> out;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        // Entries longer than sockaddr_storage are skipped rather than copied past its end.
        if (ai->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        Address a;
        std::memcpy(&a.storage, ai->ai_addr, ai->ai_addrlen);
        a.length = ai->ai_addrlen;
        out.push_back(a);
    }
    return out;
}

// getaddrinfo for a stream socket; `result` is its answer code.
static std::vector<Address> lookUp(const std::string& host, const std::string& port, int flags, int& result)
{
    // The check runs here, so a malformed port throws net::Error even through resolveNumeric.
    checkPort(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    AddrInfoList list;
    result = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list.head);
    return result == 0 ? addressesOf(list.head) : std::vector<Address>{};
}

std::vector<Address> resolve(const std::string& host, const std::string& port)
{
    int result = 0;
    std::vector<Address> out = lookUp(host, port, AI_NUMERICSERV, result);
    if (result != 0)
        throw Error("Cannot resolve \"" + base::printable(host) + "\": " + ::gai_strerror(result));
    if (out.empty())
        throw Error("Cannot resolve \"" + base::printable(host) + "\": no address");
    return out;
}

std::vector<Address> resolveNumeric(const std::string& host, const std::string& port)
{
    int result = 0;
    // A failed or non-numeric lookup leaves the list empty; the answer code is ignored.
    return lookUp(host, port, AI_NUMERICSERV | AI_NUMERICHOST, result);
}

std::vector<int> openListeners(const std::string& port, std::uint16_t& boundPort)
{
    checkPort(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    AddrInfoList list;
    const int rc = ::getaddrinfo(nullptr, port.c_str(), &hints, &list.head);
    if (rc != 0)
        throw Error("Cannot listen on port " + port + ": " + ::gai_strerror(rc));

    const bool anyPort = std::stoul(port) == 0;
    // With port 0 the first family picks the port; another family may find
    // it taken, so a few fresh picks are tried.
    constexpr int attempts = 8;
    int error = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::vector<int> fds;
        // With "0", the first family binds port 0 and bindListener writes the kernel's pick (say
        // 40000) into chosen, so every later family asks for 40000.
        std::uint16_t chosen = anyPort ? 0 : static_cast<std::uint16_t>(std::stoul(port));
        bool taken = false;
        for (const addrinfo* ai = list.head; ai && !taken; ai = ai->ai_next) {
            if (ai->ai_addrlen > sizeof(sockaddr_storage))
                continue;
            taken = bindListener(*ai, chosen, fds, chosen, error) == BindResult::PortTaken;
        }
        // Success needs no PortTaken and at least one socket; if every family was Skipped, fds is
        // empty and the throw below reports the last errno.
        if (!taken && !fds.empty()) {
            boundPort = chosen;
            return fds;
        }
        closeAll(fds);
        // Only a port-0 attempt that lost its pick retries, up to 8 times; a fixed port, or a run
        // without a taken port, stops at once.
        if (!anyPort || !taken)
            break;
    }
    throw Error("Cannot listen on port " + port + ": " + std::strerror(error));
}

int openStream(int family)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0)
        setNoDelay(fd);
    return fd;
}

void setNoDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string numericAddress(const sockaddr* address, socklen_t length)
{
    char host[NI_MAXHOST] = {};
    // Any getnameinfo failure yields "?", never an empty string.
    if (::getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return "?";
    return host;
}

std::size_t unacknowledgedBytes(int fd)
{
    int pending = 0;
    // A failed ioctl or a negative count reads as 0 pending bytes.
    if (::ioctl(fd, SIOCOUTQ, &pending) != 0 || pending < 0)
        return 0;
    return static_cast<std::size_t>(pending);
}

bool discardInput(int fd)
{
    std::uint8_t scratch[4096];
    // At most 64 reads of 4096 bytes per call; a peer still streaming after that answers false, as
    // if it were open.
    for (int i = 0; i < 64; ++i) {
        const ssize_t got = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        // An end of file (got 0) or an error other than EAGAIN answers true; EAGAIN means input is
        // drained and the peer is still open.
        return !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
    return false;
}

} // namespace net::sock
