/*
 * Synthesises the game's effect and jingle sounds procedurally: synthesise looks up a sound id in
 * a static table of recipes and calls the recipe with the wanted length in seconds. A recipe
 * either fills a buffer through render, which calls a per-sample lambda at t = i / sampleRate, or
 * sums decaying sine partials through partials and notes, and it mixes buffers with add.
 * Oscillators, filters and noise sources keep state between calls, so each lambda must run once
 * per sample, in order. Noise seeds are fixed per recipe, so the same id and length give the same
 * samples.
 */
#include "tools/assetgen/synth.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>

#include "tools/assetgen/shapes.h"

namespace assets {

namespace {

constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float dt = 1.0f / sampleRate;

// The sample count is rounded to the nearest whole sample rather than truncated.
std::size_t lengthOf(double seconds) { return static_cast<std::size_t>(std::lround(seconds * sampleRate)); }

// A sine whose frequency may change from sample to sample.
class Oscillator {
public:
    // The phase is kept in cycles and wrapped to 0..1 every sample; because frequency is
    // integrated into phase, changing hz from sample to sample glides without jumps.
    float sine(float hz)
    {
        phase_ += hz * dt;
        phase_ -= std::floor(phase_);
        return std::sin(twoPi * phase_);
    }
    // square and saw advance the same phase as sine, so each call on one Oscillator moves it on by
    // one sample.
    float square(float hz) { return sine(hz) >= 0 ? 1.0f : -1.0f; }
    float saw(float hz)
    {
        // The sine value is discarded; the call only advances phase_, which is then mapped from
        // 0..1 to -1..1.
        sine(hz);
        return 2.0f * phase_ - 1.0f;
    }

private:
    float phase_ = 0.0f;
};

class Noise {
public:
    explicit Noise(std::uint32_t seed) : rng_(seed) {}
    float white() { return rng_.uniform(-1.0f, 1.0f); }

private:
    Rng rng_;
};

// One-pole low pass; cutoff in Hz.
class LowPass {
public:
    float operator()(float in, float cutoffHz)
    {
        // k = 1 - e^(-2π·cutoff·dt): a higher cutoff pulls the state toward the input faster, and
        // a cutoff of 0 gives k = 0, which leaves the output where it was.
        const float k = 1.0f - std::exp(-twoPi * cutoffHz * dt);
        state_ += (in - state_) * k;
        return state_;
    }

private:
    float state_ = 0.0f;
};

// Band of noise around a moving centre: the difference of two low passes.
class BandNoise {
public:
    explicit BandNoise(std::uint32_t seed) : noise_(seed) {}
    float operator()(float centreHz)
    {
        const float n = noise_.white();
        // Both filters see the same white sample, so subtracting the low pass at 0.66 × centre
        // from the one at 1.5 × centre leaves roughly the band between them; a 1000 Hz centre
        // keeps about 660 to 1500 Hz.
        return high_(n, centreHz * 1.5f) - low_(n, centreHz * 0.66f);
    }

private:
    Noise noise_;
    LowPass high_, low_;
};

float decay(float t, float timeConstant) { return std::exp(-t / timeConstant); }
float attack(float t, float seconds) { return t < seconds ? t / seconds : 1.0f; }
// Half a sine: it rises from 0 to 1 at length / 2, falls back to 0 at length and stays there
// afterwards.
float bell(float t, float length) { return std::sin(std::numbers::pi_v<float> * std::fmin(1.0f, t / length)); }

template <class F>
Samples render(double seconds, F f)
{
    Samples out(lengthOf(seconds));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = f(static_cast<float>(i) * dt);
    return out;
}

// Sum of decaying partials: bells, bonks and chimes.
Samples partials(double seconds, std::initializer_list<std::pair<float, float>> hzAndLevel, float timeConstant,
                 float start = 0.0f)
{
    // Each partial's decay time is scaled by 600 / (hz + 300), so a 300 Hz partial keeps
    // timeConstant and a 900 Hz one gets half of it. A 2 ms attack softens the onset, and samples
    // before start stay zero.
    Samples out(lengthOf(seconds));
    for (const auto& [hz, level] : hzAndLevel) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float t = static_cast<float>(i) * dt - start;
            if (t >= 0)
                out[i] += level * std::sin(twoPi * hz * t) * decay(t, timeConstant * (600.0f / (hz + 300.0f))) *
                          attack(t, 0.002f);
        }
    }
    return out;
}

void add(Samples& into, const Samples& from, float level = 1.0f)
{
    // Only the overlap is mixed, so a shorter source leaves the rest of into unchanged and a
    // longer one is cut off.
    for (std::size_t i = 0; i < into.size() && i < from.size(); ++i)
        into[i] += from[i] * level;
}

Samples zapAndCrumble(double s)
{
    Oscillator o;
    Noise grains(11);
    BandNoise crumble(12);
    Rng gate(13);
    // open jumps to 1 on about 0.4% of samples and decays by 0.995 per sample, which chops the
    // band noise into crumbling bursts.
    float open = 0.0f;
    return render(s, [&](float t) {
        // A square wave whose pitch falls from 1520 Hz toward 120 Hz.
        const float zap = o.square(1400.0f * std::exp(-t * 7.0f) + 120.0f) * decay(t, 0.12f) * 0.6f;
        if (gate.uniform(0, 1) < 0.004f)
            open = 1.0f;
        open *= 0.995f;
        return zap + crumble(900.0f) * open * 3.0f * decay(t, 0.35f) * attack(t, 0.08f) + grains.white() * 0.02f * decay(t, 0.1f);
    });
}

Samples thudBuzz(double s)
{
    Oscillator low, buzz;
    LowPass soften;
    return render(s, [&](float t) {
        // A sine sinking from 70 Hz by 20 Hz per second under a 110 Hz saw softened by a 900 Hz
        // low pass.
        return low.sine(70.0f - 20.0f * t) * decay(t, 0.18f) + soften(buzz.saw(110.0f), 900.0f) * 0.8f * decay(t, 0.15f);
    });
}

Samples scrape(double s)
{
    BandNoise band(19);
    Noise jitter(20);
    LowPass rough;
    return render(s, [&](float t) {
        // grit wanders slowly around 0.6: the jitter, low-passed at 40 Hz, moves the level by up
        // to 0.4 × 6 times its small amplitude.
        const float grit = 0.6f + 0.4f * rough(jitter.white(), 40.0f) * 6.0f;
        // After a 30 ms attack the level holds until 0.15 s before the end, then decays with a 50
        // ms time constant.
        return band(2600.0f) * grit * attack(t, 0.03f) * (t > s - 0.15 ? decay(t - float(s) + 0.15f, 0.05f) : 1.0f);
    });
}

Samples whoosh(double s, float fromHz, float toHz, std::uint32_t seed)
{
    BandNoise band(seed);
    return render(s, [&, fromHz, toHz](float t) {
        const float progress = t / float(s);
        // The sweep is exponential, from fromHz at progress 0 to toHz at progress 1; 300 to 3000
        // Hz passes about 949 Hz halfway.
        return band(fromHz * std::pow(toHz / fromHz, progress)) * bell(t, float(s));
    });
}

Samples tick(double s, float hz, std::uint32_t seed)
{
    Noise noise(seed);
    LowPass lp;
    Oscillator o;
    return render(s, [&, hz](float t) {
        const float n = noise.white();
        // n - lp(n, hz) high-passes the noise, and with a 6 ms decay the result is a short click
        // with a sine at the same pitch.
        return ((n - lp(n, hz)) * 0.8f + o.sine(hz) * 0.6f) * decay(t, 0.006f);
    });
}

Samples explosion(double s, std::uint32_t seed)
{
    Noise noise(seed);
    LowPass lp1, lp2;
    return render(s, [&](float t) {
        // The cutoff falls from 3200 Hz toward 200 Hz; two low passes in series give a steeper
        // roll-off than one.
        const float cutoff = 200.0f + 3000.0f * std::exp(-t * 6.0f);
        return lp2(lp1(noise.white(), cutoff), cutoff) * 2.5f * decay(t, 0.3f) * attack(t, 0.004f);
    });
}

// Each note gets harmonics at levels 1, 0.3 and 0.12 and starts step seconds after the previous
// one; step 0, as in sound 52, sounds them all at once as a chord.
Samples notes(double s, std::initializer_list<float> hz, float step, float timeConstant)
{
    Samples out(lengthOf(s));
    float start = 0.0f;
    for (float f : hz) {
        add(out, partials(s, {{f, 1.0f}, {f * 2, 0.3f}, {f * 3, 0.12f}}, timeConstant, start));
        start += step;
    }
    return out;
}

// The table is keyed by sound id; a recipe creates its oscillators and noise anew on each call, so
// repeated calls return the same samples.
const std::map<int, std::function<Samples(double)>>& recipes()
{
    static const std::map<int, std::function<Samples(double)>> table = {
        {1, zapAndCrumble},
        {2, thudBuzz},
        {3, [](double s) { return partials(s, {{520, 1.0f}, {1390, 0.6f}, {2270, 0.4f}, {3150, 0.2f}}, 0.06f); }},
        {5, [](double s) {
             Oscillator buzz, wobble;
             Noise noise(5);
             return render(s, [&](float t) {
                 const float am = 0.5f + 0.5f * wobble.sine(32.0f);
                 return (buzz.square(180.0f) * 0.5f + noise.white() * 0.3f) * am * decay(t, 0.16f);
             });
         }},
        {6, [](double s) {
             Oscillator o;
             // A sine rising from 880 Hz by 8000 Hz per second under a half-sine envelope.
             return render(s, [&](float t) { return o.sine(880.0f + 8000.0f * t) * bell(t, float(s)); });
         }},
        {7, [](double s) { return tick(s, 2200.0f, 7); }},
        {9, [](double s) { return partials(s, {{1760, 1.0f}, {3520, 0.5f}, {5280, 0.2f}}, 0.1f); }},
        {10, [](double s) { return whoosh(s, 300.0f, 3000.0f, 10); }},
        {11, [](double s) {
             Oscillator o;
             Noise noise(11);
             LowPass lp;
             return render(s, [&](float t) {
                 return (o.sine(90.0f * std::exp(-t * 4.0f)) + lp(noise.white(), 300.0f) * 2.0f) * decay(t, 0.06f);
             });
         }},
        {15, [](double s) { return whoosh(s, 600.0f, 4000.0f, 15); }},
        {16, [](double s) { return tick(s, 3200.0f, 16); }},
        {17, [](double s) {
             Samples out = explosion(s, 17);
             Oscillator rumble;
             add(out, render(s, [&](float t) { return rumble.sine(45.0f) * decay(t, 0.25f) * attack(t, 0.05f); }), 0.7f);
             return out;
         }},
        {18, [](double s) { return whoosh(s, 4000.0f, 500.0f, 18); }},
        {19, scrape},
        {20, [](double s) { return tick(s, 1500.0f, 20); }},
        {21, [](double s) {
             Oscillator a, b, c;
             // Whole hertz only, so one second holds whole periods and loops seamlessly.
             return render(s, [&](float) { return a.sine(110.0f) + 0.5f * b.sine(220.0f) + 0.25f * c.sine(330.0f); });
         }},
        {22, [](double s) {
             Oscillator o1, o2, o3, trem;
             return render(s, [&](float t) {
                 // up grows from 1 to 4 over the sound, so all three partials climb two octaves.
                 const float up = std::pow(4.0f, t / float(s));
                 const float shimmer = 0.6f + 0.4f * trem.sine(24.0f);
                 return (o1.sine(500.0f * up) + o2.sine(630.0f * up) * 0.7f + o3.sine(790.0f * up) * 0.5f) * shimmer *
                        bell(t, float(s));
             });
         }},
        {23, [](double s) { return notes(s, {988.0f, 1319.0f}, 0.08f, 0.12f); }},
        {24, [](double s) {
             Samples out = partials(s, {{180, 1.0f}, {410, 0.7f}, {730, 0.5f}, {1220, 0.3f}}, 0.05f);
             add(out, tick(s, 2500.0f, 24), 0.6f);
             return out;
         }},
        {25, [](double s) { return explosion(s, 25); }},
        {26, [](double s) {
             Oscillator o;
             return render(s, [&](float t) {
                 // Two tones, 880 Hz and then 1175 Hz, each with its own half-sine envelope over
                 // half the length.
                 const bool first = t < s / 2;
                 const float local = first ? t : t - float(s) / 2;
                 return o.sine(first ? 880.0f : 1175.0f) * bell(local, float(s) / 2);
             });
         }},
        {27, [](double s) {
             Samples out = explosion(s, 27);
             // From 0.15 s on, the explosion drops to 30% so the ringing high partials carry the
             // tail.
             for (std::size_t i = lengthOf(0.15); i < out.size(); ++i)
                 out[i] *= 0.3f;
             add(out, partials(s, {{3100, 1.0f}, {4650, 0.4f}}, 0.9f), 0.5f);
             return out;
         }},
        {28, [](double s) {
             Samples out = zapAndCrumble(s);
             add(out, explosion(s, 28), 0.4f);
             return out;
         }},
        {52, [](double s) { return notes(s, {261.6f, 329.6f, 392.0f, 523.3f}, 0.0f, 0.5f); }},
        {62, [](double s) { return notes(s, {523.3f, 659.3f, 784.0f, 1046.5f}, 0.16f, 0.35f); }},
        {63, [](double s) {
             Oscillator a, b, c, d;
             LowPass lp;
             return render(s, [&](float t) {
                 const float chord = a.saw(392.0f) + b.saw(493.9f) + c.saw(587.3f) + d.saw(784.0f);
                 // Four saws pass through a low pass whose cutoff falls from 5800 Hz toward 800
                 // Hz.
                 return lp(chord, 800.0f + 5000.0f * std::exp(-t * 5.0f)) * decay(t, 0.3f) * attack(t, 0.005f);
             });
         }},
    };
    return table;
}

} // namespace

Samples synthesise(int id, double seconds)
{
    // An id missing from the table throws instead of giving silence.
    const auto it = recipes().find(id);
    if (it == recipes().end())
        throw std::runtime_error("no recipe for sound " + std::to_string(id));
    return it->second(seconds);
}

} // namespace assets
