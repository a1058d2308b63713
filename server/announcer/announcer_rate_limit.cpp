#include "server/announcer/announcer_rate_limit.h"

#include <algorithm>
#include <arpa/inet.h>

bool cDiscoveryRateLimit::allow(std::uint32_t source, std::uint64_t nowMs)
{
    forgetOld(nowMs);
    const auto last = lastReply_.find(source);
    if (last != lastReply_.end() && nowMs < last->second + perSourceMs)
        return false;

    const auto [entry, added] = blocks_.try_emplace(ntohl(source) >> 8);
    Budget& block = entry->second;
    if (added)
        block.refilledAt = nowMs;
    if (nowMs > block.refilledAt) {
        const std::uint64_t elapsed = std::min<std::uint64_t>(nowMs - block.refilledAt, 1000);
        block.milliReplies = std::min(block.milliReplies + static_cast<std::int64_t>(elapsed) * repliesPerSecond,
                                      repliesPerSecond * 1000);
        block.refilledAt = nowMs;
    }
    if (block.milliReplies < 1000)
        return false;
    block.milliReplies -= 1000;
    lastReply_[source] = nowMs;
    return true;
}

void cDiscoveryRateLimit::forgetOld(std::uint64_t nowMs)
{
    // Every 100 ms is enough: an entry that stays a little longer only holds
    // what a fresh one would.
    if (nowMs >= sweptAt_ && nowMs < sweptAt_ + perSourceMs)
        return;
    sweptAt_ = nowMs;
    std::erase_if(lastReply_, [nowMs](const auto& entry) { return nowMs >= entry.second + 1000; });
    // A block a second after its last refill has its whole budget again.
    std::erase_if(blocks_, [nowMs](const auto& entry) { return nowMs >= entry.second.refilledAt + 1000; });
}
