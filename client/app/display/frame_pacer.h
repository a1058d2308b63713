#pragma once
// Keeps the main loop to at most 120 passes a second: after the flip, the
// rest of the pass is spent serving events (window, input, network) until
// 1000/120 ms have passed since the pass began. The game's own steps follow
// the clock, so only the drawing rate changes.
#include <cstdint>
#include <functional>

class FramePacer {
public:
    static constexpr int passesPerSecond = 120;

    // Unpaced, every pass serves events once, as it always did.
    explicit FramePacer(bool paced) : paced_(paced) {}

    // Off when the environment variable FLOECLASH_UNPACED is set and not "0";
    // only the idle-frame benchmark sets it, for its baseline.
    static bool pacedByEnvironment();

    bool paced() const { return paced_; }

    // Called first in every pass (reads the program's clock).
    void passBegins();
    // Called after the flip. `serve` delivers pending events, waiting at most
    // 1 ms for one (the library's event delivery waits for its events only
    // when given time to); it runs at least once, then again until the pass
    // has lasted its share of a second, so no event waits longer than 1 ms.
    void finishPass(const std::function<void()>& serve) const;

private:
    bool paced_;
    std::uint64_t passStart_ = 0;
};
