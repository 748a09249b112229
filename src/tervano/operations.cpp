// One operation per REST endpoint; each is a thin call of the request routine.
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/core/strings.h"
#include "tervano/client.h"
#include "tervano/endpoints.h"
#include "tervano/internal.h"

namespace tv::tervano {

namespace {

// Where the rows of a list go when they are handed on one at a time
// instead of kept.
template <class T>
struct RowStream {
  const RowFn<T>* row = nullptr;
};

// A page whose content is handed on row by row: the members of Page<T>
// under the same keys, "content" going to rows instead.
template <class T>
struct StreamedPage : Page<T> {
  RowStream<T> rows;

  template <class M>
  static constexpr auto Retarget(json::Field<Page<T>, M> f) {
    if constexpr (std::is_same_v<M, std::optional<std::vector<T>>>)
      return json::Field<StreamedPage, RowStream<T>>{f.key, &StreamedPage::rows, f.omit};
    else
      return json::Field<StreamedPage, M>{f.key, static_cast<M StreamedPage::*>(f.member), f.omit};
  }
  static constexpr auto JsonFields() {
    return std::apply([](const auto&... f) { return std::make_tuple(Retarget(f)...); }, Page<T>::JsonFields());
  }
};

}  // namespace
}  // namespace tv::tervano

namespace tv::json {

// Decoded as a list is, but each element is handed on once read.
template <class T>
struct Traits<tervano::RowStream<T>> {
  static Error Decode(Reader& r, tervano::RowStream<T>& s) {
    return DecodeElements(r, [](bool) {}, [&]() -> Error {
      T row{};
      if (Error e = Traits<T>::Decode(r, row)) return e;
      return (*s.row)(std::move(row));
    });
  }
};

}  // namespace tv::json

namespace tv::tervano {

namespace {

template <class T>
Result<T> Get(const Client& c, const Context& ctx, Endpoint ep, http::Query query = {}) {
  T out{};
  if (Error e = c.Fetch(ctx, {.endpoint = ep, .query = std::move(query)}, out)) return e;
  return out;
}

template <class T>
Result<T> PostPaged(const Client& c, const Context& ctx, Endpoint ep, const Paging& paging,
                    const RequestBody& body) {
  http::Query query;
  paging.Apply(query);
  T out{};
  if (Error e = c.Fetch(ctx, {.endpoint = ep, .query = std::move(query), .body = body}, out)) return e;
  return out;
}

// PostPaged of a Page<T> whose rows go to row as they are decoded.
template <class T>
Result<Page<T>> PostPagedRows(const Client& c, const Context& ctx, Endpoint ep, const Paging& paging,
                              const RequestBody& body, const RowFn<T>& row) {
  http::Query query;
  paging.Apply(query);
  StreamedPage<T> out;
  out.rows.row = &row;
  if (Error e = c.Fetch(ctx, {.endpoint = ep, .query = std::move(query), .body = body, .writes = true}, out))
    return e;
  return Page<T>(std::move(out));
}

// path with its one "{name}" parameter replaced by value.
std::string FillPath(std::string_view path, std::string_view value) {
  std::string out(path);
  size_t open = out.find('{');
  size_t close = open == std::string::npos ? open : out.find('}', open);
  if (close != std::string::npos) out.replace(open, close - open + 1, value);
  return out;
}

}  // namespace

Result<std::vector<AssetInfo>> Client::Symbols(const Context& ctx) const {
  return Get<std::vector<AssetInfo>>(*this, ctx, endpoints::kSymbols);
}

Error Client::Symbols(const Context& ctx, const RowFn<AssetInfo>& row) const {
  RowStream<AssetInfo> rows{&row};
  return Fetch(ctx, {.endpoint = endpoints::kSymbols, .writes = true}, rows);
}

Result<std::vector<std::string>> Client::Intervals(const Context& ctx) const {
  return Get<std::vector<std::string>>(*this, ctx, endpoints::kIntervals);
}

Result<int64_t> Client::AvailablePermits(const Context& ctx) const {
  return Get<int64_t>(*this, ctx, endpoints::kAvailablePermits);
}

// The service answers either a bare number or a quota object.
Result<int64_t> Client::MonthlyAvailablePermits(const Context& ctx) const {
  std::string raw;
  Decoder keepRaw = [&raw](json::Reader& r) -> Error {
    std::string_view v;
    if (Error e = r.ReadRaw(v)) return e;
    raw.assign(v);
    return {};
  };
  if (Error e = doRequest(ctx, {.endpoint = endpoints::kMonthlyAvailablePermits, .decode = keepRaw})) return e;
  std::optional<int64_t> value;
  if (!raw.empty() && raw.front() == '{') {
    PermitsInfo info;
    if (Error e = json::Unmarshal(raw, info)) return e;
    value = info.MonthlyAvailablePermits;
  } else {
    if (Error e = json::Unmarshal(raw, value)) return e;
  }
  if (!value) return NewError("monthlyAvailablePermits missing in quota response");
  return *value;
}

Result<PermitsInfo> Client::AllAvailablePermits(const Context& ctx) const {
  return Get<PermitsInfo>(*this, ctx, endpoints::kAllAvailablePermits);
}

Result<std::vector<ValueType>> Client::MarketsFields(const Context& ctx) const {
  return Get<std::vector<ValueType>>(*this, ctx, endpoints::kMarketsFields);
}

Result<std::vector<SignalLabel>> Client::SignalKeys(const Context& ctx) const {
  return Get<std::vector<SignalLabel>>(*this, ctx, endpoints::kSignalKeys);
}

Result<std::vector<AnalyticsType>> Client::AnalyticsTypes(const Context& ctx) const {
  return Get<std::vector<AnalyticsType>>(*this, ctx, endpoints::kAnalyticsTypes);
}

Result<Page<ScreenerSearchResult>> Client::MarketsPreset(const Context& ctx, const Paging& paging,
                                                         const json::Object& body) const {
  return PostPaged<Page<ScreenerSearchResult>>(*this, ctx, endpoints::kMarketsPreset, paging,
                                               body);
}

Result<Page<json::Object>> Client::Patterns(const Context& ctx, const Paging& paging,
                                            const json::Object& body) const {
  return PostPaged<Page<json::Object>>(*this, ctx, endpoints::kPatterns, paging, body);
}

Result<std::vector<OHLCVData>> Client::OHLCVSnapshot(const Context& ctx, const RequestBody& body) const {
  std::vector<OHLCVData> out;
  if (Error e = Fetch(ctx, {.endpoint = endpoints::kOHLCVSnapshot, .body = body}, out)) return e;
  return out;
}

Result<Page<OHLCVData>> Client::OHLCVHistory(const Context& ctx, const Paging& paging,
                                             const RequestBody& body) const {
  return PostPaged<Page<OHLCVData>>(*this, ctx, endpoints::kOHLCVHistory, paging, body);
}

Result<Page<OHLCVData>> Client::OHLCVHistory(const Context& ctx, const Paging& paging, const RequestBody& body,
                                             const RowFn<OHLCVData>& row) const {
  return PostPagedRows<OHLCVData>(*this, ctx, endpoints::kOHLCVHistory, paging, body, row);
}

Result<Page<AnalyticsHistoryData>> Client::AnalyticsHistory(const Context& ctx, const Paging& paging,
                                                            const RequestBody& body) const {
  return PostPaged<Page<AnalyticsHistoryData>>(*this, ctx, endpoints::kAnalyticsHistory, paging,
                                               body);
}

Result<Page<TechnicalAnalysisSummary>> Client::TechnicalAnalysis(const Context& ctx, const Paging& paging,
                                                                 std::string_view symbol) const {
  http::Query query;
  paging.Apply(query);
  auto s = TrimSpace(symbol);
  if (!s.empty()) query["symbol"] = {std::string(s)};
  return Get<Page<TechnicalAnalysisSummary>>(*this, ctx, endpoints::kTechnicalAnalysis, std::move(query));
}

Result<Page<SignalFeedItem>> Client::SignalsSearch(const Context& ctx, const Paging& paging,
                                                   const RequestBody& body) const {
  auto page =
      PostPaged<Page<SignalFeedItem>>(*this, ctx, endpoints::kSignalsSearch, paging, body);
  if (!page.ok()) return page;
  if (page->Content) {
    for (auto& item : *page->Content) {
      if (item.Direction.empty()) item.Direction = item.DirectionLabel();
    }
  }
  return page;
}

Result<Page<NewsSummary>> Client::NewsSearch(const Context& ctx, const Paging& paging,
                                             const RequestBody& body) const {
  return PostPaged<Page<NewsSummary>>(*this, ctx, endpoints::kNewsSearch, paging, body);
}

Result<NewsSummary> Client::NewsGet(const Context& ctx, int64_t messageID, int64_t sourceID) const {
  http::Query query{{"MessageId", {std::to_string(messageID)}}, {"SourceId", {std::to_string(sourceID)}}};
  NewsSummary out;
  if (Error e = Fetch(ctx, {.endpoint = endpoints::kNewsGet, .query = std::move(query)}, out)) return e;
  return out;
}

Result<Page<json::Object>> Client::Setups(const Context& ctx, const Paging& paging, http::Query& query) const {
  paging.Apply(query);
  return Get<Page<json::Object>>(*this, ctx, endpoints::kSetups, query);
}

Result<Record> Client::SetupReport(const Context& ctx, int64_t id) const {
  std::string path = FillPath(endpoints::kSetupReport.path, std::to_string(id));
  return Get<Record>(*this, ctx, Endpoint{endpoints::kSetupReport.method, path});
}

Result<Record> Client::GenerateSetup(const Context& ctx, std::string_view symbol,
                                     std::string_view timeInterval) const {
  SetupHTTPClient hc = GenerateSetupClient(httpClient());
  http::Query query{{"symbol", {std::string(symbol)}}, {"timeInterval", {std::string(timeInterval)}}};
  Record out;
  Error err = Fetch(
      ctx, {.endpoint = endpoints::kGenerateSetup, .query = std::move(query), .http = &hc.client, .attempts = 1}, out);
  if (hc.owned) hc.owned->CloseIdleConnections();
  if (err) return err;
  return out;
}

}  // namespace tv::tervano
