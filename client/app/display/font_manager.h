#pragma once
// Fonts by id from "resFonts.xml".
#include <ClanLib/display.h>

#include <algorithm>
#include <cstdlib>

#include "client/app/display/library_loader.h"
#include "client/app/display/resource_cache.h"

// The game's glyph sheets draw a dark outline around every letter; a font
// resource names its width in the attribute "outline". Each cell is that much
// wider on both sides than the letter's advance, so the font is set to a
// letter spacing of twice that much tighter as it loads: every letter still
// advances by its own width, its outline overlapping the neighbours'.
class OutlinedFontLoader : public LibraryLoader<CL_Font> {
public:
    std::unique_ptr<CL_Font> create(const std::string& name) override
    {
        std::unique_ptr<CL_Font> font = LibraryLoader<CL_Font>::create(name);
        const std::string outline = resources_->get_resource(name).get_element().get_attribute("outline", "0");
        const int width = std::clamp(std::atoi(outline.c_str()), 0, 8);
        font->set_width_offset(-2 * width);
        return font;
    }
};

class FontManager : public ResourceCache<CL_Font> {
public:
    FontManager() : FontManager(std::make_unique<OutlinedFontLoader>()) {}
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
