#include "client/client_network.h"

ClientNetwork::ClientNetwork(net::Limits limits) : session_("Floeclash", limits)
{
    session_.onConnected([this](const net::ConnectionHandle& c) { connected_.call(c); });
    session_.onDisconnected([this](const net::ConnectionHandle& c) { disconnected_.call(c); });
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
