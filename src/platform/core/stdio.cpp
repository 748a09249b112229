#include "platform/core/stdio.h"

#include "platform/core/stdio_system.h"

namespace tv {

ClosedStdStreams AttachNullToClosedStdStreams() {
  ClosedStdStreams closed;
  bool* flags[] = {&closed.in, &closed.out, &closed.err};
  // In order: the lowest free number is taken first, so each open lands on
  // the descriptor it is meant for.
  for (int fd = 0; fd <= 2; ++fd) {
    if (!sys::IsClosed(fd)) continue;
    *flags[fd] = true;
    sys::AttachNull(fd);
  }
  return closed;
}

}  // namespace tv
