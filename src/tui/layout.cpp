/*
 * Works out the inner sizes of the browser's boxes from a width or a height, keeping no state
 * between calls. The column functions first give the lower boxes their preferred heights and leave
 * the rest to the top box. When that leaves the top box under three rows, they set it to three and
 * let Fit take the excess from the boxes in a fixed order.
 */
#include "tui/layout.h"

#include <algorithm>
#include <initializer_list>

namespace tv::tui {
namespace {

constexpr int kFilterHeight = 10;
constexpr int kSummaryHeight = 7;

// Shrinks the boxes, in the order given, down to their floors until their
// inner heights sum to total (when they can).
void Fit(int total, std::initializer_list<std::pair<int*, int>> order) {
  int sum = 0;
  for (const auto& [h, floor] : order) sum += *h;
  for (const auto& [h, floor] : order) {
    if (sum <= total) break;
    // The inner max keeps a box already below its floor from growing. Once all boxes are at their
    // floors, the sum may still exceed total.
    int take = std::min(sum - total, std::max(*h - floor, 0));
    *h -= take;
    sum -= take;
  }
}

}  // namespace

int BodyHeight(int height) { return std::max(height - 4, kMinBodyHeight); }

ColumnWidths TwoColumns(int width) {
  if (width >= kFitWidth) {
    // The kFitWidth test keeps the upper bound from falling below the lower one, which clamp
    // requires. At width 80 both are 34, so left is 34 and right 42.
    int left = std::clamp(width / 2 - 2, kMinListWidth, width - 4 - kMinDetailWidth);
    return {left, width - 4 - left};
  }
  int left = std::max(width / 2 - 1, kMinListWidth);
  return {left, std::max(width - left - 1, kMinDetailWidth)};
}

int FullWidth(int width) { return std::max(width - 2, 1); }

int ListWidth(int width) {
  if (width < kFitWidth) return std::max(FullWidth(width) - 2, 1);
  // At width 80 this is min(36, 34 - 2) = 32, two cells narrower than the list box.
  return std::min(std::max(width / 2 - 4, 30), TwoColumns(width).left - 2);
}

ChartColumnHeights ChartColumn(int height, bool showFilter) {
  int filter = showFilter ? kFilterHeight : 0;
  int available = std::max(height - filter, 14);
  int meta = std::max(available / 3, 10);
  // The boxes and their borders take exactly height + 2 rows.
  int borders = showFilter ? 6 : 4;
  // Height 30 with the filter: meta 10, filter 10, borders 6, so chart is 32 - 26 = 6.
  int chart = height + 2 - borders - meta - filter;
  ChartColumnHeights h{chart, meta, filter};
  if (chart < 3) {
    h.chart = 3;
    // Height 20 with the filter must fit 16 rows: chart 3 drops to 1, meta 10 to 5, and filter
    // keeps its 10.
    Fit(height + 2 - borders, {{&h.chart, 1}, {&h.meta, 3}, {&h.filter, 1}});
  }
  return h;
}

ZoomHeights ZoomColumn(int height, bool showFilter) {
  int filter = showFilter ? kFilterHeight : 0;
  int borders = showFilter ? 6 : 4;
  ZoomHeights h{height + 2 - borders - kSummaryHeight - filter, kSummaryHeight, filter};
  if (h.chart < 3) {
    h.chart = 3;
    Fit(height + 2 - borders, {{&h.chart, 1}, {&h.summary, 1}, {&h.filter, 1}});
  }
  return h;
}

DetailHeights DetailColumn(int height, bool showFilter) {
  if (!showFilter) return {height, 0};
  // The second box brings two more border rows, which come out of the height.
  DetailHeights h{height - 2 - kFilterHeight, kFilterHeight};
  if (h.detail < 3) {
    h.detail = 3;
    Fit(height - 2, {{&h.detail, 1}, {&h.filter, 1}});
  }
  return h;
}

}  // namespace tv::tui
