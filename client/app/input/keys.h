#pragma once
// The keys the game reacts to. Input events carry the library's key ids (X
// keysyms on Linux); the game's key tables number keys the Windows way
// (Esc 27, F1 112, "/" 191). This module is the one place that knows both.
#include <optional>

namespace keys {

enum class Key {
    Backspace, Tab, Enter, Shift, Ctrl, RightCtrl, LeftAlt, RightAlt, Esc, Space,
    PageUp, PageDown, Left, Up, Right, Down, Insert,
    Digit0, Digit1, Digit2, Digit3, Digit4, Q, KeypadPlus, Slash,
    F1, F2, F3, F4, F5, F6, F7, F8,
};

// The key's number in the game's key tables.
int code(Key key);

// The game key that an input event's id names, if any. Enter is Return or
// keypad Enter; Shift either side; Ctrl is the left one, RightCtrl the right.
std::optional<Key> fromEventId(int id);

// The held-key seam: the real one asks the library's keyboard, tests fake it.
class Keyboard {
public:
    virtual ~Keyboard() = default;
    // True while the key with this library id (X keysym) is down.
    virtual bool isDown(int id) const = 0;
};

Keyboard& keyboard();

// Also forgets the keys pressed before and during its life.
class ScopedKeyboard {
public:
    explicit ScopedKeyboard(Keyboard& replacement);
    ~ScopedKeyboard();
    ScopedKeyboard(const ScopedKeyboard&) = delete;
    ScopedKeyboard& operator=(const ScopedKeyboard&) = delete;

private:
    Keyboard* previous_;
};

// Whether a key is held now. Shift and Ctrl count either side; LeftAlt is
// Alt_L or Meta_L, RightAlt is Alt_R, Meta_R or ISO_Level3_Shift (AltGr).
// Alt, Shift and Down answer from the key events seen so far (below), so a
// key handler reads the state its own event arrived in, however late it
// runs, and a held Down stays held through the X server's repeats; every
// other key asks the keyboard.
bool isHeld(Key key);
// Either Alt key.
bool altHeld();

// The key events, in the order they arrive, before the scenes see them.
void keyPressed(int id);
void keyReleased(int id);
// The window lost the keyboard: no release of a held key will arrive.
void releaseAll();

} // namespace keys
