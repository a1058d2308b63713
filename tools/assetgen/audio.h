#pragma once
// Mono sample buffers and the WAV files of the archive.
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

inline constexpr int sampleRate = 44100;
using Samples = std::vector<float>;

// Scales the peak to about -3 dBFS and, unless `seamless`, fades both ends
// over 5 ms.
void finishSound(Samples& samples, bool seamless);

// Loudness as RMS in dB of full scale; -inf for silence.
double rmsDb(const Samples& samples);
// Scales a sound to that loudness; throws std::runtime_error when its peak
// would then pass -0.5 dBFS, so a level that would clip never builds.
void levelTo(Samples& samples, double rmsDb);

// Canonical 44-byte header, 16-bit mono PCM at 44100 Hz.
std::vector<std::uint8_t> encodeWav(const Samples& samples);

struct PcmMono16 {
    int rate = 0;
    std::vector<std::int16_t> samples;
};
// Reads a 16-bit mono PCM WAV by its chunks; throws std::runtime_error.
PcmMono16 decodeWav(const std::vector<std::uint8_t>& bytes);

} // namespace assets
