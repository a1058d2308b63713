#pragma once
// The game view's connection to the game server (theApp.network->server):
// every send of the game view but the Pong goes through it, and only while
// the connection is open. Tests install a recorder with ScopedGameLink.
#include <string_view>

#include "net/session.h"
#include "protocol/messages.h"

class GameLink {
public:
    virtual ~GameLink() = default;
    virtual bool connected() = 0;
    // Sends reliably; the caller checked connected().
    virtual void send(msg::Kind kind, const net::Bytes& payload) = 0;
    virtual void disconnect(std::string_view reason) = 0;
    // Whether `connection` is the game's connection.
    virtual bool isGameConnection(const net::ConnectionHandle& connection) = 0;
};

GameLink& gameLink();

// Sends while connected; nothing otherwise.
void sendToServer(msg::Kind kind, const net::Bytes& payload);

class ScopedGameLink {
public:
    explicit ScopedGameLink(GameLink& replacement);
    ~ScopedGameLink();
    ScopedGameLink(const ScopedGameLink&) = delete;
    ScopedGameLink& operator=(const ScopedGameLink&) = delete;

private:
    GameLink* previous_;
};
