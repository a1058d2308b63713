// The game view drawn for real: the library on a private X server with a
// software OpenGL window and the generated archive. State is set directly,
// one frame is drawn and flipped, and the screenshot is compared with
// colours computed from the archive's own images.
#include <gtest/gtest.h>

// After the test framework: the library's OpenGL header brings X11's None.
// Before the library's OpenGL header: its X headers define Status.
#include "tests/client/game_view_fixture.h"

#include <ClanLib/core.h>
#include <ClanLib/display.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "client/game/screen_point.h"
#include "client/game/team_lookups.h"
#include "tests/client/library_screen.h"
#include "tests/e2e/archive_entries.h"
#include "tests/e2e/pixels.h"

namespace {

using namespace gameview;

struct Rgba {
    double r, g, b, a;
};

Rgba texel(const e2e::Image& image, int x, int y)
{
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
}

// `top` (tinted) blended over the opaque `under`, as 0xRRGGBB.
std::uint32_t over(Rgba top, std::uint32_t tint, double tintAlpha, std::uint32_t under)
{
    const double a = top.a * tintAlpha;
    const auto channel = [&](double t, int shift) {
        const double tinted = t * ((tint >> shift) & 0xff) / 255.0;
        const double below = ((under >> shift) & 0xff) / 255.0;
        return static_cast<std::uint32_t>(std::lround((tinted * a + below * (1 - a)) * 255)) << shift;
    };
    return channel(top.r, 16) | channel(top.g, 8) | channel(top.b, 0);
}

struct ShotDifference {
    int drawn = 0;     // pixels of `reference` that are not black
    int differing = 0; // pixels of `other` off those of `reference` by more than the tolerance
};

ShotDifference difference(const e2e::Image& reference, const e2e::Image& other, int tolerance)
{
    ShotDifference d;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x) {
            d.drawn += reference.rgbAt(x, y) != 0 ? 1 : 0;
            d.differing += e2e::nearColour(reference.rgbAt(x, y), other.rgbAt(x, y), tolerance) ? 0 : 1;
        }
    return d;
}

// Hands out its script, then zeros.
class ScriptThenZeros : public base::Random {
public:
    explicit ScriptThenZeros(std::vector<std::uint32_t> script) : script_(std::move(script)) {}
    std::uint32_t next() override { return drawn_ < script_.size() ? script_[drawn_++] : 0; }

private:
    std::vector<std::uint32_t> script_;
    std::size_t drawn_ = 0;
};

class Render : public GameViewTest {
protected:
    static void SetUpTestSuite()
    {
        if (!screen.start("render test", false))
            return;
        arena = decode("textures/1.png");
        paddle = decode("textures/2.png");
        ball = decode("textures/3.png");
    }
    static void TearDownTestSuite() { screen.stop(); }
    static e2e::Image decode(const std::string& entry)
    {
        return e2e::decodePng(e2e::archiveEntry(FLOECLASH_ARCHIVE, entry));
    }

    void SetUp() override
    {
        if (!screen.running())
            GTEST_SKIP() << "Xvfb is not installed";
        game.ball.x = 200;
        game.ball.y = 600;
        game.myId = 31;
        game.gameRunning = true;
        for (cPlayer& p : game.players)
            p.team = p.teamNext = 0;
    }

    // One frame of the real library drawing, then what the screen shows.
    e2e::Image draw()
    {
        return shoot([&] { scene.frame(); });
    }
    // What the screen shows after `drawing` on black, with the real library.
    e2e::Image shoot(const std::function<void()>& drawing)
    {
        ScopedGraphics real(*libraryGraphics);
        CL_Display::clear(CL_Color(0, 0, 0));
        drawing();
        CL_Display::flip();
        CL_Display::flush();
        return screen.shot();
    }
    std::uint32_t arenaAt(int x, int y) { return arena.rgbAt(x, y); }

    static inline e2e::LibraryScreen screen;
    static inline e2e::Image arena, paddle, ball;
    // The library's drawing, saved before the fixture installs its recorder.
    static inline Graphics* libraryGraphics = &::graphics();
};

TEST_F(Render, APaddleAndItsLivesArcOnTheRing)
{
    player(1, 2, 0.0f, 10);
    const Rgba centre = texel(paddle, paddle.width / 2, paddle.height / 2);
    e2e::Image s = draw();
    EXPECT_TRUE(e2e::nearColour(s.rgbAt(868, 384), over(centre, 0xA41E1E, 1.0, arenaAt(868, 384))))
        << std::hex << s.rgbAt(868, 384);
    EXPECT_TRUE(e2e::nearColour(s.rgbAt(902, 387), over({1, 1, 1, 1}, 0xDC0000, 0x82 / 255.0, arenaAt(902, 387))))
        << std::hex << s.rgbAt(902, 387);

    game.players[1].angle = 90.0f;
    s = draw();
    EXPECT_TRUE(e2e::nearColour(s.rgbAt(512, 740), over(centre, 0xA41E1E, 1.0, arenaAt(512, 740))))
        << std::hex << s.rgbAt(512, 740);
}

// The lives arc is drawn fills first, then edges, each run one batch for the
// renderer: it must look as drawn piece by piece, each fill with its edges.
TEST_F(Render, TheLivesArcLooksAsDrawnPieceByPiece)
{
    game.ball.x = -100; // out of sight
    const auto piecewise = [](const cPlayer& p) {
        const Argb edge = getTeamColor(p.team, 2), fill = getTeamColor(p.team, 7);
        const int n = 2 * p.lives;
        const auto inner = [&](int i) { return ringPoint(static_cast<double>(p.angle) - 10 + i, 386); };
        const auto outer = [&](int i) { return ringPoint(static_cast<double>(p.angle) - 10 + i, 396); };
        libraryGraphics->line(inner(0), outer(0), edge);
        libraryGraphics->line(inner(n - 1), outer(n - 1), edge);
        for (int i = 0; i + 1 < n; ++i) {
            const Point quad[4] = {inner(i), inner(i + 1), outer(i + 1), outer(i)};
            libraryGraphics->quad(quad, fill);
            libraryGraphics->line(inner(i), inner(i + 1), edge);
            libraryGraphics->line(outer(i), outer(i + 1), edge);
        }
    };
    const auto onRing = [](int x, int y) {
        const double r = std::hypot(x - 512.0, y - 384.0);
        return r >= 380 && r <= 402;
    };
    for (const float angle : {0.0f, 37.0f, 133.5f, 222.0f, 301.25f}) {
        cPlayer& p = player(1, static_cast<std::uint8_t>(1 + static_cast<int>(angle) % 4), angle, 10);
        scene.showHud = true;
        const e2e::Image batched = draw();
        scene.showHud = false;
        const e2e::Image reference = shoot([&] {
            scene.frame();
            piecewise(p);
        });
        int arc = 0, differing = 0;
        for (int y = 0; y < reference.height; ++y)
            for (int x = 0; x < reference.width; ++x) {
                if (!onRing(x, y))
                    continue;
                arc += reference.rgbAt(x, y) != arenaAt(x, y) ? 1 : 0;
                differing += e2e::nearColour(batched.rgbAt(x, y), reference.rgbAt(x, y), 2) ? 0 : 1;
            }
        EXPECT_GE(arc, 150) << angle;
        EXPECT_EQ(differing, 0) << angle;
    }
}

TEST_F(Render, FourEmptyPanels)
{
    const e2e::Image s = draw();
    const std::pair<int, int> points[] = {{70, 5}, {954, 5}, {70, 573}, {954, 573}};
    const std::uint32_t fills[] = {0x282828, 0xA40000, 0x963C14, 0xB48700};
    for (int i = 0; i < 4; ++i) {
        const auto [x, y] = points[i];
        EXPECT_TRUE(e2e::nearColour(s.rgbAt(x, y), over({1, 1, 1, 1}, fills[i], 0x78 / 255.0, arenaAt(x, y))))
            << i << ": " << std::hex << s.rgbAt(x, y);
    }
}

TEST_F(Render, TheBallInItsTeamsColour)
{
    game.ball.x = 300;
    game.ball.y = 200;
    game.ball.team = 2;
    game.ball.points = 10;
    const e2e::Image s = draw();
    const Rgba centre = texel(ball, ball.width / 2, ball.height / 2);
    EXPECT_TRUE(e2e::nearColour(s.rgbAt(300, 200), over(centre, 175u << 16 | 40u << 8 | 40u, 1.0, arenaAt(300, 200))))
        << std::hex << s.rgbAt(300, 200);
}

TEST_F(Render, TheLightningOfAnEliminatedPaddleReachesFromTheCentre)
{
    cPlayer& p = player(1, 0, 0.0f);
    p.effectUntil = clock.nowMs() + 1000;
    p.damagedByTeam = 4;
    game.ball.x = -100; // out of sight
    // The first bolt, not turned; its three particles at -10 degrees, r 360.
    ScriptThenZeros script({0, 500});
    base::ScopedRandom scripted(script);
    const e2e::Image s = draw();

    // Texture 10 hangs from its anchor (13, 125) at the centre, scaled 356/565.
    const e2e::Image bolt = decode("textures/10.png");
    const double scale = 0.6300885;
    int matching = 0;
    for (int y = 384 - 100; y <= 384 + 100; ++y)
        for (int x = 512; x <= 512 + 350; ++x) {
            const double dx = x - 512, dy = y - 384;
            const double r = std::hypot(dx, dy);
            if (r < 40 || r > 350 || std::fabs(std::atan2(dy, dx)) > 15 * 3.141592653589793 / 180)
                continue;
            const int tx = static_cast<int>(std::lround(dx / scale + 13));
            const int ty = static_cast<int>(std::lround(dy / scale + 125));
            if (tx < 0 || ty < 0 || tx >= bolt.width || ty >= bolt.height)
                continue;
            const std::uint32_t expected = over(texel(bolt, tx, ty), 0xF0F000, 1.0, arenaAt(x, y));
            if (!e2e::nearColour(expected, arenaAt(x, y), 24) && e2e::nearColour(s.rgbAt(x, y), expected))
                ++matching;
        }
    EXPECT_GE(matching, 50);
}

TEST_F(Render, AnEliminationRingFadesAwayAndF5HidesIt)
{
    const auto changed = [&](const e2e::Image& s) {
        int n = 0;
        for (int y = 384 - 120; y <= 384 + 120; ++y)
            for (int x = 512 - 120; x <= 512 + 120; ++x)
                if ((x - 512) * (x - 512) + (y - 384) * (y - 384) <= 120 * 120 && !e2e::nearColour(s.rgbAt(x, y), arenaAt(x, y)))
                    ++n;
        return n;
    };
    game.ball.x = -100; // out of sight
    scene.frame();      // the particle clocks start
    scene.ringParticles.explode(512, 384, 0);
    clock.advance(300);
    EXPECT_GE(changed(draw()), 500);
    scene.showParticles = false;
    EXPECT_EQ(changed(draw()), 0);
    scene.showParticles = true;
    clock.advance(1800);
    EXPECT_EQ(changed(draw()), 0);
}

// Particles are handed to the renderer together: they must look exactly as
// drawn one by one, in every origin, turn, scale, colour and overlap, for a
// batch of a few and for batches of hundreds, one after the other.
TEST_F(Render, SpritesDrawnTogetherLookAsDrawnOneByOne)
{
    struct Run {
        int image;
        Origin origin;
        int count;
    };
    const Run runs[] = {{15, Origin::Center, 3}, {14, Origin::CenterLeft, 200}, {35, Origin::CenterLeft, 180},
                        {15, Origin::Center, 300}, {2, Origin::TopLeft, 7}, {10, Origin::Anchor, 2}};
    std::vector<std::pair<int, std::vector<Sprite>>> batches;
    std::uint32_t n = 0;
    for (const Run& run : runs) {
        std::vector<Sprite> sprites;
        for (int i = 0; i < run.count; ++i, ++n) {
            Sprite s;
            s.x = static_cast<int>(40 + (n * 37) % 940);
            s.y = static_cast<int>(40 + (n * 53) % 690);
            s.look = lookOf(0x20000000u * (1 + n % 7) | (0x3F9A17u * (n + 1) & 0xFFFFFF));
            s.look.angle = static_cast<float>((n * 47) % 360) + 0.5f;
            s.look.scaleX = s.look.scaleY = 0.3f + static_cast<float>(n % 9) * 0.25f;
            s.look.origin = run.origin;
            s.look.anchorX = 13;
            s.look.anchorY = 125;
            sprites.push_back(s);
        }
        batches.emplace_back(run.image, std::move(sprites));
    }
    const e2e::Image single = shoot([&] {
        for (const auto& [image, sprites] : batches)
            for (const Sprite& s : sprites)
                libraryGraphics->draw(image, s.x, s.y, s.look);
    });
    const e2e::Image together = shoot([&] {
        for (const auto& [image, sprites] : batches)
            libraryGraphics->drawSprites(image, sprites);
    });
    const ShotDifference d = difference(single, together, 2);
    EXPECT_GE(d.drawn, 100000);
    EXPECT_EQ(d.differing, 0);
}

// Mines and their rings are handed to the renderer together from one sheet
// of both images: they must look as drawn one by one, overlapping, in order.
// Only the images' outermost pixels may differ a little: the renderer's
// filtering blends them with what lies beyond, on the sheet a clear gap.
TEST_F(Render, PlacementsDrawnTogetherLookAsDrawnOneByOne)
{
    std::vector<Placement> draws;
    for (int i = 0; i < 300; ++i) {
        const Point at = ringPoint(i * 0.7, 356);
        draws.push_back({39, at.x - 12, at.y - 12, 0xFFFFFFFF});
        if (i % 3 != 1)
            draws.push_back({40, at.x - 16, at.y - 16, i % 3 == 0 ? 0xFFFF0000u : 0x80FF8000u});
    }
    draws.push_back({39, 500, 380, 0xFF00FF00});
    const e2e::Image single = shoot([&] {
        for (const Placement& p : draws)
            libraryGraphics->draw(p.id, p.x, p.y, lookOf(p.colour));
    });
    const e2e::Image together = shoot([&] { libraryGraphics->drawPlacements(draws); });
    const ShotDifference d = difference(single, together, 3);
    EXPECT_GE(d.drawn, 5000);
    EXPECT_EQ(d.differing, 0);
}

// A text drawn too small for its font's outline comes from the plain twin,
// whatever letter spacing was set before: it looks as the same text laid on
// a plate (always drawn from the twin). A light ground shows any outline.
TEST_F(Render, ASmallTextDropsItsOutlineWhateverTheLetterSpacing)
{
    GameFont& font = libraryGraphics->font(2);
    const int spacing = font.spacing();
    const auto shootText = [&](bool onPlate) {
        return shoot([&] {
            libraryGraphics->fill({0, 0, 1024, 768}, 0xFFFFFFFF);
            font.setSpacing(0);
            font.setOnPlate(onPlate);
            font.setColour(0xFFFF9000);
            font.setScale(0.3f, 0.3f);
            font.draw(100, 100, "(Press enter to join spectators)");
        });
    };
    const e2e::Image small = shootText(false);
    const e2e::Image plain = shootText(true);
    font.setOnPlate(false);
    font.setScale(1, 1);
    font.setSpacing(spacing);
    int inked = 0, differing = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            inked += plain.rgbAt(x, y) != 0xFFFFFF ? 1 : 0;
            differing += e2e::nearColour(plain.rgbAt(x, y), small.rgbAt(x, y), 2) ? 0 : 1;
        }
    EXPECT_GE(inked, 100);
    EXPECT_EQ(differing, 0);
}

TEST_F(Render, TheTextsOfAFinishedReplayAndOfAGameOver)
{
    link.open = false;
    const e2e::Image finished = draw();
    EXPECT_GE(e2e::countColour(finished, 385, 5, 355, 35, 0xFFFFFF, 3), 50);
    const e2e::Image icon = decode("textures/30.png");
    std::vector<e2e::PixelPoint> opaque;
    for (int y = 0; y < icon.height; y += 3)
        for (int x = 0; x < icon.width; x += 3)
            if (icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4 + 3] == 255)
                opaque.push_back({x, y});
    ASSERT_FALSE(opaque.empty());
    EXPECT_EQ(e2e::comparePoints(finished, icon, 852, 9, opaque), "");

    link.open = true;
    game.gameOver = true;
    scene.winnerTeam = 2;
    scene.gameOverScale = 1.5f;
    const e2e::Image over = draw();
    EXPECT_GE(e2e::countColour(over, 312, 200, 400, 80, 0xA41E1E, 3), 20);
    EXPECT_GE(e2e::countColour(over, 312, 290, 400, 80, 0xA41E1E, 3), 20);
}

} // namespace
