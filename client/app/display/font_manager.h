#pragma once
// Fonts by id from "resFonts.xml".
#include <ClanLib/display.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "client/app/display/library_loader.h"
#include "client/app/display/resource_cache.h"

// The game's glyph sheets draw a dark outline around every letter; a font
// resource names its width in the attribute "outline". Each cell is that much
// wider on both sides than the letter's advance, so the font is set to a
// letter spacing of twice that much tighter as it loads: every letter still
// advances by its own width, its outline overlapping the neighbours'. The
// font keeps the width, whatever spacing is set later.
class OutlinedFont : public CL_Font {
public:
    OutlinedFont() = default;
    OutlinedFont(const std::string& name, CL_ResourceManager* resources)
        : CL_Font(name, resources), outline_(outlineOf(resources->get_resource(name)))
    {
        set_width_offset(-2 * outline_);
    }

    // The outline's width in the sheet's pixels, 0 to 8.
    int outline() const { return outline_; }

private:
    static int outlineOf(CL_Resource& resource)
    {
        const std::string outline = resource.get_element().get_attribute("outline", "0");
        return std::clamp(std::atoi(outline.c_str()), 0, 8);
    }

    int outline_ = 0;
};

using OutlinedFontLoader = LibraryLoader<OutlinedFont>;

class FontManager : public ResourceCache<OutlinedFont> {
public:
    FontManager() : FontManager(std::make_unique<OutlinedFontLoader>()) {}
    explicit FontManager(std::unique_ptr<ResourceLoader<OutlinedFont>> loader)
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
