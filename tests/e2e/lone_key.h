#pragma once
// One key pressed and released on its own, the way a finger does it.
// `xdotool key Control_R` first presses the modifier's first key (Control_L)
// because Control_R is itself a Control modifier key: the window then sees
// two key-downs. This goes through the XTest extension without that.
#include <string>

namespace e2e {

// Presses and releases the key that carries `keysymName` (an X keysym name
// such as "Control_R") on `display`; false when the name or the key is
// unknown or the display cannot be opened.
bool pressLoneKey(const std::string& display, const std::string& keysymName);

} // namespace e2e
