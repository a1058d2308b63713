/*
 * Shares two 64-bit atomic slots with the preloaded library through a file that both processes
 * map. The constructor zeroes and maps the file, frames() reads slot 0, stopAfterEachFrame writes
 * slot 1, and the destructor unmaps it. Because the atomics live in the shared mapping, loads and
 * stores reach the other process without further calls.
 */
#include "tests/e2e/frame_counter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace e2e {

FrameCounter::FrameCounter(const std::filesystem::path& file) : file_(file)
{
    // The 16 zero bytes give the file its size before it is mapped and start both slots at 0;
    // touching a mapping beyond the file's end would fault.
    std::ofstream(file_, std::ios::binary | std::ios::trunc).write(std::string(16, '\0').data(), 16);
    const int fd = ::open(file_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + file_.string());
    void* mapped = ::mmap(nullptr, 2 * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("cannot map " + file_.string());
    count_ = static_cast<std::atomic<std::uint64_t>*>(mapped);
}

FrameCounter::~FrameCounter() { ::munmap(count_, 2 * sizeof(std::uint64_t)); }

std::map<std::string, std::string> FrameCounter::environment(const std::string& library) const
{
    return {{"LD_PRELOAD", library},
            {"FLOECLASH_SWAP_COUNT_FILE", file_.string()},
            {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
}

std::uint64_t FrameCounter::frames() const { return count_[0].load(); }

void FrameCounter::stopAfterEachFrame(bool on) { count_[1].store(on ? 1 : 0); }

} // namespace e2e
