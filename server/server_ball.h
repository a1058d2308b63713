#pragma once
#include <cstdint>

#include "server/geometry.h"

class cServer;

// The one ball of a game, owned by the server and reset in place.
struct cServerBall {
    std::uint8_t teamInPlay = 0; // 0 = none, 1..4
    std::int16_t points = 0;     // 0..10
    double serveDelay = 0;       // seconds until the serve; <= 0 = none pending
    double x = 512, y = 384;
    cVector2 velocity;           // 1.0 = 200 pixels per second
    double centerX = 512, centerY = 384;
    cVector2 relativePosition;
    double previousX = 0, previousY = 0;
    double previousDistance = 0;
    double hitOffset = 0;
    cServer* server = nullptr;   // not owned

    void init() { *this = cServerBall{}; }
};
