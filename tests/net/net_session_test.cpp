// The session layer over real loopback sockets: well-behaved sessions on both
// ends, and raw sockets playing hostile peers.
#include "net/session.h"

#include "base/clock.h"
#include "net/resolver.h"
#include "tests/support/held_name_service.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using net::Bytes;
using net::ConnectionHandle;
using net::Session;

// The identifier every Endpoint uses by default, so clients and the SessionTest server made
// without an explicit id pass each other's hello check.
const std::string appId = "Floeclash";
// The hello a raw peer sends: the four-byte tag, one byte giving the identifier's length, then the
// identifier; with the nine-byte identifier above that is 4 + 1 + 9 = 14 bytes.
const std::string hello = std::string("FCS1") + char(appId.size()) + appId;

// Byte-for-byte conversions with no encoding step, so payloads can be built from and compared as
// plain strings.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Pumps until `done` holds or ten seconds have passed.
bool pumpUntil(const std::function<bool()>& done)
{
    // The deadline runs on std::chrono::steady_clock, not on base's clock, so a test that installs
    // a ManualClock still has this deadline pass in real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // done is checked before the first pump, so a condition that already holds returns true
    // without pumping at all.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The deadline is only checked between calls, so one slow pumpEvents call can carry the
        // wait a little past ten seconds.
        net::pumpEvents(10);
    }
    return true;
}

// Runs a fixed number of rounds with no condition, for when the loop must turn a little but there
// is nothing to wait for, such as letting the server accept a raw peer before the next one
// connects.
void pumpFor(int rounds)
{
    for (int i = 0; i < rounds; ++i)
        net::pumpEvents(1);
}

// One side of a conversation that records everything its session raises.
struct Endpoint {
    // One delivered frame with its channel, the payload as received and the handle it came on, so
    // tests can check order and sender as well as content.
    struct Packet {
        std::string channel;
        Bytes payload;
        ConnectionHandle from;
    };

    // Subscribes the recorder to "e" at once, so a client sees the server's echo that expectServed
    // waits for. Every callback captures this, so it writes into this object for as long as the
    // session calls it.
    explicit Endpoint(net::Limits limits = {}, const std::string& id = appId) : session(id, limits)
    {
        // Each event goes both to its own list and to log, so tests can check the order of events
        // and packets in a single vector.
        session.onConnected([this](const ConnectionHandle& c) {
            connected.push_back(c);
            log.push_back("connected");
        });
        session.onDisconnected([this](const ConnectionHandle& c) {
            disconnected.push_back(c);
            log.push_back("disconnected");
        });
        record("e");
    }
    void record(const std::string& channel)
    {
        // channel is captured by value, so the recorded name stays valid after the caller's string
        // has gone.
        session.subscribe(channel, [this, channel](const Bytes& payload, const ConnectionHandle& from) {
            packets.push_back({channel, payload, from});
            log.push_back("packet " + channel);
        });
    }
    void echo(const std::string& channel)
    {
        // Sends each payload back to its sender on the same channel; the SessionTest server does
        // this on "e", which is what expectServed relies on.
        session.subscribe(channel, [channel](const Bytes& payload, const ConnectionHandle& from) {
            from.send(channel, payload);
        });
    }
    std::size_t received(const std::string& channel) const
    {
        std::size_t n = 0;
        // The comparison yields a bool, which adds 1 for each packet on the channel and 0
        // otherwise.
        for (const auto& p : packets)
            n += p.channel == channel;
        return n;
    }

    Session session;
    // Handles are appended in the order the session raises them, so tests index the server's
    // connections by accept order, for example server.connected[1] for the second peer.
    std::vector<ConnectionHandle> connected;
    std::vector<ConnectionHandle> disconnected;
    std::vector<Packet> packets;
    std::vector<std::string> log;
};

// A plain blocking TCP socket to the server, speaking whatever the test says.
class RawPeer {
public:
    // A blocking IPv4 socket to the loopback. A positive receiveBuffer shrinks the socket's
    // receive buffer, and source binds the local address so per-address limits can be tested.
    // Failures of socket, bind or connect throw nothing; connected() only reports whether connect
    // returned 0.
    explicit RawPeer(std::uint16_t port, int receiveBuffer = 0, const char* source = nullptr)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // TCP_NODELAY makes small writes, such as the single bytes sent by
        // AcceptsAHelloAndFramesOneByteAtATime, go out at once instead of being held back and
        // merged.
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (source) {
            // sin_port stays zero from the value initialisation, so the kernel picks the local
            // port while the address is fixed.
            sockaddr_in from{};
            from.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &from.sin_addr);
            ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On a blocking socket connect returns only once it has succeeded or failed; on the
        // loopback the kernel can complete it before the server's loop accepts, so a raw peer can
        // connect without any pumping.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // close() sets fd_ to -1, so an explicit close followed by destruction closes the socket only
    // once.
    ~RawPeer() { close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL keeps a send to a socket the server has already closed from raising SIGPIPE and
    // ending the process. The result is ignored, so a short or failed send goes unnoticed.
    void send(std::string_view bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // Pumps until the server has closed this socket, discarding what arrives.
    bool waitClosed()
    {
        // Counts the socket as closed on an orderly end of stream (recv returns 0) or on any error
        // other than "no data yet", such as a reset. Returns false if neither comes within
        // pumpUntil's ten seconds.
        return pumpUntil([this] {
            char buffer[4096];
            for (;;) {
                const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0)
                    continue;
                // errno is read only when got is negative: positive results continue, and a zero
                // result short-circuits the expression.
                return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            }
        });
    }
    // Pumps until `n` bytes have arrived (or the deadline).
    std::string receive(std::size_t n)
    {
        std::string got;
        pumpUntil([&] {
            char buffer[4096];
            // Reads at most the n - got.size() bytes still missing, so anything past the n-th byte
            // stays in the socket for the next receive call.
            const ssize_t r = ::recv(fd_, buffer, std::min(sizeof buffer, n - got.size()), MSG_DONTWAIT);
            if (r > 0)
                got.append(buffer, static_cast<std::size_t>(r));
            // Also stops when the peer closes, so a short result is returned and the caller's
            // comparison shows the mismatch.
            return got.size() >= n || r == 0;
        });
        return got;
    }
    bool stillOpen()
    {
        char c;
        // Peeks one byte without consuming it. The socket counts as open when data is waiting or
        // nothing is waiting yet (EAGAIN); end of stream or an error such as a reset counts as
        // closed. It does not pump, so it reports the state as of the last pump.
        const ssize_t r = ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK);
        return r > 0 || (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Builds a frame in the layout these tests send: the payload length as two bytes, low byte first,
// then one byte of channel length, the channel name and the payload. frame("e", "back") gives 04
// 00 01 'e' 'b' 'a' 'c' 'k', eight bytes in all.
std::string frame(std::string_view channel, std::string_view payload)
{
    std::string out;
    out += char(payload.size() & 0xff);
    out += char(payload.size() >> 8);
    out += char(channel.size());
    out += channel;
    out += payload;
    return out;
}

// Each fixture test gets a server listening on a port the OS chooses, echoing channel "e" and
// recording its events through Endpoint.
class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(net::Limits limits = {}) : server(limits)
    {
        // Port "0" lets the OS pick a free port; listenPort() then reports the number chosen,
        // which port() reads for every connect.
        server.session.startListen("0");
        server.echo("e");
    }

    std::string port() const { return std::to_string(server.session.listenPort()); }

    ConnectionHandle connect(Endpoint& client, const std::string& host = "127.0.0.1")
    {
        // Waits for one more server connection than before, not for exactly one, so a second or
        // third client on the same server is also waited for correctly.
        const std::size_t before = server.connected.size();
        const ConnectionHandle c = client.session.connect(host, port());
        // A timeout is reported with EXPECT rather than ASSERT, and the handle is returned either
        // way.
        EXPECT_TRUE(pumpUntil([&] { return !client.connected.empty() && server.connected.size() > before; }));
        return c;
    }

    // The server still answers a well-behaved client at once.
    void expectServed(Endpoint& client, const ConnectionHandle& c)
    {
        // Counts only "e" packets arriving after this call, so earlier echoes cannot satisfy the
        // wait. The check reads the last recorded packet, which assumes nothing else reached the
        // client meanwhile.
        const std::size_t before = client.received("e");
        c.send("e", bytesOf("ping"));
        ASSERT_TRUE(pumpUntil([&] { return client.received("e") > before; }));
        EXPECT_EQ(textOf(client.packets.back().payload), "ping");
    }

    Endpoint server;
};

// ---------------------------------------------------------------- well-behaved peers

TEST_F(SessionTest, CarriesFramesBothWaysOnEveryKindOfChannel)
{
    // Channel names of one byte, a space, a control byte and 32 bytes; the hostile case with a
    // 33-byte name is dropped, so 32 is the longest accepted. Payloads are empty, one byte, the
    // largest allowed and 4628 bytes.
    const std::vector<std::string> channels = {"a", " ", "\x01", std::string(32, 'c')};
    const std::vector<Bytes> payloads = {Bytes{}, Bytes{0x42}, Bytes(net::maxPayload, 0x7f), Bytes(4628, 0)};
    for (const auto& ch : channels)
        server.record(ch);
    Endpoint client;
    for (const auto& ch : channels)
        client.record(ch);
    const ConnectionHandle toServer = connect(client);
    ASSERT_EQ(server.connected.size(), 1u);
    const ConnectionHandle toClient = server.connected[0];
    EXPECT_TRUE(toServer.connected());
    EXPECT_TRUE(toClient.connected());
    EXPECT_EQ(toClient.address(), "127.0.0.1");
    EXPECT_EQ(toServer.address(), "127.0.0.1");

    // Both sides send every channel and payload pair in the same order, so the loop below can
    // check that each side receives frames in exactly the order they were queued.
    for (const auto& ch : channels) {
        for (const auto& p : payloads) {
            toServer.send(ch, p);
            toClient.send(ch, p);
        }
    }
    const std::size_t total = channels.size() * payloads.size();
    ASSERT_TRUE(pumpUntil([&] { return server.packets.size() == total && client.packets.size() == total; }));
    for (const Endpoint* side : {&server, &client}) {
        std::size_t i = 0;
        for (const auto& ch : channels) {
            for (const auto& p : payloads) {
                EXPECT_EQ(side->packets[i].channel, ch);
                EXPECT_EQ(side->packets[i].payload, p);
                ++i;
            }
        }
    }
    // The handle passed to a packet handler compares equal to the one raised on connect, so
    // handlers can key per-connection data by it.
    EXPECT_EQ(server.packets[0].from, toClient);
}

TEST_F(SessionTest, RefusesToSendFramesOutsideTheBoundsAndStaysOpen)
{
    server.record("a");
    Endpoint client;
    const ConnectionHandle c = connect(client);
    // Three sends each break one bound: a payload one byte over maxPayload, an empty channel name
    // and a name one byte over maxChannelName. Each is refused on the sending side without closing
    // the connection, so only "fine" arrives.
    c.send("a", Bytes(net::maxPayload + 1, 1));
    c.send("", bytesOf("x"));
    c.send(std::string(net::maxChannelName + 1, 'a'), bytesOf("x"));
    c.send("a", bytesOf("fine"));
    ASSERT_TRUE(pumpUntil([&] { return server.packets.size() == 1; }));
    EXPECT_EQ(textOf(server.packets[0].payload), "fine");
    EXPECT_TRUE(c.connected());
}

TEST_F(SessionTest, ReachesTheServerOverEitherFamily)
{
    // "localhost" may resolve to either family, so only the literal addresses are expected back
    // unchanged from address(); on the loopback the server sees the client at the same address.
    for (const std::string host : {"localhost", "127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        Endpoint client;
        const ConnectionHandle c = connect(client, host);
        expectServed(client, c);
        if (host != "localhost") {
            EXPECT_EQ(c.address(), host);
        }
        EXPECT_EQ(server.connected.back().address(), c.address());
    }
}

// connect returns before the handshake ends; a frame sent meanwhile is queued and must reach the
// server after the hello, so the server's log shows connected before the packet.
TEST_F(SessionTest, FramesSentBeforeTheAnswerFollowTheHello)
{
    server.record("a");
    Endpoint client;
    const ConnectionHandle c = client.session.connect("127.0.0.1", port());
    EXPECT_FALSE(c.connected());
    c.send("a", bytesOf("early"));
    ASSERT_TRUE(pumpUntil([&] { return server.packets.size() == 1; }));
    EXPECT_EQ(server.log, (std::vector<std::string>{"connected", "packet a"}));
}

TEST_F(SessionTest, DeliversPacketsBeforeTheDisconnect)
{
    server.record("a");
    // On the receiving side all three frames are raised before disconnected, even though the
    // sender closes straight after sending them.
    const std::vector<std::string> expected = {"connected", "packet a", "packet a", "packet a", "disconnected"};
    {
        SCOPED_TRACE("the client sends, then closes");
        Endpoint client;
        const ConnectionHandle c = connect(client);
        for (const char* text : {"1", "2", "3"})
            c.send("a", bytesOf(text));
        // The handle stops counting as connected at once, yet the frames already queued still go
        // out before the connection closes.
        c.disconnect("leaving");
        EXPECT_FALSE(c.connected());
        ASSERT_TRUE(pumpUntil([&] { return !client.disconnected.empty() && !server.disconnected.empty(); }));
        EXPECT_EQ(server.log, expected);
        // The client does not record "a", and the server echoes only "e", so the client sees
        // nothing but its two events.
        EXPECT_EQ(client.log, (std::vector<std::string>{"connected", "disconnected"}));
        EXPECT_EQ(client.disconnected[0], c);
        EXPECT_EQ(server.disconnected[0], server.connected[0]);
    }
    {
        SCOPED_TRACE("the server sends, then closes");
        Endpoint client;
        client.record("a");
        connect(client);
        // at(1) because the first client's connection stays in server.connected after it has gone.
        const ConnectionHandle toClient = server.connected.at(1);
        for (const char* text : {"1", "2", "3"})
            toClient.send("a", bytesOf(text));
        toClient.disconnect("test over");
        ASSERT_TRUE(pumpUntil([&] { return !client.disconnected.empty() && server.disconnected.size() == 2; }));
        EXPECT_EQ(client.log, expected);
    }
}

TEST_F(SessionTest, DisconnectFlushesALargeQueueFirst)
{
    // Raises the send queue bound to 4 << 20 = 4194304 bytes, so the roughly 2.4 MiB queued below
    // fits within it.
    Endpoint bigServer(net::Limits{.maxSendQueue = 4 << 20});
    bigServer.session.startListen("0");
    Endpoint client;
    client.record("b");
    client.session.connect("127.0.0.1", std::to_string(bigServer.session.listenPort()));
    ASSERT_TRUE(pumpUntil([&] { return !bigServer.connected.empty() && !client.connected.empty(); }));
    constexpr int frames = 300; // about 2.4 MiB, far more than the socket buffers hold
    for (int i = 0; i < frames; ++i) {
        // The cast to uint8_t makes each frame's bytes carry its index modulo 256, so the check
        // below catches reordering or loss, not only a wrong count.
        Bytes payload(net::maxPayload, static_cast<std::uint8_t>(i));
        bigServer.connected[0].send("b", payload);
    }
    // Disconnecting straight after queueing: all 300 frames must still arrive ahead of
    // disconnected, so the session has to flush its whole queue across many pump rounds before it
    // closes.
    bigServer.connected[0].disconnect();
    ASSERT_TRUE(pumpUntil([&] { return !client.disconnected.empty(); }));
    ASSERT_EQ(client.packets.size(), static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(client.packets[i].payload, Bytes(net::maxPayload, static_cast<std::uint8_t>(i)));
    EXPECT_EQ(client.log.back(), "disconnected");
}

TEST_F(SessionTest, SendOnAClosedHandleDoesNothing)
{
    Endpoint client;
    client.record("b");
    const ConnectionHandle c = connect(client);
    const ConnectionHandle toClient = server.connected.at(0);
    c.disconnect();
    ASSERT_TRUE(pumpUntil([&] { return !server.disconnected.empty() && !client.disconnected.empty(); }));
    EXPECT_FALSE(toClient.connected());
    // After both sides have seen the disconnect, sending or disconnecting again on the stale
    // handles delivers nothing and raises no second event; the 20 rounds give any stray frame time
    // to show up.
    toClient.send("b", bytesOf("late"));
    toClient.disconnect();
    c.send("e", bytesOf("late"));
    pumpFor(20);
    EXPECT_TRUE(client.packets.empty());
    EXPECT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(client.disconnected.size(), 1u);

    // A default-constructed handle belongs to no session: it is not valid, every call on it does
    // nothing, and address() is empty.
    const ConnectionHandle empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_FALSE(empty.connected());
    EXPECT_EQ(empty.address(), "");
    empty.send("b", bytesOf("x"));
    empty.disconnect();
}

TEST_F(SessionTest, HandlesOrderBySerialInConnectOrder)
{
    std::vector<std::unique_ptr<Endpoint>> clients;
    std::vector<ConnectionHandle> handles;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Endpoint>());
        handles.push_back(connect(*clients.back()));
    }
    const ConnectionHandle empty;
    // An empty handle orders before any real one, and real handles order by serial in connect
    // order, so a std::map keyed by handle walks connections in that order.
    EXPECT_LT(empty, handles[0]);
    EXPECT_LT(handles[0], handles[1]);
    EXPECT_LT(handles[1], handles[2]);
    const ConnectionHandle copy = handles[1];
    EXPECT_EQ(copy, handles[1]);
    EXPECT_EQ(copy.serial(), handles[1].serial());
    // The server's handles follow the accept order, and connections() lists them so.
    const auto listed = server.session.connections();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed, server.connected);
    EXPECT_LT(listed[0], listed[1]);
    EXPECT_LT(listed[1], listed[2]);
}

// A player table keyed by handle: the disconnect handler erases while the
// packet handler broadcasts and kicks, as a game server does.
TEST_F(SessionTest, HandlersMayEraseFromATableThatAnotherHandlerWalks)
{
    std::map<ConnectionHandle, int> players;
    // Ids come from the table size at connect time, so the first connection raised gets id 0,
    // which is the one the "kick" broadcast disconnects.
    server.session.onConnected([&](const ConnectionHandle& c) { players[c] = static_cast<int>(players.size()); });
    server.session.onDisconnected([&](const ConnectionHandle& c) { players.erase(c); });
    server.session.subscribe("b", [&](const Bytes& payload, const ConnectionHandle&) {
        // The walk only works if a disconnect made inside it does not erase from players before
        // the loop ends, since erasing the current entry would invalidate the range-for iterator.
        for (const auto& [handle, id] : players) {
            handle.send("n", payload);
            if (textOf(payload) == "kick" && id == 0)
                handle.disconnect("kicked");
        }
    });
    std::vector<std::unique_ptr<Endpoint>> clients;
    std::vector<ConnectionHandle> handles;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<Endpoint>());
        clients.back()->record("n");
        handles.push_back(clients.back()->session.connect("127.0.0.1", port()));
    }
    ASSERT_TRUE(pumpUntil([&] { return players.size() == 4; }));

    // In one go: client 1 asks for a broadcast, client 2 goes away, client 3
    // asks for a broadcast that kicks client 0.
    handles[1].send("b", bytesOf("hello"));
    // The three actions happen before any pump, so the server sees the broadcast, the departure
    // and the kick during the same pumps.
    clients[2].reset();
    handles[3].send("b", bytesOf("kick"));
    // Two of the four remain once client 2 has left and client 0 has been kicked.
    ASSERT_TRUE(pumpUntil([&] { return players.size() == 2; }));
    EXPECT_EQ(players.count(server.session.connections().at(0)), 1u);
    // Clients 1 and 3 each get two "n" frames, one for each broadcast, "hello" and "kick".
    ASSERT_TRUE(pumpUntil([&] { return clients[1]->received("n") == 2 && clients[3]->received("n") == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return !clients[0]->disconnected.empty(); }));
    EXPECT_FALSE(handles[0].connected());
    EXPECT_TRUE(handles[1].connected());
}

TEST_F(SessionTest, DestroyingTheServerRaisesNothingAndStillDeliversItsLastWords)
{
    // The server's Endpoint lives in a unique_ptr so it can be destroyed mid-test while the
    // clients live on.
    auto owned = std::make_unique<Endpoint>();
    owned->session.startListen("0");
    bool raised = false;
    owned->session.onDisconnected([&](const ConnectionHandle&) { raised = true; });
    Endpoint a, b;
    a.record("\"");
    b.record("\"");
    a.session.connect("127.0.0.1", std::to_string(owned->session.listenPort()));
    b.session.connect("127.0.0.1", std::to_string(owned->session.listenPort()));
    ASSERT_TRUE(pumpUntil([&] { return owned->connected.size() == 2 && !a.connected.empty() && !b.connected.empty(); }));
    const ConnectionHandle kept = owned->connected[0];
    for (const auto& c : owned->session.connections())
        c.send("\"", Bytes{1});
    // Destroying the session closes its connections without raising onDisconnected on it, yet the
    // frame queued just before still reaches each client ahead of its disconnect, as the logs
    // below require.
    owned.reset();
    EXPECT_FALSE(raised);
    EXPECT_FALSE(kept.connected());
    kept.send("\"", Bytes{1}); // the session is gone: nothing happens
    kept.disconnect();
    // A handle still reports its peer's address after its session has gone.
    EXPECT_FALSE(kept.address().empty());
    ASSERT_TRUE(pumpUntil([&] { return !a.disconnected.empty() && !b.disconnected.empty(); }));
    EXPECT_EQ(a.log, (std::vector<std::string>{"connected", "packet \"", "disconnected"}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"connected", "packet \"", "disconnected"}));
    EXPECT_FALSE(raised);
}

TEST_F(SessionTest, AHandlerMayDestroyItsOwnSession)
{
    // A bare Session rather than an Endpoint, so the two subscriptions below are its only
    // handlers.
    auto client = std::make_unique<Session>(appId);
    // The handler destroys the session that is calling it. The "b" frame sent after it arrives in
    // the same stream, and afterwards staying 0 shows nothing more is delivered once the session
    // is gone.
    client->subscribe("\"", [&](const Bytes&, const ConnectionHandle&) { client.reset(); });
    int afterwards = 0;
    client->subscribe("b", [&](const Bytes&, const ConnectionHandle&) { ++afterwards; });
    client->connect("127.0.0.1", port());
    ASSERT_TRUE(pumpUntil([&] { return !server.connected.empty(); }));
    server.connected[0].send("\"", Bytes{1});
    server.connected[0].send("b", Bytes{1});
    ASSERT_TRUE(pumpUntil([&] { return !client; }));
    ASSERT_TRUE(pumpUntil([&] { return !server.disconnected.empty(); }));
    EXPECT_EQ(afterwards, 0);
}

TEST_F(SessionTest, AHandlerExceptionLeavesTheRestQueued)
{
    // The exception comes out of pumpEvents, and the "y" frame behind it must still be delivered
    // by a later pump rather than lost.
    server.session.subscribe("x", [](const Bytes&, const ConnectionHandle&) { throw std::runtime_error("boom"); });
    server.record("y");
    Endpoint client;
    const ConnectionHandle c = connect(client);
    c.send("x", Bytes{});
    c.send("y", Bytes{});
    int thrown = 0;
    // A loop of its own rather than pumpUntil, so the handler's exception is caught here instead
    // of escaping the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.packets.empty() && std::chrono::steady_clock::now() < deadline) {
        try {
            net::pumpEvents(10);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "boom");
            ++thrown;
        }
    }
    EXPECT_EQ(thrown, 1);
    ASSERT_EQ(server.packets.size(), 1u);
    EXPECT_EQ(server.packets[0].channel, "y");
    expectServed(client, c);
}

TEST_F(SessionTest, AFailedConnectRaisesDisconnectedOnly)
{
    std::uint16_t closedPort = 0;
    {
        // A session that listens and is then destroyed at the end of this scope, leaving a port
        // that had a listener a moment ago and has none now, so the connect below is refused.
        Session probe(appId);
        probe.startListen("0");
        closedPort = probe.listenPort();
    }
    Endpoint client;
    const ConnectionHandle c = client.session.connect("127.0.0.1", std::to_string(closedPort));
    ASSERT_TRUE(pumpUntil([&] { return !client.disconnected.empty(); }));
    // A failed connect raises only disconnected, for the same handle that connect returned.
    EXPECT_EQ(client.log, std::vector<std::string>{"disconnected"});
    EXPECT_EQ(client.disconnected[0], c);
    EXPECT_FALSE(c.connected());
}

TEST_F(SessionTest, AnotherApplicationIsRefused)
{
    // Same protocol, different identifier: the server refuses it during the hello, so the server
    // raises nothing and the stranger sees only disconnected.
    Endpoint stranger({}, "Otherapp");
    stranger.session.connect("127.0.0.1", port());
    ASSERT_TRUE(pumpUntil([&] { return !stranger.disconnected.empty(); }));
    EXPECT_EQ(stranger.log, std::vector<std::string>{"disconnected"});
    EXPECT_TRUE(server.log.empty());
}

using testing_support::HeldNameService;

TEST_F(SessionTest, ConnectReturnsAtOnceAndTheLoopRunsWhileTheNameServiceHangs)
{
    HeldNameService names;
    net::Limits limits;
    // A 300 ms handshake bound, so the attempt gives up quickly while the lookup is held and never
    // released.
    limits.handshakeTimeoutMs = 300;
    Endpoint client(limits);
    const ConnectionHandle c = client.session.connect("slow.example", port());
    // finished() is still 0 right after connect, so connect did not wait for the lookup.
    EXPECT_EQ(names.finished(), 0);
    for (int i = 0; i < 3; ++i)
        net::pumpEvents(1);
    // Three pumps go by with no event while the lookup hangs, so the loop keeps running instead of
    // blocking on it.
    EXPECT_TRUE(client.log.empty());
    ASSERT_TRUE(pumpUntil([&] { return !client.disconnected.empty(); }));
    EXPECT_EQ(names.finished(), 0);
    EXPECT_EQ(client.log, std::vector<std::string>{"disconnected"});
    EXPECT_EQ(client.disconnected[0], c);
}

TEST_F(SessionTest, ALateAnswerOfTheNameServiceStillConnects)
{
    HeldNameService names;
    Endpoint client;
    const ConnectionHandle c = client.session.connect("slow.example", port());
    // A send on a handle whose name is still being looked up is queued and goes out once the
    // connection is made.
    c.send("e", bytesOf("queued while resolving"));
    pumpFor(5);
    EXPECT_TRUE(client.log.empty());
    // After release(false) the held lookup answers with an address, the loopback as c.address()
    // shows, and the attempt goes on to connect.
    names.release(false);
    ASSERT_TRUE(pumpUntil([&] { return client.received("e") == 1; }));
    EXPECT_EQ(client.log, (std::vector<std::string>{"connected", "packet e"}));
    EXPECT_EQ(c.address(), "127.0.0.1");
}

TEST_F(SessionTest, ANameThatCannotBeResolvedRaisesDisconnectedOnly)
{
    HeldNameService names;
    Endpoint client;
    const ConnectionHandle c = client.session.connect("nowhere", port());
    // After release(true) the lookup fails. Capture starts before pumping because the message
    // "Cannot resolve" is printed while the loop handles the failed lookup.
    names.release(true);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(pumpUntil([&] { return !client.disconnected.empty(); }));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Cannot resolve \"nowhere\""), std::string::npos) << log;
    EXPECT_EQ(client.log, std::vector<std::string>{"disconnected"});
    EXPECT_FALSE(c.connected());
}

TEST_F(SessionTest, LeavingWhileTheNameIsLookedUpEndsTheAttempt)
{
    HeldNameService names;
    Endpoint client;
    const ConnectionHandle c = client.session.connect("slow.example", port());
    // Disconnecting before the lookup answers ends the attempt; when the answer comes later it
    // must not start a connection, as the empty server.connected shows.
    c.disconnect();
    ASSERT_TRUE(pumpUntil([&] { return !client.disconnected.empty(); }));
    names.release(false);
    pumpFor(20);
    EXPECT_EQ(client.log, std::vector<std::string>{"disconnected"});
    EXPECT_TRUE(server.connected.empty());
}

TEST(SessionListenTest, RejectsInvalidPorts)
{
    // Each string must be refused: empty, not a number, above 65535, negative, over five digits,
    // or with a space or letter around the digits. A refused port leaves listenPort() at 0.
    for (const std::string port : {"", "abc", "65536", "-1", "123456", " 80", "80 ", "8a"}) {
        Session s(appId);
        try {
            s.startListen(port);
            ADD_FAILURE() << "accepted port \"" << port << "\"";
        } catch (const net::Error& e) {
            EXPECT_NE(std::string(e.what()).find("Invalid port"), std::string::npos) << e.what();
        }
        EXPECT_EQ(s.listenPort(), 0);
    }
    Session s(appId);
    // connect also throws net::Error for an out-of-range port instead of raising disconnected.
    EXPECT_THROW(s.connect("127.0.0.1", "99999"), net::Error);
}

TEST(SessionListenTest, APortInUseFailsWithItsNumberAndReason)
{
    Session first(appId);
    first.startListen("0");
    const std::string port = std::to_string(first.listenPort());
    ASSERT_NE(first.listenPort(), 0);
    Session second(appId);
    try {
        second.startListen(port);
        FAIL() << "a second server listened on port " << port;
    } catch (const net::Error& e) {
        const std::string message = e.what();
        // The error message has to carry both the port number and the reason.
        EXPECT_NE(message.find(port), std::string::npos) << message;
        EXPECT_NE(message.find("in use"), std::string::npos) << message;
    }
    // After stopListen the port is free again, and the second session listens on the same number.
    first.stopListen();
    EXPECT_EQ(first.listenPort(), 0);
    second.startListen(port);
    EXPECT_EQ(std::to_string(second.listenPort()), port);
}

// ---------------------------------------------------------------- hostile peers

struct HostileCase {
    const char* name;
    std::string bytes;
    // Whether the bytes get past the hello, which decides whether the server raises connected
    // before dropping the peer.
    bool passesHello;
};

TEST_F(SessionTest, DropsPeersThatBreakTheProtocol)
{
    // A fixed seed, so the noise is the same on every run.
    std::mt19937 rng(7);
    std::string noise(512, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    // The length bytes decode low byte first: 01 20 declares 0x2001 = 8193 payload bytes and ff ff
    // 65535, both dropped; an identifier length of 0x41 is 65 bytes and a channel length of 0x21
    // is 33 bytes, both one past the longest accepted.
    const std::vector<HostileCase> cases = {
        {"random bytes", noise, false},
        {"bad magic", "FCS2" + hello.substr(4), false},
        {"wrong identifier", std::string("FCS1\x05Other", 10), false},
        {"empty identifier", std::string("FCS1\x00", 5), false},
        {"identifier too long", "FCS1\x41" + std::string(65, 'a'), false},
        {"frame too large", hello + std::string("\x01\x20\x01" "a", 4), true},
        {"largest length", hello + std::string("\xff\xff\x01" "a", 4), true},
        {"empty channel name", hello + std::string("\x00\x00\x00", 3), true},
        {"channel name too long", hello + std::string("\x00\x00\x21", 3) + std::string(33, 'a'), true},
    };
    // A well-behaved client stays connected through every case, and expectServed after each case
    // shows that no hostile peer disturbs it.
    Endpoint client;
    const ConnectionHandle c = connect(client);
    for (const auto& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        const std::size_t connectsBefore = server.connected.size();
        RawPeer peer(server.session.listenPort());
        ASSERT_TRUE(peer.connected());
        peer.send(hostile.bytes);
        EXPECT_TRUE(peer.waitClosed());
        if (hostile.passesHello) {
            // A peer that passed the hello was raised as connected, so it must also be raised as
            // disconnected, leaving only the client's connection open.
            EXPECT_TRUE(pumpUntil([&] { return server.disconnected.size() == server.connected.size() - 1; }));
        }
        EXPECT_EQ(server.connected.size(), connectsBefore + (hostile.passesHello ? 1 : 0));
        expectServed(client, c);
    }
}

// The longest identifier a hello may carry, 64 bytes, is taken both from a
// raw peer and from a session of that identifier.
TEST(SessionHello, TakesAnIdentifierOfTheLongestLength)
{
    // maxAppId bytes, 64 by the comment above, which still fits in the hello's one length byte.
    const std::string longest(net::maxAppId, 'i');
    Endpoint server({}, longest);
    server.session.startListen("0");
    server.echo("e");
    RawPeer peer(server.session.listenPort());
    // The hello and first frame go in one write; the answer is the tag followed by a zero byte,
    // then the echoed frame.
    peer.send("FCS1" + std::string(1, static_cast<char>(longest.size())) + longest + frame("e", "back"));
    EXPECT_EQ(peer.receive(5), std::string("FCS1\x00", 5));
    EXPECT_EQ(peer.receive(frame("e", "back").size()), frame("e", "back"));

    // A real session with the same longest identifier must complete its handshake too, becoming
    // the server's second connection.
    Endpoint client({}, longest);
    client.session.connect("127.0.0.1", std::to_string(server.session.listenPort()));
    EXPECT_TRUE(pumpUntil([&] { return client.connected.size() == 1 && server.connected.size() == 2; }));
}

TEST_F(SessionTest, AnswersAHelloAndDropsFramesOfUnknownChannels)
{
    RawPeer peer(server.session.listenPort());
    // A frame on a channel with no subscriber is dropped without closing the connection, and the
    // frame after it in the same write is still handled.
    peer.send(hello + frame("zz", "ignored") + frame("e", "back"));
    EXPECT_EQ(peer.receive(5), std::string("FCS1\x00", 5));
    EXPECT_EQ(peer.receive(frame("e", "back").size()), frame("e", "back"));
    EXPECT_TRUE(peer.stillOpen());
}

TEST_F(SessionTest, AcceptsAHelloAndFramesOneByteAtATime)
{
    RawPeer peer(server.session.listenPort());
    const std::string stream = hello + frame("e", "slow");
    // One byte per send with a pump after each, so the server sees the hello and the frame split
    // at every possible point and must keep partial input across reads.
    for (char byte : stream) {
        peer.send(std::string_view(&byte, 1));
        pumpFor(1);
    }
    EXPECT_EQ(peer.receive(5 + frame("e", "slow").size()), std::string("FCS1\x00", 5) + frame("e", "slow"));
}

TEST_F(SessionTest, DropsAHandshakeThatNeverEnds)
{
    // With the manual clock installed, the session's time only moves by advance(); pumpUntil's own
    // deadline runs on steady_clock and is not affected.
    base::ManualClock clock;
    base::ScopedClock useIt(clock);
    Endpoint client;
    const ConnectionHandle c = connect(client);
    RawPeer silent(server.session.listenPort());
    RawPeer partial(server.session.listenPort());
    partial.send("FCS1");
    pumpFor(20);
    EXPECT_TRUE(silent.stillOpen());
    EXPECT_TRUE(partial.stillOpen());
    // At 9999 ms the handshake bound has not passed, even for the peer that sent part of a hello.
    clock.advance(9999);
    pumpFor(5);
    EXPECT_TRUE(partial.stillOpen());
    // Taking the clock to 10001 ms passes the bound, and both peers stuck in the handshake are
    // closed.
    clock.advance(2);
    EXPECT_TRUE(silent.waitClosed());
    EXPECT_TRUE(partial.waitClosed());
    // Neither raw peer ever got as far as connected.
    EXPECT_EQ(server.connected.size(), 1u);
    expectServed(client, c);
}

TEST_F(SessionTest, HarmlessConnectAndClose)
{
    Endpoint client;
    const ConnectionHandle c = connect(client);
    // 2000 raw sockets connect and close at once without a hello; none raises any event, and the
    // client is checked every 200 rounds to show it is still served.
    for (int i = 0; i < 2000; ++i) {
        RawPeer ping(server.session.listenPort());
        ASSERT_TRUE(ping.connected());
        ping.close();
        net::pumpEvents(0);
        if (i % 200 == 0)
            expectServed(client, c);
    }
    expectServed(client, c);
    EXPECT_EQ(server.connected.size(), 1u);
    EXPECT_TRUE(server.disconnected.empty());
}

// Small limits so each limit test needs few peers or frames: three connections, a 64 KiB send
// queue, and 10 frames per second with a burst of 50.
class LimitedSessionTest : public SessionTest {
protected:
    static net::Limits limits()
    {
        net::Limits l;
        l.maxConnections = 3;
        l.maxSendQueue = 64 * 1024;
        l.maxFramesPerSecond = 10;
        l.frameBurst = 50;
        return l;
    }
    LimitedSessionTest() : SessionTest(limits()) {}
};

TEST_F(LimitedSessionTest, DropsAPeerThatNeverReads)
{
    Endpoint client;
    client.record("b");
    const ConnectionHandle c = connect(client);
    // A 4096-byte receive buffer and no reads, so the server's writes to this peer back up into
    // its send queue.
    RawPeer sleeper(server.session.listenPort(), 4096);
    sleeper.send(hello);
    ASSERT_TRUE(pumpUntil([&] { return server.connected.size() == 2; }));
    const ConnectionHandle sleeperHandle = server.connected[1];

    int sent = 0;
    const Bytes payload(net::maxPayload, 9);
    // Each round broadcasts one full payload to every connection until the server drops someone or
    // 4000 rounds pass; the queue bound must drop only the sleeper.
    for (int i = 0; i < 4000 && server.disconnected.empty(); ++i) {
        for (const auto& to : server.session.connections())
            to.send("b", payload);
        ++sent;
        pumpFor(1);
    }
    ASSERT_EQ(server.disconnected.size(), 1u);
    EXPECT_EQ(server.disconnected[0], sleeperHandle);
    // sent counts rounds, and the client, reading normally, must get one frame for each round, the
    // last included.
    ASSERT_TRUE(pumpUntil([&] { return client.received("b") == static_cast<std::size_t>(sent); }));
    EXPECT_TRUE(c.connected());
    expectServed(client, c);
}

TEST_F(LimitedSessionTest, DropsOnlyThePeerOverTheFrameRate)
{
    base::ManualClock clock;
    base::ScopedClock useIt(clock);
    Endpoint client;
    const ConnectionHandle c = connect(client);
    RawPeer flooder(server.session.listenPort());
    // 60 frames in one write, over the burst of 50, while the manual clock stands still, so the
    // server drops this peer.
    std::string flood = hello;
    for (int i = 0; i < 60; ++i)
        flood += frame("x", "spam");
    flooder.send(flood);
    EXPECT_TRUE(flooder.waitClosed());

    // The burst allows 50 frames at once; after five seconds 50 more.
    for (int i = 0; i < 45; ++i)
        c.send("e", Bytes{1});
    ASSERT_TRUE(pumpUntil([&] { return client.received("e") == 45; }));
    clock.advance(5000);
    for (int i = 0; i < 45; ++i)
        c.send("e", Bytes{1});
    ASSERT_TRUE(pumpUntil([&] { return client.received("e") == 90; }));
    EXPECT_TRUE(c.connected());
    ASSERT_EQ(server.disconnected.size(), 1u);
    // at(1) because the flooder was the second connection, after the client.
    EXPECT_EQ(server.disconnected[0], server.connected.at(1));
}

// All places taken: a newcomer closes the oldest connection that the program
// has not admitted; with every connection admitted, it is refused.
TEST_F(LimitedSessionTest, MakesRoomByClosingTheOldestConnectionNotAdmitted)
{
    Endpoint client;
    const ConnectionHandle c = connect(client);
    ASSERT_EQ(server.connected.size(), 1u);
    // Only the client's connection is admitted; the raw peers below never send a hello and are
    // not.
    server.connected[0].setAdmitted();
    RawPeer second(server.session.listenPort());
    // The pumps between peers fix their accept order as second, third, fourth.
    pumpFor(10);
    RawPeer third(server.session.listenPort());
    pumpFor(10);
    RawPeer fourth(server.session.listenPort());
    // The fourth peer goes over the limit of three, so the oldest connection not admitted, the
    // second, is closed while the third and fourth stay open.
    EXPECT_TRUE(second.waitClosed());
    pumpFor(20);
    EXPECT_TRUE(third.stillOpen());
    EXPECT_TRUE(fourth.stillOpen());
    expectServed(client, c);

    // Closing both frees two places; the two new endpoints take them and are admitted, so all
    // three places are held by admitted connections.
    third.close();
    fourth.close();
    pumpFor(20);
    Endpoint others[2];
    for (Endpoint& other : others) {
        const ConnectionHandle o = connect(other);
        expectServed(other, o);
        server.connected.back().setAdmitted();
    }
    // With every place admitted there is nothing to displace, so the newcomer is closed instead.
    RawPeer refused(server.session.listenPort());
    EXPECT_TRUE(refused.waitClosed());
    expectServed(client, c);
}

// 16 connections from one address at a time; another address still gets in.
TEST_F(SessionTest, AtMostSixteenConnectionsFromOneAddress)
{
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 16; ++i)
        peers.push_back(std::make_unique<RawPeer>(server.session.listenPort(), 0, "127.0.0.5"));
    pumpFor(20);
    RawPeer seventeenth(server.session.listenPort(), 0, "127.0.0.5");
    EXPECT_TRUE(seventeenth.waitClosed());
    // A peer from another address still gets in, so the allowance is counted per address.
    RawPeer otherAddress(server.session.listenPort(), 0, "127.0.0.6");
    pumpFor(20);
    for (const auto& peer : peers)
        EXPECT_TRUE(peer->stillOpen());
    EXPECT_TRUE(otherAddress.stillOpen());
    // Closing one peer frees a place for its address once the pumps let the server notice the
    // close.
    peers.front()->close();
    pumpFor(20);
    RawPeer again(server.session.listenPort(), 0, "127.0.0.5");
    pumpFor(20);
    EXPECT_TRUE(again.stillOpen());
}

} // namespace
