// The per-system half of fdostream.cpp: fdostream_posix.cpp or
// fdostream_windows.cpp.
#pragma once

#include <cstddef>

namespace tv::sys {

// One write of up to n bytes to fd, retried when a signal interrupts it: the
// count written, or -1 with errno set. A reader that went away is EPIPE on
// every system.
long WriteSome(int fd, const char* p, size_t n);

}  // namespace tv::sys
