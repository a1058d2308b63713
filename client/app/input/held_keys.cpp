/*
 * Asks the X keyboard extension for detectable auto-repeat and reports whether the server accepted
 * it.
 */
#include "client/app/input/held_keys.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>

bool repeatHeldKeysWithoutRelease(_XDisplay* display)
{
    if (!display)
        return false;
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    return supported == True;
}

bool repeatLibraryKeysWithoutRelease() { return repeatHeldKeysWithoutRelease(glXGetCurrentDisplay()); }
