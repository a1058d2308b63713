/*
 * Places the chat lines in a box. Walking from the newest line back, it first skips the scrollMax
 * − scrollValue lines that are out of view below. Each remaining line is then stacked upward from
 * the box's bottom edge. The PlacedLine results point into history.lines(), so they are good only
 * until takePending next changes that deque.
 */
#pragma once
// Laying out the chat box's lines (included by chat_history.h).
#include <algorithm>

namespace lobby {

inline constexpr std::size_t maxShownNick = 24;
inline constexpr int minNickColumn = 120;

template <class Measure, class NickWidth>
std::vector<PlacedLine> placeLines(const ChatHistory& history, int width, int height, Measure measure,
                                   NickWidth nickWidth)
{
    std::vector<PlacedLine> placed;
    int y = height;
    // skip is the number of newest lines hidden below the view. With max 50 and value 47, the
    // three newest are skipped.
    int skip = history.scrollMax() - history.scrollValue();
    // The nickname column may take at most half of the width left after 10 pixels of margin. For
    // width 400 that is 195 pixels; below width 10 it is 0.
    const int maxPrefix = std::max(0, (width - 10) / 2);
    const auto& lines = history.lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // This is checked before each line, so the topmost placed line may start above the box and
        // be cut off by the clip.
        if (y < 0)
            break;
        if (skip > 0) {
            --skip;
            continue;
        }
        const std::string nick = it->nick.substr(0, maxShownNick);
        // This measures "<nick> " with its trailing blank, even for an empty nickname. For
        // example, a 80-pixel nick is raised to 120, then capped at 195, giving wrap 270 and textX
        // 125. At width 200 the prefix is capped at 95.
        const int prefix = std::min(std::max(nickWidth("<" + nick + "> "), minNickColumn), maxPrefix);
        // The floor of 1 keeps the wrap width positive when the box is narrower than its margins.
        const int wrap = std::max(1, width - 10 - prefix);
        const int h = measure(it->text, wrap);
        // Lines are stacked 2 pixels apart. y becomes this line's top edge and the next line's
        // bottom edge.
        y -= h + 2;
        placed.push_back({&*it, y, prefix + 5, wrap, h, it->nick.empty() ? std::string() : "<" + nick + ">"});
    }
    return placed;
}

} // namespace lobby
