#pragma once
// Surfaces by id from "resTextures.xml", and sheets of several of them.
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <ClanLib/display.h>

#include "client/app/display/library_loader.h"
#include "client/app/display/resource_cache.h"
#include "client/app/display/surface_sheet.h"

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
        sheets_.clear();
        ResourceCache::deinit();
        return true; // the failure line is printed; the teardown goes on
    }
    // The sheet of these surfaces (ids ascending, each once), made at its
    // first use; null while one of them cannot be loaded.
    SurfaceSheet* sheet(const std::vector<int>& ids)
    {
        std::unique_ptr<SurfaceSheet>& sheet = sheets_[ids];
        if (!sheet) {
            std::vector<std::pair<int, CL_Surface*>> surfaces;
            for (const int id : ids)
                surfaces.emplace_back(id, get(id));
            sheet = SurfaceSheet::of(surfaces);
        }
        return sheet.get();
    }

private:
    std::map<std::vector<int>, std::unique_ptr<SurfaceSheet>> sheets_;
};
