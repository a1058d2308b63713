/*
 * Keeps the game's view of the mouse consistent across warps. The library pointer feeds each
 * window move event into its PointerTrack, reads its place back from it, and asks the track before
 * moving the system pointer. pointer() returns whichever Pointer is installed: the library one,
 * unless a ScopedPointer has replaced it.
 */
#include "client/app/input/pointer.h"

#include <memory>

#include <ClanLib/display.h>

#include "base/clock.h"

void PointerTrack::reset(int x, int y)
{
    x_ = eventX_ = x;
    y_ = eventY_ = y;
    warping_ = false;
}

void PointerTrack::moved(int x, int y)
{
    // Example: after a warp to (400,300) with the last event at (90,90), a queued event at (95,92)
    // adds (5,2) and gives (405,302). The following event at (400,300) ends the warp and adds
    // nothing.
    if (warping_ && x == targetX_ && y == targetY_) {
        warping_ = false;
    } else {
        x_ += x - eventX_;
        y_ += y - eventY_;
    }
    eventX_ = x;
    eventY_ = y;
}

bool PointerTrack::warp(int x, int y, std::uint64_t nowMs)
{
    x_ = x;
    y_ = y;
    if (warping_ && x == targetX_ && y == targetY_ && nowMs < warpAskedMs_ + warpPatienceMs)
        return false;
    // Without this, warping_ would stay set with no event to clear it, so a later real move onto
    // the target would be taken for the warp's event.
    if (!warping_ && x == eventX_ && y == eventY_)
        return false;
    warping_ = true;
    targetX_ = x;
    targetY_ = y;
    warpAskedMs_ = nowMs;
    return true;
}

namespace {

class LibraryPointer : public Pointer {
public:
    void attach(CL_DisplayWindow* window)
    {
        // Dropping the old slot container first ends the connection to the previous window's move
        // signal before window_ changes.
        slots_.reset();
        window_ = window;
        if (!window)
            return;
        slots_ = std::make_unique<CL_SlotContainer>();
        slots_->connect(window->get_ic()->get_mouse().sig_pointer_move(), this, &LibraryPointer::onMove);
        track_.reset(CL_Mouse::get_x(), CL_Mouse::get_y());
    }
    int x() override { return track_.x(); }
    int y() override { return track_.y(); }
    void setPosition(int x, int y) override
    {
        // The track takes the new place even with no window, so x() and y() follow it; only moving
        // the system pointer needs a window.
        if (track_.warp(x, y, base::nowMs()) && window_)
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
    void onMove(const CL_InputEvent& event) { track_.moved(event.mouse_pos.x, event.mouse_pos.y); }

    CL_DisplayWindow* window_ = nullptr;
    std::unique_ptr<CL_SlotContainer> slots_;
    PointerTrack track_;
};

LibraryPointer libraryPointer;
Pointer* current = &libraryPointer;

} // namespace

Pointer& pointer() { return *current; }

void attachPointer(CL_DisplayWindow* window) { libraryPointer.attach(window); }

ScopedPointer::ScopedPointer(Pointer& replacement) : previous_(current) { current = &replacement; }
ScopedPointer::~ScopedPointer() { current = previous_; }
