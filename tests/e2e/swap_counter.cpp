// Preloaded into the game program by tests and benchmarks (FrameCounter,
// tests/e2e/frame_counter.h): counts the page flips (glXSwapBuffers, one per
// pass of the main loop) in the first 8 bytes of a 16-byte file that the
// caller maps, named by FLOECLASH_SWAP_COUNT_FILE. While the second 8 bytes
// are not zero, the program stops itself (SIGSTOP) after each flip, once the
// X server has drawn it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>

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
        void* p = mmap(nullptr, 2 * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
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
    std::atomic<std::uint64_t>* c = counter();
    if (!c)
        return;
    if (c[1].load() != 0)
        XSync(display, False);
    c[0].fetch_add(1);
    if (c[1].load() != 0)
        std::raise(SIGSTOP);
}
