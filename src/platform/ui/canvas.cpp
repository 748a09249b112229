/*
 * Draws into character cells in two independent ways. BrailleGrid keeps one byte of dot bits per
 * cell: values become dots in Map, dots are joined by Line and switched on by Set, and Rows turns
 * the bytes into text. TimeSeriesChart gathers points by set name in Push, and DrawCandles reads
 * four of those sets. It lays out the value labels first, because their width decides how many
 * columns are left for the plot, then fills a glyph and a paint array and writes them out row by
 * row.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/strings.h"
#include "platform/ui/block.h"

namespace tv::ui {
namespace {

// Bit of a dot within a braille cell, by its column (0-1) and row (0-3).
constexpr unsigned char kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// %g keeps six significant digits, so 1234567 becomes 1.23457e+06, and the text of a double fits
// well within the 32 bytes.
std::string DefaultLabel(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// NaN and infinities become 0, and the clamp keeps far-off values within the range of int.
int Round(double v) {
  if (!std::isfinite(v)) return 0;
  v = std::clamp(v, -1e9, 1e9);
  return static_cast<int>(std::lround(v));
}

}  // namespace

// Negative sizes become 0 and give a grid without cells. The cell count is computed from cols_ and
// rows_, so both must stay declared before cells_.
BrailleGrid::BrailleGrid(int columns, int rows, double x_min, double x_max, double y_min, double y_max)
    : cols_(std::max(columns, 0)),
      rows_(std::max(rows, 0)),
      x_min_(x_min),
      x_max_(x_max),
      y_min_(y_min),
      y_max_(y_max),
      cells_(static_cast<size_t>(cols_) * static_cast<size_t>(rows_), 0) {}

BrailleGrid::Dot BrailleGrid::Map(double x, double y) const {
  // Index of the last dot on each axis, so the ends of a range land on the outermost dots: with 10
  // columns w is 19, and the middle of the x range gives Round(9.5) = 10.
  const int w = cols_ * 2 - 1, h = rows_ * 4 - 1;
  Dot d;
  d.x = x_max_ == x_min_ ? 0 : Round((x - x_min_) / (x_max_ - x_min_) * w);
  // Measured down from y_max_ because dot rows count from the top. An empty range would divide by
  // zero, so its points go to the bottom dot row.
  d.y = y_max_ == y_min_ ? h : Round((y_max_ - y) / (y_max_ - y_min_) * h);
  return d;
}

// Bresenham's algorithm: err holds the combined deviation of both axes, with dy kept negative.
// From (0,0) to (3,1) err starts at 2, and the dots are (0,0), (1,0), (2,1), (3,1).
std::vector<BrailleGrid::Dot> BrailleGrid::Line(Dot a, Dot b) {
  std::vector<Dot> out;
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  Dot p = a;
  for (;;) {
    out.push_back(p);
    if (p == b) break;
    // Both tests use the value from before either step, which lets one pass move diagonally.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      p.x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      p.y += sy;
    }
  }
  return out;
}

void BrailleGrid::Set(Dot d) {
  // Neither Map nor Line clips to the grid, so this check is what keeps the index inside cells_.
  if (d.x < 0 || d.y < 0 || d.x >= cols_ * 2 || d.y >= rows_ * 4) return;
  // Dot (5, 6) belongs to column 2 of cell row 1 and sets kDotBit[2][1] = 0x20; the other dots of
  // the cell stay lit.
  cells_[static_cast<size_t>(d.y / 4) * static_cast<size_t>(cols_) + static_cast<size_t>(d.x / 2)] |=
      kDotBit[d.y % 4][d.x % 2];
}

std::vector<std::string> BrailleGrid::Rows() const {
  std::vector<std::string> out;
  for (int r = 0; r < rows_; ++r) {
    std::string line;
    for (int c = 0; c < cols_; ++c) {
      // In the Unicode braille block the low eight bits of the code point are the dot pattern, so
      // the cell byte is simply added.
      AppendUTF8(line, 0x2800 + cells_[static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c)]);
    }
    out.push_back(std::move(line));
  }
  return out;
}

TimeSeriesChart::TimeSeriesChart(TimeSeriesOptions opts) : opts_(std::move(opts)) {
  // Calling an empty std::function throws, so the defaults go in here and DrawCandles can call
  // both formatters unchecked.
  if (!opts_.time_label) opts_.time_label = DefaultLabel;
  if (!opts_.value_label) opts_.value_label = DefaultLabel;
}

void TimeSeriesChart::Push(std::string_view set, double time, double value) {
  auto it = sets_.find(set);
  if (it == sets_.end()) it = sets_.emplace(std::string(set), std::vector<Point>{}).first;
  it->second.push_back({time, value});
}

const std::vector<TimeSeriesChart::Point>* TimeSeriesChart::Set(std::string_view name) const {
  auto it = sets_.find(name);
  return it == sets_.end() ? nullptr : &it->second;
}

std::string TimeSeriesChart::DrawCandles(std::string_view open, std::string_view high, std::string_view low,
                                         std::string_view close, const Style& rise, const Style& fall) const {
  const int rows = opts_.height - 2;  // the time axis and its labels below
  if (rows < 1 || opts_.width < 4) return {};
  const double vmin = opts_.value_min, vmax = opts_.value_max;
  const double tmin = opts_.time_min, tmax = opts_.time_max;
  // Divides the value range into equal bands, one per row. For 0 to 100 over 10 rows, 75 gives
  // floor(2.5) = 2, while 0 gives 10 and is clamped to 9. Values outside the range end up on the
  // edge rows.
  auto row_of = [&](double v) {
    if (vmax <= vmin) return rows - 1;
    int r = static_cast<int>(std::floor((vmax - v) / (vmax - vmin) * rows));
    return std::clamp(r, 0, rows - 1);
  };
  // The value in the middle of a row's band; in the same example row 9 is labelled 5.
  auto value_at_row = [&](int r) { return vmax - (r + 0.5) * (vmax - vmin) / rows; };

  // Value labels every y_label_step rows, counted from the bottom row.
  const int ystep = std::max(opts_.y_label_step, 1);
  std::vector<std::string> vlabels(static_cast<size_t>(rows));
  size_t label_w = 0;
  for (int r = rows - 1; r >= 0; r -= ystep) {
    vlabels[static_cast<size_t>(r)] = opts_.value_label(value_at_row(r));
    label_w = std::max(label_w, LineWidth(vlabels[static_cast<size_t>(r)]));
  }
  const int cols = opts_.width - static_cast<int>(label_w) - 1;
  if (cols < 1) return {};
  auto col_of = [&](double t) {
    if (tmax <= tmin) return 0;
    int c = static_cast<int>(std::floor((t - tmin) / (tmax - tmin) * cols));
    return std::clamp(c, 0, cols - 1);
  };

  // Cells: a glyph and which style (0 none, 1 rise, 2 fall).
  std::vector<std::string_view> glyph(static_cast<size_t>(rows * cols), " ");
  std::vector<unsigned char> paint(static_cast<size_t>(rows * cols), 0);
  const auto *o = Set(open), *h = Set(high), *l = Set(low), *c = Set(close);
  if (o && h && l && c) {
    // Candles that fall into one column merge into one: the first open,
    // the last close, the extremes of high and low.
    struct Merged {
      bool used = false;
      double open = 0, high = 0, low = 0, close = 0;
    };
    std::vector<Merged> per_col(static_cast<size_t>(cols));
    // Points past the end of the shortest set have no complete candle and are left out.
    size_t n = std::min({o->size(), h->size(), l->size(), c->size()});
    for (size_t k = 0; k < n; ++k) {
      // Points are taken in the order they were pushed, not sorted by time, so the first open and
      // last close of a column follow push order.
      Merged& m = per_col[static_cast<size_t>(col_of((*o)[k].t))];
      if (!m.used) {
        m = {true, (*o)[k].v, (*h)[k].v, (*l)[k].v, (*c)[k].v};
        continue;
      }
      m.high = std::max(m.high, (*h)[k].v);
      m.low = std::min(m.low, (*l)[k].v);
      m.close = (*c)[k].v;
    }
    for (int col = 0; col < cols; ++col) {
      const Merged& m = per_col[static_cast<size_t>(col)];
      if (!m.used) continue;
      bool up = m.close >= m.open;
      int top = row_of(std::max(m.open, m.close)), bottom = row_of(std::min(m.open, m.close));
      int wick_top = row_of(m.high), wick_bottom = row_of(m.low);
      // Covers wick and body together, so the body is drawn whole even if high and low do not
      // enclose open and close.
      for (int r = std::min(wick_top, top); r <= std::max(wick_bottom, bottom); ++r) {
        size_t at = static_cast<size_t>(r * cols + col);
        glyph[at] = r >= top && r <= bottom ? "\xe2\x94\x83" : "\xe2\x94\x82";  // ┃ body, │ wick
        paint[at] = up ? 1 : 2;
      }
    }
  }

  // Time labels left to right, each at least x_label_step cells after the
  // end of the one before, never past the right edge.
  const int xstep = std::max(opts_.x_label_step, 1);
  std::string xlabels;
  std::vector<bool> tick(static_cast<size_t>(cols), false);
  int next_free = 0, used = 0;
  for (int col = 0; col < cols; ++col) {
    if (col < next_free) continue;
    std::string text = opts_.time_label(tmin + (tmax - tmin) * col / cols);
    int w = static_cast<int>(LineWidth(text));
    if (col + w > cols) break;
    // used is where the text written so far ends, so the blanks put the label's first cell right
    // under its tick.
    xlabels.append(static_cast<size_t>(col - used), ' ');
    xlabels += text;
    used = col + w;
    tick[static_cast<size_t>(col)] = true;
    next_free = col + w + xstep;
  }

  const Style styles[3] = {Style(), rise, fall};
  std::string out;
  for (int r = 0; r < rows; ++r) {
    const std::string& lab = vlabels[static_cast<size_t>(r)];
    // Right-aligns the label against the axis; label_w is the largest label width, so the
    // subtraction cannot wrap.
    std::string padded(label_w - LineWidth(lab), ' ');
    padded += lab;
    out += opts_.label_style.Render(padded);
    out += opts_.axis_style.Render(lab.empty() ? "\xe2\x94\x82" : "\xe2\x94\xa4");  // │ or ┤
    // Runs of one style in one sequence.
    int start = 0;
    while (start < cols) {
      unsigned char p = paint[static_cast<size_t>(r * cols + start)];
      int end = start;
      std::string run;
      while (end < cols && paint[static_cast<size_t>(r * cols + end)] == p) {
        run += glyph[static_cast<size_t>(r * cols + end)];
        ++end;
      }
      out += styles[p].Render(run);
      start = end;
    }
    out += '\n';
  }
  std::string axis(label_w, ' ');
  std::string line = "\xe2\x94\x94";  // └
  for (int col = 0; col < cols; ++col) line += tick[static_cast<size_t>(col)] ? "\xe2\x94\xac" : "\xe2\x94\x80";  // ┬ ─
  out += axis + opts_.axis_style.Render(line) + '\n';
  // The extra blank stands under the axis corner and keeps the labels in step with the plot
  // columns. No newline follows this last line.
  out += std::string(label_w + 1, ' ') + opts_.label_style.Render(xlabels);
  return out;
}

}  // namespace tv::ui
