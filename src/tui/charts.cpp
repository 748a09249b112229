// The chart of the selected row: loading and waiting messages, or the
// drawing of its cached state.
#include "platform/core/strings.h"
#include "tui/browser.h"
#include "tui/chart.h"
#include "platform/ui/inert.h"

namespace tv::tui {
namespace {

// The count passed in is the preset's bar count, so the heading names the candles asked for, not
// the number that arrived.
std::string Heading(std::string_view symbol, std::string_view interval, int count) {
  return ui::InertText(symbol) + "  " + ui::InertText(interval) + "  " + std::to_string(count) + " candles";
}

}  // namespace

renderedChart browserModel::currentRenderedChart(int width, int height) const {
  const browserItem* row = selected();
  if (!row || row->symbol.empty()) {
    return {"OHLCV", "No symbol selected.",
            "", "Select a market item, signal, or technical analysis entry to load chart data."};
  }
  chartPreset preset = CurrentPreset();
  // Built from the same three values as in loadChartForSelection; the lookups below only match
  // while both sides form the key alike.
  std::string key = chartCacheKey(row->symbol, preset.Interval, preset.Bars);
  std::string head = Heading(row->symbol, preset.Interval, preset.Bars);
  if (chartLoading.count(key)) return {head, "Loading OHLCV history...", "", "Fetching chart data..."};
  // A missing entry and a null state both fall through to the waiting message; a state that holds
  // an error still goes to renderChart.
  if (auto it = charts.find(key); it != charts.end() && it->second) {
    return renderChart(width, height, chartMode, *it->second);
  }
  return {head, "Waiting for chart data...", "", "Use j/k to move through symbols and load OHLCV history."};
}

}  // namespace tv::tui
