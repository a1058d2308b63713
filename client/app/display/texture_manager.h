#pragma once
// Surfaces by id from "resTextures.xml".
#include <ClanLib/display.h>

#include "client/app/display/library_loader.h"
#include "client/app/display/resource_cache.h"

class TextureManager : public ResourceCache<CL_Surface> {
public:
    TextureManager() : TextureManager(std::make_unique<LibraryLoader<CL_Surface>>()) {}
    explicit TextureManager(std::unique_ptr<ResourceLoader<CL_Surface>> loader)
        : ResourceCache({"resTextures.xml", "TextureManager init failed\n", "loading texture '%d' failed\n",
                         "TextureManager deinit failed\n"},
                        std::move(loader))
    {
    }
    bool deinit()
    {
        ResourceCache::deinit();
        return true; // the failure line is printed; the teardown goes on
    }
};
