// Frame costs of the terminal toolkit at 200 × 60: composing a two-column
// screen (a list of 10,000 rows, a chart of 500 candles), the renderer's
// full repaint, and the bytes and time of a frame where one line changed.
#include <benchmark/benchmark.h>


#include "platform/ui/block.h"
#include "platform/ui/list.h"
#include "platform/ui/renderer.h"
#include "../tui/rows.h"
#include "tui/chart.h"

namespace {

using namespace tv;

constexpr int kW = 200, kH = 60;

ui::List MakeList(size_t rows) {
  ui::List l;
  l.SetSize(kW / 2 - 4, kH - 4);
  std::vector<ui::ListItem> items;
  for (size_t k = 0; k < rows; ++k) {
    std::string name = "Coin " + std::to_string(k) + " \xe4\xb8\xad";
    items.push_back({name, "Price " + std::to_string(1000 + k) + "  |  24h " + std::to_string(k % 17) + "%", name});
  }
  l.SetItems(std::move(items));
  return l;
}

tui::chartState MakeChart(size_t n) {
  return tui::newChartState("BTC", "HOURLY", static_cast<int>(n), tvbench::benchCandles(n, 3600), Error());
}

// A screen shaped like the browser's: header, list box beside chart and
// detail boxes, status line.
std::string Compose(const ui::List& list, const tui::chartState& chart) {
  const size_t body = kH - 4, left = kW / 2 - 1, right = kW - left - 4;
  std::string header = ui::Style().Bold().Render(" Markets ");
  std::string lbox = ui::Panel(list.View(), left, body, ui::Style().Foreground(10));
  tui::renderedChart rc = tui::renderChart(static_cast<int>(right) - 4, static_cast<int>(body) - 10 - 8,
                                           tui::kChartModeCandles, chart);
  std::string content = "Chart\n" + ui::Style().Bold().Render(rc.heading) + "\n" + tui::MutedStyle().Render(rc.caption) +
                        "\n\n" + rc.body;
  std::string cbox = ui::Panel(content, right, body - 10 - 1, ui::Style().Foreground(8));
  std::string mbox = ui::Panel("Bitcoin\nBTC\n\nprice: 64000\nvolume: 123", right, 10 - 2, ui::Style().Foreground(8));
  std::string status = tui::MutedStyle().Render(" j/k or arrows move  |  / search  |  loaded 10000/10000 ");
  return ui::JoinVertical({header, ui::JoinHorizontal({lbox, ui::JoinVertical({cbox, mbox})}), status});
}

void BM_ComposeScreen(benchmark::State& st) {
  ui::List list = MakeList(10000);
  tui::chartState chart = MakeChart(500);
  for (auto _ : st) benchmark::DoNotOptimize(Compose(list, chart));
}
BENCHMARK(BM_ComposeScreen)->Unit(benchmark::kMicrosecond);

void BM_FullRepaint(benchmark::State& st) {
  std::string screen = Compose(MakeList(10000), MakeChart(500));
  size_t bytes = 0;
  for (auto _ : st) {
    ui::Renderer r;
    r.Resize(kW, kH);
    std::string out = r.Frame(screen);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

// One keystroke that moves the cursor by one row: the screen differs in a
// few lines of the list box.
void BM_CursorMoveFrame(benchmark::State& st) {
  ui::List list = MakeList(10000);
  tui::chartState chart = MakeChart(500);
  std::string a = Compose(list, chart);
  list.HandleKey({term::KeyType::Down, "", false});
  std::string b = Compose(list, chart);
  ui::Renderer r;
  r.Resize(kW, kH);
  (void)r.Frame(a);
  size_t bytes = 0;
  bool flip = false;
  for (auto _ : st) {
    std::string out = r.Frame(flip ? a : b);
    flip = !flip;
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CursorMoveFrame)->Unit(benchmark::kMicrosecond);

// Exactly one line of the screen changed.
void BM_OneLineChanged(benchmark::State& st) {
  std::string a = Compose(MakeList(10000), MakeChart(500));
  std::string b = a;
  size_t row30 = 0;
  for (int k = 0; k < 30; ++k) row30 = b.find('\n', row30) + 1;
  b.insert(row30 + b.substr(row30).find("Coin"), "X");  // a title on row 31
  ui::Renderer r;
  r.Resize(kW, kH);
  (void)r.Frame(a);
  size_t bytes = 0;
  bool flip = false;
  for (auto _ : st) {
    std::string out = r.Frame(flip ? a : b);
    flip = !flip;
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  st.counters["bytes"] = static_cast<double>(bytes);
  st.counters["full_bytes"] = static_cast<double>(a.size());
}
BENCHMARK(BM_OneLineChanged)->Unit(benchmark::kMicrosecond);

void BM_FilterTenThousand(benchmark::State& st) {
  ui::List list = MakeList(10000);
  for (auto _ : st) {
    list.SetFilter("c12");
    benchmark::DoNotOptimize(list.VisibleCount());
  }
}
BENCHMARK(BM_FilterTenThousand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
