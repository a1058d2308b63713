#pragma once
// The chat box's lines and scroll state, apart from drawing. Any thread may
// add lines; they wait in `pending` until the main thread takes them in
// before painting. Both lists keep at most 1000 lines.
#include <algorithm>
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

// Where each shown line goes in a box of the given size, newest first, from
// the bottom edge up: measure(text, wrapWidth) gives the wrapped text's
// height, nickWidth(text) a text's width. Nicknames show at most 24
// characters; the text column starts at least 120 and at most
// (width - 10) / 2 pixels in, so the wrap width stays above 0.
struct PlacedLine {
    const ChatLine* line;
    int y;         // top of the line
    int textX;     // left of the text column
    int wrapWidth; // the text column's width
    int height;    // the wrapped text's height
    std::string shownNick; // "<nick>" as drawn, empty without a nickname
};

inline constexpr std::size_t maxShownNick = 24;
inline constexpr int minNickColumn = 120;

template <class Measure, class NickWidth>
std::vector<PlacedLine> placeLines(const ChatHistory& history, int width, int height, Measure measure,
                                   NickWidth nickWidth)
{
    std::vector<PlacedLine> placed;
    int y = height;
    int skip = history.scrollMax() - history.scrollValue();
    const int maxPrefix = std::max(0, (width - 10) / 2);
    const auto& lines = history.lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (y < 0)
            break;
        if (skip > 0) {
            --skip;
            continue;
        }
        const std::string nick = it->nick.substr(0, maxShownNick);
        const int prefix = std::min(std::max(nickWidth("<" + nick + "> "), minNickColumn), maxPrefix);
        const int wrap = std::max(1, width - 10 - prefix);
        const int h = measure(it->text, wrap);
        y -= h + 2;
        placed.push_back({&*it, y, prefix + 5, wrap, h, it->nick.empty() ? std::string() : "<" + nick + ">"});
    }
    return placed;
}

} // namespace lobby
