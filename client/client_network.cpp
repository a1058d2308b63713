#include "client/client_network.h"

ClientNetwork::ClientNetwork(net::Limits limits) : session_("Floeclash", limits)
{
    session_.onConnected([this](const net::ConnectionHandle& c) { connected_.call(c); });
    session_.onDisconnected([this](const net::ConnectionHandle& c) { disconnected_.call(c); });
    // Every kind a server sends is taken from the start: the session drops
    // frames of channels nobody subscribed when it reads them, and the game
    // view subscribes its own only once a login has been accepted, possibly
    // after the frames behind the Login reply were read.
    for (const msg::KindInfo& info : msg::catalogue())
        if (info.direction == msg::Direction::ToClient)
            sigPacket(info.kind);
}

ClientNetwork::PacketSignal& ClientNetwork::sigPacket(msg::Kind kind)
{
    std::unique_ptr<PacketSignal>& signal = packets_[kind];
    if (!signal) {
        signal = std::make_unique<PacketSignal>();
        PacketSignal* raw = signal.get();
        session_.subscribe(msg::channelOf(kind),
                           [raw](const net::Bytes& payload, const net::ConnectionHandle& from) { raw->call(payload, from); });
    }
    return *signal;
}

void deliverNetworkEvents() { net::pumpEvents(0, messageBudgetMs); }
