/*
 * Keeps the typed text of one line-edit field and draws it. handleKey filters and appends input up
 * to maxLength and plays the type and erase sounds. draw masks the text, blinks the caret on the
 * shared clock and trims the text from the left to fit the rectangle.
 */
#include "client/login/input_field.h"

#include "base/clock.h"
#include "client/app/input/keys.h"
#include "client/audio/sound_sink.h"

namespace {

constexpr int defaultMaxLength = 100;
constexpr std::uint64_t blinkMs = 500;
constexpr int typeSound = 16;
constexpr int eraseSound = 20;

// Rejects the C0 controls below 0x20, DEL and the C1 range 0x80..0x9f, tested on the unsigned byte
// so high bytes are not negative.
bool isControl(unsigned char c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

} // namespace

// A maxLength of -1 selects defaultMaxLength. Any other value, 0 included, is kept as given.
cInputField::cInputField(Rect rect_, int font_, int maxLength_, bool masked_, std::string suffix_, Argb suffixColour_)
    : rect(rect_),
      font(font_),
      suffix(std::move(suffix_)),
      maxLength(maxLength_ == -1 ? defaultMaxLength : maxLength_),
      masked(masked_),
      suffixColour(suffixColour_)
{
}

bool cInputField::handleKey(const InputEvent& event)
{
    const std::optional<keys::Key> key = keys::fromEventId(event.id);
    if (key == keys::Key::Backspace) {
        if (!text.empty()) {
            text.pop_back();
            sounds().play(eraseSound);
        }
        return false;
    }
    if (key == keys::Key::Tab)
        return true;
    // The room is checked again before each character, so a pasted text stops exactly at
    // maxLength.
    const auto hasRoom = [&] { return static_cast<int>(text.size()) < maxLength; };
    // A single blank takes this path alone. A space inside a longer text goes through the glyph
    // filter below instead.
    if (event.text == " ") {
        if (allowSpaces && hasRoom())
            text += ' ';
        return false;
    }
    GameFont& f = graphics().font(font);
    bool appended = false;
    for (const char c : event.text) {
        if (!hasRoom())
            break;
        const auto letter = static_cast<unsigned char>(c);
        // Skipped characters do not end the loop, so the characters after them can still be
        // appended.
        if (isControl(letter) || !f.isGlyph(letter))
            continue;
        text += c;
        appended = true;
    }
    if (appended)
        sounds().play(typeSound);
    return false;
}

void cInputField::draw(bool focused)
{
    std::string shown = masked ? std::string(text.size(), '*') : text;
    if (focused) {
        const std::uint64_t now = base::nowMs();
        // The unsigned difference is read as signed so that the comparison holds across clock
        // wraparound. nextBlink starts at 0, so the first focused draw toggles the caret on at
        // once.
        if (static_cast<std::int64_t>(now - nextBlink) >= 0) {
            nextBlink = now + blinkMs;
            caretVisible = !caretVisible;
        }
        shown += caretVisible ? "_" : "  ";
    }
    GameFont& f = graphics().font(font);
    // Characters are removed from the front until the text fits, which keeps the end of the text
    // and the caret in view.
    while (!shown.empty() && f.width(shown) > rect.width())
        shown.erase(0, 1);
    f.draw(rect.left, rect.top, shown);
    if (!suffix.empty()) {
        f.setColour(suffixColour);
        f.draw(rect.left + f.width(text), rect.top, suffix);
    }
}
