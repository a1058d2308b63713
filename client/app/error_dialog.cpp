/*
 * Builds and runs a small Xlib window of its own. The text is wrapped to the columns the fixed
 * font leaves beside a drawn warning sign, and the window is sized to the lines and centred. An
 * event loop repaints it on exposure until a key, a click on OK or the close request ends it. The
 * X resources made here are released before returning, and a lost connection ends the process
 * through onDisplayLost.
 */
#include "client/app/error_dialog.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The window is always 460 wide; text starts right of the 90-pixel sign column and keeps 15 pixels
// from the right edge.
constexpr int dialogWidth = 460;
constexpr int minHeight = 150;
constexpr int textLeft = 90;
constexpr int textRight = 15;
constexpr int buttonWidth = 80;
constexpr int buttonHeight = 26;

// The display went away while the dialog waited: end as the fatal error would.
int onDisplayLost(Display*)
{
    // Xlib ends the process itself if an I/O error handler returns, so this one never does; stdio
    // is flushed first so buffered output is not lost by _Exit.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// Greedy wrapping on single spaces: words fill a line while they fit, and a word longer than a
// line is cut into pieces of exactly `columns` characters. With 5 columns, "abcdefgh ij" gives
// "abcde", "fgh", "ij".
std::vector<std::string> wrap(const std::string& text, std::size_t columns)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        while (word.size() > columns) { // a word longer than a line is cut
            if (!line.empty())
                lines.push_back(line), line.clear();
            lines.push_back(word.substr(0, columns));
            word.erase(0, columns);
        }
        // The 1 counts the space that joins the word to the line.
        if (!line.empty() && line.size() + 1 + word.size() > columns)
            lines.push_back(line), line.clear();
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

unsigned long colour(Display* display, int screen, const char* name, unsigned long fallback)
{
    XColor exact, shown;
    // XAllocNamedColor returns zero when the name is unknown or no colour cell can be had; `shown`
    // holds the closest colour the screen can show.
    if (XAllocNamedColor(display, DefaultColormap(display, screen), name, &shown, &exact))
        return shown.pixel;
    return fallback;
}

struct Dialog {
    Display* display;
    Window window;
    GC gc;
    XFontStruct* font;
    std::vector<std::string> lines;
    int height;
    unsigned long black, white, face, yellow;

    int lineHeight() const { return font->ascent + font->descent + 1; }
    int buttonX() const { return (dialogWidth - buttonWidth) / 2; }
    // The OK button is centred horizontally, its bottom 14 pixels above the window's bottom.
    int buttonY() const { return height - buttonHeight - 14; }

    void draw() const
    {
        XSetForeground(display, gc, face);
        XFillRectangle(display, window, gc, 0, 0, dialogWidth, static_cast<unsigned>(height));
        // The warning sign: a yellow triangle with a black outline, and a black bar and dot for
        // the exclamation mark.
        XPoint triangle[3] = {{45, 22}, {75, 74}, {15, 74}};
        XSetForeground(display, gc, yellow);
        XFillPolygon(display, window, gc, triangle, 3, Convex, CoordModeOrigin);
        XSetForeground(display, gc, black);
        XPoint outline[4] = {triangle[0], triangle[1], triangle[2], triangle[0]};
        XDrawLines(display, window, gc, outline, 4, CoordModeOrigin);
        XFillRectangle(display, window, gc, 43, 38, 5, 22);
        XFillRectangle(display, window, gc, 43, 64, 5, 5);
        int y = 28 + font->ascent;
        for (const std::string& line : lines) {
            XDrawString(display, window, gc, textLeft, y, line.c_str(), static_cast<int>(line.size()));
            y += lineHeight();
        }
        XSetForeground(display, gc, white);
        XFillRectangle(display, window, gc, buttonX(), buttonY(), buttonWidth, buttonHeight);
        XSetForeground(display, gc, black);
        XDrawRectangle(display, window, gc, buttonX(), buttonY(), buttonWidth, buttonHeight);
        const int okWidth = XTextWidth(font, "OK", 2);
        // The baseline is placed so the label's ascent and descent sit balanced inside the button.
        XDrawString(display, window, gc, buttonX() + (buttonWidth - okWidth) / 2,
                    buttonY() + (buttonHeight + font->ascent - font->descent) / 2, "OK", 2);
        XFlush(display);
    }

    bool onButton(int x, int y) const
    {
        return x >= buttonX() && x < buttonX() + buttonWidth && y >= buttonY() && y < buttonY() + buttonHeight;
    }
};

} // namespace

void showErrorDialog(const std::string& title, const std::string& text)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XSetIOErrorHandler(onDisplayLost);
    XFontStruct* font = XLoadQueryFont(display, "fixed");
    if (!font) {
        XCloseDisplay(display);
        return;
    }
    const int screen = DefaultScreen(display);
    // The widest glyph sets the column width, so no wrapped line overruns the text area; the max
    // keeps the divisor at least 1.
    const int charWidth = std::max(1, static_cast<int>(font->max_bounds.width));
    // With a 6-pixel font, 355 / 6 gives 59 columns.
    const std::size_t columns = static_cast<std::size_t>((dialogWidth - textLeft - textRight) / charWidth);
    Dialog dialog{display, 0, nullptr, font, wrap(text, columns), 0,
                  BlackPixel(display, screen), WhitePixel(display, screen),
                  colour(display, screen, "#dcdcdc", WhitePixel(display, screen)),
                  colour(display, screen, "#ffd200", WhitePixel(display, screen))};
    // Top margin, the lines, then the button with 14 pixels above and below it; three 14-pixel
    // lines give 124, raised to the minimum 150, and long texts stop at 600.
    const int textHeight = 28 + static_cast<int>(dialog.lines.size()) * dialog.lineHeight() + 14 + buttonHeight + 14;
    dialog.height = std::clamp(textHeight, minHeight, 600);

    const int x = std::max(0, (DisplayWidth(display, screen) - dialogWidth) / 2);
    const int y = std::max(0, (DisplayHeight(display, screen) - dialog.height) / 2);
    dialog.window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, dialogWidth,
                                        static_cast<unsigned>(dialog.height), 1, dialog.black, dialog.face);
    XStoreName(display, dialog.window, title.c_str());
    XSizeHints* hints = XAllocSizeHints();
    if (hints) {
        // Equal minimum and maximum sizes ask the window manager to keep the dialog from being
        // resized.
        hints->flags = PPosition | PMinSize | PMaxSize;
        hints->x = x;
        hints->y = y;
        hints->min_width = hints->max_width = dialogWidth;
        hints->min_height = hints->max_height = dialog.height;
        XSetWMNormalHints(display, dialog.window, hints);
        XFree(hints);
    }
    // With WM_DELETE_WINDOW registered, the window manager sends a ClientMessage on close instead
    // of killing the connection, and the loop turns it into a dismissal.
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, dialog.window, &deleteWindow, 1);
    XSelectInput(display, dialog.window, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask);
    dialog.gc = XCreateGC(display, dialog.window, 0, nullptr);
    XSetFont(display, dialog.gc, font->fid);
    XMapRaised(display, dialog.window);
    XFlush(display);

    bool pressedOnButton = false;
    for (bool open = true; open;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case Expose:
            // Only the last Expose of a batch repaints, since draw paints the whole window each
            // time.
            if (event.xexpose.count == 0)
                dialog.draw();
            break;
        case KeyPress: {
            // Index 0 is the unshifted keysym, so held modifiers do not change which keys dismiss.
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space)
                open = false;
            break;
        }
        case ButtonPress:
            // A click counts only when a left-button press on OK is followed by a release on OK;
            // moving off the button before letting go cancels it.
            pressedOnButton = event.xbutton.button == Button1 && dialog.onButton(event.xbutton.x, event.xbutton.y);
            break;
        case ButtonRelease:
            if (pressedOnButton && dialog.onButton(event.xbutton.x, event.xbutton.y))
                open = false;
            pressedOnButton = false;
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
                open = false;
            break;
        default:
            break;
        }
    }
    XFreeGC(display, dialog.gc);
    XFreeFont(display, font);
    XDestroyWindow(display, dialog.window);
    XCloseDisplay(display);
}
