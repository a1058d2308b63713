#pragma once
// Power-ups: what a team's points buy (teleport, mines, flashbang), what is in
// flight on the ring, and the tick that counts it all down.
#include <cstddef>
#include <cstdint>
#include <list>

#include "net/session.h"
#include "protocol/power_up_items.h"

class cServer;
struct cNetPlayer;

// The server's power-ups. Only active while the server's powerUpsEnabled is set.
class cServerPowerUps : public cPowerUpEffects {
public:
    // A Login carries the mine count in one byte.
    static constexpr std::size_t maxMines = 255;

    explicit cServerPowerUps(cServer& server) : server_(server) {}

    // BuyPowerUp: spends up to 3 points of the team in play; asking while
    // holding a power-up uses it.
    void onBuyPowerUp(const net::Bytes& payload, const net::ConnectionHandle& connection);
    void onUsePowerUp(const net::Bytes& payload, const net::ConnectionHandle& connection);

    // Counts down teleports, flashbangs and mines by the time since the last
    // tick (or reset) and acts on what runs out. Once per server tick.
    void update();
    // Drops everything without a message; the tick counts from now.
    void reset();
    // A player has left the player table: its teleports are dropped and its
    // flashbangs send no early notice (its id may go to a newcomer). The
    // flashbangs still end for everybody; its mines stay.
    void playerLeft(std::uint8_t id);

    // Whether that player's paddle is gone from the ring (teleport phase 1):
    // it touches no paddle and sets off no mine.
    bool isTeleporting(std::uint8_t id) const;
    // Sets off an armed mine at `angle` on the first paddle in reach; whether
    // one was.
    bool checkMines(float angle);
    // The mine hits P: slower, a life less, a jump, a stun.
    void explodeMine(cNetPlayer& player, float mineAngle);
    // Moves P to the nearest free place to the opposite point of the ring.
    void teleportPlayer(cNetPlayer& player);
    // `angle`, stepped up by 0.0001 until no mine lies exactly there.
    float uniqueMineAngle(float angle) const;

    void sendFlashbang(std::uint8_t throwerId, std::uint8_t on);
    void sendTeleport(std::uint8_t playerId, std::uint8_t phase, float angle);
    void sendMine(std::uint8_t team, float angle, std::uint8_t armed);

private:
    // The sender's player while power-ups are on; null otherwise.
    cNetPlayer* playerOf(const net::ConnectionHandle& connection);
    void use(cNetPlayer& player);
    // Whether the effect went out; false when the use must be kept.
    bool startEffect(cNetPlayer& player);
    void updateTeleports(std::int64_t elapsed);
    void updateFlashbangs(std::int64_t elapsed);
    void updateMines(std::int64_t elapsed);
    void warnThrower(cFlashbang& flashbang);

    cServer& server_;
    std::uint64_t lastTick_ = 0;
};
