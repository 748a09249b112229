// Table and CSV writers over a result the size of a large candle download:
// 100,000 rows of 7 columns. Target: well under 100 ms per table.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/text/csv.h"
#include "platform/text/tabwriter.h"
#include "platform/text/width.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Times the table writer, the CSV writer and the width function on data held in memory. Both
// writers read the same static rows, a header followed by the candles, and send their output to a
// callback that only adds up its length. Each iteration makes a new writer and flushes it before
// the end, so work held back until the flush is measured too.
const Rows& Candles() {
  static const Rows rows = [] {
    Rows r;
    r.push_back({"timestamp", "symbol", "open", "high", "low", "close", "volume"});
    for (int i = 0; i < 100000; ++i) {
      // Days run from 10 to 29, so they need no zero padding: i = 19 gives 29 and i = 20 gives 10
      // again.
      r.push_back({"2024-03-" + std::to_string(10 + i % 20) + "T12:00:00Z", i % 3 ? "BTC" : "ETH",
                   "64123.5" + std::to_string(i % 10), "64500.12", "63990.0" + std::to_string(i % 7),
                   "64231.77", std::to_string(1000 + i * 37 % 99991) + ".125"});
    }
    return r;
  }();
  return rows;
}

size_t Discard(std::string_view s, size_t& total) {
  // The caller's counter is declared outside its timed loop, so the sum covers all iterations.
  total += s.size();
  return total;
}

void BM_TableWriter(benchmark::State& state) {
  const Rows& rows = Candles();
  size_t bytes = 0;
  for (auto _ : state) {
    tv::text::TabWriter w(
        [&](std::string_view s) {
          Discard(s, bytes);
          // An empty Error tells the writer that the piece was accepted.
          return tv::Error{};
        },
        {.minwidth = 0, .tabwidth = 2, .padding = 2, .padchar = ' ', .flags = 0});
    for (const auto& row : rows) {
      for (size_t i = 0; i < row.size(); ++i) {
        // A tab goes only between cells, so a row of 7 cells has six tabs and ends in the newline.
        if (i) w.Write("\t");
        w.Write(row[i]);
      }
      w.Write("\n");
    }
    // Has to run before the writer goes out of scope at the end of the iteration; the results of
    // the Write calls above are not looked at.
    if (tv::Error err = w.Flush()) state.SkipWithError(err.Message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_TableWriter)->Unit(benchmark::kMillisecond);

void BM_CsvWriter(benchmark::State& state) {
  const Rows& rows = Candles();
  size_t bytes = 0;
  for (auto _ : state) {
    tv::text::CsvWriter w([&](std::string_view s) {
      Discard(s, bytes);
      return tv::Error{};
    });
    // The writer keeps its first error and Flush returns it.
    for (const auto& row : rows) (void)w.Write(row);
    if (tv::Error err = w.Flush()) state.SkipWithError(err.Message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CsvWriter)->Unit(benchmark::kMillisecond);

void BM_DisplayWidth(benchmark::State& state) {
  // Mixes ASCII with multi-byte UTF-8 sequences, so the byte rate below is not a rate of
  // characters or columns.
  const std::string line = "BTC/USDT \xe2\x96\xb2 64,231.77 \xe6\x97\xa5\xe6\x9c\xac \xe2\xa3\xbf\xe2\xa3\x80 long enough line";
  for (auto _ : state) benchmark::DoNotOptimize(tv::text::DisplayWidth(line));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_DisplayWidth);

}  // namespace

BENCHMARK_MAIN();
