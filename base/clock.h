#pragma once
#include <atomic>
#include <cstdint>

namespace base {

// Monotonic milliseconds. One clock serves the whole program; tests install
// their own with ScopedClock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t nowMs() = 0;
};

// The program's clock (steady_clock unless a test replaced it).
Clock& clock();
// The steady clock itself, for a test that puts real time back over another.
Clock& steadyClock();
inline std::uint64_t nowMs() { return clock().nowMs(); }

// Replaces the program's clock for the lifetime of this object.
class ScopedClock {
public:
    explicit ScopedClock(Clock& replacement);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// A clock that moves only when told to. Other threads (the announcer) may
// read it while a test moves it.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::uint64_t startMs = 1000) : now_(startMs) {}
    std::uint64_t nowMs() override { return now_.load(); }
    void advance(std::uint64_t ms) { now_ += ms; }
    void set(std::uint64_t ms) { now_ = ms; }

private:
    std::atomic<std::uint64_t> now_;
};

} // namespace base
