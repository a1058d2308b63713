#pragma once
// Spoken lines from espeak-ng, resampled to 44100 Hz and trimmed.
#include <string>

#include "tools/assetgen/audio.h"

namespace assets {

struct VoiceLine {
    std::string words;   // UTF-8
    std::string voice;   // "en", "de"
    int pitch;           // 0..99
    double maxSeconds;   // longest allowed length after trimming
};

// Speaks the line at 170 words per minute (faster when it would run longer
// than allowed). `workDir` holds the temporary file. Throws std::runtime_error
// with a clear message when espeak-ng is missing or fails.
Samples speak(const std::string& espeakProgram, const std::string& workDir, const VoiceLine& line);

} // namespace assets
