/*
 * Tests descriptors and puts NUL on them through the C runtime.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "platform/core/stdio_system.h"

namespace tv::sys {

bool IsClosed(int fd) {
  intptr_t h = _get_osfhandle(fd);
  return h == -1 || h == -2;
}

bool AttachNull(int fd) {
  int nul = _open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (nul < 0) return false;
  if (nul != fd) {
    int rc = _dup2(nul, fd);
    _close(nul);
    // _dup2 returns 0 on success, not the new descriptor as POSIX does.
    return rc == 0;
  }
  return true;
}

}  // namespace tv::sys
