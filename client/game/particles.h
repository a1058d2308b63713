#pragma once
// Small images flying out from a point, growing or shrinking and fading as
// they live: elimination rings, mine blasts, the ball's trail, paddle sparks
// and lightning sparks. Each system is a fixed pool that never allocates
// while the game runs; an emission takes the lowest free slots and drops
// what does not fit.
#include <array>
#include <cstdint>
#include <optional>

#include "client/app/display/graphics.h"

class cClientDemo;

struct Particle {
    float x = 0, y = 0;
    float vx = 0, vy = 0; // pixels per second
    float angle = 0;      // drawing rotation, degrees
    float rotationSpeed = 0;
    float speed = 0;
    float scale = 1, scaleStart = 1, scaleEnd = 1;
    float lifeLeft = 0, lifeTotal = 0; // seconds
    Argb colour = 0, colourStart = 0, colourEnd = 0;
    bool oriented = false; // the angle follows the direction of motion
    int image = 0;
    Origin origin = Origin::Center;
    bool alive = false;
};

class cParticleSystem {
public:
    static constexpr std::size_t capacity = 1000;

    cParticleSystem() = default;
    virtual ~cParticleSystem() = default;
    cParticleSystem(const cParticleSystem&) = delete;
    cParticleSystem& operator=(const cParticleSystem&) = delete;

    // Emits `count` particles of the system's own kind; the base emits none.
    virtual void emit(int count, int x, int y, int direction);
    // Advances every live particle by the time since the last update (the
    // replay's speed applied; nothing while it is paused). The first update
    // only notes the time.
    void update(const cClientDemo& replay);
    void draw();

    std::size_t alive() const;
    const std::array<Particle, capacity>& slots() const { return slots_; }

protected:
    // The lowest free slot from `from` on, or null when the pool is full.
    Particle* freeSlot(std::size_t& from);

private:
    std::array<Particle, capacity> slots_{};
    std::array<Sprite, capacity> batch_{};
    std::optional<std::uint64_t> lastUpdate_;
};

// Elimination rings (type 0), mine explosions (1) and the ball's trail (2).
class cExplosionParticles : public cParticleSystem {
public:
    // `trailHeading` is the ball's course in radians (type 2 only).
    void explode(int x, int y, int type, double trailHeading = 0);
};

class cSparkParticles : public cParticleSystem {
public:
    // 3 x count sparks; direction in whole degrees, 0 = every direction.
    void spray(int count, int x, int y, int direction, float strength);
};

class cLightningParticles : public cParticleSystem {
public:
    void emit(int count, int x, int y, int direction) override;
};
