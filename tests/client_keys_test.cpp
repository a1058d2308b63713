/*
 * Tests the client's key mapping in three parts. keys::fromEventId turns X keysyms into Key
 * values, or nullopt for ids the game does not name. keys::code gives each Key its number in the
 * game's own tables. keys::isHeld and keys::altHeld ask a keys::Keyboard what is held down.
 * FakeKeyboard plays the keyboard here: while a ScopedKeyboard built on it lives, those queries
 * read its `down` set, so a test changes the set and then asks.
 */
#include <X11/keysym.h>

#include <set>

#include <gtest/gtest.h>

#include "client/keys.h"

using keys::Key;

namespace {

// A key counts as down exactly when its id is in `down`, and tests may replace the set between
// queries.
class FakeKeyboard : public keys::Keyboard {
public:
    bool isDown(int id) const override { return down.count(id) > 0; }
    std::set<int> down;
};

// Several ids may give one Key: Return and KP_Enter both give Enter. Left and right Control give
// different Keys, and XK_a is expected to give nullopt.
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
    // Code numbers and X ids share a range but not a meaning, so a number from code must never be
    // passed back to fromEventId.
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

// The loop assumes every Key lies between Backspace and F8 in the enum's numbering. A repeated
// code makes set::insert return false for the second key.
TEST(Keys, EveryKeyHasItsOwnNumber)
{
    std::set<int> codes;
    for (int k = static_cast<int>(Key::Backspace); k <= static_cast<int>(Key::F8); ++k)
        EXPECT_TRUE(codes.insert(keys::code(static_cast<Key>(k))).second) << "key " << k;
}

TEST(Keys, AltIsHeldThroughAnyOfItsKeys)
{
    // Each id gets a fresh keyboard, so altHeld must be false with nothing down and true with only
    // that one id down.
    for (int id : {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R, XK_ISO_Level3_Shift}) {
        FakeKeyboard keyboard;
        keys::ScopedKeyboard scoped(keyboard);
        EXPECT_FALSE(keys::altHeld());
        keyboard.down.insert(id);
        EXPECT_TRUE(keys::altHeld()) << "id " << id;
    }
}

TEST(Keys, ShiftAndCtrlCountEitherSide)
{
    FakeKeyboard keyboard;
    keys::ScopedKeyboard scoped(keyboard);
    keyboard.down = {XK_Shift_R};
    EXPECT_TRUE(keys::isHeld(Key::Shift));
    // Right Control counts for both Ctrl and RightCtrl, while left Control must not count for
    // RightCtrl.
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
