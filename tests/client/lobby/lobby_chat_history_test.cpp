// The chat box's lines, scrolling and layout, apart from drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/lobby/chat_history.h"

namespace {

using lobby::ChatHistory;

// boxWidth and boxHeight are the chat box's size in pixels. Each placed row takes lineHeight plus
// 2 px, so the bottom row sits at y = 167 - 12 - 2 = 153.
constexpr int boxWidth = 809;
constexpr int boxHeight = 167;
constexpr int lineHeight = 12;

// 10 px a character; every text one line high.
std::vector<lobby::PlacedLine> place(const ChatHistory& history, int width = boxWidth)
{
    // The width defaults to the box's, and only NicknameColumn passes a narrower one. The
    // line-height lambda ignores both its text and its width.
    return lobby::placeLines(
        history, width, boxHeight, [](const std::string&, int) { return lineHeight; },
        [](const std::string& text) { return static_cast<int>(text.size()) * 10; });
}

// The texts come back in the order placeLines returns them: the newest shown line first, then each
// line above it.
std::vector<std::string> shownTexts(const ChatHistory& history)
{
    std::vector<std::string> texts;
    for (const lobby::PlacedLine& line : place(history))
        texts.push_back(line.line->text);
    return texts;
}

void add(ChatHistory& history, int from, int to)
{
    for (int i = from; i < to; ++i)
        history.addLine("n", std::to_string(i), 0xff000000);
    // Added lines reach lines() and the scroll range only once takePending runs, so each helper
    // and test calls it after adding.
    history.takePending();
}

TEST(ChatHistory, NewLinesFollowAtTheBottomUnlessScrolledBack)
{
    ChatHistory history;
    EXPECT_TRUE(place(history).empty());
    add(history, 0, 20);
    // When nothing has scrolled the view, it follows the newest line.
    EXPECT_EQ(history.scrollValue(), history.scrollMax());
    EXPECT_EQ(shownTexts(history).front(), "19");
    EXPECT_EQ(place(history).front().y, boxHeight - lineHeight - 2);

    // Three lines back from the bottom, the newest line shown is 19 - 3 = 16. Three more lines
    // then leave the view where it was and raise the distance from the bottom to 6.
    history.setScrollValue(history.scrollMax() - 3);
    const std::vector<std::string> before = shownTexts(history);
    EXPECT_EQ(before.front(), "16");
    add(history, 20, 23);
    EXPECT_EQ(shownTexts(history), before);
    EXPECT_EQ(history.scrollMax() - history.scrollValue(), 6);

    // The value counts the lines up to the bottom one shown. At 0 nothing shows, and at 1 only the
    // oldest line shows, in the bottom row. Values outside 0..scrollMax are clamped.
    history.setScrollValue(0);
    EXPECT_TRUE(place(history).empty());
    history.setScrollValue(1);
    ASSERT_EQ(place(history).size(), 1u);
    EXPECT_EQ(place(history).front().line->text, "0");
    EXPECT_EQ(place(history).front().y, boxHeight - lineHeight - 2);
    history.setScrollValue(-5);
    EXPECT_EQ(history.scrollValue(), 0);
    history.setScrollValue(1000);
    EXPECT_EQ(history.scrollValue(), history.scrollMax());
}

TEST(ChatHistory, TheWalkStopsAboveTheTopEdge)
{
    ChatHistory history;
    add(history, 0, 100);
    // 167 px hold 11 lines of 14 px and a twelfth crossing the top edge.
    EXPECT_EQ(place(history).size(), 12u);
    // Rows sit at 153 - 14k. The twelfth row, k = 11, lands at y = -1, and the walk ends with it.
    EXPECT_LT(place(history).back().y, 0);
}

TEST(ChatHistory, NicknameColumn)
{
    struct Case {
        std::string nick;
        int width;
        int textX;
    };
    // Each textX is the nickname column's width plus 5. The column holds the bracketed nick at 10
    // px a character, but is at least 120 px and at most (width - 10) / 2, which is 95 in the last
    // case. A long nick is cut to 24 characters, giving 27 characters or 270 px.
    const std::vector<Case> cases = {
        {"ab", boxWidth, 125},                      // at least 120 px
        {std::string(17, 'n'), boxWidth, 205},      // "<" + 17 + "> " = 200 px
        {std::string(300, 'n'), boxWidth, 275},     // shown cut to 24 characters
        {std::string(30, 'n'), 200, 100},           // at most (width - 10) / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick.size());
        ChatHistory history;
        history.addLine(c.nick, "text", 0xff000000);
        history.takePending();
        const auto placed = place(history, c.width);
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].textX, c.textX);
        // Even with the column at its cap, the text keeps some width to wrap in.
        EXPECT_GT(placed[0].wrapWidth, 0);
        EXPECT_LE(placed[0].shownNick.size(), 26u);
    }
    ChatHistory history;
    history.addLine("", "no nick", 0xff000000);
    history.takePending();
    // A line without a nick still keeps the minimal column and shows no brackets.
    EXPECT_EQ(place(history)[0].textX, 125);
    EXPECT_EQ(place(history)[0].shownNick, "");
}

TEST(ChatHistory, KeepsTheNewest1000AndAConsistentScrollBar)
{
    ChatHistory history;
    add(history, 0, 1500);
    // Of 1500 lines the oldest 500 are dropped, and scrollMax equals the 1000 kept.
    EXPECT_EQ(history.lines().size(), ChatHistory::maxLines);
    EXPECT_EQ(history.lines().front().text, "500");
    EXPECT_EQ(history.scrollMax(), 1000);
    EXPECT_EQ(history.scrollValue(), 1000);

    // Scrolled to the oldest line, losing three lines from the front would give 1 - 3, so the
    // value stops at 0. Value 1 then shows the new oldest line, 503.
    history.setScrollValue(1);
    add(history, 1500, 1503);
    EXPECT_EQ(history.scrollMax(), 1000);
    EXPECT_EQ(history.scrollValue(), 0);
    history.setScrollValue(1);
    EXPECT_EQ(shownTexts(history), std::vector<std::string>{"503"});
}

// A writer faster than the painter may lose lines to the cap, but the box
// never shows one twice or out of order.
TEST(ChatHistory, LinesFromAnotherThreadArriveOnceInOrder)
{
    ChatHistory history;
    std::atomic<bool> done{false};
    // The writer uses the two-argument addLine while this thread drains with takePending.
    std::thread writer([&] {
        for (int i = 0; i < 10000; ++i)
            history.addLine(std::to_string(i), 0xff000000);
        done = true;
    });
    // Texts are parsed as numbers. Strictly rising numbers rule out both repeats and reordering,
    // and the count may never pass the cap.
    auto inOrder = [&] {
        const auto& lines = history.lines();
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (std::stoi(lines[i].text) <= std::stoi(lines[i - 1].text))
                return false;
        }
        return lines.size() <= ChatHistory::maxLines;
    };
    while (!done) {
        history.takePending();
        ASSERT_TRUE(inOrder());
    }
    writer.join();
    // done is set only after the last addLine, so one more drain after join takes everything left,
    // and 9999 must then be the last line.
    history.takePending();
    EXPECT_TRUE(inOrder());
    ASSERT_FALSE(history.lines().empty());
    EXPECT_EQ(history.lines().back().text, "9999");
    // The view was never scrolled back, so it still follows the bottom and its value equals the
    // line count.
    EXPECT_EQ(history.scrollMax(), static_cast<int>(history.lines().size()));
}

} // namespace
