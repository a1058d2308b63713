/*
 * Picks the deepest 1024 x 768 mode and switches the display between it and the window, keeping
 * the caller's flag in step with the result.
 */
#include "client/app/display/fullscreen.h"

#include <optional>

#include "base/log.h"

bool enterFullscreen(ScreenControl& screen)
{
    std::optional<ScreenMode> best;
    for (const ScreenMode& mode : screen.modes())
        if (mode.width == 1024 && mode.height == 768 && (!best || mode.bitsPerPixel > best->bitsPerPixel))
            best = mode;
    if (!best) {
        base::logText("No possible fullscreen mode found!\n");
        return false;
    }
    screen.setFullscreen(*best);
    return true;
}

bool toggleFullscreen(bool& fullscreen, ScreenControl& screen)
{
    fullscreen = !fullscreen;
    if (fullscreen) {
        fullscreen = enterFullscreen(screen);
        return fullscreen;
    }
    screen.setWindowed();
    screen.setSize(1024, 768);
    screen.setPosition(0, 0);
    return true;
}
