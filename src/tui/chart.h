// OHLCV charts for the browser: the chart records, candle parsing, the
// choice between candlesticks and the braille line with its fallbacks and
// messages, and the price and time label formats. The drawing itself is the
// platform's chart canvas (platform/ui/canvas.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/style.h"
#include "tervano/types.h"

namespace tv::tui {

// Chart drawing modes.
inline constexpr std::string_view kChartModeCandles = "candles";
inline constexpr std::string_view kChartModeBraille = "braille";

struct parsedCandle {
  ::tv::Time Time;  // UTC
  double Open = 0;
  double High = 0;
  double Low = 0;
  double Close = 0;
};

// One fetched chart; immutable once built.
struct chartState {
  std::string Symbol;  // trimmed
  std::string Interval;
  int Bars = 0;
  std::vector<tervano::OHLCVData> Raw;  // sorted by time, oldest first
  std::vector<parsedCandle> Candles;    // rows whose four prices parse, oldest first
  Error Err;
  ::tv::Time FetchedAt;
};

// "SYMBOL|INTERVAL|BARS" with the symbol trimmed and in upper case.
std::string chartCacheKey(std::string_view symbol, std::string_view interval, int bars);
// The state for a finished request: the rows copied and sorted, the candles
// parsed, FetchedAt now.
chartState newChartState(std::string_view symbol, std::string_view interval, int bars,
                         const std::vector<tervano::OHLCVData>& rows, Error err);

// What the chart box shows. Texts are inert.
struct renderedChart {
  std::string heading;  // drawn bold
  std::string caption;  // muted, left out when empty
  std::string notice;   // muted, left out when empty
  std::string body;     // the drawing or a message
};

// The muted style of axes, labels and captions (colour 8).
const ui::Style& MutedStyle();

// The chart of a state in a width × height area, in `mode`, with the
// fallbacks to the braille line and the messages for missing data.
renderedChart renderChart(int width, int height, std::string_view mode, const chartState& state);
// Candlesticks with axes and labels; empty without candles.
std::string renderCandleChart(int width, int height, const chartState& state);
// The closes as a braille line with three price labels and a date line.
std::string renderBrailleChart(const std::vector<parsedCandle>& candles, int width, int height);

// A price with decimals by magnitude (0 from 1000, 1 from 100, 2 from 1,
// 4 from 0.01, 6 from 0.0001, else 8), trailing zeros trimmed.
std::string formatAxisPrice(double x);
// Trailing zeros after a decimal point removed, then a trailing point.
std::string trimZeroes(std::string_view s);
// Time-axis labels: "MM/DD HHh" for HOURLY and HOURS4, else "MM/DD" (UTC).
ui::LabelFormatter chartTimeLabelFormatter(std::string_view interval);

}  // namespace tv::tui
