// Held keys under a real X server, which repeats them: on a connection set up
// by the held-keys module the repeats arrive as presses alone and the key's
// release once, when it goes up; the library's own connection is the one
// set, and its keyboard still hands on every repeat as a press (text fields
// repeat a held key).
#include <gtest/gtest.h>

// After the test framework: the library's OpenGL header brings X11's None.
#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/gl.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/app/input/held_keys.h"
#include "tests/e2e/xvfb.h"

namespace {

using namespace std::chrono_literals;

// Polls `done` every 5 ms for up to 20 s.
bool waitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A finger on the Down key, through XTest on a connection of its own.
class Finger {
public:
    explicit Finger(const std::string& display) : display_(XOpenDisplay(display.c_str()))
    {
        if (display_)
            keycode_ = XKeysymToKeycode(display_, XK_Down);
    }
    ~Finger()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool ready() const { return display_ && keycode_ != 0; }
    unsigned keycode() const { return keycode_; }
    // Without a window manager the keyboard goes to the window under the pointer.
    void pointAt(int x, int y)
    {
        XWarpPointer(display_, 0, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
        XSync(display_, False);
    }
    void press(bool down)
    {
        XTestFakeKeyEvent(display_, keycode_, down ? True : False, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_;
    unsigned keycode_ = 0;
};

// The Down key's presses and releases, in order of arrival: 'P' and 'R'.
struct KeyLog {
    std::string events;
    int presses() const { return static_cast<int>(std::count(events.begin(), events.end(), 'P')); }
    bool released() const { return !events.empty() && events.back() == 'R'; }
    // The library's keyboard signals.
    void down(const CL_InputEvent& e)
    {
        if (e.id == CL_KEY_DOWN)
            events += 'P';
    }
    void up(const CL_InputEvent& e)
    {
        if (e.id == CL_KEY_DOWN)
            events += 'R';
    }
};

TEST(HeldKeys, RepeatsComeAsPressesWithOneReleaseAtTheEnd)
{
    if (!e2e::xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    e2e::Xvfb xvfb;
    Display* d = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(d, nullptr);
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, 0, 0);
    XSelectInput(d, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(d, window);
    XEvent event;
    do
        XNextEvent(d, &event);
    while (event.type != MapNotify);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(repeatHeldKeysWithoutRelease(d));

    Finger finger(xvfb.display());
    ASSERT_TRUE(finger.ready());
    KeyLog log;
    const auto read = [&] {
        while (XPending(d)) {
            XNextEvent(d, &event);
            if ((event.type == KeyPress || event.type == KeyRelease) && event.xkey.keycode == finger.keycode())
                log.events += event.type == KeyPress ? 'P' : 'R';
        }
    };
    // Held until the server has repeated it twice.
    finger.press(true);
    EXPECT_TRUE(waitFor([&] { return read(), log.presses() >= 3; })) << log.events;
    finger.press(false);
    EXPECT_TRUE(waitFor([&] { return read(), log.released(); })) << log.events;
    EXPECT_EQ(log.events, std::string(static_cast<std::size_t>(log.presses()), 'P') + "R");
    XDestroyWindow(d, window);
    XCloseDisplay(d);
}

TEST(HeldKeys, TheLibrarysWindowGetsTheRepeatsAsPressesAndOneRelease)
{
    if (!e2e::xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    e2e::Xvfb xvfb;
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    EXPECT_FALSE(repeatLibraryKeysWithoutRelease()); // no window, no connection yet
    {
        CL_SetupCore core;
        CL_SetupGL gl;
        CL_SetupDisplay display;
        CL_OpenGLWindow window("held keys", 200, 200, false, false, 2);
        // As the program does: the first frame makes the window's OpenGL context current.
        CL_Display::clear(CL_Color(0, 0, 0));
        CL_Display::flip();
        ASSERT_TRUE(repeatLibraryKeysWithoutRelease());
        // Set on the library's own connection, which its windows' events come through.
        Bool set = False;
        EXPECT_TRUE(XkbGetDetectableAutoRepeat(window.get_wnd(), &set) && set);
        Finger finger(xvfb.display());
        ASSERT_TRUE(finger.ready());

        KeyLog log;
        CL_SlotContainer slots;
        CL_InputDevice& keyboard = window.get_ic()->get_keyboard();
        slots.connect(keyboard.sig_key_down(), &log, &KeyLog::down);
        slots.connect(keyboard.sig_key_up(), &log, &KeyLog::up);
        finger.pointAt(100, 100);
        // The window is shown and has the keyboard before the key goes down.
        ASSERT_TRUE(waitFor([&] { return CL_System::keep_alive(), window.has_focus(); }));
        finger.press(true);
        EXPECT_TRUE(waitFor([&] { return CL_System::keep_alive(), log.presses() >= 3; })) << log.events;
        finger.press(false);
        EXPECT_TRUE(waitFor([&] { return CL_System::keep_alive(), log.released(); })) << log.events;
        EXPECT_EQ(log.events, std::string(static_cast<std::size_t>(log.presses()), 'P') + "R");
    }
    unsetenv("DISPLAY");
}

} // namespace
