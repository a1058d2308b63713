/*
 * Talks to an X display for tests: finds a top-level-ish window by its name, grabs the root window
 * as an RGBA Image, and asks a named window to close the way a window manager would. Each call
 * opens and closes its own connection through the Connection holder, so nothing is shared between
 * calls.
 */
#include "tests/e2e/x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace e2e {

namespace {

// Holds one display connection for the scope of a call and closes it on every exit path, thrown
// exceptions included; it throws when the display cannot be opened.
class Connection {
public:
    explicit Connection(const std::string& name) : display_(XOpenDisplay(name.c_str()))
    {
        if (!display_)
            throw std::runtime_error("cannot open display " + name);
    }
    ~Connection() { XCloseDisplay(display_); }
    Display* get() const { return display_; }

private:
    Display* display_;
};

std::optional<Window> search(Display* display, Window window, const std::string& name, int depth)
{
    char* windowName = nullptr;
    // XFetchName fills the name only when the window has one, and it must be freed with XFree.
    if (XFetchName(display, window, &windowName) && windowName) {
        const bool match = name == windowName;
        XFree(windowName);
        if (match)
            return window;
    }
    // The root is depth 0; windows down to depth 4 have their names checked, but the search stops
    // descending there.
    if (depth > 3)
        return std::nullopt;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    // Depth first in the order XQueryTree lists children, returning the first match found.
    for (unsigned int i = 0; i < count && !found; ++i)
        found = search(display, children[i], name, depth + 1);
    if (children)
        XFree(children);
    return found;
}

} // namespace

std::optional<unsigned long> findWindow(const std::string& display, const std::string& name)
{
    Connection connection(display);
    // Returns the matching window's id, or nothing when no window down to that depth carries the
    // name.
    return search(connection.get(), DefaultRootWindow(connection.get()), name, 0);
}

Image screenshot(const std::string& display)
{
    Connection connection(display);
    Display* d = connection.get();
    const Window root = DefaultRootWindow(d);
    XWindowAttributes attributes;
    // The root window's size is the whole screen, so the grab covers all of it.
    XGetWindowAttributes(d, root, &attributes);
    XImage* shot = XGetImage(d, root, 0, 0, static_cast<unsigned>(attributes.width),
                             static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!shot)
        throw std::runtime_error("cannot read the screen");
    Image image;
    image.width = attributes.width;
    image.height = attributes.height;
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    // The usual 32-bit layout is read straight from the image's rows: pixel
    // by pixel, a screenshot takes long enough on a busy machine to slow the
    // waits that hold the program while it is taken.
    const bool direct = shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst && shot->red_mask == 0xff0000 &&
                        shot->green_mask == 0xff00 && shot->blue_mask == 0xff;
    // The fast path is taken only for 32-bit little-endian pixels with red, green and blue in the
    // top, middle and low bytes, so each pixel's bytes are blue, green, red, then unused. The
    // direct flag lets exactly one of the two loops run.
    for (int y = 0; y < image.height && direct; ++y) {
        // Rows are stepped by bytes_per_line because X may pad each row.
        const auto* row = reinterpret_cast<const std::uint8_t*>(shot->data) + static_cast<std::size_t>(y) * shot->bytes_per_line;
        std::uint8_t* out = &image.rgba[static_cast<std::size_t>(y) * image.width * 4];
        for (int x = 0; x < image.width; ++x, row += 4, out += 4) {
            // Swaps the bytes into red, green, blue order; the fourth byte is ignored and alpha is
            // set opaque.
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
            out[3] = 255;
        }
    }
    // The general path reads each pixel through XGetPixel and shifts the masked channels by 16, 8
    // and 0.
    for (int y = 0; y < image.height && !direct; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(shot, x, y);
            std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            out[0] = static_cast<std::uint8_t>((pixel & shot->red_mask) >> 16);
            out[1] = static_cast<std::uint8_t>((pixel & shot->green_mask) >> 8);
            out[2] = static_cast<std::uint8_t>(pixel & shot->blue_mask);
            out[3] = 255;
        }
    }
    XDestroyImage(shot);
    return image;
}

bool requestClose(const std::string& display, const std::string& name)
{
    Connection connection(display);
    Display* d = connection.get();
    const std::optional<Window> window = search(d, DefaultRootWindow(d), name, 0);
    if (!window)
        return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    // A WM_PROTOCOLS message carrying WM_DELETE_WINDOW is the request a window manager sends when
    // a user closes a window, so the program shuts down through its own close handling.
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // Sent straight to the window with no event mask, which delivers it to the client that created
    // the window.
    XSendEvent(d, *window, False, NoEventMask, &event);
    // Flushes the event before the connection closes; the true result means the request was sent,
    // not that the window has closed.
    XSync(d, False);
    return true;
}

} // namespace e2e
