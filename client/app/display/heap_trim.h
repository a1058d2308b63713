#pragma once
// The software renderer allocates what it keeps of a frame's draws until the
// frame is rasterised and frees it then, but the C library keeps the freed
// pages in the heap: a frame with many more draws than usual (the particles
// of the first eliminations, a burst of messages) would hold the program's
// memory at that frame's height for good. Every few seconds the main loop
// hands the freed pages back to the system.
#include <cstdint>
#include <functional>
#include <optional>

class HeapTrim {
public:
    static constexpr std::uint64_t intervalMs = 5000;

    // `trim` returns the heap's free pages to the system; by default the C
    // library's own.
    explicit HeapTrim(std::function<void()> trim = {});

    // Called once a pass (reads the program's clock): the first pass only
    // notes the time, later ones trim once `intervalMs` has passed since the
    // last trim.
    void pass();

private:
    std::function<void()> trim_;
    std::optional<std::uint64_t> last_;
};
