#pragma once
#include <cstdint>
#include <vector>

namespace assets {

// Encodes 8-bit RGBA rows as a non-interlaced PNG with no time stamp, so the
// same pixels always give the same bytes.
std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

} // namespace assets
