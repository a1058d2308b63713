#include "client/app/display/heap_trim.h"

#include <malloc.h>

#include <utility>

#include "base/clock.h"

HeapTrim::HeapTrim(std::function<void()> trim)
    : trim_(trim ? std::move(trim) : std::function<void()>([] { malloc_trim(0); }))
{
}

void HeapTrim::pass()
{
    const std::uint64_t now = base::nowMs();
    if (!last_) {
        last_ = now;
        return;
    }
    if (now - *last_ < intervalMs)
        return;
    last_ = now;
    trim_();
}
