#include "base/random.h"
#include "server/server.h"

namespace {

constexpr int maxPlacementDraws = 100;

// A random paddle angle on the ring: 0.0 to 359.8 in steps of 0.1 degrees.
float randomRingAngle() { return static_cast<float>(base::random() % 3599) * 0.1f; }

} // namespace

void cServer::placeJoiningPaddle(cNetPlayer& player, std::uint8_t team)
{
    int others = 0;
    float otherAngle = 0;
    forEachPlayer([&](const cNetPlayer& p) {
        if (&p != &player && p.team != 0) {
            ++others;
            otherAngle = p.angle;
        }
    });
    if (others == 0) {
        player.angle = randomRingAngle();
    } else if (others == 1) {
        // Opposite the other paddle; a sum of exactly 360 stays.
        player.angle = otherAngle + 180.0f;
        if (player.angle > 360.0f)
            player.angle -= 360.0f;
    } else {
        placePaddle(player, team);
    }
}

void cServer::placePaddle(cNetPlayer& player, std::uint8_t team)
{
    for (int draw = 0; draw < maxPlacementDraws; ++draw) {
        player.angle = randomRingAngle();
        if (!touchesAnyAt(player, team, player.angle))
            return;
    }
}
