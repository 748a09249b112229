/*
 * Reads the resident page count from /proc on Linux and scales it to bytes; elsewhere the answer
 * is 0.
 */
#include "platform/core/resident.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tv {

size_t ResidentBytes() {
#if defined(__linux__)
  // "size resident shared ..." in pages.
  int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buf[128];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buf[n] = '\0';
  const char* p = buf;
  while (*p && *p != ' ') ++p;
  // The second number is wanted: "1200 300 ..." with 4096-byte pages gives 300 * 4096 = 1228800.
  if (!*p) return 0;
  size_t pages = 0;
  for (++p; *p >= '0' && *p <= '9'; ++p) pages = pages * 10 + static_cast<size_t>(*p - '0');
  long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? pages * static_cast<size_t>(page) : 0;
#else
  return 0;
#endif
}

}  // namespace tv
