// Preloaded into the game program by tests and benchmarks (FrameCounter,
// tests/e2e/frame_counter.h): counts the page flips (glXSwapBuffers, one per
// pass of the main loop) in an 8-byte file that the caller maps, named by
// FLOECLASH_SWAP_COUNT_FILE.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <GL/glx.h>

namespace {

std::atomic<std::uint64_t>* counter()
{
    static std::atomic<std::uint64_t>* mapped = [] () -> std::atomic<std::uint64_t>* {
        const char* path = std::getenv("FLOECLASH_SWAP_COUNT_FILE");
        if (!path)
            return nullptr;
        const int fd = open(path, O_RDWR);
        if (fd < 0)
            return nullptr;
        void* p = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return p == MAP_FAILED ? nullptr : static_cast<std::atomic<std::uint64_t>*>(p);
    }();
    return mapped;
}

} // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    using Swap = void (*)(Display*, GLXDrawable);
    static const auto real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    real(display, drawable);
    // Counted once the frame has gone to the X server: a program stopped
    // when the count grows shows that frame.
    if (std::atomic<std::uint64_t>* c = counter())
        c->fetch_add(1);
}
