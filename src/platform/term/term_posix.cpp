// Terminal detection and size on POSIX systems.
#include "platform/term/term.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/term/system.h"

namespace tv::term {

bool IsTerminal(int fd) { return fd >= 0 && isatty(fd) == 1; }

Size TerminalSize(int fd) {
  constexpr Size kFallback{80, 24};
  if (fd < 0) return kFallback;
  struct winsize ws{};
  // The call can succeed with a zero column or row count when nobody has set the size; callers
  // then get 80x24, so neither dimension they receive is ever 0.
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return kFallback;
  return {ws.ws_col, ws.ws_row};
}

long sys::ReadFd(int fd, char* buf, size_t n) { return static_cast<long>(::read(fd, buf, n)); }
long sys::WriteFd(int fd, const char* buf, size_t n) { return static_cast<long>(::write(fd, buf, n)); }

}  // namespace tv::term
