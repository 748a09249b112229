// The REST client of the Tervano service: request building, retries, the
// same-origin redirect policy and dry runs, plus one operation per REST
// endpoint. What it sends and the errors it returns are in request.h.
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
#include <vector>

#include "platform/core/context.h"
#include "platform/core/error.h"
#include "platform/http/http.h"
#include "platform/json/reader.h"
#include "platform/json/records.h"
#include "platform/json/value.h"
#include "tervano/endpoints.h"
#include "tervano/request.h"
#include "tervano/types.h"

namespace tv::tervano {

// The version text the MCP client announces ("dev" unless set at start-up).
const std::string& clientVersion();
// Set once at start-up, before any client exists.
void SetClientVersion(std::string version);

// Takes the rows of a list answer one at a time as they are decoded, on the
// thread that decodes: for a large answer not the caller's, which runs the
// transfer meanwhile. An error stops the decoding and the transfer and is
// the call's error.
template <class T>
using RowFn = std::function<Error(T&& row)>;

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
  Client WithRequestWatch(RequestWatch watch) const {
    Client c = *this;
    c.watch_ = std::move(watch);
    return c;
  }
  // A copy whose HTTP client tells observe of every exchange.
  Client WithExchangeObserver(http::ExchangeObserver observe) const {
    Client c = *this;
    c.httpClient_.observe = std::move(observe);
    return c;
  }

  // ---- reference data and quota
  Result<std::vector<AssetInfo>> Symbols(const Context& ctx) const;
  // The catalogue handed to row entry by entry instead of kept.
  Error Symbols(const Context& ctx, const RowFn<AssetInfo>& row) const;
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
  // The page's rows handed to row as they are decoded; the envelope comes
  // back with Content absent.
  Result<Page<OHLCVData>> OHLCVHistory(const Context& ctx, const Paging& paging, const RequestBody& body,
                                       const RowFn<OHLCVData>& row) const;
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
  // One attempt with its own HTTP client (GenerateSetupClient).
  Result<Record> GenerateSetup(const Context& ctx, std::string_view symbol, std::string_view timeInterval) const;

  // ---- the request routine
  // One request, described by name:
  //   client.doRequest(ctx, {.endpoint = endpoints::kSymbols, .decode = ...})
  struct Call {
    Endpoint endpoint;                   // method and path (parameters filled in)
    http::Query query;                   // empty: no query string
    std::optional<RequestBody> body;     // none: no body
    Decoder decode;                      // none: a 2xx answer's body is not read
    const http::Client* http = nullptr;  // none: the client's own
    int attempts = 3;                    // sends in all; 429 and 5xx answers are retried
    // The decoder writes output as it goes: the request watch ends once a
    // large answer begins to arrive, not after it, so the two never mix.
    bool writes = false;
  };
  // URL, encoded body and preview of a request.
  Result<Prepared> Prepare(const Call& call) const;
  // Sends the call, retrying 429 and 5xx answers, and hands a 2xx body to
  // its decoder (when set).
  Error doRequest(const Context& ctx, const Call& call) const;
  // doRequest decoding the answer into out.
  template <class T>
  Error Fetch(const Context& ctx, Call call, T& out) const {
    // Members the output does not read are skipped where the context says so.
    call.decode = [&out, plan = json::DecodePlanOf(ctx)](json::Reader& r) {
      json::ScopedDecodePlan only(plan);
      return json::UnmarshalFrom(r, out);
    };
    return doRequest(ctx, call);
  }

 private:
  // doRequest before its error text is cleared of the key and password.
  Error sendRequest(const Context& ctx, const Call& call) const;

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

}  // namespace tv::tervano
