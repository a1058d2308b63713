/*
 * Routes every send of the game view through one replaceable link, by default a ServerLink over
 * theApp.network->server. ScopedGameLink installs another link for its lifetime and puts back the
 * one it replaced, so nested scopes unwind in reverse order.
 */
#include "client/game/game_link.h"

#include "client/globals.h"

namespace {

class ServerLink : public GameLink {
public:
    bool connected() override { return theApp.network && theApp.network->server.connected(); }
    // Relies on the caller's connected() check, which also makes sure theApp.network exists.
    void send(msg::Kind kind, const net::Bytes& payload) override
    {
        theApp.network->server.send(msg::channelOf(kind), payload);
    }
    void disconnect(std::string_view reason) override
    {
        if (theApp.network)
            theApp.network->server.disconnect(reason);
    }
    bool isGameConnection(const net::ConnectionHandle& connection) override
    {
        // An invalid server handle is never treated as the game's connection, even if it compares
        // equal.
        return theApp.network && theApp.network->server.valid() && connection == theApp.network->server;
    }
};

ServerLink serverLink;
GameLink* current = &serverLink;

} // namespace

GameLink& gameLink() { return *current; }

void sendToServer(msg::Kind kind, const net::Bytes& payload)
{
    GameLink& link = gameLink();
    if (link.connected())
        link.send(kind, payload);
}

ScopedGameLink::ScopedGameLink(GameLink& replacement) : previous_(current) { current = &replacement; }
ScopedGameLink::~ScopedGameLink() { current = previous_; }
