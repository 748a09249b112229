/*
 * Makes one POSIX write, repeated only when a signal interrupts it; partial counts go back
 * unchanged.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/core/fdostream_system.h"

namespace tv::sys {

long WriteSome(int fd, const char* p, size_t n) {
  for (;;) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    return static_cast<long>(w);
  }
}

}  // namespace tv::sys
