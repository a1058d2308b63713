#pragma once
// Switching between the 1024 x 768 window and 1024 x 768 full screen.
#include <vector>

struct ScreenMode {
    int width;
    int height;
    int bitsPerPixel;
};

// What the switch needs of the display; tests fake it.
class ScreenControl {
public:
    virtual ~ScreenControl() = default;
    virtual std::vector<ScreenMode> modes() = 0;
    virtual void setFullscreen(const ScreenMode& mode) = 0;
    virtual void setWindowed() = 0;
    virtual void setSize(int width, int height) = 0;
    virtual void setPosition(int x, int y) = 0;
};

// Full screen in the deepest 1024 x 768 mode. Without one it prints "No
// possible fullscreen mode found!", leaves the display as it is and returns
// false: the caller's flag then stays false, so that it never claims (nor
// makes the next start force) a state the window is not in.
bool enterFullscreen(ScreenControl& screen);

// From full screen back to the window, or from the window to full screen as
// far as enterFullscreen gets. False when full screen was asked for and no
// mode offers it.
bool toggleFullscreen(bool& fullscreen, ScreenControl& screen);
