#pragma once
// Frames per second over the program's clock, counted once per pass of the
// main loop: when a whole second has passed since the count began, the frames
// counted become the rate and the count begins again.
#include <cstdint>

class FrameRateCounter {
public:
    // Begins counting now; the rate is 0 until the first second is over.
    FrameRateCounter();

    // One pass of the main loop done.
    void countFrame();
    // The frames of the last whole second counted.
    int fps() const { return fps_; }

private:
    std::uint64_t countStart_;
    int frames_ = 0;
    int fps_ = 0;
};
