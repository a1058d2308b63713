// Stop signals: the first asks the loop to stop, a second one ends the
// process at once; a signal not asked for keeps its default.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "base/stop_signals.h"

namespace {

TEST(StopSignals, TheFirstSignalAsksToStopTheSecondEndsTheProcess)
{
    for (const int stopSignal : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                if (!installStopSignals({SIGINT, SIGTERM}) || stopRequested())
                    ::_exit(2);
                std::raise(stopSignal);
                if (!stopRequested())
                    ::_exit(3);
                std::raise(stopSignal);
                ::_exit(0); // reached only when the second signal was ignored
            },
            testing::KilledBySignal(stopSignal), "")
            << stopSignal;
    }
}

} // namespace
