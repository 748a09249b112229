/*
 * Reports the working set size of the current process, or 0 when the query fails.
 */
#include "platform/core/resident.h"

#include <windows.h>
#include <psapi.h>

namespace tv {

size_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS pmc;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
  return pmc.WorkingSetSize;
}

}  // namespace tv
