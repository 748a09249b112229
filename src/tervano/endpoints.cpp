// One operation per REST endpoint; each is a thin call of the request routine.
#include "platform/core/strings.h"
#include "tervano/client.h"

namespace tv::tervano {

namespace {

constexpr std::string_view kGet = "GET";
constexpr std::string_view kPost = "POST";

// The output is value-initialised, so a scalar T such as int64_t starts at 0 rather than
// indeterminate. An error returns before out is used, so a partly decoded value never reaches the
// caller.
template <class T>
Result<T> get(const Client& c, const Context& ctx, std::string_view path, const http::Query* query = nullptr) {
  T out{};
  if (Error e = c.do_(ctx, kGet, path, query, nullptr, &out)) return e;
  return out;
}

// Paging travels in the query string and the search itself in the body. The query is a local
// passed by address, which is enough because it is only needed until do_ returns.
template <class T>
Result<T> postPaged(const Client& c, const Context& ctx, std::string_view path, const Paging& paging,
                    const RequestBody& body) {
  http::Query query;
  paging.apply(query);
  T out{};
  if (Error e = c.do_(ctx, kPost, path, &query, &body, &out)) return e;
  return out;
}

}  // namespace

Result<std::vector<AssetInfo>> Client::Symbols(const Context& ctx) const {
  return get<std::vector<AssetInfo>>(*this, ctx, "/api/v2/public/symbols");
}

Result<std::vector<std::string>> Client::Intervals(const Context& ctx) const {
  return get<std::vector<std::string>>(*this, ctx, "/api/v2/public/intervals");
}

// Expects a bare number only; the monthly counterpart below also accepts an object.
Result<int64_t> Client::AvailablePermits(const Context& ctx) const {
  return get<int64_t>(*this, ctx, "/api/v2/public/available-permits");
}

// The service answers either a bare number or a quota object.
Result<int64_t> Client::MonthlyAvailablePermits(const Context& ctx) const {
  // The shape of the answer is known only once its first character is seen, so the JSON text is
  // kept here and decoded after the request has succeeded.
  std::string raw;
  // ReadRaw yields a view, so the text is copied into raw, which outlives the reader.
  Decoder keepRaw = [&raw](json::Reader& r) -> Error {
    std::string_view v;
    if (Error e = r.ReadRaw(v)) return e;
    raw.assign(v);
    return {};
  };
  if (Error e = doRequest(ctx, kGet, "/api/v2/public/monthly-available-permits", nullptr, httpClient(), nullptr,
                          keepRaw, 3))
    return e;
  // Optional so that a quota of 0 stays distinct from no quota at all.
  std::optional<int64_t> value;
  // An answer of 120 takes the else branch and is decoded directly; one that opens with a brace is
  // decoded as PermitsInfo and a single member is taken from it. The empty test must come first,
  // as front() on an empty string is undefined.
  if (!raw.empty() && raw.front() == '{') {
    PermitsInfo info;
    if (Error e = json::Unmarshal(raw, info)) return e;
    value = info.MonthlyAvailablePermits;
  } else {
    if (Error e = json::Unmarshal(raw, value)) return e;
  }
  // Tests presence, not the number: a value of 0 is returned as a valid result.
  if (!value) return NewError("monthlyAvailablePermits missing in quota response");
  return *value;
}

// Shares PermitsInfo with the object branch of MonthlyAvailablePermits, so a change to that type
// affects both.
Result<PermitsInfo> Client::AllAvailablePermits(const Context& ctx) const {
  return get<PermitsInfo>(*this, ctx, "/api/v2/public/all-available-permits");
}

Result<std::vector<ValueType>> Client::MarketsFields(const Context& ctx) const {
  return get<std::vector<ValueType>>(*this, ctx, "/api/v2/public/screener-data/value-types");
}

Result<std::vector<SignalLabel>> Client::SignalKeys(const Context& ctx) const {
  return get<std::vector<SignalLabel>>(*this, ctx, "/api/v2/public/signals-feed/signal-keys");
}

Result<std::vector<AnalyticsType>> Client::AnalyticsTypes(const Context& ctx) const {
  return get<std::vector<AnalyticsType>>(*this, ctx, "/api/v2/public/analytics/types");
}

Result<Page<ScreenerSearchResult>> Client::MarketsPreset(const Context& ctx, const Paging& paging,
                                                         const json::Object& body) const {
  return postPaged<Page<ScreenerSearchResult>>(*this, ctx, "/api/v2/public/screener-data/preset-filter", paging,
                                               body);
}

// Rows stay generic JSON objects instead of being decoded into a fixed type.
Result<Page<json::Object>> Client::Patterns(const Context& ctx, const Paging& paging,
                                            const json::Object& body) const {
  return postPaged<Page<json::Object>>(*this, ctx, "/api/v2/public/patterns-data/search-requests", paging, body);
}

// Takes no paging and returns a plain list, so it calls do_ directly instead of going through
// postPaged.
Result<std::vector<OHLCVData>> Client::OHLCVSnapshot(const Context& ctx, const RequestBody& body) const {
  std::vector<OHLCVData> out;
  if (Error e = do_(ctx, kPost, "/api/v2/public/ohlcv/snapshot-requests", nullptr, &body, &out)) return e;
  return out;
}

Result<Page<OHLCVData>> Client::OHLCVHistory(const Context& ctx, const Paging& paging,
                                             const RequestBody& body) const {
  return postPaged<Page<OHLCVData>>(*this, ctx, "/api/v2/public/ohlcv/history-requests", paging, body);
}

Result<Page<AnalyticsHistoryData>> Client::AnalyticsHistory(const Context& ctx, const Paging& paging,
                                                            const RequestBody& body) const {
  return postPaged<Page<AnalyticsHistoryData>>(*this, ctx, "/api/v2/public/analytics/search-requests", paging,
                                               body);
}

Result<Page<TechnicalAnalysisSummary>> Client::TechnicalAnalysis(const Context& ctx, const Paging& paging,
                                                                 std::string_view symbol) const {
  http::Query query;
  paging.apply(query);
  auto s = TrimSpace(symbol);
  // A blank symbol leaves the parameter out altogether; " ABC " is sent as "ABC".
  if (!s.empty()) query["symbol"] = {std::string(s)};
  return get<Page<TechnicalAnalysisSummary>>(*this, ctx, "/api/v2/public/technical-analysis/data", &query);
}

Result<Page<SignalFeedItem>> Client::SignalsSearch(const Context& ctx, const Paging& paging,
                                                   const RequestBody& body) const {
  auto page =
      postPaged<Page<SignalFeedItem>>(*this, ctx, "/api/v2/public/signals-feed/search-requests", paging, body);
  if (!page.ok()) return page;
  // Content may be absent, and is then left absent rather than turned into an empty list.
  if (page->Content) {
    for (auto& item : *page->Content) {
      // Only an empty direction is filled in; one sent by the service is kept as it came. The
      // items are changed in place, inside the page that is returned.
      if (item.Direction.empty()) item.Direction = item.DirectionLabel();
    }
  }
  return page;
}

Result<Page<NewsSummary>> Client::NewsSearch(const Context& ctx, const Paging& paging,
                                             const RequestBody& body) const {
  return postPaged<Page<NewsSummary>>(*this, ctx, "/api/v2/public/news-summary/search-requests", paging, body);
}

// A POST without a body: both ids go in the query string, under capitalised names unlike the
// lower-case "symbol" used elsewhere.
Result<NewsSummary> Client::NewsGet(const Context& ctx, int64_t messageID, int64_t sourceID) const {
  http::Query query{{"MessageId", {std::to_string(messageID)}}, {"SourceId", {std::to_string(sourceID)}}};
  NewsSummary out;
  if (Error e = do_(ctx, kPost, "/api/v2/public/news-summary/find-summary", &query, nullptr, &out)) return e;
  return out;
}

// The caller's query is changed and keeps the paging parameters after the call, which matters if
// it is used again. The search goes out as a GET, with its criteria in the query.
Result<Page<json::Object>> Client::Setups(const Context& ctx, const Paging& paging, http::Query& query) const {
  paging.apply(query);
  return get<Page<json::Object>>(*this, ctx, "/api/v2/public/ai-trade-setup/search-requests", &query);
}

Result<Record> Client::SetupReport(const Context& ctx, int64_t id) const {
  // An id of 42 gives ".../ai-trade-setup/42/report". The joined string is a temporary that lives
  // until get returns, so the view passed to it stays valid throughout the request.
  return get<Record>(*this, ctx, "/api/v2/public/ai-trade-setup/" + std::to_string(id) + "/report");
}

Result<Record> Client::GenerateSetup(const Context& ctx, std::string_view symbol,
                                     std::string_view timeInterval) const {
  // hc must stay in scope until the request is over, since its client does the sending and owned
  // is needed for the clean-up afterwards.
  SetupHTTPClient hc = generateSetupClient(httpClient());
  http::Query query{{"symbol", {std::string(symbol)}}, {"timeInterval", {std::string(timeInterval)}}};
  Record out;
  Decoder decode = [&out](json::Reader& r) { return json::UnmarshalFrom(r, out); };
  // The final 1 allows a single send, so a 429 or 5xx answer comes back as an error instead of
  // being retried.
  Error err = doRequest(ctx, kGet, "/api/v2/public/ai-trade-setup/generate", &query, hc.client, nullptr, decode, 1);
  // Runs before the error check so that connections are closed after a failure too. owned is null
  // when no transport was cloned, and a transport shared with other calls is then left alone.
  if (hc.owned) hc.owned->CloseIdleConnections();
  if (err) return err;
  return out;
}

}  // namespace tv::tervano
