/*
 * Turns OHLCV rows with textual prices into time-sorted candles and draws them as text, either as
 * coloured candlesticks or as a braille line of closing prices. newChartState does the parsing and
 * sorting once; renderChart then reads that state without changing it and picks a drawing from the
 * mode, the number of candles and the pane size. Both drawing functions take the first and last
 * candle as the ends of the time range, so they rely on the sorted order. Dates and hours are
 * computed in UTC.
 */
#include "tui/chart.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/strings.h"
#include "platform/ui/block.h"
#include "platform/ui/inert.h"

namespace tv::tui {
namespace {

// Whole seconds of a time as UTC calendar parts.
struct Civil {
  int64_t year;
  unsigned month, day;
  int hour, minute;
};

// Rounds days down, also before 1970, so the remainder stays within 0 to 86399. For -1 the day is
// -(86400 / 86400) = -1 and the remainder 86399, giving 23:59 on 31 December 1969; plain division
// would give day 0 and a negative time.
Civil ToCivil(int64_t secs) {
  int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  int64_t rem = secs - days * 86400;
  Civil c{};
  CivilFromDays(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem % 3600 / 60);
  return c;
}

// Gives five characters such as "03/07", without the year.
std::string MonthDay(int64_t secs) {
  Civil c = ToCivil(secs);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u/%02u", c.month, c.day);
  return buf;
}

// Accepts a price only if the whole text is one finite number. On false, out may have been
// written, so callers must discard it.
bool ParsePrice(std::string_view s, double& out) {
  // std::from_chars does not accept a leading plus sign.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Refuses trailing text: "12.5x" stops at the x. An out-of-range number is still consumed whole
  // and passes on to the next test.
  if (end != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Too large is refused; too small rounds towards zero.
    std::string copy(s);
    // from_chars leaves out unchanged when the number is out of range, so strtod, which needs the
    // terminated copy, supplies it: "1e999" becomes infinity and is refused below, "1e-999"
    // becomes a value at or near 0.
    out = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return false;
  }
  // Also turns away "inf" and "nan", which from_chars parses without an error.
  return std::isfinite(out);
}

bool Blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
}

// Counts parsed candles, not received rows: 100 rows of which 3 fail to parse read "97 candles".
std::string Heading(const chartState& s) {
  std::string sym = s.Symbol.empty() ? "OHLCV" : s.Symbol;
  return ui::InertText(sym) + "  " + ui::InertText(s.Interval) + "  " + std::to_string(s.Candles.size()) +
         " candles";
}

}  // namespace

// " abc " with "DAILY" and 90 gives "ABC|DAILY|90", so spacing and ASCII case do not create
// separate entries, while another bar count does.
std::string chartCacheKey(std::string_view symbol, std::string_view interval, int bars) {
  std::string sym = ToUpperASCII(TrimSpace(symbol));
  return sym + "|" + std::string(interval) + "|" + std::to_string(bars);
}

namespace {

// Candles of the rows whose open, high, low and close all parse as finite
// numbers, in UTC, sorted by time.
std::vector<parsedCandle> parseCandles(const std::vector<tervano::OHLCVData>& rows) {
  std::vector<parsedCandle> out;
  out.reserve(rows.size());
  for (const tervano::OHLCVData& r : rows) {
    parsedCandle c;
    // c is new for each row, so values parsed before a failure are dropped with it.
    if (!ParsePrice(r.Open, c.Open) || !ParsePrice(r.High, c.High) || !ParsePrice(r.Low, c.Low) ||
        !ParsePrice(r.Close, c.Close)) {
      continue;
    }
    c.Time = ::tv::Time::FromUnix(r.Time.unix_seconds, r.Time.nanos, 0);
    out.push_back(c);
  }
  // Stable, so candles with equal times keep their incoming order; duplicates are kept, not
  // merged.
  std::stable_sort(out.begin(), out.end(), [](const parsedCandle& a, const parsedCandle& b) {
    return a.Time.unix_seconds != b.Time.unix_seconds ? a.Time.unix_seconds < b.Time.unix_seconds
                                                      : a.Time.nanos < b.Time.nanos;
  });
  return out;
}

}  // namespace

// Raw keeps each row, Candles only those that parse. The symbol is trimmed but keeps its case,
// unlike in the cache key. Rows are processed even when err is set; renderChart checks the error
// first.
chartState newChartState(std::string_view symbol, std::string_view interval, int bars,
                         const std::vector<tervano::OHLCVData>& rows, Error err) {
  chartState s;
  s.Symbol = std::string(TrimSpace(symbol));
  s.Interval = std::string(interval);
  s.Bars = bars;
  s.Raw = rows;
  std::stable_sort(s.Raw.begin(), s.Raw.end(), [](const tervano::OHLCVData& a, const tervano::OHLCVData& b) {
    return a.Time.unix_seconds != b.Time.unix_seconds ? a.Time.unix_seconds < b.Time.unix_seconds
                                                      : a.Time.nanos < b.Time.nanos;
  });
  s.Candles = parseCandles(s.Raw);
  s.Err = std::move(err);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  s.FetchedAt = ::tv::Time::FromUnix(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  return s;
}

namespace {

// Built on the first call and shared afterwards, which avoids depending on the initialisation
// order of globals.
const ui::Style& RiseStyle() {
  static const ui::Style s = ui::Style().Foreground(10);
  return s;
}
const ui::Style& FallStyle() {
  static const ui::Style s = ui::Style().Foreground(9);
  return s;
}

}  // namespace

const ui::Style& MutedStyle() {
  static const ui::Style s = ui::Style().Foreground(8);
  return s;
}

std::string trimZeroes(std::string_view s) {
  std::string out(s);
  // Without this check "100" would be cut to "1".
  if (out.find('.') == std::string::npos) return out;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::string formatAxisPrice(double x) {
  double a = std::fabs(x);
  // Smaller prices get more decimals: 1234.6 gives "1235", 150.26 gives "150.3", 1.5 gives "1.50"
  // and then "1.5", and 0.01234 gives "0.0123". The magnitude decides, so negative values follow
  // the same steps.
  int decimals = a >= 1000 ? 0 : a >= 100 ? 1 : a >= 1 ? 2 : a >= 0.01 ? 4 : a >= 0.0001 ? 6 : 8;
  // The largest double has 309 digits before the point, so it fits.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return trimZeroes(buf);
}

ui::LabelFormatter chartTimeLabelFormatter(std::string_view interval) {
  bool hours = interval == "HOURLY" || interval == "HOURS4";
  // Captures only the bool, so the formatter may outlive the interval text it was made from.
  return [hours](double t) {
    // Clamped first because converting a double outside the int64_t range is undefined; whole
    // seconds up to 9e15 are still exact in a double.
    int64_t secs = static_cast<int64_t>(std::trunc(std::clamp(t, -9e15, 9e15)));
    if (!hours) return MonthDay(secs);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %02dh", MonthDay(secs).c_str(), ToCivil(secs).hour);
    return std::string(buf);
  };
}

std::string renderCandleChart(int width, int height, const chartState& state) {
  const std::vector<parsedCandle>& cs = state.Candles;
  if (cs.empty()) return {};
  // Length of one candle in seconds; an interval other than the two named counts as a day.
  double step = state.Interval == "HOURLY" ? 3600 : state.Interval == "HOURS4" ? 4 * 3600 : 24 * 3600;
  double low = cs[0].Low, high = cs[0].High;
  for (const parsedCandle& c : cs) {
    low = std::min(low, c.Low);
    high = std::max(high, c.High);
  }
  // A range of 100 to 120 gets 1 on each side. A flat price of 50 gets 2%, so 49 to 51, and a flat
  // 0 falls through to a pad of 1, so the axis never has zero height.
  double pad = low != high ? (high - low) * 0.05 : std::fabs(low) * 0.02;
  if (pad == 0) pad = 1;
  ui::TimeSeriesOptions o;
  o.width = width;
  o.height = height;
  o.time_min = static_cast<double>(cs.front().Time.unix_seconds);
  // Extends the axis by one candle length beyond the last start time.
  o.time_max = static_cast<double>(cs.back().Time.unix_seconds) + step;
  o.value_min = low - pad;
  o.value_max = high + pad;
  o.x_label_step = 3;
  o.y_label_step = 3;
  o.axis_style = MutedStyle();
  o.label_style = MutedStyle();
  o.time_label = chartTimeLabelFormatter(state.Interval);
  o.value_label = formatAxisPrice;
  ui::TimeSeriesChart chart(o);
  // The four series share each candle's time, and their names must match those given to
  // DrawCandles.
  for (const parsedCandle& c : cs) {
    double t = static_cast<double>(c.Time.unix_seconds);
    chart.Push("open", t, c.Open);
    chart.Push("high", t, c.High);
    chart.Push("low", t, c.Low);
    chart.Push("close", t, c.Close);
  }
  return chart.DrawCandles("open", "high", "low", "close", RiseStyle(), FallStyle());
}

// Places candles by index, not by time, so a gap between trading days takes no extra width.
std::string renderBrailleChart(const std::vector<parsedCandle>& candles, int width, int height) {
  if (candles.empty() || width < 10 || height < 5) return "No data";
  const size_t n = candles.size();
  double low = candles[0].Close, high = candles[0].Close;
  for (const parsedCandle& c : candles) {
    low = std::min(low, c.Close);
    high = std::max(high, c.Close);
  }
  // Keeps the value range above zero: closes all at 50 are drawn on a scale of 50 to 51.
  if (low == high) high = low + 1;
  std::string top = formatAxisPrice(high), mid = formatAxisPrice((high + low) * 0.5), bottom = formatAxisPrice(low);
  size_t label_w = std::max({ui::LineWidth(top), ui::LineWidth(mid), ui::LineWidth(bottom)});
  // Width 60 with labels of 5 cells leaves 54 for the plot, after one cell of spacing.
  int gw = std::max(width - static_cast<int>(label_w) - 1, 4);
  int gh = height - 2;
  ui::BrailleGrid grid(gw, gh, 0, static_cast<double>(n - 1), low, high);
  for (size_t k = 1; k < n; ++k) {
    ui::BrailleGrid::Dot a = grid.Map(static_cast<double>(k - 1), candles[k - 1].Close);
    ui::BrailleGrid::Dot b = grid.Map(static_cast<double>(k), candles[k].Close);
    for (const ui::BrailleGrid::Dot& d : ui::BrailleGrid::Line(a, b)) grid.Set(d);
  }
  // Compares the last close with the first; equal closes count as a rise.
  const ui::Style& line = candles.back().Close < candles.front().Close ? FallStyle() : RiseStyle();
  // One more than the widest label, so the unsigned subtraction in right() cannot wrap.
  const size_t column = label_w + 1;
  auto right = [&](const std::string& label) {
    return MutedStyle().Render(std::string(column - ui::LineWidth(label), ' ') + label);
  };
  std::vector<std::string> rows = grid.Rows();
  const size_t R = rows.size();
  std::string out;
  for (size_t k = 0; k < R; ++k) {
    if (k == 0) {
      out += right(top);
    } else if (k == R / 2) {
      out += right(mid);
    } else if (k == R - 1) {
      out += right(bottom);
    } else {
      out.append(column, ' ');
    }
    out += line.Render(rows[k]);
    out += '\n';
  }
  std::string d1 = MonthDay(candles.front().Time.unix_seconds);
  std::string d2 = MonthDay(candles[n / 2].Time.unix_seconds);
  std::string d3 = MonthDay(candles.back().Time.unix_seconds);
  int sum = static_cast<int>(ui::LineWidth(d1) + ui::LineWidth(d2) + ui::LineWidth(d3));
  // Plot width 54 and dates of 15 cells leave 39, split 19 and 20 so that the last date ends at
  // the plot's right edge.
  int gap = std::max(gw - sum, 2);
  std::string dates = std::string(column, ' ') + d1 + std::string(static_cast<size_t>(gap / 2), ' ') + d2 +
                      std::string(static_cast<size_t>(gap - gap / 2), ' ') + d3;
  out += MutedStyle().Render(dates);
  return out;
}

// The checks run in order: error, no candles, pane too small, then the choice of drawing. Heading
// and caption are set before the size check, so a tiny pane still shows the latest prices.
renderedChart renderChart(int width, int height, std::string_view mode, const chartState& state) {
  renderedChart r;
  r.heading = Heading(state);
  if (state.Err) {
    r.caption = "Unable to load OHLCV history.";
    r.body = ui::InertText(state.Err.Message());
    return r;
  }
  if (state.Candles.empty()) {
    r.caption = "No valid OHLCV candles available.";
    r.body = "No chart data available.";
    return r;
  }
  const parsedCandle& last = state.Candles.back();
  Civil t = ToCivil(last.Time.unix_seconds);
  char when[48];
  std::snprintf(when, sizeof when, "%04lld-%02u-%02u %02d:%02d UTC", static_cast<long long>(t.year), t.month, t.day,
                t.hour, t.minute);
  r.caption = "O " + formatAxisPrice(last.Open) + "  H " + formatAxisPrice(last.High) + "  L " +
              formatAxisPrice(last.Low) + "  C " + formatAxisPrice(last.Close) + "  @ " + when;
  if (width < 28 || height < 8) {
    r.body = "Not enough room to render a chart.";
    return r;
  }
  std::string drawing;
  const size_t n = state.Candles.size();
  if (mode == kChartModeCandles) {
    if (n < 2) {
      r.body = "Not enough OHLCV data to draw a chart.";
      return r;
    }
    // Tested before the pane size, so with few candles in a small pane the notice names the candle
    // count.
    if (n < 8) {
      drawing = renderBrailleChart(state.Candles, width, height);
      r.notice = "Fewer than 8 valid candles; showing braille fallback.";
    } else if (width < 44 || height < 12) {
      drawing = renderBrailleChart(state.Candles, width, height);
      r.notice = "Pane is too narrow for candles; showing braille fallback.";
    } else {
      drawing = renderCandleChart(width, height, state);
    }
  } else {
    // A mode other than candles is drawn as braille, including an unknown one.
    drawing = renderBrailleChart(state.Candles, width, height);
  }
  // Only the style sequences of an empty drawing would be left.
  bool empty = true;
  for (size_t i = 0; i < drawing.size(); ++i) {
    char c = drawing[i];
    // Skips a style sequence: in ESC [ 3 1 m the inner loop stops before the m and the next step
    // lands on it. The bracket is excluded by name because it lies within the range of final bytes
    // and would end the skip too early.
    if (c == '\x1b') {
      while (i + 1 < drawing.size() && !(drawing[i + 1] >= 0x40 && drawing[i + 1] <= 0x7e && drawing[i + 1] != '[')) ++i;
      ++i;
      continue;
    }
    if (!Blank(std::string_view(&c, 1))) {
      empty = false;
      break;
    }
  }
  r.body = empty ? "No chart data available." : drawing;
  return r;
}

}  // namespace tv::tui
