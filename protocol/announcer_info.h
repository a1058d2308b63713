#pragma once
#include <cstdint>
#include <string>

// What the announcer thread knows of its server: a copy that the main thread
// publishes at start and once per tick.
struct cAnnounceInfo {
    std::uint8_t players = 0;    // networked and computer players in a team or waiting for one
    std::uint8_t spectators = 0; // everybody else, spectator clients included
    std::uint8_t maxPlayers = 0;
    std::uint8_t maxSpecs = 0;
    bool powerUpsEnabled = false;
    bool hasPassword = false; // a join password; the spectator password does not count
    std::int32_t mode = 0;    // 0 public internet server, 1 local network only
    std::string name;
    std::string port; // the game port as configured
    std::string masterHost; // empty: no master server
    std::uint16_t masterPort = 80;
};
