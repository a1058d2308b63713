// close_window DISPLAY NAME: asks the window named NAME to close, as a window
// manager's close button would (WM_DELETE_WINDOW). Exit code 1 when no such
// window exists.
#include <cstdio>
#include <exception>

#include "tests/e2e/x_session.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: close_window DISPLAY NAME\n");
        return 2;
    }
    try {
        return e2e::requestClose(argv[1], argv[2]) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "close_window: %s\n", e.what());
        return 2;
    }
}
