#pragma once
// The synthesised sounds: effects and the three short music pieces.
#include "tools/assetgen/audio.h"

namespace assets {

// Throws std::runtime_error for an id that is not an effect or music piece.
Samples synthesise(int id, double seconds);

} // namespace assets
