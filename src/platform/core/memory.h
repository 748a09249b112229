// Memory hints for large buffers.
#pragma once

#include <cstddef>

namespace tv {

// Asks the kernel to back [p, p+n) with huge pages where it can: a large
// buffer filled once otherwise costs one page fault per 4 KiB, which
// dominates reading a big answer. Only a hint; small ranges are ignored.
void AdviseHugePages(void* p, size_t n);

// Keeps every thread's allocations in the main heap (glibc; elsewhere
// nothing): large answers are decoded on a second thread, and one heap grows
// in one place instead of in the small steps of a thread arena. Call first
// thing in main.
void UseOneAllocatorArena();

}  // namespace tv
