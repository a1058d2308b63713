// The pointer's place across warps, as the window's motion events tell it.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "client/app/input/pointer.h"

namespace {

// The events queued before a warp carry places measured before it: each
// counts from the event before it, and only the warp's own event is passed over.
TEST(PointerTrack, EveryMoveCountsOnceAcrossAWarp)
{
    PointerTrack t;
    t.reset(512, 384);
    t.moved(517, 384);
    EXPECT_TRUE(t.warp(512, 384, 1000));
    EXPECT_EQ(std::make_pair(t.x(), t.y()), std::make_pair(512, 384));
    t.moved(522, 386); // queued before the warp
    EXPECT_EQ(std::make_pair(t.x(), t.y()), std::make_pair(517, 386));
    EXPECT_FALSE(t.warp(512, 384, 1001)); // the first one is still under way
    t.moved(512, 384);                    // the warp's own event
    EXPECT_EQ(std::make_pair(t.x(), t.y()), std::make_pair(512, 384));
    t.moved(512, 384); // a later one at the same place: no move
    t.moved(500, 380);
    EXPECT_EQ(std::make_pair(t.x(), t.y()), std::make_pair(500, 380));
    t.moved(512, 384); // once the warp is over, the centre is a place like any other
    EXPECT_EQ(std::make_pair(t.x(), t.y()), std::make_pair(512, 384));
}

// A warp to where the latest event already is makes no event and is not
// asked; one whose event does not come within the patience is asked again.
TEST(PointerTrack, AWarpIsAskedOnlyWhenItMovesThePointer)
{
    struct Case {
        const char* name;
        std::pair<int, int> event; // the latest event's place
        std::vector<std::pair<std::uint64_t, bool>> warps; // (time, asked of the window)
    };
    const std::uint64_t patience = PointerTrack::warpPatienceMs;
    const Case cases[] = {
        {"at the target", {512, 384}, {{0, false}, {patience, false}}},
        {"away", {600, 384}, {{0, true}, {1, false}, {patience - 1, false}, {patience, true}, {patience + 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerTrack t;
        t.reset(c.event.first, c.event.second);
        for (const auto& [time, asked] : c.warps) {
            EXPECT_EQ(t.warp(512, 384, 1000 + time), asked) << time;
            EXPECT_EQ(std::make_pair(t.x(), t.y()), std::make_pair(512, 384));
        }
    }
}

} // namespace
