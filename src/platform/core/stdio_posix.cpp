/*
 * Tests descriptors and puts /dev/null on them with POSIX calls.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/stdio_system.h"

namespace tv::sys {

bool IsClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

bool AttachNull(int fd) {
  int nul = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
  if (nul < 0) return false;
  // When open already landed on fd, closing nul would close fd again.
  if (nul != fd) {
    int rc = ::dup2(nul, fd);
    ::close(nul);
    return rc == fd;
  }
  return true;
}

}  // namespace tv::sys
