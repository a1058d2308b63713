#include "base/peer_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/log.h"

namespace base {
namespace {

struct PeerSecond {
    std::uint64_t startMs = 0;
    int shown = 0;
    int held = 0;
};

std::mutex peersMutex;
std::unordered_map<std::string, PeerSecond> peers; // guarded by peersMutex
std::uint64_t lastSweepMs = 0;                      // guarded by peersMutex
thread_local std::string currentSource;             // set by PeerLogSource

// A clock that went back (a test's) ends the second as well.
bool over(const PeerSecond& second, std::uint64_t now) { return now < second.startMs || now >= second.startMs + 1000; }

void reportHeld(const std::string& address, const PeerSecond& second)
{
    if (second.held > 0)
        logf("... %d more messages from %s not shown\n", second.held, printable(address).c_str());
}

// Ends every second that is over. Holds peersMutex.
void sweep(std::uint64_t now)
{
    if (lastSweepMs != 0 && now >= lastSweepMs && now < lastSweepMs + 100)
        return;
    lastSweepMs = now;
    for (auto it = peers.begin(); it != peers.end();) {
        if (over(it->second, now)) {
            reportHeld(it->first, it->second);
            it = peers.erase(it);
        } else {
            ++it;
        }
    }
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
    const std::lock_guard lock(peersMutex);
    const std::uint64_t now = nowMs();
    sweep(now);
    PeerSecond& second = peers[std::string(address)];
    if (second.startMs == 0 || over(second, now)) {
        reportHeld(std::string(address), second);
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
    lastSweepMs = 0;
}

} // namespace base
