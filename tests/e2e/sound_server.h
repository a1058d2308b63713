#pragma once
// A private sound server for runs of the real game program: PulseAudio with
// a null sink as the default output, which takes samples at their real rate
// as a sound card does. On demand, parec records that sink's monitor as
// 16-bit mono samples at 44100 Hz. The game reaches it through ALSA's pulse
// plugin (writeAlsaConfig) and PULSE_SERVER (server()).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"

namespace e2e {

constexpr int soundSampleRate = 44100;

// Energy of the samples in a band around `frequency` (±50 Hz), by Goertzel.
double bandEnergy(const std::vector<double>& samples, double frequency);

class SoundServer {
public:
    // Starts the server under `root`/pulse; ready() tells whether it runs.
    explicit SoundServer(const std::filesystem::path& root);

    bool ready() const { return ready_; }
    // Starts recording; false when the recorder could not start.
    bool record();
    // The value for PULSE_SERVER.
    std::string server() const { return "unix:" + socket_; }
    // Points ALSA's default device of a program whose HOME is `home` here.
    static void writeAlsaConfig(const std::filesystem::path& home);

    // How many samples were recorded so far.
    std::size_t recorded() const;
    // The recorded samples from `first` on.
    std::vector<double> samplesFrom(std::size_t first) const;
    // The newest half second of the recording.
    std::vector<double> newest() const;
    // Waits until the newest half second holds `tone` ten times stronger than `other`.
    bool waitTone(double tone, double other, std::chrono::milliseconds limit) const;

private:
    std::filesystem::path dir_;
    std::string socket_;
    std::map<std::string, std::string> environment_;
    bool ready_ = false;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> recorder_; // declared last: ends first
};

} // namespace e2e
