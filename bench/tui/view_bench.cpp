// Frames of the browser with 1,000 loaded rows: View at 200 × 60 and 80 × 24
// (two columns, the key overlay), and a switch to a screen already loaded
// (the key's Update and the frame after it).
// Targets: View at most 2 ms per frame; a switch to a loaded screen at most
// one frame.
#include <benchmark/benchmark.h>

#include "rows.h"
#include "tui/browser.h"

namespace {

using namespace tv;
using namespace tv::tui;

std::shared_ptr<const chartState> makeChart(const std::string& symbol, int n) {
  return std::make_shared<const chartState>(
      newChartState(symbol, "DAILY", n, tvbench::benchCandles(static_cast<size_t>(n), 86400), Error()));
}

// 1,000 rows into a screen of the session, and the first row's chart.
void fill(browserSession& s, int k) {
  browserModel& m = *s.screen(k);
  for (int p = 0; p < 20; ++p) {
    pageMsg pm;
    pm.generation = m.generation;
    pm.requestedPage = p;
    pm.result = tvbench::benchPage(p, 20);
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
