// How much memory the process occupies.
#pragma once

#include <cstddef>

namespace tv {

// The memory the process occupies now (its resident set), in bytes; 0 when
// it cannot be told. Cheap enough to ask every megabyte of input.
size_t ResidentBytes();

}  // namespace tv
