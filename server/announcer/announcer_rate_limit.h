#pragma once
#include <cstdint>
#include <unordered_map>

// Limits discovery replies, so that datagrams with forged senders cannot turn
// the responder into a reflector: at most one reply per source address per
// 100 ms, and at most 50 replies per second to each block of sources (an
// IPv4 /24), so that a flood from many addresses of one block cannot starve
// the lobbies of another. Only replies leave entries, and entries are
// forgotten after a second, so the tables stay small.
class cDiscoveryRateLimit {
public:
    // Whether a reply to `source` (an IPv4 address in network byte order)
    // may go at `nowMs`; a reply allowed is counted.
    bool allow(std::uint32_t source, std::uint64_t nowMs);

    static constexpr std::uint64_t perSourceMs = 100;
    static constexpr std::int64_t repliesPerSecond = 50;

private:
    struct Budget {
        // Thousandths of a reply: a second refills repliesPerSecond whole ones.
        std::int64_t milliReplies = repliesPerSecond * 1000;
        std::uint64_t refilledAt = 0;
    };

    void forgetOld(std::uint64_t nowMs);

    std::unordered_map<std::uint32_t, std::uint64_t> lastReply_; // per source
    std::unordered_map<std::uint32_t, Budget> blocks_;           // per /24
    std::uint64_t sweptAt_ = 0;
};
