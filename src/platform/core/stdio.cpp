#include "platform/core/stdio.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tv {
namespace {

bool IsClosed(int fd) {
#ifdef _WIN32
  intptr_t h = _get_osfhandle(fd);
  return h == -1 || h == -2;
#else
  return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
#endif
}

// Puts the null device on fd; false when that failed.
bool AttachNull(int fd) {
#ifdef _WIN32
  int nul = _open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
  if (nul < 0) return false;
  if (nul != fd) {
    int rc = _dup2(nul, fd);
    _close(nul);
    return rc == 0;
  }
  return true;
#else
  int nul = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
  if (nul < 0) return false;
  if (nul != fd) {
    int rc = ::dup2(nul, fd);
    ::close(nul);
    return rc == fd;
  }
  return true;
#endif
}

}  // namespace

ClosedStdStreams AttachNullToClosedStdStreams() {
  ClosedStdStreams closed;
  bool* flags[] = {&closed.in, &closed.out, &closed.err};
  // In order: the lowest free number is taken first, so each open lands on
  // the descriptor it is meant for.
  for (int fd = 0; fd <= 2; ++fd) {
    if (!IsClosed(fd)) continue;
    *flags[fd] = true;
    AttachNull(fd);
  }
  return closed;
}

}  // namespace tv
