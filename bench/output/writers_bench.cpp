// The four output formats over a large candle download: a decoded page of
// 100,000 OHLCV candles, rendered and handed to a stream that discards it.
#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>
#include <string>

#include "app/output.h"
#include "platform/json/json.h"
#include "tervano/types.h"

namespace {

// Builds a page of candles as JSON text, decodes it once and times WriteOutput on it in each
// format, with and without a field selection. Run prepares the value and a stream over CountingBuf
// before the loop, so building and decoding the page stay out of the timing. The byte count
// gathered by the buffer becomes the throughput. The JSON text spells out 100000 in its own
// totals, so a change to this constant has to be made there too.
constexpr int kCandles = 100000;

const tv::tervano::Page<tv::tervano::OHLCVData>& Page() {
  static const auto page = [] {
    std::string text = "{\"size\":100000,\"number\":0,\"sort\":[],\"content\":[";
    for (int i = 0; i < kCandles; ++i) {
      if (i) text += ',';
      // The hour wraps after 24 candles and the day after 28, so the dates stay valid and repeat
      // every 672 candles. For i = 30 this gives h = 6, d = 2, hence 2024-03-02T06:00:00Z; i = 672
      // is back at day 1, hour 0.
      int h = i % 24, d = 1 + i / 24 % 28;
      text += "{\"symbol\":\"" + std::string(i % 3 ? "BTC" : "ETH") + "\",\"time\":\"2024-03-" + (d < 10 ? "0" : "") +
              std::to_string(d) + "T" + (h < 10 ? "0" : "") + std::to_string(h) + ":00:00Z\",\"open\":\"64123.5" +
              std::to_string(i % 10) + "\",\"high\":\"64500.12\",\"low\":\"63990.0" + std::to_string(i % 7) +
              "\",\"close\":\"64231.77\",\"volume\":\"" + std::to_string(1000 + i * 37 % 99991) + ".125\"}";
    }
    text += "],\"totalElements\":100000,\"totalPages\":1,\"numberOfElements\":100000,\"first\":true,\"last\":true}";
    tv::tervano::Page<tv::tervano::OHLCVData> p;
    // Without the page there is nothing to measure, so a decoding error ends the whole program.
    if (tv::Error err = tv::json::UnmarshalExact(text, p)) std::abort();
    return p;
  }();
  return page;
}

// Counts what it is given and keeps nothing.
class CountingBuf : public std::streambuf {
 public:
  size_t bytes = 0;

 protected:
  // Returning the full n tells the stream that everything was written; a smaller number would make
  // it set its bad state.
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<size_t>(n);
    return n;
  }
  // The buffer sets up no put area, so single characters arrive here one at a time. Returning the
  // character, not end-of-file, signals success.
  int_type overflow(int_type ch) override {
    ++bytes;
    return ch;
  }
};

void Run(benchmark::State& state, tv::app::Format format, std::vector<std::string> fields) {
  const tv::app::OutputValue value = Page();
  CountingBuf buf;
  std::ostream out(&buf);
  for (auto _ : state) {
    if (tv::Error err = tv::app::WriteOutput(out, value, format, fields)) {
      state.SkipWithError(err.Message().c_str());
      break;
    }
  }
  // The buffer lives across all iterations, so its count is already the grand total and is not
  // multiplied by the iteration count.
  state.SetBytesProcessed(static_cast<int64_t>(buf.bytes));
  // Dividing by the iterations gives the size of one rendered output.
  state.counters["bytes/run"] = static_cast<double>(buf.bytes) / static_cast<double>(state.iterations());
}

void BM_CSV(benchmark::State& s) { Run(s, tv::app::Format::CSV, {}); }
void BM_Table(benchmark::State& s) { Run(s, tv::app::Format::Table, {}); }
void BM_JSON(benchmark::State& s) { Run(s, tv::app::Format::JSON, {}); }
void BM_JSONL(benchmark::State& s) { Run(s, tv::app::Format::JSONL, {}); }
// With a selection the page goes through the generic JSON form.
void BM_JSONFields(benchmark::State& s) { Run(s, tv::app::Format::JSON, {"time", "close"}); }
void BM_CSVFields(benchmark::State& s) { Run(s, tv::app::Format::CSV, {"time", "close"}); }

BENCHMARK(BM_CSV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JSONFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CSVFields)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
