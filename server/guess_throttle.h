#pragma once
// Password guessing limited per address across connections: wrong join
// passwords and failed "/rcon" lines count together over a sliding window.
// From the maxFailures-th failure in the window on, every further guess from
// that address is refused without being compared, until the window holds
// fewer failures again. Refused guesses count as failures.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

class cGuessThrottle {
public:
    static constexpr std::uint64_t windowMs = 60000;
    static constexpr std::size_t maxFailures = 10;

    // Whether guesses from the address block are refused unseen at `nowMs`.
    bool throttled(const std::string& block, std::uint64_t nowMs);
    // Counts one failure; answers true when it is the one that starts the
    // throttle (the caller logs that once).
    bool addFailure(const std::string& block, std::uint64_t nowMs);
    void clear() { failures_.clear(); }

private:
    void forgetOld(std::deque<std::uint64_t>& times, std::uint64_t nowMs) const;

    // The times of the latest failures per block, at most maxFailures each.
    std::unordered_map<std::string, std::deque<std::uint64_t>> failures_;
};
