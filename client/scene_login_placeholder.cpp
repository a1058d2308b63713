/*
 * Draws texture 4 at the origin each frame when the texture manager returns it.
 */
#include "client/scene_login_placeholder.h"

#include "client/globals.h"

bool cSceneLoginPlaceholder::frame()
{
    if (CL_Surface* background = textureManager.get(4))
        background->draw(0, 0);
    return true;
}
