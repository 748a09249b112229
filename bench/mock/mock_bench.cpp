// Costs of the local stand-in service with a large generated catalogue: the
// catalogue build with its serialised answer (paid once at start), the
// biggest answers, and the catalogue fetched over loopback HTTP.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include "tv-mock/lib/endpoints.h"
#include "tv-mock/lib/market.h"
#include "tv-mock/lib/mock_server.h"

namespace {

using namespace tv::mock;

// Times the mock market along three routes: constructing it, calling an answer handler directly,
// and fetching from a running server with an HTTP client. The handler benchmarks share RunHandler,
// so their figures leave out sockets and HTTP, while the last one includes both. Their markets are
// function-local statics, built on first use before the timed loop starts and then kept for later
// runs.
void BM_BuildCatalogue(benchmark::State& state) {
  for (auto _ : state) {
    // Built and destroyed within each iteration, so the destructor is part of the measured time.
    Market m(static_cast<size_t>(state.range(0)));
    benchmark::DoNotOptimize(m.catalogue_json().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildCatalogue)->Arg(200000)->Unit(benchmark::kMillisecond);

void RunHandler(benchmark::State& state, HandlerFn fn, const Market& m, const Call& call) {
  size_t bytes = 0;
  for (auto _ : state) {
    // A new string each time, so growing the output buffer counts as part of the handler's cost.
    std::string out;
    if (tv::Error e = fn(m, call, out)) {
      state.SkipWithError(e.Message().c_str());
      return;
    }
    bytes = out.size();
  }
  // Uses the size of the last answer for every iteration, so the rate is right only while a
  // repeated call gives an answer of the same length.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_OhlcvHistory(benchmark::State& state) {
  static const Market m(0);
  Call call;
  call.query.emplace("size", std::to_string(state.range(0)));
  call.body = R"({"symbol":"BTC","timeInterval":"HOURLY"})";
  RunHandler(state, HandleOhlcvHistory, m, call);
}
BENCHMARK(BM_OhlcvHistory)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

const Market& Big() {
  static const Market m(200000);
  return m;
}

void BM_ScreenerPageOfBigCatalogue(benchmark::State& state) {
  Call call;
  call.query.emplace("size", "50");
  // The argument 0 leaves the sort out, 1 asks for it. Both return at most one page of 50, so the
  // gap between them shows what sorting costs.
  if (state.range(0)) call.query.emplace("sort", "rsi,desc");
  call.body = "{}";
  RunHandler(state, HandleScreenerSearch, Big(), call);
}
BENCHMARK(BM_ScreenerPageOfBigCatalogue)->ArgName("sorted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SymbolsOverHttp(benchmark::State& state) {
  Options o;
  o.symbol_count = 200000;
  Server server(o);
  if (tv::Error e = server.Start()) {
    state.SkipWithError(e.Message().c_str());
    return;
  }
  httplib::Client cli("127.0.0.1", server.port());
  // Keeps the client from unpacking a compressed body, so bytes counts the body as it was
  // received.
  cli.set_decompress(false);
  const httplib::Headers headers = {{"X-Api-Key", "demo-key"}};
  size_t bytes = 0;
  for (auto _ : state) {
    auto r = cli.Get("/api/v2/public/symbols", headers);
    // The result is empty when the request itself failed, so it is tested before the status is
    // read.
    if (!r || r->status != 200) {
      state.SkipWithError("request failed");
      return;
    }
    bytes = r->body.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SymbolsOverHttp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
