#pragma once
// Console lines that a peer causes (a dropped message, a refused connection)
// are limited per block of addresses, the same block that the other
// per-address limits count (an IPv4 address, an IPv6 /64; see
// base/address_block.h), so that nobody can flood the console: at most
// peerLinesPerSecond in each second of a block. The lines held back are told
// in one line, "... <n> more messages from <block> not shown" (with "and
// other addresses" when more blocks held lines back), at most once a second
// for all blocks together. A replay's records count the same way, with the
// replay as their source (PeerLogSource). Lines of the server's own events
// go through base::logf.
#include <string>
#include <string_view>

namespace base {

inline constexpr int peerLinesPerSecond = 5;

// One console line (with its line end) caused by `address`. Without an
// address the line counts against the source that a PeerLogSource of this
// thread names; without either (a test calling a handler) it is not limited.
void logPeer(std::string_view address, std::string_view line);
void logPeerf(std::string_view address, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Ends the seconds that are over and prints the "more messages" line when
// one is due; the programs call it from their loop, so the line follows in
// time even when the peer has gone quiet.
void flushPeerLog();

// Forgets every block's second and the lines held back unprinted, so
// that a test case starts with a clean count whatever ran before it in the
// same process.
void resetPeerLog();

// While it lives, lines logged on this thread without an address count
// against `source` (for example "replay replays/Final.fcd"): a replay hands
// its records to the handlers that serve live traffic, whose lines name the
// sending connection's address, and a replay has none.
class PeerLogSource {
public:
    explicit PeerLogSource(std::string source);
    ~PeerLogSource();
    PeerLogSource(const PeerLogSource&) = delete;
    PeerLogSource& operator=(const PeerLogSource&) = delete;

private:
    std::string previous_;
};

} // namespace base
