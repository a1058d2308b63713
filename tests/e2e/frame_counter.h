#pragma once
// Counts the page flips of a game program, one per pass of its main loop:
// the program is started with environment(), which preloads a library
// (swap_counter.cpp) that adds each glXSwapBuffers to a count in a file this
// object maps.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace e2e {

class FrameCounter {
public:
    // Creates the count file at `file` (which must not be in use).
    explicit FrameCounter(const std::filesystem::path& file);
    ~FrameCounter();
    FrameCounter(const FrameCounter&) = delete;
    FrameCounter& operator=(const FrameCounter&) = delete;

    // The program's environment for counting with the preload library
    // `library`; under AddressSanitizer its runtime is then not the first
    // library, which its ASAN_OPTIONS allow.
    std::map<std::string, std::string> environment(const std::string& library) const;
    // The flips counted so far.
    std::uint64_t frames() const;
    // While on, the program stops itself (SIGSTOP) after each flip, once the
    // X server has drawn it; SIGCONT runs it on to its next flip.
    void stopAfterEachFrame(bool on);

private:
    std::filesystem::path file_;
    std::atomic<std::uint64_t>* count_ = nullptr; // the count, then the stop flag
};

} // namespace e2e
