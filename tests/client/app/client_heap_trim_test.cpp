#include <gtest/gtest.h>

#include "base/clock.h"
#include "client/app/display/heap_trim.h"

namespace {

// Passes of a minute's play at 60 a second: the heap is trimmed once every
// interval, neither at every pass nor never.
TEST(HeapTrim, TrimsOnceAnIntervalWhateverThePassRate)
{
    base::ManualClock clock;
    base::ScopedClock scope(clock);
    int trims = 0;
    HeapTrim trim([&] { ++trims; });
    for (int pass = 0; pass < 60 * 60; ++pass) {
        trim.pass();
        clock.advance(pass % 3 == 0 ? 16 : 17);
    }
    EXPECT_EQ(trims, static_cast<int>(60'000 / HeapTrim::intervalMs) - 1);

    // A pass that took long (a stall) is followed by one trim, not several.
    clock.advance(3 * HeapTrim::intervalMs);
    trim.pass();
    trim.pass();
    EXPECT_EQ(trims, static_cast<int>(60'000 / HeapTrim::intervalMs));
}

} // namespace
