#include "client/app/input/pointer.h"

#include <memory>

#include <ClanLib/display.h>

namespace {

class LibraryPointer : public Pointer {
public:
    void attach(CL_DisplayWindow* window)
    {
        slots_.reset();
        window_ = window;
        if (!window)
            return;
        slots_ = std::make_unique<CL_SlotContainer>();
        slots_->connect(window->get_ic()->get_mouse().sig_pointer_move(), this, &LibraryPointer::onMove);
        x_ = CL_Mouse::get_x();
        y_ = CL_Mouse::get_y();
    }
    int x() override { return x_; }
    int y() override { return y_; }
    void setPosition(int x, int y) override
    {
        x_ = x;
        y_ = y;
        if (window_)
            CL_Mouse::set_position(x, y);
    }
    void setCursorVisible(bool visible) override
    {
        if (!window_)
            return;
        if (visible)
            window_->show_cursor();
        else
            window_->hide_cursor();
    }
    bool buttonHeld(int button) override
    {
        if (!window_)
            return false;
        static const int ids[] = {CL_MOUSE_LEFT, CL_MOUSE_RIGHT, CL_MOUSE_MIDDLE};
        return button >= 0 && button < 3 && CL_Mouse::get_keycode(ids[button]);
    }
    bool hasFocus() override { return window_ && window_->has_focus(); }

private:
    void onMove(const CL_InputEvent& event)
    {
        x_ = event.mouse_pos.x;
        y_ = event.mouse_pos.y;
    }

    CL_DisplayWindow* window_ = nullptr;
    std::unique_ptr<CL_SlotContainer> slots_;
    int x_ = 0;
    int y_ = 0;
};

LibraryPointer libraryPointer;
Pointer* current = &libraryPointer;

} // namespace

Pointer& pointer() { return *current; }

void attachPointer(CL_DisplayWindow* window) { libraryPointer.attach(window); }

ScopedPointer::ScopedPointer(Pointer& replacement) : previous_(current) { current = &replacement; }
ScopedPointer::~ScopedPointer() { current = previous_; }
