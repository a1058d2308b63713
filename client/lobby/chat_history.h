#pragma once
// The chat box's lines and scroll state, apart from drawing. Any thread may
// add lines; they wait in `pending` until the main thread takes them in
// before painting. Both lists keep at most 1000 lines.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace lobby {

struct ChatLine {
    std::string nick; // may be empty
    std::string text;
    std::uint32_t colour = 0xff000000; // ARGB
};

class ChatHistory {
public:
    static constexpr std::size_t maxLines = 1000;

    // Any thread.
    void addLine(const std::string& nick, const std::string& text, std::uint32_t colour);
    void addLine(const std::string& text, std::uint32_t colour) { addLine(std::string(), text, colour); }

    // Main thread: takes the pending lines in. A box showing its newest line
    // follows the new ones; one scrolled back stays on the same lines.
    void takePending();
    const std::deque<ChatLine>& lines() const { return lines_; }

    // The scroll bar: 0..scrollMax; scrollMax - scrollValue newest lines are
    // out of view below.
    int scrollMax() const { return scrollMax_; }
    int scrollValue() const { return scrollValue_; }
    void setScrollValue(int value);

private:
    std::mutex pendingMutex_;
    std::deque<ChatLine> pending_;
    std::deque<ChatLine> lines_;
    int scrollMax_ = 0;
    int scrollValue_ = 0;
};

// Where a line goes in a box of the given size: measure(text, wrapWidth)
// gives the wrapped text's height, nickWidth(text) a nickname's width.
struct PlacedLine {
    const ChatLine* line;
    int y;         // top of the line
    int textX;     // left of the text column
    int wrapWidth; // the text column's width
    int height;    // the wrapped text's height
    std::string shownNick; // "<nick>" as drawn, empty without a nickname
};

template <class Measure, class NickWidth>
std::vector<PlacedLine> placeLines(const ChatHistory& history, int width, int height, Measure measure,
                                   NickWidth nickWidth);

} // namespace lobby

#include "client/lobby/chat_history_layout.h"
