// The browser's layout arithmetic: sizes of the boxes as pure functions of
// the terminal size. From 14 rows up, every layout fills the terminal
// exactly: box widths plus their borders make the terminal width, and
// header, boxes and status line make its height. Below kFitWidth columns the
// two columns do not fit and the list is shown alone.
#pragma once

namespace tv::tui {

inline constexpr int kMinListWidth = 34;
inline constexpr int kMinDetailWidth = 42;
// Two columns of the minimum widths and their four border cells.
inline constexpr int kFitWidth = kMinListWidth + kMinDetailWidth + 4;
inline constexpr int kMinBodyHeight = 10;

// Inner height of a full-height box: the terminal less header, status line
// and the box's own border.
int BodyHeight(int height);

struct ColumnWidths {
  int left;   // inner width of the list box
  int right;  // inner width of the detail column's boxes
};
// The two columns; below kFitWidth their minimums, wider than the terminal.
ColumnWidths TwoColumns(int width);
// Inner width of a box spanning the whole screen (detail only, zoom).
int FullWidth(int width);
// The list widget inside its box (alone below kFitWidth).
int ListWidth(int width);

// Inner heights of the boxes stacked in a column of inner height `height`
// (the column's boxes and borders take height + 2 rows); filter is 0 when
// the filter box is hidden.
struct ChartColumnHeights {
  int chart, meta, filter;
};
ChartColumnHeights ChartColumn(int height, bool showFilter);

struct ZoomHeights {
  int chart, summary, filter;
};
ZoomHeights ZoomColumn(int height, bool showFilter);

struct DetailHeights {
  int detail, filter;
};
DetailHeights DetailColumn(int height, bool showFilter);

}  // namespace tv::tui
