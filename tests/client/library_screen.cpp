#include "tests/client/library_screen.h"

// Before the library's OpenGL header: its X headers define Status.
#include "client/globals.h"

#include <ClanLib/core.h>
#include <ClanLib/display.h>
#include <ClanLib/gl.h>
#include <ClanLib/gui.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <thread>

#include "tests/e2e/x_session.h"
#include "tests/e2e/xvfb.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace e2e {
namespace {

// The software OpenGL driver's own allocations cannot be told from ours (its
// generated code calls the allocator): leak checking is off while the library
// draws; the unit tests check our code for leaks.
void pauseLeakChecks()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}
void resumeLeakChecks()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

std::size_t runningThreads()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The driver's threads are joined when the library ends, yet each lingers a
// moment in the kernel after its join. A leak check that stops the threads
// of the process meanwhile can crash (seen under load): so the screen ends
// only once they are gone, within a bound.
void awaitThreads(std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (runningThreads() > count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

struct LibraryScreen::Parts {
    Xvfb xvfb;
    std::optional<CL_SetupCore> core;
    std::optional<CL_SetupGL> gl;
    std::optional<CL_SetupDisplay> display;
    std::optional<CL_SetupGUI> gui;
    std::unique_ptr<CL_DisplayWindow> window;
    std::unique_ptr<CL_Zip_Archive> zip;
};

LibraryScreen::LibraryScreen() = default;
LibraryScreen::~LibraryScreen() { stop(); }

bool LibraryScreen::start(const std::string& title, bool withGui)
{
    if (parts_)
        return true;
    if (!xvfbInstalled())
        return false;
    pauseLeakChecks();
    threadsBefore_ = runningThreads();
    parts_ = std::make_unique<Parts>();
    setenv("DISPLAY", parts_->xvfb.display().c_str(), 1);
    parts_->core.emplace();
    parts_->gl.emplace();
    parts_->display.emplace();
    if (withGui)
        parts_->gui.emplace();
    parts_->window = std::make_unique<CL_DisplayWindow>(title, 1024, 768, false, false, 2);
    parts_->zip = std::make_unique<CL_Zip_Archive>(FLOECLASH_ARCHIVE);
    textureManager.archive = parts_->zip.get();
    fontManager.archive = parts_->zip.get();
    textureManager.init();
    fontManager.init();
    return true;
}

void LibraryScreen::stop()
{
    if (!parts_)
        return;
    fontManager.deinit();
    textureManager.deinit();
    textureManager.archive = nullptr;
    fontManager.archive = nullptr;
    parts_->zip.reset();
    parts_->window.reset();
    parts_->gui.reset();
    parts_->display.reset();
    parts_->gl.reset();
    parts_->core.reset();
    unsetenv("DISPLAY");
    parts_.reset();
    awaitThreads(threadsBefore_);
    resumeLeakChecks();
}

bool LibraryScreen::running() const { return parts_ != nullptr; }
const std::string& LibraryScreen::display() const { return parts_->xvfb.display(); }
Image LibraryScreen::shot() const { return screenshot(parts_->xvfb.display()); }
CL_DisplayWindow& LibraryScreen::window() const { return *parts_->window; }
CL_Zip_Archive* LibraryScreen::archive() const { return parts_->zip.get(); }

} // namespace e2e
