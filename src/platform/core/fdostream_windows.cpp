#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/core/fdostream_system.h"

namespace tv::sys {
namespace {

// errno for a failed WriteFile. A reader that went away shows up as one of
// three pipe errors, which are EPIPE to everything above.
int ErrnoOfWrite(DWORD code) {
  switch (code) {
    case ERROR_BROKEN_PIPE:         // 109
    case ERROR_NO_DATA:             // 232: the pipe is being closed
    case ERROR_PIPE_NOT_CONNECTED:  // 233
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

}  // namespace

// Straight to the handle: the C runtime's text mode would add CRs and its
// error mapping hides which pipe error it was.
long WriteSome(int fd, const char* p, size_t n) {
  auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  DWORD w = 0;
  DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  if (!WriteFile(h, p, chunk, &w, nullptr)) {
    errno = ErrnoOfWrite(GetLastError());
    return -1;
  }
  return static_cast<long>(w);
}

}  // namespace tv::sys
