/*
 * Checks the text of a terminal price chart, from axis and time labels up to a rendered pane with
 * heading, caption, notice and body. Small builders make daily price rows as strings,
 * newChartState turns them into sorted, parsed candles, and the renderers are compared with exact
 * text or with marks found in it. Colour is a process-wide switch, so tests that compare raw bytes
 * hold a guard that turns it off.
 */
#include "tui/chart.h"

#include <gtest/gtest.h>

#include "platform/ui/block.h"

namespace tv::tui {
namespace {

constexpr int64_t kDay = 86400;
// Midnight UTC, so kStart plus k days keeps falling on midnight and shows as a plain date: k = 10
// gives 03/25.
constexpr int64_t kStart = 1710460800;  // 2024-03-15T00:00:00Z

// Colour off for exact text; bold stays, so nothing here uses it.
class NoColor {
 public:
  NoColor() { ui::SetColorEnabled(false); }
  // Turns colour on whatever it was before, so a test may switch it on itself while the guard
  // still lives.
  ~NoColor() { ui::SetColorEnabled(true); }
};

// Prices stay strings so that a test can pass text that does not parse.
tervano::OHLCVData Row(int64_t t, std::string o, std::string h, std::string l, std::string c) {
  tervano::OHLCVData r;
  r.Symbol = "BTC";
  r.Time = Time::FromUnix(t);
  r.Open = std::move(o);
  r.High = std::move(h);
  r.Low = std::move(l);
  r.Close = std::move(c);
  return r;
}

// `n` daily rows with closes from `closes` (cycled).
std::vector<tervano::OHLCVData> Rows(size_t n, const std::vector<double>& closes) {
  std::vector<tervano::OHLCVData> out;
  for (size_t k = 0; k < n; ++k) {
    // The modulo needs at least one close. With five closes, row 5 takes the first again.
    double c = closes[k % closes.size()];
    std::string s = std::to_string(c);
    // Open equals close, with high and low one unit either side: a close of 5 gives 5, 6, 4, 5.
    out.push_back(Row(kStart + static_cast<int64_t>(k) * kDay, s, std::to_string(c + 1), std::to_string(c - 1), s));
  }
  return out;
}

chartState State(size_t n, std::string interval = "DAILY") {
  return newChartState("BTC", interval, static_cast<int>(n), Rows(n, {100, 104, 98, 110, 107}), Error());
}

TEST(ChartLabels, FormatAxisPrice) {
  struct Case {
    double x;
    const char* want;
  };
  // 999.96 rounds to 1000.0 at one decimal and then loses the ".0", while 100 and 1200 must keep
  // zeros that stand before the point.
  const Case cases[] = {
      {64250.0, "64250"},  {1234.567, "1235"},   {999.96, "1000"},         {250.26, "250.3"},
      {100, "100"},        {3.1, "3.1"},         {1, "1"},                 {0.5, "0.5"},
      {0.012345, "0.0123"}, {0.00012345, "0.000123"}, {0.0000123, "0.0000123"}, {0, "0"},
      {-5, "-5"},          {1200, "1200"},       {-0.25, "-0.25"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatAxisPrice(c.x), c.want) << c.x;
}

TEST(ChartLabels, TrimZeroes) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {{"1.500", "1.5"}, {"2.000", "2"}, {"1200", "1200"}, {"0.0", "0"}, {"10.", "10"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(trimZeroes(c.in), c.want) << c.in;
}

TEST(ChartLabels, TimeLabels) {
  const double t = 1710511200.75;  // 2024-03-15T14:00:00.75Z
  struct Case {
    const char* interval;
    const char* want;
  };
  const Case cases[] = {{"HOURLY", "03/15 14h"}, {"HOURS4", "03/15 14h"}, {"DAILY", "03/15"}, {"", "03/15"}};
  for (const Case& c : cases) EXPECT_EQ(chartTimeLabelFormatter(c.interval)(t), c.want) << c.interval;
  // This is 23:59:59.9 on 15 March; rounding up would move the label to 03/16 00h.
  EXPECT_EQ(chartTimeLabelFormatter("HOURLY")(1710547199.9), "03/15 23h");  // the fraction is cut, not rounded
}

TEST(ChartState, KeyParsingAndOrder) {
  EXPECT_EQ(chartCacheKey(" btc ", "HOURLY", 48), "BTC|HOURLY|48");
  EXPECT_EQ(chartCacheKey("BTC", "DAILY", 30), "BTC|DAILY|30");

  // 50 rows, 3 of them unparsable, newest first.
  std::vector<tervano::OHLCVData> rows = Rows(50, {100, 101});
  // The damaged indexes count from the oldest row, as the reversal comes later.
  rows[4].Close = "n/a";
  rows[10].Open = "";
  rows[20].High = "1e999";  // too large
  // A leading plus and an exponent are accepted, so this row counts among the 47 that remain.
  rows[30].Low = "+2.5e1";  // fine
  std::reverse(rows.begin(), rows.end());
  chartState s = newChartState(" btc ", "HOURLY", 48, rows, Error());
  // The symbol is trimmed but keeps its case here; only the cache key above is upper-cased.
  EXPECT_EQ(s.Symbol, "btc");
  EXPECT_EQ(s.Raw.size(), 50u);
  ASSERT_EQ(s.Candles.size(), 47u);
  // Still the newest row in front, so sorting must happen on the state's own copy.
  EXPECT_EQ(rows.front().Time.unix_seconds, kStart + 49 * kDay);  // the caller's rows stay as given
  EXPECT_EQ(s.Raw.front().Time.unix_seconds, kStart);
  for (size_t k = 1; k < s.Candles.size(); ++k) {
    EXPECT_LT(s.Candles[k - 1].Time.unix_seconds, s.Candles[k].Time.unix_seconds);
  }
  renderedChart r = renderChart(60, 20, kChartModeCandles, s);
  EXPECT_EQ(r.heading, "btc  HOURLY  47 candles");
}

TEST(RenderChart, ModesFallbacksAndMessages) {
  struct Case {
    const char* name;
    size_t candles;
    std::string mode;
    int width, height;
    std::string notice;
    std::string body_has;  // a text the body contains
  };
  // The blank cell U+2800 starts with these bytes too, so a match shows that a grid was drawn, not
  // that it holds dots.
  const std::string kBrailleMark = "\xe2\xa0";  // braille cells begin with these bytes
  // The sizes sit on the limits: 44 by 12 still draws candles, while 43 wide or 11 high falls back
  // to braille. A single candle gives a message in candle mode but a grid in braille mode.
  const Case cases[] = {
      {"candles", 30, "candles", 60, 20, "", "\xe2\x94\x94"},  // └ of the time axis
      {"candles at the minimum", 30, "candles", 44, 12, "", "\xe2\x94\x94"},
      {"narrow", 30, "candles", 43, 20, "Pane is too narrow for candles; showing braille fallback.", kBrailleMark},
      {"short", 30, "candles", 60, 11, "Pane is too narrow for candles; showing braille fallback.", kBrailleMark},
      {"few candles", 5, "candles", 60, 20, "Fewer than 8 valid candles; showing braille fallback.", kBrailleMark},
      {"one candle", 1, "candles", 60, 20, "", "Not enough OHLCV data to draw a chart."},
      {"braille", 30, "braille", 60, 20, "", kBrailleMark},
      {"braille one candle", 1, "braille", 60, 20, "", kBrailleMark},
      {"no room wide", 30, "candles", 27, 20, "", "Not enough room to render a chart."},
      {"no room high", 30, "braille", 60, 7, "", "Not enough room to render a chart."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chartState s = State(c.candles);
    renderedChart r = renderChart(c.width, c.height, c.mode, s);
    EXPECT_EQ(r.heading, "BTC  DAILY  " + std::to_string(c.candles) + " candles");
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(r.caption.rfind("O ", 0), 0u) << r.caption;
    EXPECT_NE(r.caption.find(" UTC"), std::string::npos);
    EXPECT_EQ(r.notice, c.notice);
    EXPECT_NE(r.body.find(c.body_has), std::string::npos) << r.body;
    // Messages are exempt from the size check: "Not enough room to render a chart." is 34 columns,
    // wider than the 27 column pane.
    if (r.body.find("Not enough") == std::string::npos) {
      EXPECT_LE(ui::Width(r.body), static_cast<size_t>(c.width));
      EXPECT_LE(ui::Height(r.body), static_cast<size_t>(c.height));
    }
  }
}

TEST(RenderChart, CaptionShowsTheLastCandle) {
  // The later row comes first, so the caption must pick by time and not by input position.
  chartState s = newChartState("ETH", "HOURLY", 2,
                               {Row(kStart + 14 * 3600 + 5 * 60, "3500.5", "3600", "3400.25", "3550.125"),
                                Row(kStart, "1", "2", "0.5", "1.5")},
                               Error());
  EXPECT_EQ(renderChart(60, 20, kChartModeCandles, s).caption, "O 3500  H 3600  L 3400  C 3550  @ 2024-03-15 14:05 UTC");  // 3500.5: ties to even
}

TEST(RenderChart, FailuresAndEmptyData) {
  // The escape byte in the error text must come out as U+FFFD, or the terminal would obey it as a
  // colour command.
  chartState failed = newChartState("BTC", "DAILY", 30, {}, NewError("execute request: \x1b[31mboom"));
  renderedChart r = renderChart(60, 20, kChartModeCandles, failed);
  EXPECT_EQ(r.heading, "BTC  DAILY  0 candles");
  EXPECT_EQ(r.caption, "Unable to load OHLCV history.");
  EXPECT_EQ(r.body, "execute request: \xef\xbf\xbd[31mboom");  // inert

  // The only row has an unparsable open, which leaves no candles without any load error. The empty
  // symbol makes the heading use OHLCV.
  chartState empty = newChartState("", "DAILY", 30, {Row(kStart, "x", "1", "1", "1")}, Error());
  r = renderChart(60, 20, kChartModeBraille, empty);
  EXPECT_EQ(r.heading, "OHLCV  DAILY  0 candles");
  EXPECT_EQ(r.caption, "No valid OHLCV candles available.");
  EXPECT_EQ(r.body, "No chart data available.");
  EXPECT_EQ(renderCandleChart(60, 20, empty), "");
}

TEST(BrailleChart, FlatClosesLieOnTheBottomRow) {
  NoColor nc;
  // Equal closes give a range of zero; the labels below expect it widened upward, from 5 to 6.
  chartState s = newChartState("X", "DAILY", 3, Rows(3, {5}), Error());
  std::string out = renderBrailleChart(s.Candles, 20, 6);
  std::vector<std::string_view> lines = ui::Lines(out);
  ASSERT_EQ(lines.size(), 5u);  // four grid rows and the date line
  // The label column is one space plus the widest label, here "5.5", with labels aligned right.
  EXPECT_EQ(lines[0].substr(0, 4), "   6");
  EXPECT_EQ(lines[2].substr(0, 4), " 5.5");
  EXPECT_EQ(lines[3].substr(0, 4), "   5");
  // Only the bottom row has dots.
  const std::string empty_cell = "\xe2\xa0\x80";
  for (int k = 0; k < 3; ++k) {
    std::string_view cells = lines[static_cast<size_t>(k)].substr(4);
    // A braille cell is three bytes in UTF-8, hence the step; colour codes between cells would
    // break it.
    for (size_t i = 0; i < cells.size(); i += 3) EXPECT_EQ(cells.substr(i, 3), empty_cell) << "row " << k;
  }
  // The argument acts as a set of bytes, so this looks for one other than e2, a0 and 80.
  EXPECT_NE(lines[3].substr(4).find_first_not_of(empty_cell), std::string_view::npos);
}

TEST(BrailleChart, ColumnsAndDateLine) {
  NoColor nc;
  // Closes 110.2 .. 123.4: labels "123.4", "116.8", "110.2", five wide.
  std::vector<tervano::OHLCVData> rows = Rows(21, {110.2, 123.4, 115});
  chartState s = newChartState("X", "DAILY", 21, rows, Error());
  std::string out = renderBrailleChart(s.Candles, 40, 10);
  std::vector<std::string_view> lines = ui::Lines(out);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0].substr(0, 6), " 123.4");
  EXPECT_EQ(lines[4].substr(0, 6), " 116.8");  // row 8 / 2
  EXPECT_EQ(lines[7].substr(0, 6), " 110.2");
  EXPECT_EQ(lines[1].substr(0, 6), "      ");
  EXPECT_EQ(ui::LineWidth(lines[0]), 40u);  // column 6 + grid 34
  // The middle of 21 days is index 10, 03/25. Three dates of five columns leave 19 of the grid's
  // 34, split 9 and 10.
  EXPECT_EQ(lines[8], "      03/15" + std::string(9, ' ') + "03/25" + std::string(10, ' ') + "04/04");
  // Rising overall: the rise colour, with colour on.
  ui::SetColorEnabled(true);
  // The first close is 110.2 and the last, index 20, is 115. The trailing e2 ties the colour to a
  // grid cell rather than a label.
  EXPECT_NE(renderBrailleChart(s.Candles, 40, 10).find("\x1b[38;5;10m\xe2"), std::string::npos);
  std::reverse(rows.begin(), rows.end());
  // Fresh ascending times are needed, as sorting by the old ones would undo the reversal. Closes
  // now run from 115 down to 110.2.
  for (size_t k = 0; k < rows.size(); ++k) rows[k].Time = Time::FromUnix(kStart + static_cast<int64_t>(k) * kDay);
  chartState falling = newChartState("X", "DAILY", 21, rows, Error());
  EXPECT_NE(renderBrailleChart(falling.Candles, 40, 10).find("\x1b[38;5;9m\xe2"), std::string::npos);
}

TEST(BrailleChart, TooSmallOrEmpty) {
  chartState s = State(10);
  EXPECT_EQ(renderBrailleChart({}, 40, 10), "No data");
  // Ten valid candles are present, so only the width of 9, and below it the height of 4, can cause
  // "No data".
  EXPECT_EQ(renderBrailleChart(s.Candles, 9, 10), "No data");
  EXPECT_EQ(renderBrailleChart(s.Candles, 40, 4), "No data");
}

}  // namespace
}  // namespace tv::tui
