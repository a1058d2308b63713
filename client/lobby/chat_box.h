#pragma once
// The lobby's chat history as a GUI component: lines with an optional
// nickname and their own colour, newest at the bottom, wrapped to the box's
// width, with a scroll bar to look back. Lines may come from any thread;
// they are taken in when the box paints.
#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/gui.h>
#include <ClanLib/signals.h>

#include "client/lobby/chat_history.h"

class GameFont;

namespace lobby {

class cChatBox : public CL_Component {
public:
    static constexpr int scrollBarWidth = 16;
    static constexpr int chatFont = 3;

    cChatBox(const CL_Rect& position, CL_Component* parent);
    ~cChatBox() override;

    // Any thread.
    void addLine(const std::string& nick, const std::string& text, std::uint32_t colour)
    {
        history_.addLine(nick, text, colour);
    }
    void addLine(const std::string& text, std::uint32_t colour) { history_.addLine(text, colour); }

    ChatHistory& history() { return history_; }
    CL_ScrollBar* scrollBar() const { return scrollBar_; }

private:
    void onResize(int oldWidth, int oldHeight);
    void onPaint();
    void onScroll(int) {}
    // Takes the pending lines in and keeps the bar on the history's range.
    void syncScrollBar();

    ChatHistory history_;
    CL_ScrollBar* scrollBar_;
    CL_SlotContainer slots_;
};

} // namespace lobby
