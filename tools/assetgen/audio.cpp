/*
 * Prepares mono float sounds for the archive and converts them to and from 16-bit WAV. finishSound
 * normalises the peak and fades the ends, and levelTo optionally rescales the result to a target
 * RMS level, measured by rmsDb. encodeWav writes a fixed 44-byte header followed by the samples.
 * decodeWav walks RIFF chunks to read such files back, throwing on any layout it does not accept.
 */
#include "tools/assetgen/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/byte_order.h"

namespace assets {

void finishSound(Samples& samples, bool seamless)
{
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::fabs(s));
    // A silent buffer is left unscaled, which avoids dividing by a zero peak. Otherwise, for
    // example, a peak of 0.3 gives a gain of about 2.36.
    if (peak > 0.0f) {
        const float gain = 0.708f / peak;
        for (float& s : samples)
            s *= gain;
    }
    if (seamless)
        return;
    // The fade is 220 samples (5 ms at 44100 Hz), capped at half the length so the two fades never
    // overlap. A 100-sample sound fades over 50.
    const std::size_t fade = std::min<std::size_t>(sampleRate * 5 / 1000, samples.size() / 2);
    for (std::size_t i = 0; i < fade; ++i) {
        // The gain runs from 0 at each end sample up to (fade - 1) / fade, and both ends share the
        // same step.
        const float g = static_cast<float>(i) / fade;
        samples[i] *= g;
        samples[samples.size() - 1 - i] *= g;
    }
}

double rmsDb(const Samples& samples)
{
    double sum = 0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    // This is the mean square in power dB. A constant 0.5 gives 10 * log10(0.25), about -6.02.
    // All-zero samples also give -inf, through log10(0).
    return samples.empty() ? -INFINITY : 10.0 * std::log10(sum / static_cast<double>(samples.size()));
}

void levelTo(Samples& samples, double targetDb)
{
    const double now = rmsDb(samples);
    if (!std::isfinite(now))
        throw std::runtime_error("a silent sound cannot be levelled");
    // The gain is 10^((target - now) / 20). For example, going from -20 dB to -14 dB scales by
    // about 2.0.
    const auto gain = static_cast<float>(std::pow(10.0, (targetDb - now) / 20.0));
    float peak = 0.0f;
    for (float& s : samples) {
        s *= gain;
        peak = std::max(peak, std::fabs(s));
    }
    // The samples are already scaled when this throws, so the caller's buffer is changed either
    // way.
    if (peak > 0.944f)
        throw std::runtime_error("levelled to " + std::to_string(targetDb) + " dB the sound would clip");
}

std::vector<std::uint8_t> encodeWav(const Samples& samples)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out(44 + dataBytes);
    std::uint8_t* p = out.data();
    std::memcpy(p, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the 36 header bytes that follow it
    // plus the data.
    base::writeU32le(p + 4, 36 + dataBytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    base::writeU32le(p + 16, 16);
    // The header gives format 1 (PCM) and 1 channel, with a byte rate of rate * 2, a block align
    // of 2 and 16 bits per sample.
    base::writeU16le(p + 20, 1);
    base::writeU16le(p + 22, 1);
    base::writeU32le(p + 24, sampleRate);
    base::writeU32le(p + 28, sampleRate * 2);
    base::writeU16le(p + 32, 2);
    base::writeU16le(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    base::writeU32le(p + 40, dataBytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Samples are clamped and scaled by 32767, so the range is symmetric: 1.0 gives 32767,
        // -1.0 gives -32767, and 0.5 rounds to 16384.
        const float s = std::clamp(samples[i], -1.0f, 1.0f);
        base::writeI16le(p + 44 + i * 2, static_cast<std::int16_t>(std::lround(s * 32767.0f)));
    }
    return out;
}

PcmMono16 decodeWav(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error("not a WAV file");
    PcmMono16 pcm;
    bool haveFormat = false;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::uint32_t size = base::readU32le(chunk + 4);
        // The loop condition keeps pos + 8 within the buffer, so this subtraction cannot wrap, and
        // a size past the end is rejected before any chunk body is read.
        if (size > bytes.size() - pos - 8)
            throw std::runtime_error("WAV chunk runs past the end");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Chunk offsets 8, 10 and 22 hold the format tag, the channel count and the bits per
            // sample. The rate is read but accepted at any value.
            if (size < 16 || base::readU16le(chunk + 8) != 1 || base::readU16le(chunk + 10) != 1 ||
                base::readU16le(chunk + 22) != 16)
                throw std::runtime_error("WAV is not 16-bit mono PCM");
            pcm.rate = static_cast<int>(base::readU32le(chunk + 12));
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                throw std::runtime_error("WAV data before its format");
            // Only whole 16-bit samples are read, so an odd trailing byte is dropped. The first
            // data chunk ends the walk.
            for (std::uint32_t i = 0; i + 1 < size; i += 2)
                pcm.samples.push_back(base::readI16le(chunk + 8 + i));
            return pcm;
        }
        // RIFF chunks are padded to an even length, so an odd size skips one extra byte.
        pos += 8 + size + (size & 1);
    }
    throw std::runtime_error("WAV without data");
}

} // namespace assets
