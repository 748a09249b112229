/*
 * Fills the broken-down local time through localtime_r; a null return becomes false.
 */
#include "platform/core/time_system.h"

namespace tv::sys {

bool LocalTm(std::time_t t, std::tm& out) { return localtime_r(&t, &out) != nullptr; }

}  // namespace tv::sys
