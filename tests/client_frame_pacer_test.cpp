#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "client/frame_pacer.h"

namespace {

// The main loop's passes over a clock that moves only as the passes spend
// time: drawing takes `drawMs`, serving events waits the time it is given
// unless an event cuts the wait short.
struct Loop {
    explicit Loop(bool paced) : pacer(paced) {}

    // One pass; returns the waits asked of the event service.
    std::vector<int> pass(int drawMs, bool eventsArriveAtOnce = false)
    {
        std::vector<int> waits;
        pacer.passBegins();
        clock.advance(drawMs);
        pacer.finishPass([&](int maxWaitMs) {
            waits.push_back(maxWaitMs);
            if (!eventsArriveAtOnce)
                clock.advance(maxWaitMs);
        });
        return waits;
    }

    base::ManualClock clock;
    base::ScopedClock scope{clock};
    FramePacer pacer;
};

TEST(FramePacer, PassesOfEveryLengthMakeAtMost120ASecond)
{
    for (int drawMs : {0, 1, 3, 8}) {
        Loop loop(true);
        const std::uint64_t start = loop.clock.nowMs();
        int passes = 0;
        while (loop.clock.nowMs() - start < 1000) {
            const std::uint64_t before = loop.clock.nowMs();
            loop.pass(drawMs);
            EXPECT_GE((loop.clock.nowMs() - before) * 120, 1000u) << "draw " << drawMs;
            ++passes;
        }
        EXPECT_LE(passes, 120) << "draw " << drawMs;
        EXPECT_GE(passes, 100) << "draw " << drawMs; // and not much fewer
    }
}

TEST(FramePacer, TheWaitIsServedInSteps)
{
    Loop loop(true);
    // A quick pass waits out its rest 1 ms at a time, serving events in each.
    EXPECT_EQ(loop.pass(2), (std::vector<int>(7, 1)));
    // A slow pass still serves events once, without waiting.
    EXPECT_EQ(loop.pass(20), (std::vector<int>{0}));
}

TEST(FramePacer, EventsThatEndAWaitEarlyDoNotEndThePass)
{
    Loop loop(true);
    int calls = 0;
    loop.pacer.passBegins();
    loop.pacer.finishPass([&](int) {
        // Every fourth call the clock moves on a millisecond; the others return at once.
        if (++calls % 4 == 0)
            loop.clock.advance(1);
    });
    EXPECT_EQ(calls, 9 * 4);
}

TEST(FramePacer, UnpacedEveryPassServesOnceWithItsMillisecond)
{
    Loop loop(false);
    EXPECT_EQ(loop.pass(0), (std::vector<int>{1}));
    EXPECT_EQ(loop.pass(0, true), (std::vector<int>{1}));
}

TEST(FramePacer, OnlyTheBenchmarksSwitchTurnsPacingOff)
{
    struct Case {
        const char* value; // nullptr: unset
        bool paced;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"", true}, Case{"0", true}, Case{"1", false}}) {
        if (c.value)
            setenv("FLOECLASH_UNPACED", c.value, 1);
        else
            unsetenv("FLOECLASH_UNPACED");
        EXPECT_EQ(FramePacer::pacedByEnvironment(), c.paced) << (c.value ? c.value : "unset");
    }
    unsetenv("FLOECLASH_UNPACED");
}

} // namespace
