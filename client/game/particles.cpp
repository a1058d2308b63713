/*
 * Runs fixed pools of particles. Each emitter fills the lowest free slots with particles whose
 * lifetime, speed, direction, scales and colours depend on its kind. update() ages every live
 * particle and moves its look from end towards start by the share of life left. draw() hands the
 * live ones to the renderer in runs of the same image. A particle dies when its life runs out, and
 * its slot goes to the next emission. The first update() only records the time, so nothing moves
 * before the second call.
 */
#include "client/game/particles.h"

#include <cmath>
#include <span>

#include "base/clock.h"
#include "base/random.h"
#include "client/replays/demo.h"

namespace {

constexpr int explosionImage = 15;
constexpr int sparkImage = 14;
constexpr int lightningImage = 35;
constexpr double degreesToRadians = 0.017453292519943295;

// A value from 0 to n - 1; n must be positive.
int rnd(int n) { return static_cast<int>(base::random() % static_cast<std::uint32_t>(n)); }

// Alpha in the top byte, then red, green and blue.
Argb argb(int a, int r, int g, int b)
{
    return static_cast<Argb>(a) << 24 | static_cast<Argb>(r) << 16 | static_cast<Argb>(g) << 8 |
           static_cast<Argb>(b);
}

int channel(Argb c, int shift) { return static_cast<int>((c >> shift) & 0xff); }

// f is the share of life left: 1 gives start, 0 gives end. For a channel with start 200 and end 0,
// f = 0.5 gives (200 - 0) * 0.5 + 0 = 100. Each result is clamped to 0..255.
Argb blend(Argb start, Argb end, float f)
{
    Argb out = 0;
    for (int shift : {24, 16, 8, 0}) {
        const int s = channel(start, shift), e = channel(end, shift);
        const int v = static_cast<int>(static_cast<float>(s - e) * f) + e;
        out |= static_cast<Argb>(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
    }
    return out;
}

void setVelocity(Particle& p, double angleDegrees)
{
    const double a = angleDegrees * degreesToRadians;
    p.vx = static_cast<float>(p.speed * std::cos(a));
    p.vy = static_cast<float>(p.speed * std::sin(a));
}

} // namespace

void cParticleSystem::emit(int, int, int, int) {}

// `from` is left on the slot it returns, not past it. The caller must mark that slot alive before
// asking again, or the same slot comes back. Keeping `from` lets one emission resume its scan
// instead of starting over at slot 0.
Particle* cParticleSystem::freeSlot(std::size_t& from)
{
    for (; from < capacity; ++from)
        if (!slots_[from].alive)
            return &slots_[from];
    return nullptr;
}

std::size_t cParticleSystem::alive() const
{
    std::size_t n = 0;
    for (const Particle& p : slots_)
        n += p.alive ? 1 : 0;
    return n;
}

void cParticleSystem::update(const cClientDemo& replay)
{
    const std::uint64_t now = base::nowMs();
    const std::optional<std::uint64_t> last = lastUpdate_;
    lastUpdate_ = now;
    if (!last)
        return;
    // A clock reading earlier than the last one counts as no time passed, not as a huge step.
    const std::int64_t elapsed = static_cast<std::int64_t>(now - *last);
    float dt = static_cast<float>(elapsed < 0 ? 0 : elapsed) * 0.001f;
    // While a replay plays, time runs at the replay's speed; a pause freezes every particle.
    if (replay.playing())
        dt = replay.paused ? 0.0f : static_cast<float>(dt * replay.speed);
    for (Particle& p : slots_) {
        if (!p.alive)
            continue;
        p.lifeLeft -= dt;
        if (p.lifeLeft <= 0) {
            p.alive = false;
            continue;
        }
        // Runs from 1 at birth down towards 0. For example, scaleStart 2.3, scaleEnd 0.01 and f =
        // 0.5 give 0.01 + 0.5 * 2.29 = 1.155.
        const float f = p.lifeLeft / p.lifeTotal;
        // When start and end scales are equal, the scale keeps whatever value it was given.
        if (p.scaleStart != p.scaleEnd)
            p.scale = p.scaleEnd + f * (p.scaleStart - p.scaleEnd);
        p.colour = blend(p.colourStart, p.colourEnd, f);
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        // atan2 gives radians; dividing by degreesToRadians turns them into degrees for drawing.
        if (p.oriented)
            p.angle = static_cast<float>(std::atan2(p.vy, p.vx) / degreesToRadians);
        else
            p.angle += p.rotationSpeed * dt;
    }
}

// batch_ has one entry per slot, so a run can never overflow it. Runs follow slot order, so
// particles of different images that alternate in the pool split into more runs.
void cParticleSystem::draw()
{
    // Handed over together, a run of one image at a time.
    std::size_t gathered = 0;
    int image = 0;
    for (const Particle& p : slots_) {
        if (!p.alive)
            continue;
        if (gathered > 0 && p.image != image) {
            graphics().drawSprites(image, std::span(batch_.data(), gathered));
            gathered = 0;
        }
        image = p.image;
        Sprite& s = batch_[gathered++];
        s.x = static_cast<int>(p.x);
        s.y = static_cast<int>(p.y);
        s.look = lookOf(p.colour);
        s.look.angle = p.angle;
        s.look.scaleX = s.look.scaleY = p.scale;
        s.look.origin = p.origin;
    }
    if (gathered > 0)
        graphics().drawSprites(image, std::span(batch_.data(), gathered));
}

void cExplosionParticles::explode(int x, int y, int type, double trailHeading)
{
    // Type 0 gives 200 to 399 particles, type 1 gives 150 to 249, any other type exactly one. The
    // loop stops early once the pool is full.
    const int count = type == 0 ? 200 + rnd(200) : type == 1 ? 150 + rnd(100) : 1;
    std::size_t from = 0;
    for (int i = 0; i < count; ++i) {
        Particle* slot = freeSlot(from);
        if (!slot)
            return;
        Particle p;
        p.x = static_cast<float>(x);
        p.y = static_cast<float>(y);
        p.image = explosionImage;
        p.origin = Origin::Center;
        // Type 0 starts from 0.03 and the others from 0.3, plus 0.2 * (0..299), that is 0 to 59.8
        // more.
        p.speed = static_cast<float>((type == 0 ? 0.03 : 0.3) + 0.2 * rnd(300));
        if (type == 2) {
            // Against the course, folded into [0, 2 pi), read as degrees.
            double heading = std::fmod(-trailHeading, 2 * 3.141592653589793);
            if (heading < 0)
                heading += 2 * 3.141592653589793;
            // The spread is -20 to +19.99 around the folded heading. For trailHeading 1, fmod(-1,
            // 2 pi) + 2 pi ≈ 5.283, so the angle lies between about -14.7 and 25.3.
            p.angle = static_cast<float>(heading - 20 + rnd(4000) * 0.01);
        } else {
            p.angle = static_cast<float>(rnd(360));
        }
        // Lifetimes in seconds: 2 for type 0, 1 for type 1, 0.7 otherwise. Only type 0 shrinks to
        // 0.01; the others shrink to 0.001.
        p.lifeLeft = p.lifeTotal = type == 0 ? 2.0f : type == 1 ? 1.0f : 0.7f;
        p.scale = p.scaleStart = type == 0 ? 2.3f : type == 1 ? 2.0f : 1.0f;
        p.scaleEnd = type == 0 ? 0.01f : 0.001f;
        const int r1 = rnd(55), r2 = rnd(55), r3 = rnd(55);
        p.colour = p.colourStart = argb(255, 200 + r3, 200 + r2, r1);
        const int r4 = rnd(55), r5 = rnd(30), r6 = rnd(100);
        p.colourEnd = argb(20 + r4, 255, r6, r5);
        // Between -50 and 49 degrees per second.
        p.rotationSpeed = static_cast<float>(rnd(100) - 50);
        // The velocity takes the spread angle first; for the trail, the drawing angle is only
        // randomised afterwards.
        setVelocity(p, p.angle);
        if (type == 2)
            p.angle = static_cast<float>(rnd(360));
        p.alive = true;
        *slot = p;
    }
}

void cSparkParticles::spray(int count, int x, int y, int direction, float strength)
{
    std::size_t from = 0;
    for (int i = 0; i < 3 * count; ++i) {
        Particle* slot = freeSlot(from);
        if (!slot)
            return;
        Particle p;
        p.x = static_cast<float>(x);
        p.y = static_cast<float>(y);
        p.image = sparkImage;
        p.origin = Origin::CenterLeft;
        // Life and sizes grow in proportion to strength. Sparks with a direction live 0.06 *
        // strength seconds, sparks in every direction 0.08 * strength.
        p.lifeLeft = p.lifeTotal = strength * (direction != 0 ? 0.06f : 0.08f);
        p.scale = p.scaleStart = strength * 0.025f;
        p.scaleEnd = strength * 0.01f;
        // On average one spark in five takes the first colour pair.
        if (rnd(5) == 1) {
            p.colourStart = argb(255, 255, 255, 255);
            p.colourEnd = argb(50, 49, 156, 255);
        } else {
            p.colourStart = argb(255, 252, 255, 29);
            p.colourEnd = argb(50, 255, 100, 20);
        }
        p.colour = p.colourStart;
        // A set direction spreads from direction - 30 to direction + 9.9 (rnd(400) * 0.1 is 0 to
        // 39.9).
        p.angle = direction != 0 ? static_cast<float>(direction - 30 + rnd(400) * 0.1) : static_cast<float>(rnd(360));
        // strength times 10 to 24.9.
        p.speed = strength * static_cast<float>(rnd(150) + 100) * 0.1f;
        setVelocity(p, p.angle);
        p.alive = true;
        *slot = p;
    }
}

void cLightningParticles::emit(int count, int x, int y, int direction)
{
    std::size_t from = 0;
    for (int i = 0; i < count; ++i) {
        Particle* slot = freeSlot(from);
        if (!slot)
            return;
        Particle p;
        p.x = static_cast<float>(x);
        p.y = static_cast<float>(y);
        // Oriented: update() turns the image along its motion instead of spinning it.
        p.oriented = true;
        p.image = lightningImage;
        p.origin = Origin::CenterLeft;
        p.lifeLeft = p.lifeTotal = 2.0f;
        p.scaleEnd = 0.15f;
        // scale and scaleStart are drawn separately, each 0.3 to about 0.963, so the drawn size
        // can jump on the first update.
        p.scale = static_cast<float>(0.3 + rnd(200) * 0.0033333334);
        p.scaleStart = static_cast<float>(0.3 + rnd(200) * 0.0033333334);
        // From direction - 10 to direction + 14.95, at 30 to 129 pixels per second.
        p.angle = static_cast<float>(direction - 10 + rnd(500) * 0.05);
        p.speed = static_cast<float>(30 + rnd(100));
        p.colour = p.colourStart = argb(220, 226, 226, 226);
        p.colourEnd = argb(20, 5, 5, 5);
        setVelocity(p, p.angle);
        p.alive = true;
        *slot = p;
    }
}
