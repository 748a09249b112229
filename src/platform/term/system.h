// The per-system half of the terminal pieces, behind term.h and terminal.h:
// term_posix.cpp and terminal_posix.cpp on POSIX systems, term_windows.cpp
// and terminal_windows.cpp on Windows. Only this folder includes it.
#pragma once

#include <cstddef>

namespace tv::term::sys {

// One read(2) from a descriptor: the byte count, 0 at end of input, or -1
// with errno set.
long ReadFd(int fd, char* buf, size_t n);
// One write(2) to a descriptor: the byte count, or -1 with errno set.
long WriteFd(int fd, const char* buf, size_t n);

// Puts back the terminal state the active session saved, with
// async-signal-safe calls only; nothing when no session is active.
void RestoreSaved();

// Windows only: the handle behind a C runtime descriptor, or null.
void* HandleOf(int fd);

}  // namespace tv::term::sys
