// Frames of the browser with 1,000 loaded rows: View at 200 × 60 and 80 × 24
// (two columns, the key overlay), and a switch to a screen already loaded
// (the key's Update and the frame after it).
// Targets: View at most 2 ms per frame; a switch to a loaded screen at most
// one frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tui/browser.h"

namespace {

using namespace tv;
using namespace tv::tui;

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
                  {"description", std::string(400, 'x')}};
    page.Items.push_back(std::move(it));
  }
  page.Page = p;
  page.TotalPages = 20;
  page.TotalElements = 1000;
  page.NumberOfElements = 50;
  page.Last = p == 19;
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

// 1,000 rows into a screen of the session, and the first row's chart.
void fill(browserSession& s, int k) {
  browserModel& m = *s.screen(k);
  for (int p = 0; p < 20; ++p) {
    pageMsg pm;
    pm.generation = m.generation;
    pm.requestedPage = p;
    pm.result = makePage(p);
    s.Update(screenMsg{k, pm});
  }
  chartPreset preset = m.CurrentPreset();
  if (!preset.Interval.empty()) m.charts[chartCacheKey("C0", preset.Interval, preset.Bars)] = makeChart("C0", preset.Bars);
  m.chartLoading.clear();
}

ui::KeyMsg key(const std::string& text) {
  ui::KeyMsg k;
  k.key.type = term::KeyType::Rune;
  k.key.text = text;
  return k;
}

// Markets and signals loaded, markets shown.
browserSession makeSession(int w, int h) {
  browserSession s({}, ScreenKind::Markets);
  s.Update(ui::WindowSizeMsg{w, h});
  fill(s, 0);
  s.SwitchTo(1);
  fill(s, 1);
  s.SwitchTo(0);
  return s;
}

void BM_View(benchmark::State& state) {
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  browserSession s = makeSession(w, h);
  if (state.range(2)) s.Update(key("?"));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string v = s.View();
    bytes = v.size();
    benchmark::DoNotOptimize(v);
  }
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_View)
    ->ArgNames({"w", "h", "keys"})
    ->Args({200, 60, 0})
    ->Args({80, 24, 0})
    ->Args({200, 60, 1})
    ->Args({80, 24, 1})
    ->Unit(benchmark::kMicrosecond);

// Key 2 then key 1 between two loaded screens, each followed by its frame:
// two switches per iteration.
void BM_SwitchToLoadedScreen(benchmark::State& state) {
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  browserSession s = makeSession(w, h);
  for (auto _ : state) {
    for (const char* k : {"2", "1"}) {
      ui::Cmd c = s.Update(key(k));
      if (c) state.SkipWithError("a switch to a loaded screen asked for a task");
      std::string v = s.View();
      benchmark::DoNotOptimize(v);
    }
  }
  state.counters["per_switch_us"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SwitchToLoadedScreen)->ArgNames({"w", "h"})->Args({200, 60})->Args({80, 24})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
