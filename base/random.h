#pragma once
#include <cstdint>

namespace base {

// The program's random numbers. Draw sites take `random() % N`; tests install
// a scripted source with ScopedRandom.
class Random {
public:
    virtual ~Random() = default;
    // A value in 0..0x7fffffff.
    virtual std::uint32_t next() = 0;
};

Random& randomSource();
inline std::uint32_t random() { return randomSource().next(); }

// Seeds the production generator (the programs seed it from the clock at start).
void seedRandom(std::uint64_t seed);

class ScopedRandom {
public:
    explicit ScopedRandom(Random& replacement);
    ~ScopedRandom();
    ScopedRandom(const ScopedRandom&) = delete;
    ScopedRandom& operator=(const ScopedRandom&) = delete;

private:
    Random* previous_;
};

} // namespace base
