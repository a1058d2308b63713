// What the game view costs per frame.
//
//   BM_Update:          the scene's update for a 16 ms frame: 32 moving
//                       paddles, the ball, and the three particle systems
//                       full of live particles.
//   BM_ParticleUpdates: the four particle updates alone (sparks, rings,
//                       lightning, the ball's trail) for a 16 ms frame.
//
// With DISPLAY set (an X server with software OpenGL, for instance Xvfb) the
// program first times whole frames on a real window with the real archive:
// 32 paddles of four teams 11.25 degrees apart with names shown, 8 at full
// speed, 4 braking, 4 jumping, 4 stunned, 4 flashing with lightning, the ball
// moving and on fire with 10 points, a ring explosion every 500 ms and a
// BounceDamage every 250 ms, the scene drawn as background and current. After
// 100 warm-up passes it times 1000 (both frames, flip, glFinish) and prints
// median, p95, max and the live particles per system; then again with F5
// off, and with one frame per pass. A baseline pass draws only the arena
// and flips; each result is also given as a ratio to it and to the 16.7 ms
// of a 60 Hz frame.
#include <benchmark/benchmark.h>

// Before the library's OpenGL header, whose X11 headers define None.
#include "client/globals.h"

#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/gl.h>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "client/app/display/graphics.h"
#include "client/audio/sound_sink.h"
#include "client/game/game_link.h"
#include "client/game/scene_main.h"
#include "client/replays/replay_source.h"
#include "protocol/message_records.h"
#include "tests/client/headless_game_view.h"

namespace {

class OpenLink : public GameLink {
public:
    bool connected() override { return true; }
    void send(msg::Kind, const net::Bytes&) override {}
    void disconnect(std::string_view) override {}
    bool isGameConnection(const net::ConnectionHandle&) override { return false; }
};

class BenchClock : public base::Clock {
public:
    std::uint64_t nowMs() override { return now; }
    std::uint64_t now = 1000;
};

// The busy game of the header.
void setUpGame(GameData& game, cSceneMain& scene, std::uint64_t now)
{
    game.myId = 0;
    game.gameRunning = true;
    for (int i = 0; i < 32; ++i) {
        cPlayer& p = game.players[static_cast<std::size_t>(i)];
        p.id = static_cast<std::uint8_t>(i);
        p.name = "Player" + std::to_string(100000 + i);
        p.team = static_cast<std::uint8_t>(1 + i / 8);
        p.teamNext = 0;
        p.lives = 10;
        p.angle = 11.25f * static_cast<float>(i);
        p.speed = i < 8 ? (i % 2 ? 9.6f : -9.6f) : 0.0f;
        p.brake = i >= 8 && i < 12;
        if (p.brake)
            p.speed = 5.0f;
        p.jumping = i >= 12 && i < 16;
        p.jumpStart = now;
        p.jumpEnd = now + 600;
        p.jumpHeight = 0.4f;
        p.jumpTime = 300;
        p.stunned = i >= 16 && i < 20;
        p.effectUntil = i >= 20 && i < 24 ? now + 100000 : 0;
        p.damagedByTeam = 2;
    }
    game.ball.x = 400;
    game.ball.y = 300;
    game.ball.vx = 0.6;
    game.ball.vy = 0.8;
    game.ball.team = 2;
    game.ball.points = 10;
    game.ball.onFire = true;
    scene.showNames = true;
}

struct Fixture {
    BenchClock clock;
    base::ScopedClock clockScope{clock};
    headless::SilentSounds silent;
    ScopedSoundSink soundScope{silent};
    OpenLink link;
    ScopedGameLink linkScope{link};
    GameData game;
    ClientReplaySource source{game};
    cClientDemo replay{source, game};
    cServer server{ServerRole::Embedded};
    cSceneMain scene{game, replay, server};
};

void fillParticles(Fixture& f)
{
    for (int i = 0; i < 5; ++i)
        f.scene.ringParticles.explode(512, 384, 0);
    for (int i = 0; i < 34; ++i)
        f.scene.sparkParticles.spray(10, 800, 384, 0, 9.0f);
    for (int i = 0; i < 28; ++i)
        for (int d = 0; d < 360; d += 10)
            f.scene.lightningParticles.emit(1, 868, 384, d);
    for (int i = 0; i < 1000; ++i)
        f.game.ball.trail.explode(400, 300, 2);
}

void BM_Update(benchmark::State& state)
{
    Fixture f;
    setUpGame(f.game, f.scene, f.clock.now);
    f.scene.update();
    for (auto _ : state) {
        state.PauseTiming();
        setUpGame(f.game, f.scene, f.clock.now);
        fillParticles(f);
        state.ResumeTiming();
        f.clock.now += 16;
        f.scene.update();
    }
    f.scene.deinit();
}
BENCHMARK(BM_Update);

void BM_ParticleUpdates(benchmark::State& state)
{
    Fixture f;
    fillParticles(f);
    for (auto _ : state) {
        f.clock.now += 16;
        f.scene.sparkParticles.update(f.replay);
        f.scene.ringParticles.update(f.replay);
        f.scene.lightningParticles.update(f.replay);
        f.game.ball.trail.update(f.replay);
        if (f.scene.sparkParticles.alive() == 0) {
            state.PauseTiming();
            fillParticles(f);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ParticleUpdates);

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

constexpr double frameBudgetMs = 16.7;

// The cheapest pass the window shows: the arena, flip, glFinish.
double baselineMedian()
{
    std::vector<double> times;
    for (int pass = 0; pass < 1100; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        graphics().draw(1, 0, 0);
        CL_Display::flip(0);
        glFinish();
        if (pass >= 100)
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double median = percentile(times, 0.5);
    std::printf("baseline (arena and flip): median %.2f ms, p95 %.2f ms\n", median, percentile(times, 0.95));
    return median;
}

// Whole frames on a real window; the clock moves by the measured frame time.
void timeFrames(Fixture& f, bool particles, bool twice, double baseline)
{
    f.scene.showParticles = particles;
    std::vector<double> times;
    const std::vector<std::uint8_t> bounce = msg::encode(msg::BounceDamage{20, 3});
    std::uint64_t nextRing = f.clock.now, nextBounce = f.clock.now;
    for (int pass = 0; pass < 1100; ++pass) {
        setUpGame(f.game, f.scene, f.clock.now);
        if (f.clock.now >= nextRing) {
            f.scene.ringParticles.explode(512 + 356, 384, 0);
            nextRing += 500;
        }
        if (f.clock.now >= nextBounce) {
            f.scene.onReciveBounceDamage(bounce, {});
            nextBounce += 250;
        }
        const auto start = std::chrono::steady_clock::now();
        f.scene.frame();
        if (twice)
            f.scene.frame();
        CL_Display::flip(0);
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        f.clock.now += static_cast<std::uint64_t>(std::max(1.0, ms));
        if (pass >= 100)
            times.push_back(ms);
    }
    const double median = percentile(times, 0.5);
    std::printf("frames (%s, %s): median %.2f ms (%.2fx the baseline, %.2fx the 16.7 ms budget), p95 %.2f ms, "
                "max %.2f ms; live particles: sparks %zu, rings %zu, lightning %zu, trail %zu\n",
                particles ? "particles" : "F5 off", twice ? "two frames a pass" : "one frame a pass", median,
                median / baseline, median / frameBudgetMs, percentile(times, 0.95), percentile(times, 1.0),
                f.scene.sparkParticles.alive(), f.scene.ringParticles.alive(), f.scene.lightningParticles.alive(),
                f.game.ball.trail.alive());
}

void runFrames()
{
    CL_SetupCore core;
    CL_SetupGL gl;
    CL_SetupDisplay display;
    {
        CL_DisplayWindow window("game view bench", 1024, 768, false, false, 2);
        CL_Zip_Archive zip(FLOECLASH_ARCHIVE);
        textureManager.archive = &zip;
        fontManager.archive = &zip;
        textureManager.init();
        fontManager.init();
        {
            Fixture f;
            f.scene.init();
            const double baseline = baselineMedian();
            timeFrames(f, true, true, baseline);
            timeFrames(f, false, true, baseline);
            timeFrames(f, true, false, baseline);
            f.scene.deinit();
        }
        fontManager.deinit();
        textureManager.deinit();
        textureManager.archive = nullptr;
        fontManager.archive = nullptr;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("DISPLAY"))
        runFrames();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
