#pragma once
#include <string>

// Shows a warning dialog with the text and an [OK] button on the X display
// named by DISPLAY and returns when the player dismisses it (OK, Enter, Esc,
// Space or the window's close request). Returns at once when no display
// opens. Uses Xlib alone, so it works when the game's libraries or data are
// what failed.
void showErrorDialog(const std::string& title, const std::string& text);
