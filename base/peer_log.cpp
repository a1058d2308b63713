#include "base/peer_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/address_block.h"
#include "base/clock.h"
#include "base/log.h"

namespace base {
namespace {

struct PeerSecond {
    std::uint64_t startMs = 0;
    int shown = 0;
    int held = 0;
};

// Lines held back in seconds that have ended and not told yet: one summary
// line a second tells them all, however many blocks held lines back.
struct HeldLines {
    std::uint64_t count = 0;
    std::string first; // the block named in the summary
    bool others = false;
};

std::mutex peersMutex;
std::unordered_map<std::string, PeerSecond> peers; // per block, guarded by peersMutex
HeldLines held;                                     // guarded by peersMutex
std::optional<std::uint64_t> lastSummaryMs;         // guarded by peersMutex
std::uint64_t lastSweepMs = 0;                      // guarded by peersMutex
thread_local std::string currentSource;             // set by PeerLogSource

// A clock that went back (a test's) ends the second as well.
bool over(std::uint64_t startMs, std::uint64_t now) { return now < startMs || now >= startMs + 1000; }

void holdBack(const std::string& block, const PeerSecond& second)
{
    if (second.held == 0)
        return;
    if (held.count == 0)
        held.first = block;
    else if (block != held.first)
        held.others = true;
    held.count += static_cast<std::uint64_t>(second.held);
}

void tellHeld(std::uint64_t now)
{
    if (held.count == 0 || (lastSummaryMs && !over(*lastSummaryMs, now)))
        return;
    logf("... %llu more messages from %s%s not shown\n", static_cast<unsigned long long>(held.count),
         printable(held.first).c_str(), held.others ? " and other addresses" : "");
    held = {};
    lastSummaryMs = now;
}

// Ends every second that is over and tells what the seconds held back when
// a summary is due. Holds peersMutex.
void sweep(std::uint64_t now)
{
    if (lastSweepMs != 0 && now >= lastSweepMs && now < lastSweepMs + 100)
        return;
    lastSweepMs = now;
    for (auto it = peers.begin(); it != peers.end();) {
        if (over(it->second.startMs, now)) {
            holdBack(it->first, it->second);
            it = peers.erase(it);
        } else {
            ++it;
        }
    }
    tellHeld(now);
}

} // namespace

void logPeer(std::string_view address, std::string_view line)
{
    if (address.empty())
        address = currentSource;
    if (address.empty()) {
        logText(line);
        return;
    }
    const std::string block = addressBlock(address);
    const std::lock_guard lock(peersMutex);
    const std::uint64_t now = nowMs();
    sweep(now);
    PeerSecond& second = peers[block];
    if (second.startMs == 0 || over(second.startMs, now)) {
        holdBack(block, second);
        tellHeld(now);
        second = PeerSecond{now, 0, 0};
    }
    if (second.shown < peerLinesPerSecond) {
        ++second.shown;
        logText(line);
    } else {
        ++second.held;
    }
}

void logPeerf(std::string_view address, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatv(format, args);
    va_end(args);
    if (!text.empty())
        logPeer(address, text);
}

void flushPeerLog()
{
    const std::lock_guard lock(peersMutex);
    sweep(nowMs());
}

PeerLogSource::PeerLogSource(std::string source) : previous_(std::exchange(currentSource, std::move(source))) {}

PeerLogSource::~PeerLogSource() { currentSource = std::move(previous_); }

void resetPeerLog()
{
    const std::lock_guard lock(peersMutex);
    peers.clear();
    held = {};
    lastSummaryMs.reset();
    lastSweepMs = 0;
}

} // namespace base
