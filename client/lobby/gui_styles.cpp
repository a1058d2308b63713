/*
 * Installs lobby-specific styles through a ClanLib style manager, drawing the server list and the
 * chat input. cTreeViewStyle fits the client area between a 20-pixel header and a scroll bar that
 * shows only when the rows overflow. It places and paints each row's component through the node
 * paint signal. cTreeItemStyle paints a row's highlight, icon and columns in a font shared through
 * the manager. cInputBoxStyle draws the input text shifted so the caret stays in view, with a
 * selection and a caret that blinks. Each paint handler runs inside guarded, which logs errors
 * instead of letting them escape.
 */
#include "client/lobby/gui_styles.h"

#include <algorithm>
#include <exception>
#include <string>

#include "base/clock.h"
#include "base/log.h"

namespace lobby {
namespace {

// This width is taken off the client area. The bar sits 3 pixels in from the right, which leaves
// it 16 pixels wide.
constexpr int scrollBarSpan = 19;
// Pixels per wheel notch; the list's scroll value is measured in pixels of row height.
constexpr int wheelStep = 16;
// Half the caret's blink period: it is shown for 400 ms and hidden for 400 ms.
constexpr int blinkMs = 400;

// Each paint handler keeps its own errors: one bad row or font must not
// take the rest of the lobby's drawing with it.
template <class Paint>
void guarded(const char* what, Paint paint)
{
    try {
        // The label passed in names which paint failed in the log.
        paint();
    } catch (const CL_Error& error) {
        base::logf("%s: %s\n", what, base::printable(error.message).c_str());
    } catch (const std::exception& error) {
        base::logf("%s: %s\n", what, base::printable(error.what()).c_str());
    } catch (...) {
        base::logf("%s: unknown error\n", what);
    }
}

void line(int x1, int y1, int x2, int y2, unsigned argb)
{
    CL_Display::draw_line(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                          static_cast<float>(y2), colourOf(argb));
}

void fill(int left, int top, int right, int bottom, unsigned argb)
{
    CL_Display::fill_rect(CL_Rectf(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                                   static_cast<float>(bottom)),
                          colourOf(argb));
}

void gradient(int left, int top, int right, int bottom, unsigned topColour, unsigned bottomColour)
{
    CL_Display::fill_rect(CL_Rectf(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                                   static_cast<float>(bottom)),
                          CL_Gradient(colourOf(topColour), colourOf(topColour), colourOf(bottomColour),
                                      colourOf(bottomColour)));
}

} // namespace

CL_Color colourOf(unsigned argb)
{
    // Unpacks ARGB. For example, 0xff0e1878 gives red 0x0e, green 0x18, blue 0x78 and alpha 0xff.
    return CL_Color((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, argb >> 24);
}

void cStyleManager::connect_styles(const std::string& type, CL_Component* owner)
{
    // Only these three types get lobby styles; every other type keeps the base manager's style.
    if (type == "treeview")
        owner->set_style(new cTreeViewStyle(static_cast<CL_TreeView*>(owner), this), true);
    else if (type == "treeitem")
        owner->set_style(new cTreeItemStyle(static_cast<CL_TreeItem*>(owner), this), true);
    else if (type == "inputbox")
        owner->set_style(new cInputBoxStyle(static_cast<CL_InputBox*>(owner), this), true);
    else
        CL_StyleManager_Silver::connect_styles(type, owner);
}

CL_Font& cStyleManager::rowFont()
{
    // The font is loaded on first use and shared by every row. Rows keep a pointer to it, so it
    // lives as long as the manager.
    if (!rowFont_)
        rowFont_ = std::make_unique<CL_Font>("TreeViewItem/font", get_resources());
    return *rowFont_;
}

// --- the server list ---

cTreeViewStyle::cTreeViewStyle(CL_TreeView* treeView, cStyleManager* styles)
    : CL_ComponentStyle(treeView), treeView_(treeView), styles_(styles)
{
    font_ = std::make_unique<CL_Font>("TreeView/font", styles->get_resources());
    // The bar is a child of the tree view, outside the client area, so scrolling the rows does not
    // move it.
    scrollBar_ = new CL_ScrollBar(false, treeView, nullptr);
    // Starts as visible so the first updateScrollBar can hide it and correct the layout.
    scrollBarVisible_ = true;
    CL_Component* client = treeView->get_client_area();
    slots_.connect(treeView->sig_paint(), this, &cTreeViewStyle::onPaintBackground);
    slots_.connect(client->sig_paint(), this, &cTreeViewStyle::onPaintClient);
    slots_.connect(treeView->sig_paint_node(), this, &cTreeViewStyle::onPaintNode);
    slots_.connect(client->sig_mouse_down(), this, &cTreeViewStyle::onMouseDown);
    slots_.connect(treeView->sig_resize(), this, &cTreeViewStyle::onResize);
    slots_.connect(treeView->sig_item_added(), this, &cTreeViewStyle::onItemsChangedNode);
    slots_.connect(treeView->sig_item_removed(), this, &cTreeViewStyle::onItemsChangedNode);
    slots_.connect(treeView->sig_item_collapsed(), this, &cTreeViewStyle::onItemsChangedNode);
    slots_.connect(treeView->sig_item_expanded(), this, &cTreeViewStyle::onItemsChangedNode);
    slots_.connect(treeView->sig_column_added(), this, &cTreeViewStyle::onColumn);
    slots_.connect(treeView->sig_column_removed(), this, &cTreeViewStyle::onColumn);
    slots_.connect(treeView->sig_clear(), this, &cTreeViewStyle::onItemsChanged);
    onResize(0, 0);
}

cTreeViewStyle::~cTreeViewStyle() = default;

void cTreeViewStyle::onResize(int, int)
{
    const int w = treeView_->get_width();
    const int h = treeView_->get_height();
    // The client area sits inside a 1-pixel border and below the 20-pixel header when the header
    // shows.
    const int top = treeView_->is_header_visible() ? 21 : 1;
    CL_Component* client = treeView_->get_client_area();
    client->set_position(CL_Rect(1, top, w - 1, h - 1));
    // Passing false stops updateScrollBar from calling back into onResize, since this call is
    // already doing the layout.
    updateScrollBar(false);
    if (scrollBarVisible_) {
        // For example, w 300, h 200 with a header gives a client area of 298 × 178, narrowed to
        // 279, and the bar at (281, 3) to (297, 197).
        client->set_size(client->get_width() - scrollBarSpan, client->get_height());
        scrollBar_->set_position(CL_Rect(w - scrollBarSpan, 3, w - 3, h - 3));
    }
}

void cTreeViewStyle::updateScrollBar(bool relayout)
{
    const int total = treeView_->get_items_height();
    const int client = treeView_->get_client_area()->get_height();
    // The bar stays the list's child; hidden, it is neither drawn nor clicked.
    if (total > client) {
        if (!scrollBarVisible_) {
            scrollBarVisible_ = true;
            scrollBar_->show(true);
            if (relayout)
                onResize(0, 0);
        }
        // The value is in pixels of row height. Total 500 in a 178-pixel client area gives the
        // range 0..323. Every update returns the view to the top.
        scrollBar_->set_range(0, total - client + 1);
        scrollBar_->set_value(0);
    } else if (scrollBarVisible_) {
        scrollBarVisible_ = false;
        scrollBar_->set_range(0, 0);
        scrollBar_->set_value(0);
        scrollBar_->show(false);
        // A change in visibility changes the client area's width, so the layout is redone.
        if (relayout)
            onResize(0, 0);
    }
}

void cTreeViewStyle::onItemsChanged() { updateScrollBar(true); }

void cTreeViewStyle::onMouseDown(const CL_InputEvent& event)
{
    // Wheel steps are clamped to the bar's range.
    if (event.id == CL_MOUSE_WHEEL_UP)
        scrollBar_->set_value(std::max(scrollBar_->get_min_value(), scrollBar_->get_value() - wheelStep));
    else if (event.id == CL_MOUSE_WHEEL_DOWN)
        scrollBar_->set_value(std::min(scrollBar_->get_max_value(), scrollBar_->get_value() + wheelStep));
}

void cTreeViewStyle::onPaintBackground()
{
    guarded("Lobby list header", [&] {
        if (!treeView_->is_header_visible())
            return;
        const CL_Rect at = treeView_->get_screen_rect();
        const int ox = at.left, oy = at.top;
        const int w = treeView_->get_width() - 1;
        line(ox + 1, oy + 20, ox + w, oy + 20, guicolour::headerLine);
        // The header is two gradients, rows 1–16 and 16–20, with a dividing line at row 20.
        gradient(ox + 1, oy + 1, ox + w, oy + 16, guicolour::headerUpperTop, guicolour::headerUpperBottom);
        gradient(ox + 1, oy + 16, ox + w, oy + 20, guicolour::headerUpperBottom, guicolour::headerLowerBottom);
        int x = 0;
        for (int i = 0; i < treeView_->get_column_count(); ++i) {
            font_->draw(ox + x + 6, oy + 4, treeView_->get_column_name(i));
            x += treeView_->get_column_width(i);
            // A dark and a light line form the separator after each column, at the sum of the
            // column widths so far.
            line(ox + x, oy + 1, ox + x, oy + 20, guicolour::separatorDark);
            line(ox + x + 1, oy + 1, ox + x + 1, oy + 20, guicolour::separatorLight);
        }
    });
}

void cTreeViewStyle::onPaintClient()
{
    // Nothing of its own: the rows place themselves through the node paint.
    guarded("Lobby list", [&] {
        CL_Point point(0, 0);
        // The point starts at the client area's origin, and onPaintNode advances it row by row.
        treeView_->draw_nodes(point);
    });
}

void cTreeViewStyle::onPaintNode(CL_TreeNode* node, CL_Point& point)
{
    CL_Component* item = node->get_component();
    if (!item)
        return;
    // A row is as high as it prefers and as wide as the client area.
    const CL_Size preferred = item->get_preferred_size();
    const int h = preferred.height;
    const int mid = h / 2;
    const bool decorated = node->get_depth() > 1 || treeView_->is_root_decoration_visible();
    const int scroll = scrollBar_->get_value();
    // The row is shifted up by the scroll offset for placing. Adding the offset back at the end
    // keeps the tree's running point unscrolled, so each row advances it by its own height only.
    point.y -= scroll;
    int indent = 0;
    if (decorated) {
        // Decorated rows are indented 12 pixels to leave room for the expand box.
        indent = 12;
        if (node->has_children()) {
            const CL_Rect at = treeView_->get_client_area()->get_screen_rect();
            const int x = at.left + point.x, y = at.top + point.y;
            CL_Display::draw_rect(CL_Rectf(static_cast<float>(x), static_cast<float>(y + mid - 5),
                                           static_cast<float>(x + 9), static_cast<float>(y + mid + 4)),
                                  colourOf(guicolour::headerLine));
            // The expand box is 9 pixels square, centred on the row. It shows a minus sign, and
            // the vertical stroke turns it into a plus when the node is collapsed.
            gradient(x + 1, y + mid - 4, x + 8, y + mid + 3, guicolour::expandTop, guicolour::expandBottom);
            gradient(x + 2, y + mid - 3, x + 7, y + mid + 2, guicolour::expandInnerTop, guicolour::expandTop);
            line(x + 2, y + mid - 1, x + 7, y + mid - 1, guicolour::black);
            if (node->is_collapsed())
                line(x + 4, y + mid - 3, x + 4, y + mid + 2, guicolour::black);
        }
    }
    item->set_position(CL_Rect(point.x + indent, point.y, point.x + indent + preferred.width, point.y + h));
    // The offset is recorded so the row's own paint can line up columns after the first one with
    // the header.
    node->set_placement_offset(point.x + indent);
    // Rows scrolled out of the client area are hidden: neither drawn over
    // the titles nor clickable.
    const int clientHeight = treeView_->get_client_area()->get_height();
    // A row counts as in view if it overlaps any part of 0..clientHeight. With h 18 and y −10 it
    // still shows.
    const bool inView = point.y + h > 0 && point.y < clientHeight;
    item->show(inView);
    if (inView)
        item->paint();
    point.y += scroll + h;
}

// --- one row ---

cTreeItemStyle::cTreeItemStyle(CL_TreeItem* item, cStyleManager* styles)
    : CL_ComponentStyle(item), item_(item), styles_(styles)
{
    // The font is the manager's shared row font, not a per-row copy.
    font_ = &styles->rowFont();
    slots_.connect(item->sig_paint(), this, &cTreeItemStyle::onPaint);
    slots_.connect(item->sig_get_preferred_size(), this, &cTreeItemStyle::onGetPreferredSize);
}

void cTreeItemStyle::onGetPreferredSize(CL_Size& size)
{
    CL_TreeView* tree = item_->get_node()->get_treeview();
    // A row spans the client area's width when it belongs to a tree, otherwise its own current
    // width.
    size.width = tree ? tree->get_client_area()->get_width() : item_->get_width();
    // The height is chosen in order: the custom height if set, otherwise the icon's height plus 2,
    // otherwise the height of the first column's text plus 2.
    if (item_->get_custom_height() > 0)
        size.height = item_->get_custom_height();
    else if (item_->get_icon())
        size.height = item_->get_icon()->get_height() + 2;
    else
        size.height = font_->get_height(item_->get_text(0)) + 2;
}

void cTreeItemStyle::onPaint()
{
    guarded("Lobby list row", [&] {
        CL_TreeNode* node = item_->get_node();
        CL_TreeView* tree = node->get_treeview();
        const CL_Rect at = item_->get_screen_rect();
        const int w = item_->get_width(), h = item_->get_height();
        // The client area clips the rows at its edges.
        const bool clipped = tree != nullptr;
        // This push is paired with a pop on both the normal and the exception path. The rethrow
        // then reaches guarded, which logs it.
        if (clipped)
            CL_Display::push_cliprect(tree->get_client_area()->get_screen_rect());
        try {
            if (item_->has_mouse_over())
                fill(at.left, at.top, at.left + w, at.top + h, guicolour::hoveredRow);
            // The selection fill goes over the hover fill, so a hovered selected row looks
            // selected.
            if (node->is_selected())
                fill(at.left, at.top, at.left + w, at.top + h, guicolour::selectedRow);
            const int textHeight = font_->get_height(item_->get_text(0));
            const int columns = std::max(1, tree ? tree->get_column_count() : 1);
            int x = 0;
            for (int i = 0; i < columns; ++i) {
                int offset = 0;
                if (i == 0) {
                    offset = item_->get_text_margin();
                    if (CL_Surface* icon = item_->get_icon()) {
                        // The icon is centred vertically, and the text moves right by the icon's
                        // width.
                        icon->draw(at.left + x + 1, at.top + (h - icon->get_height()) / 2);
                        offset += icon->get_width();
                    }
                }
                const int width = tree ? tree->get_column_width(i) : w;
                if (CL_Component* own = item_->get_component(i)) {
                    // An embedded component is positioned relative to the row itself, not the
                    // screen.
                    own->set_position(CL_Rect(offset + x + 4, 0, width + offset + x + 4, h));
                    own->show(true);
                } else {
                    font_->draw(at.left + offset + x + 4, at.top + (h - textHeight) / 2, item_->get_text(i));
                }
                x += width;
                if (i == 0)
                    x -= node->get_placement_offset();
            }
        } catch (...) {
            if (clipped)
                CL_Display::pop_cliprect();
            throw;
        }
        if (clipped)
            CL_Display::pop_cliprect();
    });
}

// --- the chat input ---

cInputBoxStyle::cInputBoxStyle(CL_InputBox* inputBox, cStyleManager* styles)
    : CL_ComponentStyle(inputBox), CL_InputBox_StyleBase(inputBox, styles->get_resources(), "InputBox/font", 3),
      inputBox_(inputBox), styles_(styles)
{
    font_ = std::make_unique<CL_Font>("InputBox/font", styles->get_resources());
    disabledFont_ = std::make_unique<CL_Font>("InputBox/font_disabled", styles->get_resources());
    // The caret starts hidden and first appears at the first blink or the first keystroke.
    caretVisible_ = false;
    // Time is kept as unsigned 32-bit milliseconds; the signed difference in onPaint handles
    // wrap-around.
    nextBlink_ = static_cast<unsigned>(base::nowMs());
    setMargin(3);
    slots_.connect(inputBox->sig_paint(), this, &cInputBoxStyle::onPaint);
    slots_.connect(inputBox->sig_activity(), this, &cInputBoxStyle::onActivity);
    slots_.connect(inputBox->sig_get_preferred_size(), this, &cInputBoxStyle::onGetPreferredSize);
}

void cInputBoxStyle::setMargin(int margin)
{
    margin_ = margin;
    const CL_Rect at = inputBox_->get_position();
    // The box's height is the font's height plus the margin above and below, so 3 gives font
    // height + 6.
    inputBox_->set_position(CL_Rect(at.left, at.top, at.right, at.top + font_->get_height() + 2 * margin_));
}

void cInputBoxStyle::onGetPreferredSize(CL_Size& size)
{
    // This resets the margin to 3, overriding any earlier setMargin value.
    margin_ = 3;
    size.width = inputBox_->get_width();
    size.height = font_->get_height() + 2 * margin_;
}

void cInputBoxStyle::onActivity()
{
    // Activity shows the caret at once and restarts the blink timer, so it stays solid while
    // typing.
    caretVisible_ = true;
    nextBlink_ = static_cast<unsigned>(base::nowMs()) + blinkMs;
}

int cInputBoxStyle::textWidth(const std::string& shown, int from, int to) const
{
    // An empty or reversed range has width 0.
    if (to <= from)
        return 0;
    return font_->get_width(shown.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

void cInputBoxStyle::onPaint()
{
    guarded("Chat input", [&] {
        const std::string& text = inputBox_->get_text();
        // In password mode the text is masked with "*", so all widths below are measured on what
        // is shown.
        const std::string shown = inputBox_->in_password_mode() ? std::string(text.size(), '*') : text;
        const int length = static_cast<int>(shown.size());
        const int caret = std::clamp(inputBox_->get_cursor_position(), 0, length);
        const CL_Rect at = inputBox_->get_screen_rect();
        const int room = inputBox_->get_width() - 2 * margin_;

        int widthLeft = textWidth(shown, 0, length);
        int hidden = 0, hiddenWidth = 0;
        if (widthLeft > room) {
            // Hide characters at the left, never the one before the caret.
            while (hidden < caret - 1 && widthLeft >= room) {
                const int glyph = textWidth(shown, hidden, hidden + 1);
                ++hidden;
                hiddenWidth += glyph;
                widthLeft -= glyph;
            }
        }
        const bool focused = inputBox_->has_focus();
        if (focused && inputBox_->has_marked_text()) {
            const int start = std::clamp(inputBox_->get_selection_start(), 0, length);
            const int end = std::clamp(start + inputBox_->get_selection_length(), start, length);
            // The selection is shifted left by the width of the hidden characters, and starts one
            // pixel before its first glyph.
            const int startX = textWidth(shown, 0, start) - hiddenWidth;
            const int selWidth = textWidth(shown, start, end);
            fill(at.left + margin_ + startX - 1, at.top + margin_, at.left + margin_ + startX + selWidth,
                 at.top + margin_ + font_->get_height(), guicolour::selection);
        }
        CL_Font& font = inputBox_->is_enabled() ? *font_ : *disabledFont_;
        font.draw(at.left + margin_, at.top + 2, shown.substr(static_cast<std::size_t>(hidden)));
        if (focused && inputBox_->is_enabled()) {
            if (caretVisible_) {
                const int x = at.left + margin_ - hiddenWidth + textWidth(shown, 0, caret);
                line(x, at.top + margin_, x, at.top + margin_ + font_->get_height() - 1, guicolour::black);
            }
            const unsigned now = static_cast<unsigned>(base::nowMs());
            // The signed difference still works when the 32-bit time wraps. The caret toggles only
            // while paints happen with the box focused and enabled.
            if (static_cast<int>(now - nextBlink_) >= 0) {
                nextBlink_ = now + blinkMs;
                caretVisible_ = !caretVisible_;
            }
        }
    });
}

} // namespace lobby
