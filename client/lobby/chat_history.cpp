/*
 * Keeps the chat lines and the scroll bar's state. addLine may run on any thread and only appends
 * to a mutex-guarded pending queue. takePending, on the main thread, moves the queued lines into
 * lines_ and adjusts scrollMax_ and scrollValue_ as it does. scrollMax_ always equals
 * lines_.size(), because it rises with each push and falls with each pop.
 */
#include "client/lobby/chat_history.h"

namespace lobby {

void ChatHistory::addLine(const std::string& nick, const std::string& text, std::uint32_t colour)
{
    std::lock_guard lock(pendingMutex_);
    // When pending_ is full, the oldest waiting line is dropped, so a backlog never grows past
    // maxLines.
    if (pending_.size() >= maxLines)
        pending_.pop_front();
    pending_.push_back(ChatLine{nick, text, colour});
}

void ChatHistory::takePending()
{
    // The swap holds the lock only for an instant, and the lines are then moved in without it.
    std::deque<ChatLine> taken;
    {
        std::lock_guard lock(pendingMutex_);
        taken.swap(pending_);
    }
    for (ChatLine& line : taken) {
        lines_.push_back(std::move(line));
        ++scrollMax_;
        // A view at the bottom follows the new line. For example, with max 5 and value 5, the max
        // becomes 6 and the value 6. A view scrolled back to 3 stays at 3, so one more line is
        // hidden below and the same lines remain on screen.
        if (scrollValue_ == scrollMax_ - 1)
            scrollValue_ = scrollMax_;
        if (lines_.size() > maxLines) {
            // The oldest line goes; the bar's range shrinks with it.
            lines_.pop_front();
            --scrollMax_;
            // Both values drop by one, so the hidden-below count (max − value) stays the same. The
            // floor at 0 keeps the value in range.
            scrollValue_ = std::max(0, scrollValue_ - 1);
        }
    }
}

void ChatHistory::setScrollValue(int value) { scrollValue_ = std::clamp(value, 0, scrollMax_); }

} // namespace lobby
