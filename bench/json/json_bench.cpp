// Parse + compact encode of a 100,000-candle OHLCV page, against nlohmann/json
// on the same bytes: (a) generic values, numbers literal; (b) typed records.
// (c) The reader alone in MB/s on the answers tv-mock serves (the 200,000-symbol
// catalogue and a 100,000-candle page): a walk over every token and decoding
// into the records, from the whole text and through a TextFeed in pieces.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "platform/json/feed.h"
#include "platform/json/json.h"
#include "tervano/types.h"
#include "tv-mock/lib/endpoints.h"
#include "tv-mock/lib/market.h"

namespace {

using tv::tervano::OHLCVData;
using tv::tervano::Page;

const std::string& CandlePage() {
  static const std::string text = [] {
    const int n = 100000;
    std::string s;
    s.reserve(16 << 20);
    s += "{\"size\":100000,\"number\":0,\"sort\":null,\"content\":[";
    char buf[320];
    const int64_t start = 1704067200;  // 2024-01-01T00:00:00Z
    for (int i = 0; i < n; ++i) {
      tv::Time t = tv::Time::FromUnix(start + int64_t{i} * 60);
      double open = 42000.12345678 + (i % 997) * 0.37;
      std::snprintf(buf, sizeof buf,
                    "%s{\"symbol\":\"BTC\",\"time\":\"%s\",\"open\":\"%.8f\",\"high\":\"%.8f\",\"low\":\"%.8f\","
                    "\"close\":\"%.8f\",\"volume\":\"%.4f\"}",
                    i ? "," : "", t.Format().c_str(), open, open + 12.5, open - 8.25, open + 3.125,
                    1234.5 + (i % 101) * 0.75);
      s += buf;
    }
    s += "],\"totalElements\":100000,\"totalPages\":1,\"numberOfElements\":100000,\"first\":true,\"last\":true}";
    return s;
  }();
  return text;
}

// ---- (a) generic values

void BM_Generic_Tv(benchmark::State& state) {
  const std::string& in = CandlePage();
  for (auto _ : state) {
    auto v = tv::json::Parse(in, tv::json::Numbers::Literal);
    if (!v) state.SkipWithError(v.error().Message().c_str());
    std::string out = tv::json::Encode(*v);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Generic_Tv)->Unit(benchmark::kMillisecond);

void BM_Generic_Nlohmann(benchmark::State& state) {
  const std::string& in = CandlePage();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(in);
    std::string out = v.dump();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Generic_Nlohmann)->Unit(benchmark::kMillisecond);

// The halves on their own, to see where the time goes.
void BM_Generic_Tv_ParseOnly(benchmark::State& state) {
  const std::string& in = CandlePage();
  for (auto _ : state) {
    auto v = tv::json::Parse(in, tv::json::Numbers::Literal);
    benchmark::DoNotOptimize(v.ok());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Generic_Tv_ParseOnly)->Unit(benchmark::kMillisecond);

void BM_Generic_Tv_EncodeOnly(benchmark::State& state) {
  const std::string& in = CandlePage();
  auto v = tv::json::Parse(in, tv::json::Numbers::Literal);
  for (auto _ : state) {
    std::string out = tv::json::Encode(*v);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Generic_Tv_EncodeOnly)->Unit(benchmark::kMillisecond);

// ---- (b) records

void BM_Records_Tv(benchmark::State& state) {
  const std::string& in = CandlePage();
  for (auto _ : state) {
    Page<OHLCVData> page;
    if (tv::Error e = tv::json::Unmarshal(in, page)) state.SkipWithError(e.Message().c_str());
    auto out = tv::json::Marshal(page);
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Records_Tv)->Unit(benchmark::kMillisecond);

}  // namespace

// nlohmann's own record mapping, written the way its documentation shows;
// times go through the same RFC 3339 code as ours.
namespace tv::tervano {
void from_json(const nlohmann::json& j, OHLCVData& c) {
  j.at("symbol").get_to(c.Symbol);
  c.Time = tv::ParseRFC3339(j.at("time").get<std::string>()).value_or(tv::Time{});
  j.at("open").get_to(c.Open);
  j.at("high").get_to(c.High);
  j.at("low").get_to(c.Low);
  j.at("close").get_to(c.Close);
  j.at("volume").get_to(c.Volume);
}
void to_json(nlohmann::ordered_json& j, const OHLCVData& c) {
  j = nlohmann::ordered_json{{"symbol", c.Symbol}, {"time", c.Time.Format()}, {"open", c.Open}, {"high", c.High},
                             {"low", c.Low},       {"close", c.Close},        {"volume", c.Volume}};
}
void from_json(const nlohmann::json& j, Page<OHLCVData>& p) {
  j.at("size").get_to(p.Size);
  j.at("number").get_to(p.Number);
  if (!j.at("content").is_null()) p.Content = j.at("content").get<std::vector<OHLCVData>>();
  j.at("totalElements").get_to(p.TotalElements);
  j.at("totalPages").get_to(p.TotalPages);
  j.at("numberOfElements").get_to(p.NumberOfElements);
  j.at("first").get_to(p.First);
  j.at("last").get_to(p.Last);
}
void to_json(nlohmann::ordered_json& j, const Page<OHLCVData>& p) {
  j = nlohmann::ordered_json::object();
  j["size"] = p.Size;
  j["number"] = p.Number;
  j["sort"] = nullptr;
  if (p.Content) j["content"] = *p.Content;
  else j["content"] = nullptr;
  j["totalElements"] = p.TotalElements;
  j["totalPages"] = p.TotalPages;
  j["numberOfElements"] = p.NumberOfElements;
  j["first"] = p.First;
  j["last"] = p.Last;
}
}  // namespace tv::tervano

namespace {
void BM_Records_Nlohmann(benchmark::State& state) {
  const std::string& in = CandlePage();
  for (auto _ : state) {
    auto page = nlohmann::json::parse(in).get<Page<OHLCVData>>();
    std::string out = nlohmann::ordered_json(page).dump();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_Records_Nlohmann)->Unit(benchmark::kMillisecond);

// Both sides must produce the same bytes, or the comparison means nothing.
void BM_Check(benchmark::State& state) {
  const std::string& in = CandlePage();
  Page<OHLCVData> page;
  (void)tv::json::Unmarshal(in, page);
  std::string ours = *tv::json::Marshal(page);
  std::string theirs = nlohmann::ordered_json(nlohmann::json::parse(in).get<Page<OHLCVData>>()).dump();
  std::string generic = tv::json::Encode(*tv::json::Parse(in));
  std::string generic_theirs = nlohmann::json::parse(in).dump();
  if (ours != theirs || ours != in || generic != generic_theirs)
    state.SkipWithError("outputs differ");
  for (auto _ : state) benchmark::DoNotOptimize(ours.size());
  state.counters["input_MB"] = double(in.size()) / 1e6;
}
BENCHMARK(BM_Check)->Iterations(1);
}  // namespace

namespace {

// ---- (c) the reader alone, on the answers as tv-mock serves them

using tv::tervano::AssetInfo;

const std::string& Catalogue() {
  static const std::string text = [] {
    tv::mock::Market m(200000);
    tv::mock::Call call;
    call.method = "GET";
    call.path = "/api/v2/public/symbols";
    std::string out;
    if (tv::Error e = tv::mock::HandleSymbols(m, call, out)) std::abort();
    return out;
  }();
  return text;
}

const std::string& MockCandles() {
  static const std::string text = [] {
    tv::mock::Market m;
    tv::mock::Call call;
    call.method = "POST";
    call.path = "/api/v2/public/ohlcv/history-requests";
    call.query.emplace("size", "100000");
    call.body = R"({"symbol":"BTC","timeInterval":"MINUTES_5"})";
    std::string out;
    if (tv::Error e = tv::mock::HandleOhlcvHistory(m, call, out)) {
      std::fprintf(stderr, "%s\n", e.Message().c_str());
      std::abort();
    }
    return out;
  }();
  return text;
}

const std::string& Answer(int which) { return which == 0 ? Catalogue() : MockCandles(); }

// Every token once: keys and strings into one reused buffer, numbers as text.
tv::Error Walk(tv::json::Reader& r, size_t& tokens) {
  using tv::json::Kind;
  ++tokens;
  switch (r.Peek()) {
    case Kind::Object: {
      if (tv::Error e = r.BeginObject()) return e;
      static thread_local std::string key;
      tv::Error err;
      while (r.NextMember(key, err))
        if (tv::Error e = Walk(r, tokens)) return e;
      return err;
    }
    case Kind::Array: {
      if (tv::Error e = r.BeginArray()) return e;
      tv::Error err;
      while (r.NextElement(err))
        if (tv::Error e = Walk(r, tokens)) return e;
      return err;
    }
    case Kind::String: {
      static thread_local std::string s;
      return r.ReadString(s);
    }
    case Kind::Number: {
      std::string_view t;
      return r.ReadNumber(t);
    }
    default: return r.Skip();
  }
}

// Feeds the text from another thread in pieces of the size a transfer
// hands over, while fn reads it here.
template <class Fn>
void ThroughFeed(const std::string& in, size_t piece, Fn fn) {
  tv::json::TextFeed feed(in.size());
  std::thread writer([&] {
    for (size_t at = 0; at < in.size(); at += piece) feed.Append(std::string_view(in).substr(at, piece));
    feed.Close();
  });
  tv::json::Reader r(feed);
  fn(r);
  feed.Stop();
  writer.join();
}

constexpr size_t kPiece = 16 << 10;  // what libcurl hands over at a time

// The whole text, or through a feed (the benchmark's second argument).
template <class Fn>
void ReadAnswer(const benchmark::State& state, const std::string& in, Fn fn) {
  if (state.range(1) == 0) {
    tv::json::Reader r(in);
    fn(r);
  } else {
    ThroughFeed(in, kPiece, fn);
  }
}

void ReaderCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"candles", "feed"})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
  for (int answer : {0, 1})
    for (int feed : {0, 1}) b->Args({answer, feed});
}

// Args: candles (0 the catalogue, 1 the candles), feed (0 the whole text, 1
// through a feed). Process CPU time, so that the feeding thread counts too.
void BM_ReaderWalk(benchmark::State& state) {
  const std::string& in = Answer(static_cast<int>(state.range(0)));
  size_t tokens = 0;
  for (auto _ : state) {
    tokens = 0;
    auto run = [&](tv::json::Reader& r) {
      if (tv::Error e = Walk(r, tokens)) state.SkipWithError(e.Message().c_str());
    };
    ReadAnswer(state, in, run);
  }
  state.counters["tokens"] = double(tokens);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_ReaderWalk)->Apply(ReaderCases);

template <class T>
void DecodeInto(benchmark::State& state, const std::string& in) {
  for (auto _ : state) {
    T v;
    auto run = [&](tv::json::Reader& r) {
      if (tv::Error e = tv::json::UnmarshalFrom(r, v)) state.SkipWithError(e.Message().c_str());
    };
    ReadAnswer(state, in, run);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_ReaderRecords(benchmark::State& state) {
  if (state.range(0) == 0) DecodeInto<std::vector<AssetInfo>>(state, Catalogue());
  else DecodeInto<Page<OHLCVData>>(state, MockCandles());
}
BENCHMARK(BM_ReaderRecords)->Apply(ReaderCases);

}  // namespace

// One run per process, as the program itself does it, for hyperfine
// (oneshot.sh): the loops above keep reusing a warm heap, and glibc returns
// some allocation patterns to the system between iterations but not others.
//   json_bench --write-page FILE
//   json_bench --oneshot tv|nlohmann generic|records FILE   (encoding to stdout)
int OneShot(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-page") == 0) {
    std::ofstream(argv[2], std::ios::binary) << CandlePage();
    return 0;
  }
  if (argc != 5) {
    std::cerr << "usage: json_bench --oneshot tv|nlohmann generic|records FILE\n";
    return 2;
  }
  std::ifstream f(argv[4], std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string in = ss.str();
  const bool ours = std::strcmp(argv[2], "tv") == 0;
  const bool generic = std::strcmp(argv[3], "generic") == 0;
  std::string out;
  if (ours && generic) {
    out = tv::json::Encode(*tv::json::Parse(in));
  } else if (ours) {
    Page<OHLCVData> page;
    if (tv::Error e = tv::json::Unmarshal(in, page)) return 1;
    out = *tv::json::Marshal(page);
  } else if (generic) {
    out = nlohmann::json::parse(in).dump();
  } else {
    out = nlohmann::ordered_json(nlohmann::json::parse(in).get<Page<OHLCVData>>()).dump();
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--oneshot") == 0 || std::strcmp(argv[1], "--write-page") == 0))
    return OneShot(argc, argv);
  // Between loop iterations glibc gives the freed heap back to the system or
  // keeps it depending on chunk sizes (a page of candles is ~65 MB of
  // 576-byte chunks here, of fastbin-sized nodes for nlohmann), and faulting
  // it in again dominates the loop. Keep the heap for both, so the loops
  // compare the JSON code; TV_BENCH_MALLOC=default leaves glibc's policy.
  const char* policy = std::getenv("TV_BENCH_MALLOC");
  if (!policy || std::strcmp(policy, "default") != 0) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc accepts
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
