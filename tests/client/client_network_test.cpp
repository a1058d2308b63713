// The game program's guards against a flood from its server: each pass of
// the main loop spends at most 4 ms in message handlers, and a connection
// with 4,096 messages waiting is not read until some are handled. A real
// server session on loopback floods the program's network side; the clock
// is a fake that the handlers move, so that the budget is exact on any
// machine.
#include <ClanLib/signals.h>

#include <chrono>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "client/client_network.h"

namespace {

constexpr msg::Kind floodKind = msg::Kind::PlayerPos;

class ClientNetworkFlood : public testing::Test {
protected:
    ClientNetworkFlood()
    {
        server.startListen("0");
        server.onConnected([this](const net::ConnectionHandle& c) { toClient = c; });
        slot = client.sigPacket(floodKind).connect_functor(
            [this](const net::Bytes& payload, const net::ConnectionHandle&) { handle(payload); });
        toServer = client.session().connect("127.0.0.1", std::to_string(server.listenPort()));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(toServer.connected() && toClient.connected()) && std::chrono::steady_clock::now() < deadline)
            net::pumpEvents(5);
    }

    // Sends messages numbered from `first`, each `size` bytes long.
    void sendFlood(int first, int count, std::size_t size)
    {
        for (int i = first; i < first + count; ++i) {
            net::Bytes payload(size, 0x5a);
            payload[0] = static_cast<std::uint8_t>(i >> 8);
            payload[1] = static_cast<std::uint8_t>(i & 0xff);
            toClient.send(msg::channelOf(floodKind), payload);
        }
    }

    void handle(const net::Bytes& payload)
    {
        const int number = payload.size() >= 2 ? payload[0] << 8 | payload[1] : -1;
        if (number != handled)
            outOfOrder = true;
        ++handled;
        clock.advance(msPerMessage);
    }

    base::ManualClock clock;
    base::ScopedClock clockScope{clock};
    net::Session server{"Floeclash"};
    ClientNetwork client; // as the program makes it
    net::ConnectionHandle toServer;
    net::ConnectionHandle toClient;
    CL_Slot slot;
    int handled = 0;
    bool outOfOrder = false;
    std::uint64_t msPerMessage = 0; // what each handler takes
};

// Each message takes 1 ms to handle: a pass handles 4 of a burst, never
// more, and the rest follow in later passes, in order.
TEST_F(ClientNetworkFlood, APassHandlesMessagesForAtMostFourMilliseconds)
{
    ASSERT_TRUE(toServer.connected() && toClient.connected());
    msPerMessage = 1;
    constexpr int burst = 200;
    sendFlood(0, burst, 16);
    int most = 0;
    for (int pass = 0; pass < 10000 && handled < burst; ++pass) {
        const int before = handled;
        deliverNetworkEvents();
        most = std::max(most, handled - before);
    }
    EXPECT_EQ(most, 4) << "messages handled in one pass at most";
    EXPECT_EQ(handled, burst);
    EXPECT_FALSE(outOfOrder);
}

// Each message takes the whole budget, so that each pass handles one while
// the server keeps sending: the messages waiting to be handled stop at
// 4,096 (and what one read of the socket brings beyond), the rest wait in
// the network, and none is lost.
TEST_F(ClientNetworkFlood, ReadingStopsAt4096WaitingMessagesAndNoneIsLost)
{
    ASSERT_TRUE(toServer.connected() && toClient.connected());
    msPerMessage = messageBudgetMs;
    constexpr int flood = 6000;
    constexpr std::size_t size = 400;
    constexpr std::size_t oneRead = 4 * 16384; // the most the session reads of a connection in a pass
    std::size_t mostWaiting = 0;
    const auto pass = [&] {
        deliverNetworkEvents();
        mostWaiting = std::max(mostWaiting, toServer.queuedPackets());
    };
    for (int sent = 0; sent < flood; sent += 500) {
        sendFlood(sent, 500, size);
        for (int i = 0; i < 20; ++i)
            pass();
    }
    for (int i = 0; i < 200; ++i)
        pass();
    EXPECT_GE(mostWaiting, 4096u) << "the flood never filled the queue";
    EXPECT_LE(mostWaiting, 4096u + oneRead / size);
    EXPECT_LT(handled, flood - 4096 - static_cast<int>(oneRead / size)) << "the test handled too many to tell";

    msPerMessage = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (handled < flood && toServer.connected() && std::chrono::steady_clock::now() < deadline)
        deliverNetworkEvents();
    EXPECT_EQ(handled, flood);
    EXPECT_FALSE(outOfOrder);
    EXPECT_TRUE(toServer.connected());
}

} // namespace
