// The generated width table (tools/gen-width): code points whose display
// width is not 1, as sorted, non-overlapping ranges.
#pragma once

#include <cstddef>

namespace tv::text::internal {

struct WidthRange {
  char32_t first, last;
  int width;  // 0 or 2
};

extern const WidthRange kWidthRanges[];
extern const size_t kWidthRangeCount;

// The width the table gives cp: 0, 1 or 2.
int TableWidth(char32_t cp);

}  // namespace tv::text::internal
