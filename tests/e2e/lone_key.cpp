/*
 * Sends one fake press and release of a keysym's key through the XTest extension. Each call opens
 * its own display connection and closes it again.
 */
#include "tests/e2e/lone_key.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace e2e {

bool pressLoneKey(const std::string& display, const std::string& keysymName)
{
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    if (keysym == NoSymbol)
        return false;
    Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const KeyCode keycode = XKeysymToKeycode(d, keysym);
    int event = 0, error = 0, major = 0, minor = 0;
    // The chain stops at the first failure, so a keysym with no key on this keyboard, or a server
    // without XTest, sends no event at all.
    const bool ok = keycode != 0 && XTestQueryExtension(d, &event, &error, &major, &minor) &&
                    XTestFakeKeyEvent(d, keycode, True, CurrentTime) && XTestFakeKeyEvent(d, keycode, False, CurrentTime);
    // Flushes both fake events to the server before the connection closes.
    XSync(d, False);
    XCloseDisplay(d);
    return ok;
}

} // namespace e2e
