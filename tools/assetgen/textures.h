#pragma once
// The drawn textures of the archive, one function per id.
#include "tools/assetgen/canvas.h"
#include "tools/assetgen/manifest.h"
#include "tools/assetgen/typeface.h"

namespace assets {

// Throws std::runtime_error for an id the manifest does not list.
Canvas drawTexture(const TextureSpec& entry, const Typefaces& faces);

} // namespace assets
