/*
 * Counts passes of the main loop; once a full second of the program's clock has passed, the count
 * becomes the rate.
 */
#include "client/game/frame_rate_counter.h"

#include "base/clock.h"

FrameRateCounter::FrameRateCounter() : countStart_(base::nowMs()) {}

void FrameRateCounter::countFrame()
{
    const std::uint64_t now = base::nowMs();
    // The signed difference keeps a clock reading earlier than countStart_ negative, so such a
    // reading never ends the second.
    if (static_cast<std::int64_t>(now - countStart_) >= 1000) {
        fps_ = frames_;
        frames_ = 0;
        countStart_ = now;
    }
    ++frames_;
}
