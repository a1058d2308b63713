// Which text colours are drawn from the fonts' plain twins: those that stand
// less than 2 : 1 from black, where a dark outline would merge with the text.
#include <gtest/gtest.h>

#include "client/app/display/dark_ink.h"

namespace {

TEST(DarkInk, ColoursTooDarkForTheOutlineAreThoseNearBlack)
{
    const struct {
        Argb colour;
        bool plain;
    } cases[] = {
        {0xFF000000, true},  // the lobby's column titles, team 1
        {0xF00A0A0A, true},  // the team boxes' shadow
        {0xFF0F1979, true},  // the lobby's chat lines
        {0xFF3A3A3A, true},  // 1.84 : 1
        {0xFF444444, false}, // 2.05 : 1
        {0xFF782D0A, false}, // team 3's brown, 2.17 : 1
        {0xFFDC143C, false},
        {0x00FFFFFF, false}, // alpha does not count
    };
    for (const auto& c : cases)
        EXPECT_EQ(tooDarkForOutline(c.colour), c.plain) << std::hex << c.colour;
}

// An outline drawn thinner than three quarters of a pixel smears into the
// letters: the main font's (2 px on its sheet) at a third of its size.
TEST(DarkInk, OutlinesThinnerThanAPixelAreLeftOut)
{
    const struct {
        int outline;
        float scale;
        bool plain;
    } cases[] = {
        {2, 0.3f, true},   // the password prompt's small line, the chat history
        {2, 0.4f, false},  // the message log, the replay list
        {2, 0.5f, false},
        {1, 1.0f, false},  // the team boxes' names
        {1, 0.7f, true},
        {0, 0.1f, false},  // no outline to leave out
    };
    for (const auto& c : cases)
        EXPECT_EQ(tooSmallForOutline(c.outline, c.scale), c.plain) << c.outline << " at " << c.scale;
}

} // namespace
