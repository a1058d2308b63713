#include <X11/keysym.h>

#include <set>

#include <gtest/gtest.h>

#include "client/app/input/keys.h"

using keys::Key;

namespace {

class FakeKeyboard : public keys::Keyboard {
public:
    bool isDown(int id) const override { return down.count(id) > 0; }
    std::set<int> down;
};

TEST(Keys, EventIdsNameTheGameKeys)
{
    struct Case {
        int id;
        std::optional<Key> key;
    };
    const Case cases[] = {
        {XK_Return, Key::Enter},   {XK_KP_Enter, Key::Enter}, {XK_q, Key::Q},         {XK_F2, Key::F2},
        {XK_slash, Key::Slash},    {XK_KP_Add, Key::KeypadPlus}, {XK_Shift_R, Key::Shift}, {XK_Control_L, Key::Ctrl},
        {XK_Control_R, Key::RightCtrl}, {XK_Alt_L, Key::LeftAlt}, {XK_ISO_Level3_Shift, Key::RightAlt},
        {XK_Escape, Key::Esc},     {XK_F1, Key::F1},           {XK_a, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys::fromEventId(c.id), c.key) << "id " << c.id;
}

TEST(Keys, TheGameTablesNumbersStayInTheTable)
{
    // "q" has the X id 0x71, the number the game's tables give F2: they never mix.
    EXPECT_EQ(XK_q, 113);
    EXPECT_EQ(keys::code(Key::F2), 113);
    EXPECT_EQ(keys::fromEventId(XK_q), Key::Q);
    EXPECT_EQ(keys::code(Key::Slash), 191);
    EXPECT_EQ(keys::code(Key::Esc), 27);
    EXPECT_EQ(keys::code(Key::Enter), 13);
    EXPECT_EQ(keys::code(Key::F1), 112);
    EXPECT_EQ(keys::code(Key::LeftAlt), 164);
    EXPECT_EQ(keys::code(Key::RightAlt), 165);
    EXPECT_EQ(keys::code(Key::RightCtrl), 163);
    EXPECT_EQ(keys::code(Key::KeypadPlus), 107);
}

TEST(Keys, EveryKeyHasItsOwnNumber)
{
    std::set<int> codes;
    for (int k = static_cast<int>(Key::Backspace); k <= static_cast<int>(Key::F8); ++k)
        EXPECT_TRUE(codes.insert(keys::code(static_cast<Key>(k))).second) << "key " << k;
}

TEST(Keys, AltIsHeldThroughAnyOfItsKeys)
{
    for (int id : {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R, XK_ISO_Level3_Shift}) {
        FakeKeyboard keyboard;
        keys::ScopedKeyboard scoped(keyboard);
        EXPECT_FALSE(keys::altHeld());
        keys::keyPressed(id);
        EXPECT_TRUE(keys::altHeld()) << "id " << id;
        keys::keyReleased(id);
        EXPECT_FALSE(keys::altHeld()) << "id " << id;
    }
}

// The keyboard's live state lags or leads the events a handler runs for:
// Alt released quickly after Enter is already up when Enter is handled a
// frame later. Alt and Shift follow the events in their order instead.
TEST(Keys, AltAndShiftFollowTheEventsNotTheLiveKeyboard)
{
    struct Step {
        bool press;
        int id;
        bool alt;   // held after this event
        bool shift; // held after this event
    };
    const Step steps[] = {
        {true, XK_Alt_L, true, false},   {true, XK_Alt_R, true, false},  {false, XK_Alt_L, true, false},
        {true, XK_Shift_R, true, true},  {false, XK_Alt_R, false, true}, {true, XK_Shift_L, false, true},
        {false, XK_Shift_R, false, true}, {false, XK_Shift_L, false, false},
        {true, XK_Return, false, false}, {false, XK_a, false, false},
    };
    FakeKeyboard keyboard;
    keys::ScopedKeyboard scoped(keyboard);
    int n = 0;
    for (const Step& step : steps) {
        // The live keyboard always says the opposite of the events.
        keyboard.down.clear();
        if (!step.alt)
            keyboard.down.insert({XK_Alt_L, XK_Alt_R});
        if (!step.shift)
            keyboard.down.insert({XK_Shift_L, XK_Shift_R});
        step.press ? keys::keyPressed(step.id) : keys::keyReleased(step.id);
        EXPECT_EQ(keys::altHeld(), step.alt) << "after step " << n;
        EXPECT_EQ(keys::isHeld(Key::Shift), step.shift) << "after step " << n;
        ++n;
    }
}

// The brake key held: the X server's live state shows it up for a moment at
// each repeat, while the events bring repeated presses and one release.
TEST(Keys, AHeldDownStaysHeldThroughItsRepeatsUntilItsRelease)
{
    FakeKeyboard keyboard;
    keys::ScopedKeyboard scoped(keyboard);
    EXPECT_FALSE(keys::isHeld(Key::Down));
    keyboard.down = {XK_Down};
    keys::keyPressed(XK_Down);
    EXPECT_TRUE(keys::isHeld(Key::Down));
    for (int repeat = 0; repeat < 3; ++repeat) {
        keyboard.down.clear(); // between a repeat's release and press
        EXPECT_TRUE(keys::isHeld(Key::Down)) << "repeat " << repeat;
        keyboard.down = {XK_Down};
        keys::keyPressed(XK_Down);
        EXPECT_TRUE(keys::isHeld(Key::Down)) << "repeat " << repeat;
    }
    keys::keyReleased(XK_Down);
    EXPECT_FALSE(keys::isHeld(Key::Down));
    keyboard.down = {XK_Down}; // a press the window did not see
    EXPECT_FALSE(keys::isHeld(Key::Down));
    keys::keyPressed(XK_Down);
    keys::releaseAll(); // the window lost the keyboard
    EXPECT_FALSE(keys::isHeld(Key::Down));
}

TEST(Keys, LosingTheKeyboardReleasesAltAndShift)
{
    FakeKeyboard keyboard;
    keys::ScopedKeyboard scoped(keyboard);
    keys::keyPressed(XK_Alt_L);
    keys::keyPressed(XK_Shift_L);
    keys::keyPressed(XK_Alt_L); // a repeat changes nothing
    keys::releaseAll();
    EXPECT_FALSE(keys::altHeld());
    EXPECT_FALSE(keys::isHeld(Key::Shift));
}

TEST(Keys, ShiftAndCtrlCountEitherSide)
{
    FakeKeyboard keyboard;
    keys::ScopedKeyboard scoped(keyboard);
    keys::keyPressed(XK_Shift_R);
    EXPECT_TRUE(keys::isHeld(Key::Shift));
    keyboard.down = {XK_Control_R};
    EXPECT_TRUE(keys::isHeld(Key::Ctrl));
    EXPECT_TRUE(keys::isHeld(Key::RightCtrl));
    keyboard.down = {XK_Control_L};
    EXPECT_FALSE(keys::isHeld(Key::RightCtrl));
    keyboard.down = {XK_F1};
    EXPECT_TRUE(keys::isHeld(Key::F1));
    EXPECT_FALSE(keys::isHeld(Key::F2));
}

} // namespace
