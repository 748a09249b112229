/*
 * Fills the broken-down local time through localtime_s, where zero means success.
 */
#include "platform/core/time_system.h"

namespace tv::sys {

bool LocalTm(std::time_t t, std::tm& out) { return localtime_s(&out, &t) == 0; }

}  // namespace tv::sys
