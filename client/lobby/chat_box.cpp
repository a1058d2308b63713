/*
 * Shows the chat history in a box with a scroll bar on its right edge. At each paint,
 * syncScrollBar first takes in lines queued from other threads and reconciles the bar with the
 * history's scroll state. placeLines then turns the history into positions relative to the box,
 * and onPaint draws them offset by the box's screen rectangle. Any error while painting is logged
 * and the paint ends there, so it never reaches the GUI loop.
 */
#include "client/lobby/chat_box.h"

#include <exception>

#include "base/log.h"
#include "client/app/display/graphics.h"

namespace lobby {
namespace {

// Drawing stays inside the box, whatever a line throws.
class ClipTo {
public:
    // Pushing on construction and popping in the destructor keeps the clip stack balanced, even
    // when drawing a line throws out of onPaint's loop.
    explicit ClipTo(const CL_Rect& rect) { CL_Display::push_cliprect(rect); }
    ~ClipTo() { CL_Display::pop_cliprect(); }
    // Copying is deleted because a copy would pop the clip rectangle a second time.
    ClipTo(const ClipTo&) = delete;
    ClipTo& operator=(const ClipTo&) = delete;
};

} // namespace

cChatBox::cChatBox(const CL_Rect& position, CL_Component* parent) : CL_Component(parent)
{
    // The bar is created as this box's child, so its position is relative to the box. onResize
    // gives it its real place.
    scrollBar_ = new CL_ScrollBar(0, 0, false, this);
    scrollBar_->set_tracking(true);
    scrollBar_->set_size(scrollBarWidth, scrollBar_->get_height());
    // The connections live in slots_, so they are cut when the box is destroyed.
    slots_.connect(sig_resize(), this, &cChatBox::onResize);
    slots_.connect(sig_paint(), this, &cChatBox::onPaint);
    slots_.connect(scrollBar_->sig_value_changed(), this, &cChatBox::onScroll);
    set_position(position);
    // Called directly so the bar is placed for the starting size without waiting for a resize
    // signal.
    onResize(0, 0);
}

cChatBox::~cChatBox() = default;

void cChatBox::onResize(int, int)
{
    // The bar takes a strip scrollBarWidth pixels wide down the box's right edge, for the box's
    // full height.
    scrollBar_->set_position(CL_Rect(get_width() - scrollBarWidth, 0, get_width(), get_height()));
}

void cChatBox::syncScrollBar()
{
    // The player may have moved the bar since the last paint.
    history_.setScrollValue(scrollBar_->get_value());
    // The bar's value must be read before takePending. takePending shifts the scroll value as
    // lines arrive or drop out, and doing it in the other order would overwrite a drag the player
    // made since the last paint.
    history_.takePending();
    // The bar is written back only when it differs from the history, so an unchanged bar is left
    // alone.
    if (scrollBar_->get_max_value() != history_.scrollMax())
        scrollBar_->set_range(0, history_.scrollMax());
    if (scrollBar_->get_value() != history_.scrollValue())
        scrollBar_->set_value(history_.scrollValue());
}

void cChatBox::onPaint()
{
    try {
        syncScrollBar();
        // The font is fetched per paint and reset to scale 1 because it is shared with other
        // drawing that may have scaled it.
        GameFont& font = graphics().font(chatFont);
        font.setScale(1.0f, 1.0f);
        const CL_Rect at = get_screen_rect();
        // The layout works in box-relative pixels, from the box's bottom edge up. The two lambdas
        // let it measure with this font without depending on the graphics code.
        const auto placed = placeLines(
            history_, get_width(), get_height(),
            [&](const std::string& text, int wrap) { return font.wrappedHeight(text, wrap, 0); },
            [&](const std::string& text) { return font.width(text); });
        // Clipping starts only after layout, so everything drawn below stays inside the box's
        // screen rectangle.
        const ClipTo clip(at);
        for (const PlacedLine& line : placed) {
            font.setColour(line.line->colour);
            if (!line.shownNick.empty())
                font.draw(at.left + 5, at.top + line.y, line.shownNick);
            const int left = at.left + line.textX, top = at.top + line.y;
            font.drawIn({left, top, left + line.wrapWidth, top + line.height}, line.line->text);
        }
    } catch (const std::exception& error) {
        base::logf("Chat box: %s\n", base::printable(error.what()).c_str());
    } catch (...) {
        base::logText("Chat box: unknown error\n");
    }
}

} // namespace lobby
