#pragma once
// The mouse pointer and the window's focus as the game view steers with
// them. The library's version follows the window's mouse-move events through
// a PointerTrack: after setPosition(x, y) it reports (x, y) moved by every
// later move of the mouse, each counted once. Tests install a fake with
// ScopedPointer.
#include <cstdint>

class CL_DisplayWindow;

// The pointer's place as told by the window's motion events, across warps.
// A warp reaches the events only as an event of its own, queued behind the
// events of moves made before it, and those carry places measured before the
// warp. So every event moves the reported place by its distance from the
// event before it, and the warp's own event (the first one at the target
// while the warp is under way) moves it not at all: a move counts once
// however many events wait when the place is read and the pointer warped.
class PointerTrack {
public:
    // A place known without a warp under way (the window's first reading).
    void reset(int x, int y);
    // A motion event at (x, y).
    void moved(int x, int y);
    // Reports (x, y) from now on. True when the window must warp the pointer
    // there: not while a warp asked for less than warpPatienceMs ago is still
    // under way, nor when the latest event is there already (such a warp
    // would make no event).
    bool warp(int x, int y, std::uint64_t nowMs);
    int x() const { return x_; }
    int y() const { return y_; }

    // A warp whose event has not come by then is taken as one that made none
    // (the pointer stood at the target already) and is asked again.
    static constexpr std::uint64_t warpPatienceMs = 500;

private:
    int x_ = 0, y_ = 0;           // the place reported
    int eventX_ = 0, eventY_ = 0; // the latest event's
    bool warping_ = false;
    int targetX_ = 0, targetY_ = 0;
    std::uint64_t warpAskedMs_ = 0;
};

class Pointer {
public:
    virtual ~Pointer() = default;
    virtual int x() = 0;
    virtual int y() = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setCursorVisible(bool visible) = 0;
    // 0 left, 1 right, 2 middle.
    virtual bool buttonHeld(int button) = 0;
    virtual bool hasFocus() = 0;
};

Pointer& pointer();

// Follows `window`'s events from now on; null detaches (before the window goes).
void attachPointer(CL_DisplayWindow* window);

class ScopedPointer {
public:
    explicit ScopedPointer(Pointer& replacement);
    ~ScopedPointer();
    ScopedPointer(const ScopedPointer&) = delete;
    ScopedPointer& operator=(const ScopedPointer&) = delete;

private:
    Pointer* previous_;
};
