#include "base/clock.h"

#include <chrono>

namespace base {
namespace {

class SteadyClock : public Clock {
public:
    std::uint64_t nowMs() override
    {
        // Offset by one second so that no reading is ever 0, which callers
        // use as "not yet".
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
                   duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + 1000;
    }
};

SteadyClock steady;
Clock* current = &steady;

} // namespace

Clock& clock() { return *current; }
Clock& steadyClock() { return steady; }

ScopedClock::ScopedClock(Clock& replacement) : previous_(current) { current = &replacement; }
ScopedClock::~ScopedClock() { current = previous_; }

} // namespace base
