#pragma once
// Console lines that a peer causes (a dropped message, a refused connection)
// are limited per peer address, so that nobody can flood the console: at most
// linesPerSecond in each second of an address; when lines were held back,
// "... <n> more messages from <address> not shown" follows when the next
// second starts. Lines of the server's own events go through base::logf.
#include <string_view>

namespace base {

inline constexpr int peerLinesPerSecond = 5;

// One console line (with its line end) caused by `address`. Without an
// address (a replay, a test calling a handler) the line is not limited.
void logPeer(std::string_view address, std::string_view line);
void logPeerf(std::string_view address, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Prints the "more messages" lines of seconds that have ended and forgets
// them; the programs call it from their loop, so the line follows in time
// even when the peer has gone quiet.
void flushPeerLog();

// Forgets every address's second without printing what it held back, so
// that a test case starts with a clean count whatever ran before it in the
// same process.
void resetPeerLog();

} // namespace base
