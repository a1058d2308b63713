/*
 * Turns a VoiceLine into samples by running espeak-ng as a child process into a WAV file in
 * workDir, then decoding and resampling that file to sampleRate and cutting its quiet ends. speak
 * retries at rising speeds until the trimmed sound fits the line's maxSeconds, reusing and
 * deleting the same file on each try.
 */
#include "tools/assetgen/voice.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace assets {

namespace {

void runEspeak(const std::string& program, const std::vector<std::string>& args)
{
    // argv points into program and args, which must outlive posix_spawn, and the trailing null
    // ends the list as exec expects.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so program must be a path, and speak checks beforehand
    // that it is executable.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot run " + program + " (install the Debian package espeak-ng)");
    int status = 0;
    // A failed wait, a death by signal or a non-zero exit status all count as failure.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + " failed");
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("espeak-ng wrote no file " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Linear interpolation is enough for speech going up to a higher rate.
Samples resample(const PcmMono16& pcm)
{
    if (pcm.rate <= 0 || pcm.samples.empty())
        throw std::runtime_error("espeak-ng wrote an empty or unreadable line");
    // Example: when the input rate is half sampleRate, step is 0.5, 1000 input samples give 2000
    // outputs, and output 3 lies at 1.5, halfway between inputs 1 and 2.
    const double step = static_cast<double>(pcm.rate) / sampleRate;
    const auto count = static_cast<std::size_t>(pcm.samples.size() / step);
    Samples out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double pos = i * step;
        const auto j = static_cast<std::size_t>(pos);
        const double frac = pos - j;
        const double a = pcm.samples[j] / 32768.0;
        // The last input sample has no successor, so it is paired with itself.
        const double b = (j + 1 < pcm.samples.size() ? pcm.samples[j + 1] : pcm.samples[j]) / 32768.0;
        out[i] = static_cast<float>(a + (b - a) * frac);
    }
    return out;
}

Samples trimSilence(const Samples& in)
{
    constexpr float threshold = 0.01f;
    std::size_t first = 0, last = in.size();
    // Samples below 0.01 in magnitude count as silence, and an all-quiet input yields an empty
    // result, which speak reports as an error.
    while (first < in.size() && std::fabs(in[first]) < threshold)
        ++first;
    while (last > first && std::fabs(in[last - 1]) < threshold)
        --last;
    return Samples(in.begin() + static_cast<std::ptrdiff_t>(first), in.begin() + static_cast<std::ptrdiff_t>(last));
}

} // namespace

Samples speak(const std::string& espeakProgram, const std::string& workDir, const VoiceLine& line)
{
    if (espeakProgram.empty() || access(espeakProgram.c_str(), X_OK) != 0)
        throw std::runtime_error("espeak-ng not found (install the Debian package espeak-ng)");
    const std::string file = workDir + "/voice.wav";
    // Seven tries, at 170, 190, … 290 words per minute.
    for (int speed = 170; speed <= 290; speed += 20) {
        runEspeak(espeakProgram, {"-v", line.voice, "-s", std::to_string(speed), "-p", std::to_string(line.pitch),
                                  "-w", file, line.words});
        Samples samples = trimSilence(resample(decodeWav(readFile(file))));
        std::remove(file.c_str());
        if (samples.empty())
            throw std::runtime_error("espeak-ng spoke nothing for \"" + line.words + "\"");
        if (samples.size() <= static_cast<std::size_t>(line.maxSeconds * sampleRate))
            return samples;
    }
    throw std::runtime_error("\"" + line.words + "\" stays too long even when spoken fast");
}

} // namespace assets
