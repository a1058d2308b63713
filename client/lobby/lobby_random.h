#pragma once
// The program's generator has no lock; the lobby draws from the main thread
// and the chat thread, so each of its draws goes through this one.
#include <cstdint>

namespace lobby {

std::uint32_t drawRandom();

} // namespace lobby
