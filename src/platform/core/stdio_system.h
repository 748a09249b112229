// The per-system half of stdio.cpp: stdio_posix.cpp or stdio_windows.cpp.
#pragma once

namespace tv::sys {

bool IsClosed(int fd);
// Puts the null device on fd; false when that failed.
bool AttachNull(int fd);

}  // namespace tv::sys
