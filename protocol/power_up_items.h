#pragma once
// What power-ups put on the ring: mines, thrown flashbangs and teleports, as
// the server keeps them and the game program mirrors them.
#include <cstdint>
#include <list>

// A mine on the paddle ring.
struct cMine {
    std::uint8_t team = 0;           // the team of the player who laid it
    float angle = 0;                 // degrees, unique among the mines
    std::uint8_t armed = 0;          // 0 while arming, 1 armed
    std::int32_t armingLeft = 2000;  // ms until it arms, never below 0
};

// A thrown flashbang.
struct cFlashbang {
    std::int32_t timeLeft = 7500; // ms until it ends for everybody
    std::uint8_t warned = 0;      // the thrower's early notice is done with
    std::uint8_t thrower = 0;     // player id
};

// A paddle on its way to the other side of the ring.
struct cTeleport {
    std::uint8_t playerId = 0;
    float angle = 0;             // the paddle's angle when it was used
    std::int32_t countdown = 50; // ms left in this phase
    std::int32_t phase = 0;      // 0..2; 1 while the paddle is gone
};

// Everything power-ups have put on the ring, in the order it was added.
struct cPowerUpEffects {
    std::list<cMine> mines;
    std::list<cFlashbang> flashbangs;
    std::list<cTeleport> teleports;
};
