#pragma once
// The game program's network side: its session, the session's events as
// library signals (scenes connect to them and drop them with their slot
// containers), and the connection to the game server being played on.
#include <map>
#include <memory>

#include <ClanLib/signals.h>

#include "net/session.h"
#include "protocol/messages.h"

class ClientNetwork {
public:
    using ConnectionSignal = CL_Signal_v1<const net::ConnectionHandle&>;
    using PacketSignal = CL_Signal_v2<const net::Bytes&, const net::ConnectionHandle&>;

    explicit ClientNetwork(net::Limits limits = {});
    ClientNetwork(const ClientNetwork&) = delete;
    ClientNetwork& operator=(const ClientNetwork&) = delete;

    net::Session& session() { return session_; }
    ConnectionSignal& sigConnected() { return connected_; }
    ConnectionSignal& sigDisconnected() { return disconnected_; }
    // The packets of one message kind. The kinds a server sends are
    // subscribed from the start, any other on first use.
    PacketSignal& sigPacket(msg::Kind kind);

    // The connection to the game server that the game view plays on.
    net::ConnectionHandle server;

private:
    ConnectionSignal connected_;
    ConnectionSignal disconnected_;
    std::map<msg::Kind, std::unique_ptr<PacketSignal>> packets_;
    // Last, so that it goes first: no event reaches a signal that is gone.
    net::Session session_;
};

// The most one delivery of network events spends in their handlers (after
// the first), in ms of the program's clock: a burst from the server is
// spread over passes of the main loop.
inline constexpr int messageBudgetMs = 4;

// The network work of one pass of the main loop: waits for nothing, reads
// what has arrived and raises events within the budget; the rest wait, in
// order, for the next pass.
void deliverNetworkEvents();
