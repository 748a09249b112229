// Sequential GETs through one Client against an in-process server on
// 127.0.0.1, to set beside curl_baseline.sh (one curl process fetching the
// same number of URLs from the same server). Per-request cost is the
// iteration time divided by the number of requests ("per_request" counter).
//
//   roundtrip_bench            run the benchmarks
//   roundtrip_bench --serve    only serve; prints the port, runs until killed
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>

#include "platform/http/http.h"
#include "platform/http/test_server.h"

namespace {

using tv::Context;
using tv::http::Client;
using tv::http::DefaultTransport;
using tv::http::Request;
using tv::http::testing::TestServer;

// About the size of one page of screener rows.
const std::string& Body() {
  static const std::string body = [] {
    std::string b = "{\"content\":[";
    for (int i = 0; i < 20; ++i) {
      if (i) b += ',';
      b += "{\"symbol\":\"SYM" + std::to_string(i) + "\",\"lastPrice\":64123.55,\"volume\":1234567.125}";
    }
    return b + "],\"page\":0,\"size\":20,\"totalElements\":20}";
  }();
  return body;
}

void Answer(const httplib::Request&, httplib::Response& res) { res.set_content(Body(), "application/json"); }

bool Get(benchmark::State& state, const Client& client, const Request& req) {
  auto r = client.Do(Context(), req);
  if (!r.ok() || r->status != 200 || r->body.size() != Body().size()) {
    state.SkipWithError(r.ok() ? "unexpected answer" : r.error().Message().c_str());
    return false;
  }
  benchmark::DoNotOptimize(r->body.data());
  return true;
}

// range(0): requests per iteration; range(1): keep-alive on (1) or off (0).
void BM_SequentialGets(benchmark::State& state) {
  TestServer srv(Answer);
  const int n = static_cast<int>(state.range(0));
  Client client{DefaultTransport()->Clone({state.range(1) != 0, false}), std::chrono::seconds(30)};
  Request req{"GET", srv.URL("/api/v2/public/bench"), {{"Accept", "application/json"}}, {}};
  if (!Get(state, client, req)) return;  // loads libcurl outside the timing
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      if (!Get(state, client, req)) return;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["per_request"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SequentialGets)
    ->ArgNames({"n", "keepalive"})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One request on a transport made for it: new handles, new connection.
void BM_FreshTransportGet(benchmark::State& state) {
  TestServer srv(Answer);
  Request req{"GET", srv.URL("/api/v2/public/bench"), {}, {}};
  if (!Get(state, Client{DefaultTransport()->Clone({})}, req)) return;
  for (auto _ : state) {
    Client client{DefaultTransport()->Clone({})};
    if (!Get(state, client, req)) return;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FreshTransportGet)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--serve") == 0) {
    TestServer srv(Answer);
    std::cout << srv.port() << std::endl;
    for (;;) pause();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
