// Memory hints for large buffers.
#pragma once

#include <cstddef>

namespace tv {

// Builds that look for leaks (the sanitizer build) free everything before
// the process ends, so a leak still shows. Other builds leave what a run is
// done with to the end of the process: taking a large result apart costs
// time just before the system drops it whole.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kFreeBeforeExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
inline constexpr bool kFreeBeforeExit = true;
#else
inline constexpr bool kFreeBeforeExit = false;
#endif
#else
inline constexpr bool kFreeBeforeExit = false;
#endif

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
