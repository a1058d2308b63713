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

// Flips `fullscreen` first, then makes the display follow it. Without a
// 1024 x 768 mode it prints "No possible fullscreen mode found!" and leaves
// the display as it is (the flag stays flipped).
void toggleFullscreen(bool& fullscreen, ScreenControl& screen);
