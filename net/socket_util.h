#pragma once
// Thin helpers over POSIX sockets for the session layer.
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

namespace net::sock {

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Throws net::Error unless `port` is 1 to 5 digits with a value of at most 65535.
void checkPort(const std::string& port);

// The addresses of host:port for a TCP connection. Throws net::Error when the
// name cannot be resolved.
std::vector<Address> resolve(const std::string& host, const std::string& port);
// The address when the host is a numeric IPv4 or IPv6 address (no name
// service is asked), else nothing.
std::vector<Address> resolveNumeric(const std::string& host, const std::string& port);

// Non-blocking, close-on-exec listening sockets on every local address for
// `port` ("0": a free port, the same for every family). Throws net::Error.
std::vector<int> openListeners(const std::string& port, std::uint16_t& boundPort);

// A non-blocking, close-on-exec TCP socket of the family with TCP_NODELAY,
// or -1 with errno set.
int openStream(int family);
void setNoDelay(int fd);

std::string numericAddress(const sockaddr* address, socklen_t length);

// Bytes sent on `fd` that the peer has not acknowledged yet.
std::size_t unacknowledgedBytes(int fd);

// Reads and discards whatever has arrived, so that closing sends no reset.
// Answers true when the peer has ended the connection (end of file or error).
bool discardInput(int fd);

} // namespace net::sock
