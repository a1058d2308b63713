#include "base/random.h"

#include <random>

namespace base {
namespace {

class EngineRandom : public Random {
public:
    std::uint32_t next() override { return static_cast<std::uint32_t>(engine_() & 0x7fffffffu); }
    void seed(std::uint64_t s) { engine_.seed(s); }

private:
    std::mt19937_64 engine_{1};
};

EngineRandom engineRandom;
Random* current = &engineRandom;

} // namespace

Random& randomSource() { return *current; }
void seedRandom(std::uint64_t seed) { engineRandom.seed(seed); }

ScopedRandom::ScopedRandom(Random& replacement) : previous_(current) { current = &replacement; }
ScopedRandom::~ScopedRandom() { current = previous_; }

} // namespace base
