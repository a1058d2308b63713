#pragma once
// Fonts by id from "resFonts.xml".
#include <ClanLib/display.h>

#include "client/app/display/library_loader.h"
#include "client/app/display/resource_cache.h"

class FontManager : public ResourceCache<CL_Font> {
public:
    FontManager() : FontManager(std::make_unique<LibraryLoader<CL_Font>>()) {}
    explicit FontManager(std::unique_ptr<ResourceLoader<CL_Font>> loader)
        : ResourceCache({"resFonts.xml", "FontManager init failed\n", "loading font '%d' failed\n",
                         "FontManager deinit failed\n"},
                        std::move(loader))
    {
    }
    bool deinit()
    {
        ResourceCache::deinit();
        return true; // the failure line is printed; the teardown goes on
    }
};
