/*
 * One table ties each game key to its virtual-key code, the library ids whose events mean it and
 * the ids that count as holding it. Held state is polled from the current Keyboard for most keys,
 * but for the four keys fromEvents names it comes from pressedIds, filled by keyPressed and
 * emptied by keyReleased and releaseAll, which the event loop must call. ScopedKeyboard swaps the
 * polled keyboard for a test's and clears the tracked ids on both swap and restore.
 */
#include "client/app/input/keys.h"

#include <ClanLib/display.h>

#include <X11/keysym.h>

#include <algorithm>
#include <vector>

namespace keys {

namespace {

struct KeyRow {
    Key key;
    int code;                  // Windows virtual-key number used by the game's tables
    std::vector<int> events;   // library ids of events that mean this key
    std::vector<int> held;     // library ids that count as holding it
};

const std::vector<KeyRow>& table()
{
    // A key's held ids may differ from its event ids: Ctrl is held by either control key while a
    // right-control event maps to RightCtrl, and Q answers the shifted XK_Q event but is held only
    // through CL_KEY_Q.
    static const std::vector<KeyRow> rows = {
        {Key::Backspace, 8, {CL_KEY_BACKSPACE}, {CL_KEY_BACKSPACE}},
        {Key::Tab, 9, {CL_KEY_TAB}, {CL_KEY_TAB}},
        {Key::Enter, 13, {CL_KEY_RETURN, XK_KP_Enter}, {CL_KEY_RETURN, XK_KP_Enter}},
        {Key::Shift, 16, {CL_KEY_SHIFT, CL_KEY_RSHIFT}, {CL_KEY_SHIFT, CL_KEY_RSHIFT}},
        {Key::Ctrl, 17, {CL_KEY_CONTROL}, {CL_KEY_CONTROL, CL_KEY_RCONTROL}},
        {Key::Esc, 27, {CL_KEY_ESCAPE}, {CL_KEY_ESCAPE}},
        {Key::Space, 32, {CL_KEY_SPACE}, {CL_KEY_SPACE}},
        {Key::PageUp, 33, {CL_KEY_PRIOR}, {CL_KEY_PRIOR}},
        {Key::PageDown, 34, {CL_KEY_NEXT}, {CL_KEY_NEXT}},
        {Key::Left, 37, {CL_KEY_LEFT}, {CL_KEY_LEFT}},
        {Key::Up, 38, {CL_KEY_UP}, {CL_KEY_UP}},
        {Key::Right, 39, {CL_KEY_RIGHT}, {CL_KEY_RIGHT}},
        {Key::Down, 40, {CL_KEY_DOWN}, {CL_KEY_DOWN}},
        {Key::Insert, 45, {CL_KEY_INSERT}, {CL_KEY_INSERT}},
        {Key::Digit0, 48, {CL_KEY_0}, {CL_KEY_0}},
        {Key::Digit1, 49, {CL_KEY_1}, {CL_KEY_1}},
        {Key::Digit2, 50, {CL_KEY_2}, {CL_KEY_2}},
        {Key::Digit3, 51, {CL_KEY_3}, {CL_KEY_3}},
        {Key::Digit4, 52, {CL_KEY_4}, {CL_KEY_4}},
        {Key::Q, 81, {CL_KEY_Q, XK_Q}, {CL_KEY_Q}},
        {Key::KeypadPlus, 107, {CL_KEY_NUMPAD_ADD}, {CL_KEY_NUMPAD_ADD}},
        {Key::F1, 112, {CL_KEY_F1}, {CL_KEY_F1}},
        {Key::F2, 113, {CL_KEY_F2}, {CL_KEY_F2}},
        {Key::F3, 114, {CL_KEY_F3}, {CL_KEY_F3}},
        {Key::F4, 115, {CL_KEY_F4}, {CL_KEY_F4}},
        {Key::F5, 116, {CL_KEY_F5}, {CL_KEY_F5}},
        {Key::F6, 117, {CL_KEY_F6}, {CL_KEY_F6}},
        {Key::F7, 118, {CL_KEY_F7}, {CL_KEY_F7}},
        {Key::F8, 119, {CL_KEY_F8}, {CL_KEY_F8}},
        {Key::RightCtrl, 163, {CL_KEY_RCONTROL}, {CL_KEY_RCONTROL}},
        {Key::LeftAlt, 164, {CL_KEY_MENU, CL_KEY_LMENU}, {CL_KEY_MENU, CL_KEY_LMENU}},
        {Key::RightAlt, 165, {XK_Alt_R, CL_KEY_RMENU, XK_ISO_Level3_Shift}, {XK_Alt_R, CL_KEY_RMENU, XK_ISO_Level3_Shift}},
        {Key::Slash, 191, {CL_KEY_DIVIDE}, {CL_KEY_DIVIDE}},
    };
    return rows;
}

const KeyRow& rowOf(Key key)
{
    // A linear search; the first row with the key wins.
    for (const KeyRow& row : table())
        if (row.key == key)
            return row;
    return table().front(); // every Key has a row; the table test holds it so
}

class LibraryKeyboard : public Keyboard {
public:
    bool isDown(int id) const override { return CL_Keyboard::get_keycode(id); }
};

LibraryKeyboard libraryKeyboard;
Keyboard* current = &libraryKeyboard;

// The keys whose state comes from the events, and which of their ids are down.
// The brake key is read every frame: the X server's own state of a held key
// shows it up for a moment at each repeat, the events (held_keys.h) do not.
bool fromEvents(Key key)
{
    return key == Key::Shift || key == Key::LeftAlt || key == Key::RightAlt || key == Key::Down;
}
std::vector<int> pressedIds;

bool isTrackedId(int id)
{
    const std::optional<Key> key = fromEventId(id);
    return key && fromEvents(*key);
}

} // namespace

int code(Key key) { return rowOf(key).code; }

std::optional<Key> fromEventId(int id)
{
    // The first row listing the id among its events wins; an id in no row's events gives nothing.
    for (const KeyRow& row : table())
        for (int event : row.events)
            if (event == id)
                return row.key;
    return std::nullopt;
}

Keyboard& keyboard() { return *current; }
ScopedKeyboard::ScopedKeyboard(Keyboard& replacement) : previous_(current)
{
    current = &replacement;
    // Tracked presses recorded under the old keyboard would otherwise stay held under the new one.
    releaseAll();
}
ScopedKeyboard::~ScopedKeyboard()
{
    current = previous_;
    releaseAll();
}

bool isHeld(Key key)
{
    for (int id : rowOf(key).held) {
        // For tracked keys only the recorded presses count; the keyboard's polled state is not
        // consulted.
        const bool down = fromEvents(key)
                              ? std::find(pressedIds.begin(), pressedIds.end(), id) != pressedIds.end()
                              : keyboard().isDown(id);
        if (down)
            return true;
    }
    return false;
}

void keyPressed(int id)
{
    // Only ids of tracked keys are recorded, each at most once, so a repeated press adds nothing
    // and one release clears it.
    if (isTrackedId(id) && std::find(pressedIds.begin(), pressedIds.end(), id) == pressedIds.end())
        pressedIds.push_back(id);
}

// Releasing an id never recorded, tracked or not, changes nothing.
void keyReleased(int id) { pressedIds.erase(std::remove(pressedIds.begin(), pressedIds.end(), id), pressedIds.end()); }

void releaseAll() { pressedIds.clear(); }

bool altHeld() { return isHeld(Key::LeftAlt) || isHeld(Key::RightAlt); }

} // namespace keys
