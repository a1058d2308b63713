#pragma once
// A one-line text field drawn with a font of the font manager: typing,
// Backspace, a blinking caret, masking, and scrolling to the end of a text
// wider than its rectangle. Owners do the hit testing.
#include <cstdint>
#include <string>

#include "client/app/display/graphics.h"
#include "client/app/input/input_event.h"

class cInputField {
public:
    cInputField() = default;
    // maxLength -1 means 100.
    cInputField(Rect rect, int font, int maxLength, bool masked, std::string suffix, Argb suffixColour);

    // Applies one key press; true only for Tab, whose focus change is the
    // owner's. Typed characters are appended one by one while the text is
    // shorter than maxLength, each only when it is no control character and
    // the font has a glyph for it; sound 16 plays once when any was. A lone
    // blank is appended silently when allowSpaces is set. Backspace removes
    // the last character with sound 20.
    bool handleKey(const InputEvent& event);
    // Draws the text (or one "*" per character) at the rectangle's top-left
    // corner in the font's current colour and scale; a focused field shows a
    // caret that blinks every 500 ms. Text that would be wider than the
    // rectangle loses characters at its start.
    void draw(bool focused);

    Rect rect;
    int font = 0;
    std::string text;
    std::string suffix; // drawn right after the text in suffixColour
    int maxLength = 100;
    bool masked = false;
    bool allowSpaces = false;
    Argb suffixColour = 0xff000000;
    bool caretVisible = false;
    std::uint64_t nextBlink = 0; // clock time of the next caret toggle
};
