#include <algorithm>

#include "platform/text/width_table.h"

namespace tv::text::internal {

int TableWidth(char32_t cp) {
  const WidthRange* end = kWidthRanges + kWidthRangeCount;
  // The first range that does not end before cp.
  const WidthRange* r =
      std::lower_bound(kWidthRanges, end, cp, [](const WidthRange& range, char32_t c) { return range.last < c; });
  return r != end && r->first <= cp ? r->width : 1;
}

}  // namespace tv::text::internal
