// The login screen's sounds as a player hears them: the real game program
// plays into a private sound server whose output is recorded, and the
// recording is matched sample by sample against the archive's own sounds,
// fitted as a sum of the expected ones, each with a gain of its own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/archive_entries.h"
#include "tests/e2e/game_run.h"
#include "tests/e2e/pixels.h"
#include "tests/e2e/sound_server.h"
#include "tools/assetgen/audio.h"

using namespace std::chrono_literals;

namespace {

constexpr double audible = 300; // a sample above this is sound (about -40 dBFS)

using Samples = std::vector<double>;

Samples archiveSound(int id)
{
    const assets::PcmMono16 pcm =
        assets::decodeWav(e2e::archiveEntry(FLOECLASH_ARCHIVE, "sounds/" + std::to_string(id) + ".wav"));
    return Samples(pcm.samples.begin(), pcm.samples.end());
}

// The first audible sample from `from` on, or nothing.
std::optional<std::size_t> onsetIn(const Samples& samples, std::size_t from = 0)
{
    for (std::size_t i = from; i < samples.size(); ++i)
        if (std::fabs(samples[i]) > audible)
            return i;
    return std::nullopt;
}

// What was heard from `start` on, as the sum of gain x sample, all started
// together. The sound path mixes and copies samples unchanged, so a right
// guess explains nearly all of it.
struct Fit {
    std::vector<double> gains;
    double residual = 1; // unexplained share of the heard power, 0..1
};

double dot(const Samples& a, std::size_t aFrom, const Samples& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < b.size() && aFrom + i < a.size(); ++i)
        sum += a[aFrom + i] * b[i];
    return sum;
}

// Least squares with gains >= 0, for one or two samples.
Fit fitAt(const Samples& heard, std::size_t start, const std::vector<Samples>& parts)
{
    std::size_t length = 0;
    for (const Samples& part : parts)
        length = std::max(length, part.size());
    const Samples window(heard.begin() + static_cast<long>(start),
                         heard.begin() + static_cast<long>(std::min(heard.size(), start + length)));
    const double total = dot(window, 0, window);
    const auto residualOf = [&](const std::vector<double>& gains) {
        double left = 0;
        for (std::size_t i = 0; i < window.size(); ++i) {
            double model = 0;
            for (std::size_t k = 0; k < parts.size(); ++k)
                model += gains[k] * (i < parts[k].size() ? parts[k][i] : 0.0);
            left += (window[i] - model) * (window[i] - model);
        }
        return total > 0 ? left / total : 1.0;
    };
    std::vector<double> projections, own;
    for (const Samples& part : parts) {
        projections.push_back(dot(window, 0, part));
        own.push_back(dot(part, 0, part));
    }
    std::vector<std::vector<double>> candidates;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        std::vector<double> gains(parts.size(), 0.0);
        gains[k] = std::max(0.0, projections[k] / own[k]);
        candidates.push_back(gains);
    }
    if (parts.size() == 2) {
        const double cross = dot(parts[0], 0, parts[1]);
        const double det = own[0] * own[1] - cross * cross;
        const std::vector<double> both{(projections[0] * own[1] - cross * projections[1]) / det,
                                       (own[0] * projections[1] - cross * projections[0]) / det};
        if (det > 0 && both[0] >= 0 && both[1] >= 0)
            candidates.push_back(both);
    }
    Fit best;
    for (const auto& gains : candidates) {
        const double residual = residualOf(gains);
        if (best.gains.empty() || residual < best.residual)
            best = {gains, residual};
    }
    return best;
}

class SoundsRun : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"pulseaudio", "parec"})
            if (e2e::findProgram(program).empty())
                GTEST_SKIP() << program << " is not installed";
        run_ = std::make_unique<e2e::GameRun>("floeclash_sounds", FLOECLASH_ARCHIVE, FLOECLASH_BINARY);
        sound_ = &run_->sound();
        ASSERT_TRUE(sound_->ready()) << "the private sound server did not start";
        ASSERT_TRUE(sound_->record()) << "the recorder did not start";
    }
    void TearDown() override
    {
        if (run_)
            run_->stop();
        run_.reset();
    }

    // Waits for the first sound recorded after sample `from` and for as much
    // after it as the longest part lasts; the best fit of `parts` over the
    // starts that put their first audible samples near it.
    Fit heardAfter(std::size_t from, const std::vector<Samples>& parts, std::chrono::milliseconds limit)
    {
        std::size_t length = 0;
        Samples together;
        for (const Samples& part : parts) {
            length = std::max(length, part.size());
            together.resize(length, 0.0);
            for (std::size_t i = 0; i < part.size(); ++i)
                together[i] += part[i];
        }
        const std::size_t lead = onsetIn(together).value_or(0);
        constexpr std::size_t slack = 200;
        std::optional<std::size_t> onset;
        Samples samples;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            samples = sound_->samplesFrom(from);
            onset = onsetIn(samples);
            if (onset && samples.size() >= *onset + length + slack)
                break;
            std::this_thread::sleep_for(100ms);
        }
        if (!onset || samples.size() < *onset + length + slack)
            return {};
        // The start where the heard sound best matches the parts together.
        const std::size_t first = *onset > lead + slack ? *onset - lead - slack : 0;
        std::size_t best = first;
        double bestMatch = -1;
        double energy = 0; // of the heard samples from `start` on, as long as the parts
        for (std::size_t i = first; i < first + length; ++i)
            energy += samples[i] * samples[i];
        for (std::size_t start = first; start <= *onset - std::min(*onset, lead) + slack; ++start) {
            const double match = energy > 0 ? dot(samples, start, together) / std::sqrt(energy) : 0;
            if (match > bestMatch) {
                bestMatch = match;
                best = start;
            }
            const double entering = start + length < samples.size() ? samples[start + length] : 0.0;
            energy += entering * entering - samples[start] * samples[start];
        }
        return fitAt(samples, best, parts);
    }
    // Waits until nothing was heard for half a second, counted from at
    // least 0.6 s after the call (what was just asked for has been heard).
    bool waitForSilence(std::chrono::milliseconds limit)
    {
        const std::size_t earliest = sound_->recorded() + e2e::soundSampleRate * 6 / 10;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            const std::size_t now = sound_->recorded();
            if (now >= earliest && !onsetIn(sound_->samplesFrom(now - e2e::soundSampleRate / 2)))
                return true;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    std::unique_ptr<e2e::GameRun> run_;
    e2e::SoundServer* sound_ = nullptr; // the run's
};

// The intro begins with one of the two stingers; after it, a click on
// "[Options]" sounds the click and the options' own extra click together,
// equally loud as they are in the archive.
TEST_F(SoundsRun, TheIntroStartsWithAStingerAndOptionsClicksTwice)
{
    const std::size_t beforeStart = sound_->recorded();
    ASSERT_TRUE(run_->start());
    const Fit first = heardAfter(beforeStart, {archiveSound(62)}, 15s);
    const Fit second = heardAfter(beforeStart, {archiveSound(63)}, 1s);
    const Fit& stinger = first.residual < second.residual ? first : second;
    // The stinger plays while the program loads its data: a busy machine can
    // leave short gaps in the stream then, so part of it may fall out of
    // step with the archive's samples (up to about three quarters, seen).
    // Any other sound explains next to nothing.
    EXPECT_LT(stinger.residual, 0.8) << "62: " << first.residual << ", 63: " << second.residual;
    ASSERT_FALSE(stinger.gains.empty()) << "nothing was heard after the start";
    EXPECT_GT(stinger.gains[0], 0.25);

    run_->key("space"); // cuts the intro short: it ends 200 ms later, with a sound
    run_->xdo({"mousemove", "97", "32"}); // onto "[Options]": its hover blip
    ASSERT_TRUE(waitForSilence(10s)) << "the intro's end and the hover blip do not fade";
    const std::size_t beforeClick = sound_->recorded();
    run_->xdo({"click", "1"});
    const Fit clicks = heardAfter(beforeClick, {archiveSound(7), archiveSound(15)}, 5s);
    ASSERT_EQ(clicks.gains.size(), 2u) << "nothing was heard after the click";
    EXPECT_LT(clicks.residual, 0.2);
    EXPECT_GT(clicks.gains[0], 0.25) << "the click";
    EXPECT_GT(clicks.gains[1], 0.25) << "the extra click";
    EXPECT_GT(clicks.gains[0], clicks.gains[1] / 2);
    EXPECT_LT(clicks.gains[0], clicks.gains[1] * 2);
}

} // namespace
