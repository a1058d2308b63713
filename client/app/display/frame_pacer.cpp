#include "client/app/display/frame_pacer.h"

#include <cstdlib>
#include <string>

#include "base/clock.h"

bool FramePacer::pacedByEnvironment()
{
    const char* unpaced = std::getenv("FLOECLASH_UNPACED");
    return !unpaced || std::string(unpaced).empty() || std::string(unpaced) == "0";
}

void FramePacer::passBegins() { passStart_ = base::nowMs(); }

void FramePacer::finishPass(const std::function<void()>& serve) const
{
    // Whole milliseconds on the clock: the pass has lasted its share once
    // elapsed x 120 reaches 1000.
    const auto due = [this] { return (base::nowMs() - passStart_) * passesPerSecond >= 1000; };
    do
        serve();
    while (paced_ && !due());
}
