/*
 * Wraps IPv4 datagram sockets. UdpEndpoint keeps the address in network byte order and the port in
 * host order; toSockaddr converts it to a sockaddr_in for each bind and send. UdpSocket owns the
 * descriptor opened by its constructor and moves it the same way StreamSocket does. Receive and
 * send calls interrupted by a signal are retried. bind and sendTo report failure as false with
 * errno set, while opening the socket and enabling broadcast throw net::Error.
 */
#include "net/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "net/session.h"

namespace net {
namespace {

// Only the port is converted to network order; the address is already stored that way and is
// copied as is.
sockaddr_in toSockaddr(const UdpEndpoint& endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = endpoint.address;
    address.sin_port = htons(endpoint.port);
    return address;
}

} // namespace

std::optional<UdpEndpoint> UdpEndpoint::parse(const std::string& address, std::uint16_t port)
{
    in_addr parsed{};
    // inet_pton returns 1 only for a valid dotted address; both 0 and -1 become nullopt.
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return std::nullopt;
    return UdpEndpoint{parsed.s_addr, port};
}

std::string UdpEndpoint::addressText() const
{
    in_addr raw{};
    raw.s_addr = address;
    // INET_ADDRSTRLEN fits the longest dotted address plus its terminator, and zero-filling keeps
    // the text terminated.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &raw, text, sizeof text);
    return text;
}

UdpSocket::UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
{
    if (fd_ < 0)
        throw Error(std::string("Cannot open a datagram socket: ") + std::strerror(errno));
}

UdpSocket::~UdpSocket()
{
    if (fd_ >= 0)
        ::close(fd_);
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool UdpSocket::bind(std::uint16_t port, const std::string& address)
{
    const auto endpoint = UdpEndpoint::parse(address, port);
    if (!endpoint) {
        // errno is set so callers read this failure the same way as one from ::bind.
        errno = EINVAL;
        return false;
    }
    const sockaddr_in raw = toSockaddr(*endpoint);
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) == 0;
}

std::uint16_t UdpSocket::localPort() const
{
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // An unbound socket, a failed call or a non-IPv4 family all give 0.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || bound.sin_family != AF_INET)
        return 0;
    return ntohs(bound.sin_port);
}

void UdpSocket::enableBroadcast()
{
    const int on = 1;
    if (::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        throw Error(std::string("Cannot allow broadcasts: ") + std::strerror(errno));
}

// The result is ignored; a smaller buffer than asked only means more drops under load.
void UdpSocket::setReceiveBuffer(int bytes)
{
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

std::optional<Datagram> UdpSocket::receive(std::size_t maxBytes)
{
    Datagram datagram;
    // The buffer is sized to maxBytes first, so recvfrom cuts a longer datagram to this length.
    datagram.bytes.resize(maxBytes);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t n;
    do {
        n = ::recvfrom(fd_, datagram.bytes.data(), datagram.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from),
                       &fromLength);
    } while (n < 0 && errno == EINTR);
    // On this non-blocking socket, an empty queue ends in an error and gives nullopt; a sender
    // whose address is not IPv4 is dropped too.
    if (n < 0 || from.sin_family != AF_INET)
        return std::nullopt;
    // n may be 0, which gives an empty but valid datagram.
    datagram.bytes.resize(static_cast<std::size_t>(n));
    datagram.from = UdpEndpoint{from.sin_addr.s_addr, ntohs(from.sin_port)};
    return datagram;
}

bool UdpSocket::sendTo(const UdpEndpoint& to, std::string_view bytes)
{
    const sockaddr_in raw = toSockaddr(to);
    ssize_t n;
    do {
        // MSG_NOSIGNAL keeps a failing send from raising SIGPIPE.
        n = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&raw),
                     sizeof raw);
    } while (n < 0 && errno == EINTR);
    // Sending only part of the datagram counts as a failure.
    return n == static_cast<ssize_t>(bytes.size());
}

} // namespace net
