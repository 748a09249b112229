// The browser's frame costs at 200 × 60 with 10,000 loaded rows and a chart
// of 500 candles: View, the bytes the renderer writes when the cursor moves
// one row, and loading the rows (peak_memory.sh measures its memory).
// Target: View at most 2 ms per frame.
#include <benchmark/benchmark.h>

#include "platform/ui/renderer.h"
#include "rows.h"
#include "tui/browser.h"

namespace {

using namespace tv;
using namespace tv::tui;

constexpr int kW = 200, kH = 60;

std::shared_ptr<const chartState> makeChart(const std::string& symbol, int n) {
  return std::make_shared<const chartState>(
      newChartState(symbol, "DAILY", n, tvbench::benchCandles(static_cast<size_t>(n), 86400), Error()));
}

// A markets screen with every page loaded and 500-candle charts for the
// first rows.
browserModel loadedModel() {
  chartConfig cc{true, {{"DAILY", 500}}, 0};
  browserModel m = newBrowserModel("Tervano Markets", {}, nullptr, cc);
  m.Update(ui::WindowSizeMsg{kW, kH});
  for (int p = 0; p < 200; ++p) {
    pageMsg pm;
    pm.generation = m.generation;
    pm.requestedPage = p;
    pm.result = tvbench::benchPage(p, 200);
    m.Update(pm);
  }
  for (int k = 0; k < 4; ++k) {
    std::string s = "C" + std::to_string(k);
    m.charts[chartCacheKey(s, "DAILY", 500)] = makeChart(s, 500);
  }
  return m;
}

ui::KeyMsg key(term::KeyType t) {
  ui::KeyMsg k;
  k.key.type = t;
  return k;
}

void BM_View(benchmark::State& state) {
  browserModel m = loadedModel();
  if (state.range(0)) m.Update(key(term::KeyType::Enter));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string v = m.View();
    bytes = v.size();
    benchmark::DoNotOptimize(v);
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_View)->ArgName("detail_only")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One key press that moves the cursor one row (both rows' charts cached):
// Update, View and the renderer's diff, and the bytes it writes.
void BM_KeystrokeFrame(benchmark::State& state) {
  browserModel m = loadedModel();
  ui::Renderer r;
  r.Resize(kW, kH);
  r.Frame(m.View());
  bool down = true;
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    m.Update(key(down ? term::KeyType::Down : term::KeyType::Up));
    down = !down;
    std::string out = r.Frame(m.View());
    bytes += out.size();
    ++frames;
  }
  state.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(frames);
}
BENCHMARK(BM_KeystrokeFrame)->Unit(benchmark::kMicrosecond);

// Appending 200 pages of 50 rows through the page messages.
void BM_Load10000Rows(benchmark::State& state) {
  for (auto _ : state) {
    browserModel m = loadedModel();
    benchmark::DoNotOptimize(m.items->size());
  }
}
BENCHMARK(BM_Load10000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
