/*
 * Keeps failure timestamps per address block in deques, pruned lazily whenever a block is checked
 * or a failure is added.
 */
#include "server/guess_throttle.h"

#include <iterator>

void cGuessThrottle::forgetOld(std::deque<std::uint64_t>& times, std::uint64_t nowMs) const
{
    // Drops times outside the window and times after `nowMs` (a clock that went back). Example:
    // now 70000, front 9000 gives 61000 >= 60000, so it is dropped.
    while (!times.empty() && (nowMs < times.front() || nowMs - times.front() >= windowMs))
        times.pop_front();
}

bool cGuessThrottle::throttled(const std::string& block, std::uint64_t nowMs)
{
    const auto it = failures_.find(block);
    if (it == failures_.end())
        return false;
    forgetOld(it->second, nowMs);
    // An empty block is erased so the map shrinks again.
    if (it->second.empty()) {
        failures_.erase(it);
        return false;
    }
    return it->second.size() >= maxFailures;
}

bool cGuessThrottle::addFailure(const std::string& block, std::uint64_t nowMs)
{
    // Many addresses that guessed once long ago are forgotten now and then.
    if (failures_.size() > 4096) {
        for (auto it = failures_.begin(); it != failures_.end();) {
            forgetOld(it->second, nowMs);
            it = it->second.empty() ? failures_.erase(it) : std::next(it);
        }
    }
    std::deque<std::uint64_t>& times = failures_[block];
    forgetOld(times, nowMs);
    const bool wasThrottled = times.size() >= maxFailures;
    times.push_back(nowMs);
    if (times.size() > maxFailures)
        times.pop_front();
    // True only on the step into the throttle. With 9 held, the 10th gives true; the 11th finds
    // wasThrottled set and gives false.
    return !wasThrottled && times.size() >= maxFailures;
}
