// The text field and the slider over a recording font.
#include <ClanLib/display.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "client/login/input_field.h"
#include "client/login/slider.h"
#include "tests/client/client_fakes.h"

namespace {

// Every widget here draws with fonts[2] of the fake graphics.
constexpr int fontId = 2;

class WidgetTest : public testing::Test {
protected:
    // '~' is marked as having no glyph, so the field drops it, e.g. typing "x~y" into an empty
    // field gives "xy".
    WidgetTest() { graphics.fonts[fontId].missing = {'~'}; }

    fakes::FakeFont& font() { return graphics.fonts[fontId]; }

    fakes::FakeGraphics graphics;
    fakes::RecordingSounds sounds;
    // The clock starts at 50000 ms and tests set it to offsets from there.
    base::ManualClock clock{50000};
    ScopedGraphics graphicsScope{graphics};
    ScopedSoundSink soundScope{sounds};
    base::ScopedClock clockScope{clock};
};

TEST_F(WidgetTest, KeysEditTheFieldOneGlyphAtATime)
{
    const std::string fifteen(15, 'a');
    const std::string sixteen(16, 'a');
    struct Case {
        const char* name;
        std::string before;
        InputEvent key;
        bool allowSpaces;
        std::string after;
        bool tab;
        std::vector<int> sounds;
    };
    // Each case is one key press into a field of at most 16 characters; sounds lists what was
    // played, e.g. 20 after a backspace removes a letter and 16 once per key that adds text, so
    // "xy" with room for one adds "x" and plays 16 once.
    const Case cases[] = {
        {"backspace", "ab", {CL_KEY_BACKSPACE, "\x08"}, false, "a", false, {20}},
        {"backspace on empty", "", {CL_KEY_BACKSPACE, "\x08"}, false, "", false, {}},
        {"tab", "ab", {CL_KEY_TAB, "\x09"}, false, "ab", true, {}},
        {"blank refused", "ab", {CL_KEY_SPACE, " "}, false, "ab", false, {}},
        {"blank allowed", "ab", {CL_KEY_SPACE, " "}, true, "ab ", false, {}},
        {"blank when full", sixteen, {CL_KEY_SPACE, " "}, true, sixteen, false, {}},
        {"full", sixteen, {CL_KEY_X, "x"}, false, sixteen, false, {}},
        {"two letters, room for one", fifteen, {CL_KEY_X, "xy"}, false, fifteen + "x", false, {16}},
        {"delete", "ab", {CL_KEY_DELETE, "\x7f"}, false, "ab", false, {}},
        {"ctrl+a", "ab", {CL_KEY_A, "\x01"}, false, "ab", false, {}},
        {"escape", "ab", {CL_KEY_ESCAPE, "\x1b"}, false, "ab", false, {}},
        {"return", "ab", {CL_KEY_RETURN, "\x0d"}, false, "ab", false, {}},
        {"no glyph in between", "", {CL_KEY_X, "x~y"}, false, "xy", false, {16}},
        {"no glyph alone", "ab", {CL_KEY_X, "~"}, false, "ab", false, {}},
        {"shift", "ab", {CL_KEY_SHIFT, ""}, false, "ab", false, {}},
        {"latin-1 letter", "ab", {0xe9, "\xe9"}, false, "ab\xe9", false, {16}},
        {"latin-1 control", "ab", {0, "\x85"}, false, "ab", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments as these tests use them: rectangle, font, maximum length, masking, suffix and
        // suffix colour.
        cInputField field({0, 0, 100, 40}, fontId, 16, false, "", 0xff000000);
        field.text = c.before;
        field.allowSpaces = c.allowSpaces;
        sounds.played.clear();
        // Among these cases handleKey returns true only for Tab.
        EXPECT_EQ(field.handleKey(c.key), c.tab);
        EXPECT_EQ(field.text, c.after);
        EXPECT_EQ(sounds.played, c.sounds);
    }
}

// A limit of -1 acts as 100: with 99 letters, "xyz" adds only the x.
TEST_F(WidgetTest, MaximumLengthMinusOneMeansOneHundred)
{
    cInputField field({0, 0, 100, 40}, fontId, -1, false, "", 0xff000000);
    field.text = std::string(99, 'a');
    field.handleKey({CL_KEY_X, "xyz"});
    EXPECT_EQ(field.text.size(), 100u);
}

TEST_F(WidgetTest, MaskedFieldShowsOneStarPerCharacter)
{
    cInputField field({0, 0, 100, 40}, fontId, 20, true, "", 0xff000000);
    field.text = "abcde";
    field.draw(false);
    ASSERT_EQ(font().drawn.size(), 1u);
    EXPECT_EQ(font().drawn[0].text, "*****");
}

// The caret shows as "_" for the first 500 ms of each second and as two spaces for the next 500,
// traced at offsets 0, 499, 500, 999 and 1000.
TEST_F(WidgetTest, CaretBlinksEvery500Ms)
{
    cInputField field({30, 40, 130, 80}, fontId, 20, false, "", 0xff000000);
    field.text = "abc";
    const std::vector<std::pair<int, std::string>> frames = {
        {0, "abc_"}, {499, "abc_"}, {500, "abc  "}, {999, "abc  "}, {1000, "abc_"}};
    for (const auto& [at, shown] : frames) {
        clock.set(50000 + at);
        font().drawn.clear();
        field.draw(true);
        ASSERT_EQ(font().drawn.size(), 1u);
        EXPECT_EQ(font().drawn[0].text, shown) << "at +" << at;
        // Drawn at the rectangle's corner, not wrapped into it.
        EXPECT_EQ(font().drawn[0].x, 30);
        EXPECT_EQ(font().drawn[0].y, 40);
        EXPECT_FALSE(font().drawn[0].into);
    }
}

// With the caret, the drawn text must fit the 100 px width; since "_" and two spaces may differ in
// width, the tail that is kept can differ per phase.
TEST_F(WidgetTest, LongTextShowsItsTailWithinTheFieldInBothCaretPhases)
{
    cInputField field({0, 0, 100, 40}, fontId, 100, false, "", 0xff000000);
    field.text = "abcdefghijklmnop";
    for (int phase = 0; phase < 2; ++phase) {
        clock.set(50000 + phase * 500);
        font().drawn.clear();
        field.draw(true);
        const std::string shown = font().drawn.at(0).text;
        const std::string caret = phase == 0 ? "_" : "  ";
        EXPECT_LE(font().width(shown), 100) << shown;
        ASSERT_GT(shown.size(), caret.size());
        EXPECT_EQ(shown.substr(shown.size() - caret.size()), caret);
        // The tail must end the text and one more leading character must overflow, so the field
        // shows the longest tail that fits.
        const std::string tail = shown.substr(0, shown.size() - caret.size());
        EXPECT_EQ(field.text.substr(field.text.size() - tail.size()), tail);
        // One more character would not fit.
        EXPECT_GT(font().width(field.text.substr(field.text.size() - tail.size() - 1) + caret), 100);
    }
    // A width of 5 leaves no room even for the caret, so the field draws an empty string rather
    // than nothing.
    field.rect.right = 5; // narrower than the caret alone
    font().drawn.clear();
    field.draw(true);
    EXPECT_EQ(font().drawn.at(0).text, "");
}

TEST_F(WidgetTest, SuffixFollowsTheWholeTextInItsColour)
{
    // Masked "abc" is drawn as "***" first; the suffix is a second draw placed where that text
    // ends, x 30, in its own colour.
    cInputField field({0, 0, 100, 40}, fontId, 20, true, "!", 0xff00ff00);
    field.text = "abc";
    field.draw(false);
    ASSERT_EQ(font().drawn.size(), 2u);
    EXPECT_EQ(font().drawn[1].text, "!");
    EXPECT_EQ(font().drawn[1].x, 30);
    EXPECT_EQ(font().drawn[1].colour, 0xff00ff00u);
}

// The bar as drawn: its letters in order, each placed at its cell's left edge
// plus half of what its width leaves free.
std::string barOf(const fakes::FakeFont& font, int left, int cellWidth)
{
    // For letter i the cell starts at left + i * cellWidth, e.g. left 100, width 12 and i 3 give
    // 136, so the letter's x must lie in 136..142.
    std::string bar;
    for (std::size_t i = 0; i < font.drawn.size(); ++i) {
        const fakes::FakeFont::Drawn& d = font.drawn[i];
        EXPECT_EQ(d.text.size(), 1u);
        const int cell = left + static_cast<int>(i) * cellWidth;
        EXPECT_GE(d.x, cell) << "letter " << i;
        EXPECT_LE(d.x, cell + cellWidth / 2) << "letter " << i;
        bar += d.text;
    }
    return bar;
}

TEST_F(WidgetTest, SliderKnobFollowsTheClampedValue)
{
    // Pairs of value and expected knob index: values outside 0..19 are clamped, -3 to 0 and 25 to
    // 19.
    const std::vector<std::pair<int, int>> cases = {{-3, 0}, {0, 0}, {1, 1}, {18, 18}, {19, 19}, {25, 19}};
    for (const auto& [value, knob] : cases) {
        cSlider slider(100, 200, fontId, 0.75f, 0, 19, value);
        font().drawn.clear();
        slider.draw();
        const std::string bar = barOf(font(), 100, 12);
        // The bar has one letter per value in 0..19: nineteen hyphens and one '|' at the knob's
        // index.
        ASSERT_EQ(bar.size(), 20u);
        EXPECT_EQ(bar.find('|'), static_cast<std::size_t>(knob)) << "value " << value;
        EXPECT_EQ(std::count(bar.begin(), bar.end(), '-'), 19);
        EXPECT_EQ(slider.value, std::clamp(value, 0, 19));
        EXPECT_EQ(font().drawn[0].scale, 0.75f);
        // Drawing leaves the font's horizontal scale at 1.0.
        EXPECT_EQ(font().scaleX, 1.0f);
    }
}

TEST_F(WidgetTest, SliderBarsAre240PixelsWhateverTheHyphensWidth)
{
    struct Case {
        int hyphen, knob, spacing;
    };
    // A hyphen of its normal width, one as wide as a cell once, wider ones,
    // and a font drawn with a letter spacing of its own.
    const Case cases[] = {{10, 6, 0}, {24, 6, 0}, {40, 40, 0}, {10, 6, -2}, {12, 12, 3}};
    for (const Case& c : cases) {
        font().widths['-'] = c.hyphen;
        font().widths['|'] = c.knob;
        font().letterSpacing = c.spacing;
        cSlider slider(100, 200, fontId, 0.75f, 0, 19, 5);
        // The bar is 20 cells of 12 px, 240, whatever the glyph widths.
        EXPECT_EQ(slider.barWidth, 240) << "hyphen " << c.hyphen;
        // Construction leaves the font at the slider's scale, while the previous test checks that
        // draw leaves it at 1.0.
        EXPECT_EQ(font().scaleX, 0.75f);
        font().drawn.clear();
        slider.draw();
        ASSERT_EQ(font().drawn.size(), 20u) << "hyphen " << c.hyphen;
        for (int i = 0; i < 20; ++i) {
            // Each letter centred in its 12-px cell at the slider's scale.
            font().setScale(0.75f, 0.75f);
            const int width = font().width(font().drawn[i].text);
            font().setScale(1.0f, 1.0f);
            EXPECT_EQ(font().drawn[i].x, 100 + i * 12 + (12 - width) / 2) << "hyphen " << c.hyphen << ", letter " << i;
            EXPECT_EQ(font().drawn[i].y, 200);
        }
        // Drawing keeps the font's own letter spacing.
        EXPECT_EQ(font().letterSpacing, c.spacing);
        // The bar's last pixel, 339, gives the maximum, and 221, 121 px in, gives 10.
        EXPECT_EQ(slider.valueAt(100 + 239), 19);
        EXPECT_EQ(slider.valueAt(100 + 121), 10);
    }
}

TEST_F(WidgetTest, SliderClickSelectsAValueInRange)
{
    cSlider slider(100, 200, fontId, 0.75f, 0, 19, 5);
    slider.barWidth = 200;
    // Clicks at or left of the bar's start give 0, and clicks at or past its end give 19; with a
    // 200 px bar, x 110 still gives 0 and x 200 gives 9.
    const std::vector<std::pair<int, int>> clicks = {{100, 0}, {110, 0}, {200, 9}, {299, 19}, {300, 19}, {50, 0}};
    for (const auto& [x, value] : clicks)
        EXPECT_EQ(slider.valueAt(x), value) << "x " << x;
    // A bar of zero width answers the minimum.
    slider.barWidth = 0;
    EXPECT_EQ(slider.valueAt(150), 0);

    cSlider shifted(100, 200, fontId, 1.0f, 5, 10, 5);
    shifted.barWidth = 100;
    // With range 5..10, the bar's two ends give 5 and 10.
    EXPECT_EQ(shifted.valueAt(100), 5);
    EXPECT_EQ(shifted.valueAt(200), 10);
}

TEST_F(WidgetTest, SliderNeedsARange)
{
    // Equal or inverted bounds are refused with std::invalid_argument.
    EXPECT_THROW(cSlider(0, 0, fontId, 1.0f, 5, 5, 5), std::invalid_argument);
    EXPECT_THROW(cSlider(0, 0, fontId, 1.0f, 6, 5, 5), std::invalid_argument);
}

} // namespace
