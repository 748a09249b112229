// Every REST endpoint of the service, each written once: the client's
// operations send to these, and the commands' annotations name them, so a
// test can check that every remote command points at a real endpoint.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tv::tervano {

struct Endpoint {
  std::string_view method;
  std::string_view path;  // "{name}" marks a path parameter

  constexpr bool operator==(const Endpoint&) const = default;
};

namespace endpoints {

// Where the service lives unless told otherwise.
inline constexpr std::string_view kDefaultOrigin = "https://tervano.com";
inline constexpr std::string_view kDefaultMCPURL = "https://mcp.tervano.com/mcp";

inline constexpr std::string_view kGet = "GET";
inline constexpr std::string_view kPost = "POST";

// ---- reference data and quota
inline constexpr Endpoint kSymbols{kGet, "/api/v2/public/symbols"};
inline constexpr Endpoint kIntervals{kGet, "/api/v2/public/intervals"};
inline constexpr Endpoint kAvailablePermits{kGet, "/api/v2/public/available-permits"};
inline constexpr Endpoint kMonthlyAvailablePermits{kGet, "/api/v2/public/monthly-available-permits"};
inline constexpr Endpoint kAllAvailablePermits{kGet, "/api/v2/public/all-available-permits"};
inline constexpr Endpoint kMarketsFields{kGet, "/api/v2/public/screener-data/value-types"};
inline constexpr Endpoint kSignalKeys{kGet, "/api/v2/public/signals-feed/signal-keys"};
inline constexpr Endpoint kAnalyticsTypes{kGet, "/api/v2/public/analytics/types"};

// ---- screener
inline constexpr Endpoint kMarketsSearch{kPost, "/api/v2/public/screener-data/search-requests"};
inline constexpr Endpoint kMarketsPreset{kPost, "/api/v2/public/screener-data/preset-filter"};
inline constexpr Endpoint kPatterns{kPost, "/api/v2/public/patterns-data/search-requests"};

// ---- market data and feeds
inline constexpr Endpoint kOHLCVSnapshot{kPost, "/api/v2/public/ohlcv/snapshot-requests"};
inline constexpr Endpoint kOHLCVHistory{kPost, "/api/v2/public/ohlcv/history-requests"};
inline constexpr Endpoint kAnalyticsHistory{kPost, "/api/v2/public/analytics/search-requests"};
inline constexpr Endpoint kTechnicalAnalysis{kGet, "/api/v2/public/technical-analysis/data"};
inline constexpr Endpoint kSignalsSearch{kPost, "/api/v2/public/signals-feed/search-requests"};
inline constexpr Endpoint kNewsSearch{kPost, "/api/v2/public/news-summary/search-requests"};
inline constexpr Endpoint kNewsGet{kPost, "/api/v2/public/news-summary/find-summary"};

// ---- trade setups
inline constexpr Endpoint kSetups{kGet, "/api/v2/public/ai-trade-setup/search-requests"};
inline constexpr Endpoint kSetupReport{kGet, "/api/v2/public/ai-trade-setup/{id}/report"};
inline constexpr Endpoint kGenerateSetup{kGet, "/api/v2/public/ai-trade-setup/generate"};

// The whole table; an endpoint missing here is one no command may name.
inline constexpr std::array kAll{
    kSymbols,         kIntervals,        kAvailablePermits, kMonthlyAvailablePermits, kAllAvailablePermits,
    kMarketsFields,   kSignalKeys,       kAnalyticsTypes,   kMarketsSearch,           kMarketsPreset,
    kPatterns,        kOHLCVSnapshot,    kOHLCVHistory,     kAnalyticsHistory,        kTechnicalAnalysis,
    kSignalsSearch,   kNewsSearch,       kNewsGet,          kSetups,                  kSetupReport,
    kGenerateSetup,
};

constexpr bool Known(Endpoint e) {
  for (const Endpoint& k : kAll)
    if (k == e) return true;
  return false;
}

// ---- MCP tools, called with "tools/call" on the MCP endpoint
inline constexpr std::string_view kCalendarTool = "getCryptoCalendarEvents";
inline constexpr std::string_view kPortfolioTool = "getUserPortfolio";

inline constexpr std::array kMCPTools{kCalendarTool, kPortfolioTool};

constexpr bool KnownTool(std::string_view tool) {
  for (std::string_view k : kMCPTools)
    if (k == tool) return true;
  return false;
}

}  // namespace endpoints

}  // namespace tv::tervano
