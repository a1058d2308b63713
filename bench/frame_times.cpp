/*
 * Polls a page-flip counter on a background thread every 200 microseconds and records one time per
 * flip. take hands over the times gathered so far and summarises them. The constructor starts the
 * thread, the destructor sets stop_ and joins it, and mutex_ guards times_ between the two
 * threads.
 */
#include "bench/frame_times.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace bench {

using Clock = std::chrono::steady_clock;

FrameTimes::FrameTimes(std::function<std::uint64_t()> flips) : flips_(std::move(flips)), thread_([this] { poll(); }) {}

FrameTimes::~FrameTimes()
{
    stop_ = true;
    thread_.join();
}

void FrameTimes::poll()
{
    std::uint64_t count = flips_();
    Clock::time_point last = Clock::now();
    while (!stop_) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::uint64_t now = flips_();
        if (now == count)
            continue;
        const Clock::time_point at = Clock::now();
        // Flips closer than a poll share the time between them.
        const double each =
            std::chrono::duration<double, std::milli>(at - last).count() / static_cast<double>(now - count);
        {
            std::lock_guard lock(mutex_);
            // For example, three flips seen 6 ms after the last change add three times of 2 ms
            // each.
            times_.insert(times_.end(), now - count, each);
        }
        count = now;
        last = at;
    }
}

FrameTimes::Summary FrameTimes::take()
{
    std::vector<double> times;
    {
        std::lock_guard lock(mutex_);
        times.swap(times_);
    }
    Summary s;
    s.frames = times.size();
    if (times.empty())
        return s;
    std::sort(times.begin(), times.end());
    s.medianMs = times[times.size() / 2];
    // The 99th percentile is at index size*99/100, capped at the last index; with 10 times the
    // index is 9.
    s.p99Ms = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    s.longestMs = times.back();
    // The vector is sorted, so upper_bound finds the first time above twice the median, and every
    // time after it counts as slow.
    s.slowFrames = static_cast<std::size_t>(times.end() - std::upper_bound(times.begin(), times.end(), 2 * s.medianMs));
    return s;
}

} // namespace bench
