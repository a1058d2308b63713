#pragma once
// IPv4 datagram sockets for local-network discovery: the server's responder
// and the lobby's broadcast. Discovery is a broadcast protocol, so IPv4 only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// An IPv4 address and port. `address` is in network byte order, as the
// socket calls take it.
struct UdpEndpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;

    // A numeric IPv4 address ("127.0.0.1", "255.255.255.255"); nullopt for
    // anything else (no name resolution).
    static std::optional<UdpEndpoint> parse(const std::string& address, std::uint16_t port);
    // The address in dotted form.
    std::string addressText() const;
};

struct Datagram {
    std::string bytes; // may be empty: a 0-byte datagram is still a datagram
    UdpEndpoint from;
};

// A non-blocking, close-on-exec IPv4 datagram socket. It never sets
// SO_REUSEADDR or SO_REUSEPORT, so binding a port that any other socket holds
// fails, which is how servers sharing a machine find the next free port.
class UdpSocket {
public:
    // Opens the socket, not yet bound. Throws net::Error.
    UdpSocket();
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds to `address` ("0.0.0.0": every local address) and `port` (0: a
    // free one). False with errno set when the port is taken or the address
    // is not local.
    bool bind(std::uint16_t port, const std::string& address = "0.0.0.0");
    // The bound port, or 0.
    std::uint16_t localPort() const;
    // Allows sends to broadcast addresses. Throws net::Error.
    void enableBroadcast();
    // Asks for a larger receive buffer (the system may grant less), so that
    // a burst of datagrams waits instead of being dropped.
    void setReceiveBuffer(int bytes);

    // One waiting datagram, cut to `maxBytes` when longer; nullopt when
    // nothing is waiting (or the receive failed).
    std::optional<Datagram> receive(std::size_t maxBytes);
    // Sends one datagram; false with errno set on failure.
    bool sendTo(const UdpEndpoint& to, std::string_view bytes);
    // The descriptor, for waiting on it with poll.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace net
