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

// Sets the allocator up for large answers (glibc; elsewhere nothing):
// - every thread's allocations in the main heap: large answers are decoded
//   on a second thread, and one heap grows in one place instead of in the
//   small steps of a thread arena;
// - freed memory kept for the next allocation instead of handed back at
//   once: rows streamed in batches free and take the same blocks over and
//   over, and giving them back each time costs a system call and a page
//   fault per page on the next batch. Blocks of several MiB (a whole page of
//   records) still go straight to and from the system.
// Call first thing in main.
void TuneAllocator();

}  // namespace tv
