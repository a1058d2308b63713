#include <gtest/gtest.h>

#include "base/clock.h"
#include "client/app/display/frame_pacer.h"

namespace {

// The main loop's passes over a clock that moves only as the passes spend
// time: drawing takes `drawMs`, serving events waits 1 ms unless an event
// cuts the wait short.
struct Loop {
    explicit Loop(bool paced) : pacer(paced) {}

    // One pass; returns how often it served events.
    int pass(int drawMs, bool eventsArriveAtOnce = false)
    {
        int serves = 0;
        pacer.passBegins();
        clock.advance(drawMs);
        pacer.finishPass([&] {
            ++serves;
            if (!eventsArriveAtOnce)
                clock.advance(1);
        });
        return serves;
    }

    base::ManualClock clock;
    base::ScopedClock scope{clock};
    FramePacer pacer;
};

TEST(FramePacer, PassesOfEveryLengthMakeAtMost120ASecond)
{
    for (int drawMs : {0, 1, 3, 7, 8}) {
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
    EXPECT_EQ(loop.pass(2), 7);
    // A slow pass still serves events once.
    EXPECT_EQ(loop.pass(20), 1);
}

TEST(FramePacer, EventsThatEndAWaitEarlyDoNotEndThePass)
{
    Loop loop(true);
    int calls = 0;
    loop.pacer.passBegins();
    loop.pacer.finishPass([&] {
        // Every fourth call the clock moves on a millisecond; the others return at once.
        if (++calls % 4 == 0)
            loop.clock.advance(1);
    });
    EXPECT_EQ(calls, 9 * 4);
}

TEST(FramePacer, UnpacedEveryPassServesOnce)
{
    Loop loop(false);
    EXPECT_EQ(loop.pass(0), 1);
    EXPECT_EQ(loop.pass(0, true), 1);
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
