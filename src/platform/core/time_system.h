// The per-system half of time.cpp: time_posix.cpp or time_windows.cpp.
#pragma once

#include <ctime>

namespace tv::sys {

// The broken-down local time of t, thread-safely; false when it has none.
bool LocalTm(std::time_t t, std::tm& out);

}  // namespace tv::sys
