#pragma once
// Builds the whole data archive from the manifest.
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct BuildInputs {
    std::string sansFont;     // DejaVuSans.ttf
    std::string boldFont;     // DejaVuSans-Bold.ttf
    std::string condensedBoldFont; // DejaVuSansCondensed-Bold.ttf
    std::string espeak;       // the espeak-ng program
    std::string workDir;      // scratch directory for espeak-ng's files
};

// The archive's bytes; throws std::runtime_error with a clear message.
std::vector<std::uint8_t> buildArchive(const BuildInputs& inputs);

} // namespace assets
