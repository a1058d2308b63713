#pragma once
// The mouse pointer and the window's focus as the game view steers with
// them. The library's version follows the window's mouse-move events: after
// setPosition(x, y) it reports (x, y) until a newer motion event arrives (the
// library itself would report the old position until the warp's own event
// came back). Tests install a fake with ScopedPointer.
class CL_DisplayWindow;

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
