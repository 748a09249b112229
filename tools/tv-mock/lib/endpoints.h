// The endpoint handlers. Each writes its JSON answer into `out` and returns
// an empty Error, or a RequestError that becomes a JSON error answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "tv-mock/lib/market.h"
#include "tv-mock/lib/protocol.h"

namespace tv::mock {

using HandlerFn = Error (*)(const Market&, const Call&, std::string& out);

// Reference data and quotas.
Error HandleSymbols(const Market&, const Call&, std::string& out);
Error HandleIntervals(const Market&, const Call&, std::string& out);
Error HandleAvailablePermits(const Market&, const Call&, std::string& out);
Error HandleMonthlyAvailablePermits(const Market&, const Call&, std::string& out);
Error HandleAllAvailablePermits(const Market&, const Call&, std::string& out);
Error HandleValueTypes(const Market&, const Call&, std::string& out);
Error HandleSignalKeys(const Market&, const Call&, std::string& out);
Error HandleAnalyticsTypes(const Market&, const Call&, std::string& out);

// Screener and chart patterns.
Error HandleScreenerSearch(const Market&, const Call&, std::string& out);
Error HandlePresetFilter(const Market&, const Call&, std::string& out);
Error HandlePatternsSearch(const Market&, const Call&, std::string& out);

// Feeds.
Error HandleSignalsSearch(const Market&, const Call&, std::string& out);
Error HandleNewsSearch(const Market&, const Call&, std::string& out);
Error HandleNewsFind(const Market&, const Call&, std::string& out);
Error HandleTechnicalAnalysis(const Market&, const Call&, std::string& out);

// Candles and analytics series.
Error HandleOhlcvSnapshot(const Market&, const Call&, std::string& out);
Error HandleOhlcvHistory(const Market&, const Call&, std::string& out);
Error HandleAnalyticsSearch(const Market&, const Call&, std::string& out);

// AI trade setups.
Error HandleSetupsSearch(const Market&, const Call&, std::string& out);
Error HandleSetupReport(const Market&, const Call&, std::string& out);
Error HandleSetupGenerate(const Market&, const Call&, std::string& out);

// Vocabularies shared by several endpoints.
struct SignalKeyInfo {
  std::string_view key;
  std::string_view name_bullish;
  std::string_view name_bearish;  // empty: the signal has no bearish side
  bool trend_sensitive;
  std::string_view signal_type;  // may be empty
};
const std::vector<SignalKeyInfo>& SignalKeyTable();

struct AnalyticsTypeInfo {
  std::string_view id;
  std::string_view friendly_name;
  bool numerical;
};
const std::vector<AnalyticsTypeInfo>& AnalyticsTypeTable();

// The coins that have curated coverage (chart patterns, technical analysis,
// signals, news, stored trade setups): up to `n` of the built-in coins,
// stablecoins left out.
std::vector<const Asset*> CoveredCoins(const Market& m, size_t n);

// An upper-cased copy, for case-insensitive symbol matching.
std::string Upper(std::string_view s);

}  // namespace tv::mock
