// The game view's frame-rate counter: passes of the main loop per whole
// second of the program's clock, begun anew when the game view starts, and
// drawn with F8.
#include "tests/client/game_view_fixture.h"

namespace {

using namespace gameview;

TEST(FrameRateCounter, CountsTheFramesOfEachWholeSecond)
{
    struct Case {
        int stepMs, expected;
    };
    // The frame that finds a whole second over turns the count into the rate.
    const Case cases[] = {{10, 100}, {16, 63}, {34, 30}, {1500, 1}};
    for (const Case& c : cases) {
        base::ManualClock clock{5000};
        base::ScopedClock scope{clock};
        FrameRateCounter counter;
        int passes = 0;
        for (; counter.fps() == 0 && passes < 1000; ++passes) {
            counter.countFrame();
            clock.advance(static_cast<std::uint64_t>(c.stepMs));
        }
        EXPECT_EQ(counter.fps(), c.expected) << c.stepMs;
        EXPECT_EQ(passes, c.expected + 1) << c.stepMs;
        // The next second at half the pace.
        for (int i = 0; i < 2 * c.expected; ++i) {
            counter.countFrame();
            clock.advance(static_cast<std::uint64_t>(2 * c.stepMs));
        }
        EXPECT_NEAR(counter.fps(), c.expected / 2.0, 1.0) << c.stepMs;
    }
}

TEST_F(GameViewTest, TheGameViewsRateIsCountedEveryPassBegunAnewAndShownWithF8)
{
    const auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& d : graphics.fonts[2].drawn)
            out.push_back(d.text + " at " + std::to_string(d.x) + "," + std::to_string(d.y));
        return out;
    };
    // Counted while hidden too.
    for (int i = 0; i <= 100; ++i) {
        drawGameFrameRate();
        clock.advance(10);
    }
    EXPECT_TRUE(texts().empty());
    scene.showFps = true;
    drawGameFrameRate();
    EXPECT_EQ(texts(), std::vector<std::string>{"100 at 10,205"});
    EXPECT_EQ(graphics.fonts[2].colour, 0xFFFFFFFFu);

    // Entering the game view again begins a new count.
    scene.init();
    graphics.clear();
    drawGameFrameRate();
    EXPECT_EQ(texts(), std::vector<std::string>{"0 at 10,205"});
}

// The number, however wide, lies clear of the message log's lines
// (180, 10)-(844, 600) and of the corner panels (140 x 200 each).
TEST_F(GameViewTest, TheFrameRateCoversNoLogLine)
{
    for (int i = 0; i <= 1000; ++i) {
        drawGameFrameRate();
        clock.advance(1);
    }
    scene.showFps = true;
    drawGameFrameRate();
    fakes::FakeFont& font = graphics.fonts[2];
    ASSERT_EQ(font.drawn.size(), 1u);
    const auto& d = font.drawn[0];
    EXPECT_EQ(d.text, "1000");
    const Rect number{d.x, d.y, d.x + font.width(d.text), d.y + font.height(d.text)};
    const Rect clear[] = {{180, 10, 844, 600}, {0, 0, 140, 200}, {884, 0, 1024, 200}, {0, 568, 140, 768}};
    for (const Rect& r : clear)
        EXPECT_TRUE(number.right <= r.left || number.left >= r.right || number.bottom <= r.top || number.top >= r.bottom)
            << "the number at " << d.x << "," << d.y << " overlaps " << r.left << "," << r.top;
}

} // namespace
