// Round trip of a one-byte message on loopback: through the session layer
// (client sends, the server's handler echoes, the client pumps until the echo
// arrives) next to plain blocking TCP sockets with TCP_NODELAY.
#include "net/session.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Caps the pumps spent waiting, both for the connection and for each echo, so a lost echo or a
// dead server ends the case with an error instead of hanging it.
constexpr int maxPumpsPerEcho = 1000;

// The server would drop a client that sends this many frames a second.
net::Limits unlimitedRate()
{
    net::Limits limits;
    limits.maxFramesPerSecond = 1 << 30;
    limits.frameBurst = 1 << 20;
    return limits;
}

void echoOn(net::Session& server)
{
    // Sends the payload back unchanged on the same channel "e" to the connection it came from,
    // which is the channel the client counts on.
    server.subscribe("e", [](const net::Bytes& payload, const net::ConnectionHandle& from) { from.send("e", payload); });
}

// The client side: connects, then measures send-and-wait-for-echo.
void measureEchoes(benchmark::State& state, std::uint16_t port)
{
    net::Session client("Floeclash");
    int echoes = 0;
    // The handler only counts; the loop below sees an echo arrive by comparing this count with its
    // value before the send.
    client.subscribe("e", [&](const net::Bytes&, const net::ConnectionHandle&) { ++echoes; });
    const net::ConnectionHandle c = client.connect("127.0.0.1", std::to_string(port));
    for (int i = 0; i < maxPumpsPerEcho && !c.connected(); ++i)
        net::pumpEvents(10);
    if (!c.connected()) {
        state.SkipWithError("no connection");
        return;
    }
    const net::Bytes payload{1};
    for (auto _ : state) {
        const int before = echoes;
        c.send("e", payload);
        // Stops on the echo, on a lost connection or after the cap; only an unchanged count
        // afterwards is treated as a lost echo.
        for (int i = 0; i < maxPumpsPerEcho && echoes == before && c.connected(); ++i)
            net::pumpEvents(10);
        if (echoes == before) {
            state.SkipWithError("echo lost");
            return;
        }
    }
}

// Server in a thread of its own, as it would be in another process.
void BM_SessionRoundTrip(benchmark::State& state)
{
    // The server listens on port "0", so the port is only known inside its thread; this promise
    // hands it over, and the get() below blocks until the server is listening.
    std::promise<std::uint16_t> portPromise;
    auto portFuture = portPromise.get_future();
    std::atomic<bool> stop{false};
    std::thread serverThread([&] {
        net::Session server("Floeclash", unlimitedRate());
        echoOn(server);
        server.startListen("0");
        portPromise.set_value(server.listenPort());
        while (!stop)
            net::pumpEvents(20);
    });
    measureEchoes(state, portFuture.get());
    // Set only after measuring, so the server keeps pumping for the whole case; its loop then ends
    // and the join returns.
    stop = true;
    serverThread.join();
}
BENCHMARK(BM_SessionRoundTrip)->UseRealTime();

// Server and client pumped by the same thread, as in a game that hosts.
void BM_SessionRoundTripOneThread(benchmark::State& state)
{
    net::Session server("Floeclash", unlimitedRate());
    echoOn(server);
    server.startListen("0");
    // No thread of its own: the pumpEvents calls inside measureEchoes also drive this server's
    // handler.
    measureEchoes(state, server.listenPort());
}
BENCHMARK(BM_SessionRoundTripOneThread)->UseRealTime();

int connectedSocket(std::uint16_t port)
{
    // TCP_NODELAY turns off Nagle's algorithm, so each one-byte send goes out at once instead of
    // waiting to be coalesced.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void BM_PlainTcpRoundTrip(benchmark::State& state)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port makes bind pick a free one; getsockname then reads the chosen port back into
    // address.
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread echoThread([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char byte;
        // Ends when the client closes its socket (recv returns 0) or on any error; MSG_NOSIGNAL
        // turns a write to a closed peer into an error instead of SIGPIPE.
        while (::recv(fd, &byte, 1, 0) == 1 && ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1) {
        }
        ::close(fd);
    });
    const int fd = connectedSocket(ntohs(address.sin_port));
    if (fd < 0) {
        state.SkipWithError("no connection");
    } else {
        char byte = 1;
        for (auto _ : state) {
            if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1 || ::recv(fd, &byte, 1, 0) != 1) {
                state.SkipWithError("echo lost");
                break;
            }
        }
        ::close(fd);
    }
    ::shutdown(listener, SHUT_RDWR);
    // The listener was shut down first, so an accept still blocked because the client never
    // connected fails and this join cannot hang.
    echoThread.join();
    ::close(listener);
}
BENCHMARK(BM_PlainTcpRoundTrip)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
