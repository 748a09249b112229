#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

#include "platform/ui/block.h"

namespace tv::ui {
namespace {

TEST(BrailleGrid, MapsValuesToDots) {
  BrailleGrid g(4, 2, 0, 10, 0, 100);  // 8 × 8 dots
  struct Case {
    double x, y;
    BrailleGrid::Dot want;
  };
  const Case cases[] = {
      {0, 0, {0, 7}}, {10, 100, {7, 0}}, {5, 50, {4, 4}}, {0, 100, {0, 0}}, {10, 0, {7, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(g.Map(c.x, c.y), c.want) << c.x << "," << c.y;
  // A flat range puts every value on the bottom row.
  BrailleGrid flat(4, 2, 0, 0, 5, 5);
  EXPECT_EQ(flat.Map(3, 5), (BrailleGrid::Dot{0, 7}));
}

TEST(BrailleGrid, LineListsEveryDotBetweenItsEnds) {
  using D = BrailleGrid::Dot;
  EXPECT_EQ(BrailleGrid::Line({0, 0}, {3, 0}), (std::vector<D>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(BrailleGrid::Line({0, 0}, {0, 2}), (std::vector<D>{{0, 0}, {0, 1}, {0, 2}}));
  EXPECT_EQ(BrailleGrid::Line({2, 2}, {0, 0}), (std::vector<D>{{2, 2}, {1, 1}, {0, 0}}));
  EXPECT_EQ(BrailleGrid::Line({1, 1}, {1, 1}), (std::vector<D>{{1, 1}}));
  std::vector<D> steep = BrailleGrid::Line({0, 0}, {2, 7});
  EXPECT_EQ(steep.size(), 8u);  // one dot per step of the longer axis
  EXPECT_EQ(steep.front(), (D{0, 0}));
  EXPECT_EQ(steep.back(), (D{2, 7}));
}

TEST(BrailleGrid, RowsAreBrailleCells) {
  BrailleGrid g(2, 1, 0, 1, 0, 1);
  EXPECT_EQ(g.Rows(), std::vector<std::string>{"\xe2\xa0\x80\xe2\xa0\x80"});  // two empty cells
  g.Set({0, 0});
  g.Set({1, 3});
  g.Set({3, 1});
  g.Set({9, 9});  // outside: ignored
  // Cell 0: dots 1 and 8 (U+2881); cell 1: dot 5 (U+2810).
  EXPECT_EQ(g.Rows(), std::vector<std::string>{"\xe2\xa2\x81\xe2\xa0\x90"});
}

TEST(TimeSeriesChart, CandlesFillTheGivenSize) {
  TimeSeriesOptions o;
  o.width = 50;
  o.height = 14;
  o.time_min = 0;
  o.time_max = 10 * 3600;
  o.value_min = 90;
  o.value_max = 130;
  o.time_label = [](double t) { return "t" + std::to_string(static_cast<int>(t / 3600)); };
  o.value_label = [](double v) { return std::to_string(static_cast<int>(v)); };
  TimeSeriesChart c(o);
  for (int k = 0; k < 10; ++k) {
    double open = 100 + k, close = k % 2 ? 95 + k : 110 + k;
    c.Push("open", k * 3600, open);
    c.Push("high", k * 3600, std::max(open, close) + 2);
    c.Push("low", k * 3600, std::min(open, close) - 2);
    c.Push("close", k * 3600, close);
  }
  std::string out = c.DrawCandles("open", "high", "low", "close", Style().Foreground(10), Style().Foreground(9));
  std::vector<std::string_view> lines = Lines(out);
  ASSERT_EQ(lines.size(), 14u);
  for (std::string_view l : lines) EXPECT_LE(LineWidth(l), 50u) << l;
  EXPECT_NE(out.find("\xe2\x94\x83"), std::string::npos);      // bodies
  EXPECT_NE(out.find("\x1b[38;5;10m"), std::string::npos);    // rising
  EXPECT_NE(out.find("\x1b[38;5;9m"), std::string::npos);     // falling
  EXPECT_NE(lines[12].find("\xe2\x94\x94"), std::string_view::npos);  // └ axis corner
  // Time labels start under the plot and keep at least the step apart.
  std::string_view labels = lines[13];
  size_t t0 = labels.find("t0");
  ASSERT_NE(t0, std::string_view::npos);
  size_t next = labels.find('t', t0 + 1);
  ASSERT_NE(next, std::string_view::npos);
  EXPECT_GE(next - t0 - 2, 3u);
  // The bottom value label sits on the last plot row.
  EXPECT_NE(lines[11].find("\xe2\x94\xa4"), std::string_view::npos);  // ┤
  // Missing data sets draw an empty plot, not a crash.
  EXPECT_EQ(Lines(c.DrawCandles("x", "high", "low", "close", Style(), Style())).size(), 14u);
}

TEST(TimeSeriesChart, CandlesSharingAColumnMerge) {
  TimeSeriesOptions o;
  o.width = 8;  // value labels of one character and the axis leave 6 columns
  o.height = 12;
  o.time_min = 0;
  o.time_max = 12;
  o.value_min = 0;
  o.value_max = 10;
  o.value_label = [](double) { return std::string("v"); };
  o.time_label = [](double) { return std::string("t"); };
  TimeSeriesChart c(o);
  // Two candles in column 0: up 2→4 then down 4→3, together up 2→3 over 1..9.
  const double pts[2][4] = {{2, 9, 1, 4}, {4, 5, 3, 3}};
  for (int k = 0; k < 2; ++k) {
    c.Push("open", k, pts[k][0]);
    c.Push("high", k, pts[k][1]);
    c.Push("low", k, pts[k][2]);
    c.Push("close", k, pts[k][3]);
  }
  SetColorEnabled(false);
  std::string drawn = c.DrawCandles("open", "high", "low", "close", Style(), Style());
  SetColorEnabled(true);
  std::vector<std::string_view> lines = Lines(drawn);
  ASSERT_EQ(lines.size(), 12u);
  // Rows cover a unit of value each, the top row 10..9: the wick from 9
  // down to 1, the body from 3 down to 2.
  std::string column;
  for (int r = 0; r < 10; ++r) {
    std::string_view cell = lines[static_cast<size_t>(r)].substr(4, 3);  // after the label and the axis
    column += cell == "\xe2\x94\x83" ? 'B' : cell == "\xe2\x94\x82" ? 'W' : '.';
  }
  EXPECT_EQ(column, ".WWWWWWBBW");
}

}  // namespace
}  // namespace tv::ui
