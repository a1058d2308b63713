#pragma once
// What a test does on an X display: find a window, read the screen, ask a
// window to close the way a window manager would.
#include <optional>
#include <string>

#include "tests/e2e/pixels.h"

namespace e2e {

// The top-level window whose name is exactly `name` on `display`, if any.
std::optional<unsigned long> findWindow(const std::string& display, const std::string& name);
// The whole screen.
Image screenshot(const std::string& display);
// Sends WM_DELETE_WINDOW to the window named `name`; false when none is found.
bool requestClose(const std::string& display, const std::string& name);

} // namespace e2e
