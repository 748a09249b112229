// The REST client of the Tervano service: request building, retries, the
// same-origin redirect policy, dry-run previews and the service's errors,
// plus one operation per REST endpoint.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/error.h"
#include "platform/http/http.h"
#include "platform/json/json.h"
#include "tervano/types.h"

namespace tv::tervano {

// The version text the MCP client announces ("dev" unless set at start-up).
const std::string& clientVersion();
// Set once at start-up, before any client exists.
void SetClientVersion(std::string version);

// Paging of a search. Page and Size are sent only when greater than 0.
struct Paging {
  int Page = 0;
  int Size = 0;
  std::vector<std::string> Sort;  // passed through verbatim after trimming

  // Adds "page", "size" and the repeated "sort" parameters.
  void apply(http::Query& query) const;
};

// What a request would have been; printed instead of sending it in a dry run.
struct RequestPreview {
  std::shared_ptr<const RequestPreview> Discovery;  // request that would run first
  std::string Selection;
  std::string Method;
  std::string URL;
  http::Query Query;
  std::optional<json::Value> Body;  // the body value itself, not its text
  std::map<std::string, std::string> Headers;
  std::string AuthSource;

  static constexpr auto JsonFields() {
    using T = RequestPreview;
    return std::make_tuple(F("discovery", &T::Discovery, Omit::Zero), F("selection", &T::Selection, Omit::Empty),
                           F("method", &T::Method), F("url", &T::URL), F("query", &T::Query, Omit::Empty),
                           F("body", &T::Body, Omit::Zero), F("headers", &T::Headers, Omit::Empty),
                           F("authSource", &T::AuthSource, Omit::Empty));
  }
};

// Returned instead of performing a request in a dry run.
class DryRunError final : public ErrorNode {
 public:
  explicit DryRunError(RequestPreview preview) : Preview(std::move(preview)) {}
  std::string Message() const override { return "dry run"; }
  RequestPreview Preview;
};

// The DryRunError in err or in anything it wraps, else nullptr.
const DryRunError* IsDryRun(const Error& err);

// A response whose status is outside 200..299.
class APIError final : public ErrorNode {
 public:
  APIError(int status, std::string method, std::string url, std::string body)
      : StatusCode(status), Method(std::move(method)), URL(std::move(url)), Body(std::move(body)) {}
  std::string Message() const override;
  std::optional<int> ExitCode() const override;

  int StatusCode;
  std::string Method;
  std::string URL;
  std::string Body;  // the response body byte for byte, up to http::kErrorBodyPrefix bytes
};

// A request body: any JSON-encodable value, held in its generic form so the
// preview shows the value and the wire text has object keys sorted.
class RequestBody {
 public:
  RequestBody(json::Value v) : value_(std::move(v)) {}
  RequestBody(json::Object o) : value_(std::move(o)) {}
  template <class T>
    requires(!std::is_convertible_v<const T&, json::Value> && !std::is_convertible_v<const T&, json::Object>)
  RequestBody(const T& v) {
    auto text = json::Marshal(v);
    if (!text.ok()) {
      err_ = text.error();
      return;
    }
    auto parsed = json::Parse(*text, json::Numbers::Literal);
    if (!parsed.ok()) {
      err_ = parsed.error();
      return;
    }
    value_ = std::move(*parsed);
  }

  const json::Value& value() const { return value_; }
  // Why the value could not be encoded, if it could not.
  const Error& error() const { return err_; }

 private:
  json::Value value_;
  Error err_;
};

// The encoded body and the preview of one request.
struct Prepared {
  std::string body;
  RequestPreview preview;
};

// A copy of c whose redirects stay on the first request's host and scheme,
// and stop after 10 requests; c's own policy still applies within that.
http::Client sameOriginClient(const http::Client& c);

// The client of a trade-setup generation: at least 60 s (65 s when less was
// set), no redirects, and a fresh one-shot HTTP/1.1 connection when the
// transport is the standard one (owned is then that clone).
struct SetupHTTPClient {
  http::Client client;
  std::shared_ptr<http::Transport> owned;
};
SetupHTTPClient generateSetupClient(const http::Client& c);

// Watches a request while it is in flight, for feedback on slow answers:
// called as the request is sent with the count of answer bytes received so
// far; the returned guard is released once the answer is in or the request
// failed, before anything is decoded or written.
using RequestWatch = std::function<std::shared_ptr<void>(const std::atomic<uint64_t>& received)>;

// Immutable after construction; safe to share between tasks.
class Client {
 public:
  // Decodes a 2xx answer; the reader is over the whole body or, for large
  // answers, over the body as it arrives.
  using Decoder = std::function<Error(json::Reader& body)>;

  Client(std::string baseURL, std::string apiKey, std::string authSource, bool dryRun, http::Client httpClient)
      : baseURL_(std::move(baseURL)),
        apiKey_(std::move(apiKey)),
        authSource_(std::move(authSource)),
        dryRun_(dryRun),
        httpClient_(std::move(httpClient)) {}

  const std::string& baseURL() const { return baseURL_; }
  const std::string& apiKey() const { return apiKey_; }
  const std::string& authSource() const { return authSource_; }
  bool dryRun() const { return dryRun_; }
  const http::Client& httpClient() const { return httpClient_; }
  // A copy that reports each request it sends to watch.
  Client withRequestWatch(RequestWatch watch) const {
    Client c = *this;
    c.watch_ = std::move(watch);
    return c;
  }

  // ---- reference data and quota
  Result<std::vector<AssetInfo>> Symbols(const Context& ctx) const;
  Result<std::vector<std::string>> Intervals(const Context& ctx) const;
  Result<int64_t> AvailablePermits(const Context& ctx) const;
  Result<int64_t> MonthlyAvailablePermits(const Context& ctx) const;
  Result<PermitsInfo> AllAvailablePermits(const Context& ctx) const;
  Result<std::vector<ValueType>> MarketsFields(const Context& ctx) const;
  Result<std::vector<SignalLabel>> SignalKeys(const Context& ctx) const;
  Result<std::vector<AnalyticsType>> AnalyticsTypes(const Context& ctx) const;

  // ---- screener; the filter is normalised in place
  Result<Page<ScreenerSearchResult>> MarketsSearch(const Context& ctx, const Paging& paging,
                                                   json::Object& filter) const;
  // Ranks a whole asset class ("stock" or "forex"); replaces "symbols" in filter.
  Result<Page<ScreenerSearchResult>> MarketsByClass(const Context& ctx, const Paging& paging, json::Object& filter,
                                                    std::string_view assetClass) const;
  Result<Page<ScreenerSearchResult>> MarketsPreset(const Context& ctx, const Paging& paging,
                                                   const json::Object& body) const;
  Result<Page<json::Object>> Patterns(const Context& ctx, const Paging& paging, const json::Object& body) const;

  // ---- market data and feeds
  Result<std::vector<OHLCVData>> OHLCVSnapshot(const Context& ctx, const RequestBody& body) const;
  Result<Page<OHLCVData>> OHLCVHistory(const Context& ctx, const Paging& paging, const RequestBody& body) const;
  Result<Page<AnalyticsHistoryData>> AnalyticsHistory(const Context& ctx, const Paging& paging,
                                                      const RequestBody& body) const;
  Result<Page<TechnicalAnalysisSummary>> TechnicalAnalysis(const Context& ctx, const Paging& paging,
                                                           std::string_view symbol) const;
  // Items without a direction get one from their bullish flag.
  Result<Page<SignalFeedItem>> SignalsSearch(const Context& ctx, const Paging& paging,
                                             const RequestBody& body) const;
  Result<Page<NewsSummary>> NewsSearch(const Context& ctx, const Paging& paging, const RequestBody& body) const;
  Result<NewsSummary> NewsGet(const Context& ctx, int64_t messageID, int64_t sourceID) const;

  // ---- trade setups
  // The paging parameters are added into query.
  Result<Page<json::Object>> Setups(const Context& ctx, const Paging& paging, http::Query& query) const;
  Result<Record> SetupReport(const Context& ctx, int64_t id) const;
  // One attempt with its own HTTP client (generateSetupClient).
  Result<Record> GenerateSetup(const Context& ctx, std::string_view symbol, std::string_view timeInterval) const;

  // ---- the request routine
  // URL, encoded body and preview of a request; query and body may be null.
  Result<Prepared> prepare(std::string_view method, std::string_view path, const http::Query* query,
                           const RequestBody* body) const;
  // Sends with hc, retrying 429 and 5xx answers up to attempts in all, and
  // hands a 2xx body to decode (when set).
  Error doRequest(const Context& ctx, std::string_view method, std::string_view path, const http::Query* query,
                  const http::Client& hc, const RequestBody* body, const Decoder& decode, int attempts) const;
  // doRequest with the client's own HTTP client and 3 attempts, decoding
  // the answer into out (when set).
  template <class T>
  Error do_(const Context& ctx, std::string_view method, std::string_view path, const http::Query* query,
            const RequestBody* body, T* out) const {
    Decoder decode;
    if (out) decode = [out](json::Reader& r) { return json::UnmarshalFrom(r, *out); };
    return doRequest(ctx, method, path, query, httpClient_, body, decode, 3);
  }

 private:
  std::string baseURL_;
  std::string apiKey_;
  std::string authSource_;
  bool dryRun_;
  http::Client httpClient_;
  RequestWatch watch_;
};

// A client for base (blank: the default origin; trailing "/" removed) with
// the trimmed key and key source. Without hc, one with a 30 s limit.
Client NewClient(std::string_view baseURL, std::string_view apiKey, std::string_view authSource, bool dryRun,
                 std::optional<http::Client> hc = std::nullopt);

// ---- screener filters and asset classes

// Catalogue entries of the asset class ("" for all, "stock", "forex") whose
// names match the search text, in catalogue order.
Result<std::vector<AssetInfo>> FilterSymbols(const std::vector<AssetInfo>& catalogue, std::string_view assetClass,
                                             std::string_view search);
// The same, filtering the catalogue in place.
Result<std::vector<AssetInfo>> FilterSymbols(std::vector<AssetInfo>&& catalogue, std::string_view assetClass,
                                             std::string_view search);
// A filter member that must hold exactly one value, as a trimmed string.
Result<std::string> scalarFilter(const json::Value& v);
// Checks and rewrites the members the service is strict about.
Error normalizeMarketFilter(json::Object& filter);
// The answer to a search over no symbols at all.
Page<ScreenerSearchResult> emptyMarketPage(const Paging& paging);

}  // namespace tv::tervano

namespace tv::json {

template <>
struct Traits<std::shared_ptr<const tervano::RequestPreview>> {
  using P = std::shared_ptr<const tervano::RequestPreview>;
  static void Encode(Writer& w, const P& v) {
    if (v) EncodeRecord(w, *v);
    else w.Null();
  }
  static Error Decode(Reader& r, P& v) {
    if (r.Peek() == Kind::Null && !r.AtEnd()) {
      v.reset();
      return r.ReadNull();
    }
    auto p = std::make_shared<tervano::RequestPreview>();
    if (Error e = DecodeRecord(r, *p)) return e;
    v = std::move(p);
    return {};
  }
  static bool IsEmpty(const P& v) { return !v; }
  static bool IsZero(const P& v) { return !v; }
};

// Written with the body as the JSON the service sent (a string when it was
// not JSON), and without it when empty.
template <>
struct Traits<tervano::APIError> {
  static void Encode(Writer& w, const tervano::APIError& e) {
    w.BeginObject();
    w.Key("statusCode");
    w.Int(e.StatusCode);
    w.Key("method");
    w.String(e.Method);
    w.Key("url");
    w.String(e.URL);
    if (!e.Body.empty()) {
      w.Key("body");
      w.Raw(e.Body);
    }
    w.EndObject();
  }
  static bool IsEmpty(const tervano::APIError&) { return false; }
  static bool IsZero(const tervano::APIError&) { return false; }
};

}  // namespace tv::json
