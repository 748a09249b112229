// Chart canvases for the terminal: a braille dot grid and a time-series
// chart with axes that draws candlesticks.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/style.h"

namespace tv::ui {

// A grid of braille cells, each holding 2 × 4 dots, over the value ranges
// [x_min, x_max] (left to right) and [y_min, y_max] (bottom to top).
class BrailleGrid {
 public:
  struct Dot {
    int x = 0;  // from the left, 0 .. 2 × columns − 1
    int y = 0;  // from the top, 0 .. 4 × rows − 1
    bool operator==(const Dot&) const = default;
  };

  BrailleGrid(int columns, int rows, double x_min, double x_max, double y_min, double y_max);

  int columns() const { return cols_; }
  int rows() const { return rows_; }
  // The dot nearest a value point (may lie outside the grid for values
  // outside the ranges).
  Dot Map(double x, double y) const;
  // The dots of the straight line from `a` to `b`, both ends included, one
  // per step along the longer axis.
  static std::vector<Dot> Line(Dot a, Dot b);
  // Sets a dot; dots outside the grid are ignored.
  void Set(Dot d);
  // One text per cell row, top first: a braille character per cell (U+2800
  // for an empty cell).
  std::vector<std::string> Rows() const;

 private:
  int cols_;
  int rows_;
  double x_min_, x_max_, y_min_, y_max_;
  std::vector<unsigned char> cells_;
};

using LabelFormatter = std::function<std::string(double)>;

struct TimeSeriesOptions {
  int width = 60;   // whole drawing, labels and axes included
  int height = 20;
  double time_min = 0;  // seconds since 1970-01-01 UTC
  double time_max = 1;
  double value_min = 0;
  double value_max = 1;
  int x_label_step = 3;  // at least this many cells between time labels
  int y_label_step = 3;  // a value label every this many rows
  Style axis_style;
  Style label_style;
  LabelFormatter time_label;   // default: the number
  LabelFormatter value_label;  // default: the number
};

// A chart of (time, value) points in named data sets, drawn with a value
// axis and labels on the left and a time axis and labels at the bottom.
class TimeSeriesChart {
 public:
  explicit TimeSeriesChart(TimeSeriesOptions opts);

  void Push(std::string_view set, double time, double value);

  // Candlesticks from four data sets whose points line up by position (the
  // k-th point of each is the k-th candle): a wick from low to high and a
  // body from open to close, in `rise` when close ≥ open, else in `fall`.
  // Candles that share a column are merged into one.
  std::string DrawCandles(std::string_view open, std::string_view high, std::string_view low,
                          std::string_view close, const Style& rise, const Style& fall) const;

 private:
  struct Point {
    double t;
    double v;
  };
  const std::vector<Point>* Set(std::string_view name) const;

  TimeSeriesOptions opts_;
  std::map<std::string, std::vector<Point>, std::less<>> sets_;
};

}  // namespace tv::ui
