#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "net/session.h"

class cServer;

// One player the server knows: a networked player in the player table, or a
// computer player in the server's own list (with an empty connection).
struct cNetPlayer {
    cNetPlayer() = default;
    cNetPlayer(net::ConnectionHandle connection, std::string name);

    std::uint8_t id = 0;
    std::string name;                 // at most 31 bytes
    std::uint8_t team = 0;            // 0 = no paddle, 1..4
    std::uint8_t teamBeforeDeath = 0; // team chosen for the next game, 0 = none
    float angle = 0;                  // degrees, [0, 360)
    float speed = 0;
    std::uint8_t brake = 0;
    std::int32_t bounceCounter = 0;
    std::uint8_t lastJumper = 0;
    std::uint8_t jumping = 0;
    std::uint64_t jumpEnd = 0;
    std::uint8_t stunned = 0;
    double stunTimeLeft = 0;
    std::uint64_t lastPosTime = 0;
    std::int16_t lives = 0;
    std::uint64_t lastPingTime = 0; // 0 = never pinged
    std::uint64_t lastPongTime = 0;
    std::uint8_t dead = 0;
    std::uint64_t lastCommandTime = 0;
    std::uint64_t lastChatTime = 0;
    std::uint8_t spectatorClient = 0;
    std::int32_t powerUpKind = 0; // 0 none, 1 teleport, 2 mine, 3 flashbang
    std::uint8_t powerUpUses = 0;
    net::ConnectionHandle connection;

    // Prepares the player for a new game. May call server.setTeam, which can
    // start a nested game that walks the player table: callers must not insert
    // into or erase from the table during a reset walk.
    void resetForNewGame(cServer& server);
};

// The networked players, ordered by connection (accept order). That order
// decides every first-come tie on the server.
class cPlayerTable {
public:
    using Map = std::map<net::ConnectionHandle, cNetPlayer>;

    // Stores the record under its connection, replacing an existing entry.
    cNetPlayer& insert(const cNetPlayer& player);
    cNetPlayer* findByComputer(const net::ConnectionHandle& connection);
    cNetPlayer* findById(std::uint8_t id);
    void erase(const net::ConnectionHandle& connection);
    void clear() { players_.clear(); }

    // Sends the payload on the channel to every entry, in table order.
    void broadcast(std::string_view channel, const net::Bytes& payload) const;

    std::size_t size() const { return players_.size(); }
    bool empty() const { return players_.empty(); }
    Map::iterator begin() { return players_.begin(); }
    Map::iterator end() { return players_.end(); }
    Map::const_iterator begin() const { return players_.begin(); }
    Map::const_iterator end() const { return players_.end(); }

private:
    Map players_;
};
