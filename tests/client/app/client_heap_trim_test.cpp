#include <gtest/gtest.h>


#include "base/clock.h"
#include "client/app/display/heap_trim.h"

namespace {

constexpr std::size_t MB = std::size_t{1} << 20;
constexpr std::size_t much = HeapTrim::thresholdBytes;

// A heap whose free and resident memory the test sets; a trim hands back the
// free memory that is resident.
struct FakeHeap {
    std::size_t free = 0;
    std::size_t resident = 200 * MB;
    std::size_t residentFree = 0; // of `free`, what is still resident
    int trims = 0;

    HeapTrim::Heap heap()
    {
        return {[this] { return free; }, [this] { return resident; },
                [this] {
                    ++trims;
                    resident -= residentFree;
                    residentFree = 0;
                }};
    }
    // A busy scene: `bytes` taken from the system and freed again.
    void busy(std::size_t bytes)
    {
        resident += bytes;
        free += bytes;
        residentFree += bytes;
    }
};

// Passes of a minute's play at 60 a second.
void playAMinute(HeapTrim& trim, base::ManualClock& clock)
{
    for (int pass = 0; pass < 60 * 60; ++pass) {
        trim.pass();
        clock.advance(pass % 3 == 0 ? 16 : 17);
    }
}

// A heap that always has much to give back is trimmed once every interval,
// neither at every pass nor never.
TEST(HeapTrim, TrimsOnceAnIntervalWhateverThePassRate)
{
    base::ManualClock clock;
    base::ScopedClock scope(clock);
    int trims = 0;
    std::size_t resident = 0;
    // Every reading finds the memory grown by much again.
    HeapTrim trim({[] { return much; }, [&] { return resident += much; }, [&] { ++trims; }});
    playAMinute(trim, clock);
    EXPECT_EQ(trims, static_cast<int>(60'000 / HeapTrim::intervalMs) - 1);

    // A pass that took long (a stall) is followed by one trim, not several.
    clock.advance(3 * HeapTrim::intervalMs);
    trim.pass();
    trim.pass();
    EXPECT_EQ(trims, static_cast<int>(60'000 / HeapTrim::intervalMs));
}

// Only much to give back is handed back: a free heap that is not resident
// (handed back before) or resident memory that is in use is not.
TEST(HeapTrim, TrimsOnlyWhenMuchFreeMemoryIsResident)
{
    struct Case {
        const char* name;
        std::size_t free;         // before the minute of play
        std::size_t grownInUse;   // resident memory taken and kept in use
        std::size_t busy;         // taken and freed in a busy scene
        int trims;
    };
    const Case cases[] = {
        {"steady play with its own free memory", much - MB, 0, 0, 0},
        {"much free, already handed back", 3 * much, 0, 0, 0},
        {"much grown, all in use", 0, 3 * much, 0, 0},
        {"a busy scene just under the threshold", 0, 0, much - MB, 0},
        {"a busy scene", 0, 0, much, 1},
        {"a busy scene into memory handed back before", 3 * much, 0, much, 1},
        {"grown in use, then a busy scene under the threshold", 0, much, much / 2, 0},
        {"grown in use, then a busy scene", 0, much, much, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::ManualClock clock;
        base::ScopedClock scope(clock);
        FakeHeap heap;
        heap.free = c.free;
        HeapTrim trim(heap.heap());
        trim.pass();
        heap.resident += c.grownInUse;
        heap.busy(c.busy);
        playAMinute(trim, clock);
        EXPECT_EQ(heap.trims, c.trims);
    }
}

// The resident memory counts from its lowest point since the last trim: what
// a busy scene took after memory was given back elsewhere is still seen.
TEST(HeapTrim, GrowthCountsFromTheLowestResidentMemory)
{
    base::ManualClock clock;
    base::ScopedClock scope(clock);
    FakeHeap heap;
    HeapTrim trim(heap.heap());
    trim.pass();
    heap.resident -= much; // a large block returned on its own
    clock.advance(HeapTrim::intervalMs);
    trim.pass();
    heap.busy(much);
    playAMinute(trim, clock);
    EXPECT_EQ(heap.trims, 1);
    // Once handed back, the same free heap is not handed back again.
    playAMinute(trim, clock);
    EXPECT_EQ(heap.trims, 1);
}

} // namespace
