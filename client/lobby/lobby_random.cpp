/*
 * Draws from the program's unlocked generator while holding one function-local mutex.
 */
#include "client/lobby/lobby_random.h"

#include <mutex>

#include "base/random.h"

namespace lobby {

std::uint32_t drawRandom()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    return base::random();
}

} // namespace lobby
