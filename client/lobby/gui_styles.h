#pragma once
// The lobby's look for the library's GUI: the server list, its rows and the
// chat input draw no background and no frame, so the lobby's pictures show
// through; the list's header, hovered and selected rows are translucent.
// Scroll bars and every other component keep the Silver look.
#include <memory>

#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/gui.h>
#include <ClanLib/guistylesilver.h>
#include <ClanLib/signals.h>

namespace lobby {

namespace guicolour {
inline constexpr unsigned headerLine = 0xff808e9f;
inline constexpr unsigned headerUpperTop = 0x96f5f6f7;
inline constexpr unsigned headerUpperBottom = 0x96ebeef1;
inline constexpr unsigned headerLowerBottom = 0x96babbbc;
inline constexpr unsigned separatorDark = 0x96808e9f;
inline constexpr unsigned separatorLight = 0x96ffffff;
inline constexpr unsigned hoveredRow = 0x4bc3ad7a;
inline constexpr unsigned selectedRow = 0x7dd2c18c;
inline constexpr unsigned expandTop = 0xffffffff;
inline constexpr unsigned expandBottom = 0xffe6ebf0;
inline constexpr unsigned expandInnerTop = 0xffd9dee3;
inline constexpr unsigned selection = 0xffccd0e8;
inline constexpr unsigned black = 0xff000000;
} // namespace guicolour

CL_Color colourOf(unsigned argb);

class cStyleManager : public CL_StyleManager_Silver {
public:
    explicit cStyleManager(CL_ResourceManager* resources) : CL_StyleManager_Silver(resources) {}
    // "treeview", "treeitem" and "inputbox" get the lobby's styles, owned by
    // their components; the rest the Silver ones.
    void connect_styles(const std::string& type, CL_Component* owner) override;
    // The rows' font, loaded once for every row: a font per row would hold
    // a glyph sheet per listed server.
    CL_Font& rowFont();

private:
    std::unique_ptr<CL_Font> rowFont_;
};

class cTreeViewStyle : public CL_ComponentStyle {
public:
    cTreeViewStyle(CL_TreeView* treeView, cStyleManager* styles);
    ~cTreeViewStyle() override;

    CL_ScrollBar* scrollBar() const { return scrollBar_; }
    bool scrollBarVisible() const { return scrollBarVisible_; }

private:
    void onResize(int oldWidth, int oldHeight);
    // Shows the bar when the rows overflow (scrolled to the top), hides it
    // when they fit; with `relayout` the areas follow.
    void updateScrollBar(bool relayout);
    void onItemsChanged();
    void onItemsChangedNode(const CL_TreeNode&) { onItemsChanged(); }
    void onColumn(int) {}
    void onMouseDown(const CL_InputEvent& event);
    void onPaintBackground();
    void onPaintClient();
    void onPaintNode(CL_TreeNode* node, CL_Point& point);

    CL_SlotContainer slots_;
    CL_TreeView* treeView_;
    CL_ScrollBar* scrollBar_;
    bool scrollBarVisible_ = true;
    std::unique_ptr<CL_Font> font_;
    cStyleManager* styles_;
};

class cTreeItemStyle : public CL_ComponentStyle {
public:
    cTreeItemStyle(CL_TreeItem* item, cStyleManager* styles);

private:
    void onPaint();
    void onGetPreferredSize(CL_Size& size);

    CL_SlotContainer slots_;
    CL_TreeItem* item_;
    CL_Font* font_; // the style manager's
    cStyleManager* styles_;
};

// The library's input box base takes the typing; this draws.
class cInputBoxStyle : public CL_ComponentStyle, public CL_InputBox_StyleBase {
public:
    cInputBoxStyle(CL_InputBox* inputBox, cStyleManager* styles);
    void setMargin(int margin);

private:
    void onPaint();
    void onActivity();
    void onGetPreferredSize(CL_Size& size);
    int textWidth(const std::string& shown, int from, int to) const;

    CL_SlotContainer slots_;
    CL_InputBox* inputBox_;
    cStyleManager* styles_;
    std::unique_ptr<CL_Font> font_;
    std::unique_ptr<CL_Font> disabledFont_;
    bool caretVisible_ = false;
    unsigned nextBlink_ = 0;
    int margin_ = 3;
};

} // namespace lobby
