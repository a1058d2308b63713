/*
 * Once per interval, decides from the growth in resident memory and the free heap whether to hand
 * freed pages back. The three Heap functions are its only reads and its only action.
 */
#include "client/app/display/heap_trim.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <utility>

#include "base/clock.h"

namespace {

std::size_t residentOfThisProcess()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t totalPages = 0, residentPages = 0;
    // The second field of statm is the resident page count; an unreadable file gives 0.
    if (!(statm >> totalPages >> residentPages))
        return 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return residentPages * static_cast<std::size_t>(pageSize > 0 ? pageSize : 4096);
}

} // namespace

HeapTrim::Heap HeapTrim::systemHeap()
{
    return {[] { return static_cast<std::size_t>(mallinfo2().fordblks); }, residentOfThisProcess,
            [] { malloc_trim(0); }};
}

HeapTrim::HeapTrim(Heap heap) : heap_(std::move(heap)) {}

void HeapTrim::pass()
{
    const std::uint64_t now = base::nowMs();
    if (!last_) {
        last_ = now;
        residentBase_ = heap_.residentBytes();
        return;
    }
    if (now - *last_ < intervalMs)
        return;
    last_ = now;
    const std::size_t resident = heap_.residentBytes();
    // Lowering the base keeps the unsigned difference below from wrapping around.
    if (resident < residentBase_)
        residentBase_ = resident;
    // The free heap is read only when the memory grew: it walks the heap.
    if (resident - residentBase_ < thresholdBytes || heap_.freeBytes() < thresholdBytes)
        return;
    heap_.trim();
    residentBase_ = heap_.residentBytes();
}
