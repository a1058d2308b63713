#pragma once
// Several surfaces copied side by side into one, so that draws of all of
// them, in any order, can be handed to the renderer as one batch: the
// library ends a batch at every change of texture.
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <ClanLib/display.h>

class SurfaceSheet {
public:
    // The surfaces in the order given; null when one of them is null.
    static std::unique_ptr<SurfaceSheet> of(const std::vector<std::pair<int, CL_Surface*>>& surfaces);

    CL_Surface& surface() { return *sheet_; }
    // Where surface `id` lies on the sheet, or nothing when it is not there.
    std::optional<CL_Rect> place(int id) const;

private:
    std::unique_ptr<CL_Surface> sheet_;
    std::map<int, CL_Rect> places_;
};
