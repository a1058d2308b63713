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

// Seeds the production generator.
void seedRandom(std::uint64_t seed);

// A seed for the start of a program: wall-clock time, the process id and the
// system's random device mixed, so that two programs started in the same
// millisecond after boot still draw differently.
std::uint64_t startSeed();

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
