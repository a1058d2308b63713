#pragma once
#include <cstdint>
#include <unordered_map>

// Limits discovery replies, so that datagrams with forged senders cannot turn
// the responder into a reflector: at most one reply per source address per
// 100 ms, and at most 50 replies per second in all. Only replies leave an
// entry, and entries are forgotten after a second, so the table stays small.
class cDiscoveryRateLimit {
public:
    // Whether a reply to `source` (an IPv4 address) may go at `nowMs`; a
    // reply allowed is counted.
    bool allow(std::uint32_t source, std::uint64_t nowMs);

    static constexpr std::uint64_t perSourceMs = 100;
    static constexpr std::int64_t repliesPerSecond = 50;

private:
    void forgetOld(std::uint64_t nowMs);
    void refill(std::uint64_t nowMs);

    std::unordered_map<std::uint32_t, std::uint64_t> lastReply_;
    // Thousandths of a reply: a second refills repliesPerSecond whole ones.
    std::int64_t budget_ = repliesPerSecond * 1000;
    std::uint64_t refilledAt_ = 0;
};
