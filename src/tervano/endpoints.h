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
inline constexpr Endpoint Symbols{kGet, "/api/v2/public/symbols"};
inline constexpr Endpoint Intervals{kGet, "/api/v2/public/intervals"};
inline constexpr Endpoint AvailablePermits{kGet, "/api/v2/public/available-permits"};
inline constexpr Endpoint MonthlyAvailablePermits{kGet, "/api/v2/public/monthly-available-permits"};
inline constexpr Endpoint AllAvailablePermits{kGet, "/api/v2/public/all-available-permits"};
inline constexpr Endpoint MarketsFields{kGet, "/api/v2/public/screener-data/value-types"};
inline constexpr Endpoint SignalKeys{kGet, "/api/v2/public/signals-feed/signal-keys"};
inline constexpr Endpoint AnalyticsTypes{kGet, "/api/v2/public/analytics/types"};

// ---- screener
inline constexpr Endpoint MarketsSearch{kPost, "/api/v2/public/screener-data/search-requests"};
inline constexpr Endpoint MarketsPreset{kPost, "/api/v2/public/screener-data/preset-filter"};
inline constexpr Endpoint Patterns{kPost, "/api/v2/public/patterns-data/search-requests"};

// ---- market data and feeds
inline constexpr Endpoint OHLCVSnapshot{kPost, "/api/v2/public/ohlcv/snapshot-requests"};
inline constexpr Endpoint OHLCVHistory{kPost, "/api/v2/public/ohlcv/history-requests"};
inline constexpr Endpoint AnalyticsHistory{kPost, "/api/v2/public/analytics/search-requests"};
inline constexpr Endpoint TechnicalAnalysis{kGet, "/api/v2/public/technical-analysis/data"};
inline constexpr Endpoint SignalsSearch{kPost, "/api/v2/public/signals-feed/search-requests"};
inline constexpr Endpoint NewsSearch{kPost, "/api/v2/public/news-summary/search-requests"};
inline constexpr Endpoint NewsGet{kPost, "/api/v2/public/news-summary/find-summary"};

// ---- trade setups
inline constexpr Endpoint Setups{kGet, "/api/v2/public/ai-trade-setup/search-requests"};
inline constexpr Endpoint SetupReport{kGet, "/api/v2/public/ai-trade-setup/{id}/report"};
inline constexpr Endpoint GenerateSetup{kGet, "/api/v2/public/ai-trade-setup/generate"};

// The whole table; an endpoint missing here is one no command may name.
inline constexpr std::array All{
    Symbols,       Intervals,     AvailablePermits, MonthlyAvailablePermits, AllAvailablePermits,
    MarketsFields, SignalKeys,    AnalyticsTypes,   MarketsSearch,           MarketsPreset,
    Patterns,      OHLCVSnapshot, OHLCVHistory,     AnalyticsHistory,        TechnicalAnalysis,
    SignalsSearch, NewsSearch,    NewsGet,          Setups,                  SetupReport,
    GenerateSetup,
};

constexpr bool Known(Endpoint e) {
  for (const Endpoint& k : All)
    if (k == e) return true;
  return false;
}

// ---- MCP tools, called with "tools/call" on the MCP endpoint
inline constexpr std::string_view CalendarTool = "getCryptoCalendarEvents";
inline constexpr std::string_view PortfolioTool = "getUserPortfolio";

inline constexpr std::array MCPTools{CalendarTool, PortfolioTool};

constexpr bool KnownTool(std::string_view tool) {
  for (std::string_view k : MCPTools)
    if (k == tool) return true;
  return false;
}

}  // namespace endpoints

}  // namespace tv::tervano
