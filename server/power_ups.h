#pragma once
#include <cstdint>
#include <list>

class cServer;

// A mine on the paddle ring.
struct cMine {
    std::uint8_t team = 0;   // the team that laid it
    float angle = 0;         // degrees
    std::uint8_t armed = 0;  // 0 while arming, 1 armed
};

// The server's power-up state: what lies on the ring and what is in flight.
class cServerPowerUps {
public:
    explicit cServerPowerUps(cServer& server) : server_(server) {}

    std::list<cMine> mines;

    void reset() { mines.clear(); }

private:
    cServer& server_;
};
