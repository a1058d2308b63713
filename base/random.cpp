/*
 * Supplies the program's random numbers through a replaceable pointer: a 64-bit Mersenne Twister
 * serves by default, ScopedRandom swaps in another source and restores the previous one, and
 * startSeed mixes wall time, process id and random-device bits into one seed.
 */
#include "base/random.h"

#include <chrono>
#include <random>
#include <unistd.h>

namespace base {
namespace {

class EngineRandom : public Random {
public:
    // The mask keeps the low 31 bits, which gives the range 0..0x7fffffff that Random promises.
    std::uint32_t next() override { return static_cast<std::uint32_t>(engine_() & 0x7fffffffu); }
    void seed(std::uint64_t s) { engine_.seed(s); }

private:
    // Until seedRandom is called, the engine starts from seed 1, so every run draws the same
    // numbers.
    std::mt19937_64 engine_{1};
};

EngineRandom engineRandom;
Random* current = &engineRandom;

} // namespace

Random& randomSource() { return *current; }
// This seeds the built-in engine even while a ScopedRandom has replaced it.
void seedRandom(std::uint64_t seed) { engineRandom.seed(seed); }

namespace {

// splitmix64's finaliser: every input bit reaches every output bit.
std::uint64_t finalise(std::uint64_t z)
{
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::uint64_t mixSeed(std::uint64_t wallNs, std::uint64_t pid, std::uint64_t device)
{
    return finalise(finalise(finalise(wallNs) ^ pid) ^ device);
}

} // namespace

std::uint64_t startSeed()
{
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    std::uint64_t device = 0;
    try {
        std::random_device source;
        device = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    } catch (...) {
        // No random device: time and process id still differ between runs.
    }
    return mixSeed(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count()),
                   static_cast<std::uint64_t>(::getpid()), device);
}

ScopedRandom::ScopedRandom(Random& replacement) : previous_(current) { current = &replacement; }
ScopedRandom::~ScopedRandom() { current = previous_; }

} // namespace base
