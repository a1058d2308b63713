#include "client/app/display/swap_interval.h"

#include <ClanLib/display.h>

#include <X11/Xlib.h>

namespace {

bool refused = false;

int recordRefusal(Display*, XErrorEvent*)
{
    refused = true;
    return 0;
}

} // namespace

bool flipWithSwapInterval()
{
    // The library asks for the interval and synchronises with the X server
    // inside the flip, so a refusal arrives before it returns.
    refused = false;
    CL_Display::clear(CL_Color(0, 0, 0));
    const XErrorHandler previous = XSetErrorHandler(recordRefusal);
    CL_Display::flip(1);
    XSetErrorHandler(previous);
    return !refused;
}
