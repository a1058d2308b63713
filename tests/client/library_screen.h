#pragma once
// The library drawing for real in the test process: a private X server, a
// 1024 x 768 software OpenGL window and the archive's textures and fonts in
// the program's managers. Once per test program: the library cannot be set
// up twice.
#include <cstddef>
#include <memory>
#include <string>

#include "tests/e2e/pixels.h"

class CL_DisplayWindow;
class CL_Zip_Archive;

namespace e2e {

class LibraryScreen {
public:
    LibraryScreen();
    ~LibraryScreen();
    LibraryScreen(const LibraryScreen&) = delete;
    LibraryScreen& operator=(const LibraryScreen&) = delete;

    // Starts the X server, the library (with its GUI when asked), the window
    // and the archive's managers. False, with nothing started, without Xvfb.
    bool start(const std::string& title, bool withGui);
    // Ends all of it in reverse order; nothing when not started.
    void stop();

    bool running() const;
    const std::string& display() const;
    Image shot() const;
    CL_DisplayWindow& window() const;
    CL_Zip_Archive* archive() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::size_t threadsBefore_ = 0;
};

} // namespace e2e
