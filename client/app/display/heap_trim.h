#pragma once
// The software renderer allocates what it keeps of a frame's draws until the
// frame is rasterised and frees it then, but the C library keeps the freed
// pages in the heap: a frame with many more draws than usual (the particles
// of the first eliminations, a burst of messages) would hold the program's
// memory at that frame's height for good. The main loop looks every few
// seconds whether there is much to give back, and only then hands the freed
// pages back to the system: a hand-back costs the main thread milliseconds
// and the next frames the faults of the pages they take again, so steady
// play, which reuses the same free memory frame after frame, never pays it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class HeapTrim {
public:
    static constexpr std::uint64_t intervalMs = 5000;
    // Much to give back: both the free heap and the resident memory's growth
    // since the last hand-back reach this. Free memory already handed back
    // still counts as free heap, and resident memory in use is not free, so
    // neither alone tells what a hand-back would return.
    static constexpr std::size_t thresholdBytes = std::size_t{32} << 20;

    struct Heap {
        std::function<std::size_t()> freeBytes;     // free in the heap
        std::function<std::size_t()> residentBytes; // the process's resident memory
        std::function<void()> trim;                 // returns the free pages to the system
    };
    // The C library's heap and this process's resident memory.
    static Heap systemHeap();

    explicit HeapTrim(Heap heap = systemHeap());

    // Called once a pass (reads the program's clock): the first pass only
    // notes the time and the resident memory; later ones look once
    // `intervalMs` has passed since the last look, and trim when there is
    // much to give back.
    void pass();

private:
    Heap heap_;
    std::optional<std::uint64_t> last_;
    std::size_t residentBase_ = 0; // lowest resident memory since the last hand-back
};
