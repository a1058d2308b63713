/*
 * Applies one global budget and a per-source 100 ms gap to discovery replies. allow() first drops
 * old sources and refills the budget, then checks the gap before spending 1000 thousandths.
 */
#include "server/announcer_rate_limit.h"

#include <algorithm>

bool cDiscoveryRateLimit::allow(std::uint32_t source, std::uint64_t nowMs)
{
    forgetOld(nowMs);
    refill(nowMs);
    const auto last = lastReply_.find(source);
    if (last != lastReply_.end() && nowMs < last->second + perSourceMs)
        return false;
    if (budget_ < 1000)
        return false;
    budget_ -= 1000;
    lastReply_[source] = nowMs;
    return true;
}

void cDiscoveryRateLimit::forgetOld(std::uint64_t nowMs)
{
    for (auto it = lastReply_.begin(); it != lastReply_.end();) {
        if (nowMs >= it->second + 1000)
            it = lastReply_.erase(it);
        else
            ++it;
    }
}

void cDiscoveryRateLimit::refill(std::uint64_t nowMs)
{
    if (nowMs <= refilledAt_)
        return;
    // Elapsed time is capped at a second: 20 ms adds 20 × 50 = 1000, one reply, and the sum stops
    // at the full budget of 50 replies.
    const std::uint64_t elapsed = std::min<std::uint64_t>(nowMs - refilledAt_, 1000);
    budget_ = std::min(budget_ + static_cast<std::int64_t>(elapsed) * repliesPerSecond, repliesPerSecond * 1000);
    refilledAt_ = nowMs;
}
