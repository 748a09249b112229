// The browser's frame costs at 200 × 60 with 10,000 loaded rows and a chart
// of 500 candles: View, the bytes the renderer writes when the cursor moves
// one row, and loading the rows (peak_memory.sh measures its memory).
// Target: View at most 2 ms per frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/ui/renderer.h"
#include "tui/browser.h"

namespace {

using namespace tv;
using namespace tv::tui;

constexpr int kW = 200, kH = 60;

// Page p of 50 rows shaped like the markets screen's.
browserPage makePage(int p) {
  browserPage page;
  for (int i = 0; i < 50; ++i) {
    int k = p * 50 + i;
    browserItem it;
    it.symbol = "C" + std::to_string(k);
    it.title = "Coin number " + std::to_string(k) + " (" + it.symbol + ")";
    it.description = "Last price " + std::to_string(1000 + k) + ".25";
    it.filterValue = it.title;
    it.details = {{"symbol", it.symbol},
                  {"name", "Coin number " + std::to_string(k)},
                  {"lastPrice", std::to_string(1000 + k) + ".25"},
                  {"marketCap", std::to_string(1000000000LL + k * 7919)},
                  {"volume24h", std::to_string(50000000LL + k * 13)},
                  {"priceChange24h", std::to_string(k % 17) + ".5"},
                  {"rsi", std::to_string(30 + k % 40) + ".125"},
                  {"exchange", "BINANCE"}};
    page.Items.push_back(std::move(it));
  }
  page.Page = p;
  page.TotalPages = 200;
  page.TotalElements = 10000;
  page.NumberOfElements = 50;
  page.Last = p == 199;
  return page;
}

std::shared_ptr<const chartState> makeChart(const std::string& symbol, int n) {
  std::vector<tervano::OHLCVData> rows;
  double p = 100;
  for (int k = 0; k < n; ++k) {
    tervano::OHLCVData r;
    r.Time = Time::FromUnix(1710460800 + static_cast<int64_t>(k) * 86400);
    double c = p + std::sin(k * 0.3) * 2;
    r.Open = std::to_string(p);
    r.Close = std::to_string(c);
    r.High = std::to_string(std::max(p, c) + 1);
    r.Low = std::to_string(std::min(p, c) - 1);
    rows.push_back(std::move(r));
    p = c;
  }
  return std::make_shared<const chartState>(newChartState(symbol, "DAILY", n, rows, Error()));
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
    pm.result = makePage(p);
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
