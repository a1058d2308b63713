#pragma once
// The times between a game program's page flips, as a thread of the
// benchmark sees its flip count change: polled every 0.2 ms, fine enough to
// tell a frame that took twice as long as the usual ones.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

class FrameTimes {
public:
    struct Summary {
        std::size_t frames = 0;
        double medianMs = 0;
        double p99Ms = 0;
        double longestMs = 0;
        std::size_t slowFrames = 0; // longer than twice the median: a frame lost
    };

    // `flips` reads the flip count; it is called from the polling thread.
    explicit FrameTimes(std::function<std::uint64_t()> flips);
    ~FrameTimes();
    FrameTimes(const FrameTimes&) = delete;
    FrameTimes& operator=(const FrameTimes&) = delete;

    // The frames that ended since the last call.
    Summary take();

private:
    void poll();

    std::function<std::uint64_t()> flips_;
    std::mutex mutex_;
    std::vector<double> times_; // ms, under mutex_
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace bench
