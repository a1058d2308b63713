/*
 * Runs a private PulseAudio daemon with a null sink under a test directory, then records that
 * sink's monitor with parec into a raw file that the reading methods parse on each call. The
 * constructor must succeed (ready) before record can start, and recording must run before
 * recorded, newest or waitTone see samples. waitTone polls the newest half second and uses
 * Goertzel band energies to tell one tone from another.
 */
#include "tests/e2e/sound_server.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace e2e {

double bandEnergy(const std::vector<double>& samples, double frequency)
{
    double total = 0;
    // Sums the Goertzel power of every 2 Hz step from frequency - 50 to frequency + 50, so a tone
    // slightly off its nominal pitch still lands in the band.
    for (double f = frequency - 50; f <= frequency + 50; f += 2) {
        // The coefficient is 2cos(2πf / 44100) for each probe frequency f.
        const double w = 2 * M_PI * f / soundSampleRate, coefficient = 2 * std::cos(w);
        double s1 = 0, s2 = 0;
        for (const double x : samples) {
            const double s0 = x + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The standard Goertzel power of the final two states, without needing the phase.
        total += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    }
    return total;
}

SoundServer::SoundServer(const fs::path& root) : dir_(root / "pulse")
{
    // The runtime directory holds the socket, home isolates the daemon's state, and capture is
    // where the recorder's output goes.
    fs::create_directories(dir_ / "runtime");
    fs::create_directories(dir_ / "home");
    fs::create_directories(dir_ / "capture");
    socket_ = (dir_ / "runtime/native").string();
    // Anonymous auth on a socket at a known path lets any client reach the server through
    // server(), and the null sink named e2e becomes the default output whose monitor record()
    // reads.
    std::ofstream(dir_ / "server.pa") << "load-module module-native-protocol-unix auth-anonymous=1 socket="
                                     << socket_ << "\nload-module module-null-sink sink_name=e2e\n"
                                     << "set-default-sink e2e\n";
    environment_ = {{"HOME", (dir_ / "home").string()}, {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()}};
    const std::string program = findProgram("pulseaudio");
    // Without pulseaudio on the path, no server starts and ready_ stays false.
    if (program.empty())
        return;
    server_ = std::make_unique<ChildProcess>(
        program,
        std::vector<std::string>{"-n", "-F", (dir_ / "server.pa").string(), "--daemonize=no", "--exit-idle-time=-1",
                                 "--log-target=stderr"},
        ChildProcess::Options{dir_, environment_, {}, dir_});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls every 20 ms for up to 10 s until the socket appears, giving up early if the daemon
    // exits.
    while (!fs::exists(socket_) && server_->running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // Both conditions are checked again, since the loop also ends on timeout or on the daemon's
    // exit.
    ready_ = fs::exists(socket_) && server_->running();
}

bool SoundServer::record()
{
    const std::string program = findProgram("parec");
    if (!ready_ || program.empty())
        return false;
    auto env = environment_;
    env["PULSE_SERVER"] = server();
    recorder_ = std::make_unique<ChildProcess>(
        program,
        std::vector<std::string>{"-d", "e2e.monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=1",
                                 "--latency-msec=50"},
        ChildProcess::Options{dir_, env, {}, dir_ / "capture"});
    return recorder_->running();
}

void SoundServer::writeAlsaConfig(const fs::path& home)
{
    // Overwrites any existing .asoundrc so both the default PCM and the mixer go through the pulse
    // plugin.
    std::ofstream(home / ".asoundrc") << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
}

std::size_t SoundServer::recorded() const
{
    std::error_code error;
    const auto size = fs::file_size(dir_ / "capture/stdout.txt", error);
    // Two bytes per sample; before the file exists the count is 0, and a trailing odd byte is not
    // counted.
    return error ? 0 : static_cast<std::size_t>(size / 2);
}

std::vector<double> SoundServer::samplesFrom(std::size_t first) const
{
    std::ifstream in(dir_ / "capture/stdout.txt", std::ios::binary);
    // Seeks by bytes, two per sample, and a lone trailing byte is skipped by the loop below.
    in.seekg(static_cast<std::streamoff>(first * 2));
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> samples;
    samples.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                     static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    return samples;
}

std::vector<double> SoundServer::newest() const
{
    // 22050 samples, half a second at 44100 Hz.
    const std::size_t half = soundSampleRate / 2;
    const std::size_t total = recorded();
    // Returns nothing until a full half second is on disk, so waitTone never judges a shorter
    // window.
    if (total < half)
        return {};
    std::vector<double> samples = samplesFrom(total - half);
    // The recorder may have written more since recorded() was read; the window is cut back to
    // exactly half a second.
    samples.resize(std::min(samples.size(), half));
    return samples;
}

bool SoundServer::waitTone(double tone, double other, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        const std::vector<double> samples = newest();
        // The tone must beat the other band tenfold and also exceed an absolute energy floor, so
        // near-silence with a tiny tone does not pass.
        if (!samples.empty() && bandEnergy(samples, tone) > 10 * bandEnergy(samples, other) &&
            bandEnergy(samples, tone) > 1e6)
            return true;
        // Checks at least once even with a zero limit, then every 100 ms until the deadline.
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace e2e
