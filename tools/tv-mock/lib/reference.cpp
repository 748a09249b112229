// Reference data and quotas: small, fixed answers.
#include <algorithm>

#include "platform/core/strings.h"
#include "tv-mock/lib/endpoints.h"

namespace tv::mock {

namespace {
// The quota of the demo key. The mock does not count requests down, so the
// figures stay the same from one call to the next.
constexpr int64_t kAvailablePermits = 4870;
constexpr int64_t kMonthlyPermits = 98500;
constexpr int64_t kMonthlyAiPrompts = 47;
}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep
// references to its rows.
const std::vector<SignalKeyInfo>& SignalKeyTable() {
  static const std::vector<SignalKeyInfo> kKeys = {
      {"GOLDEN_DEATH_CROSS", "Golden cross", "Death cross", true, "MOVING_AVERAGE"},
      {"MACD_CROSS", "MACD bullish crossover", "MACD bearish crossover", true, "MOMENTUM"},
      {"RSI_EXTREME", "RSI oversold", "RSI overbought", true, "OSCILLATOR"},
      {"RSI_DIVERGENCE", "Bullish RSI divergence", "Bearish RSI divergence", true, "OSCILLATOR"},
      {"SUPPORT_RESISTANCE_BREAK", "Resistance breakout", "Support breakdown", true, "PRICE_ACTION"},
      {"NEW_HIGH_LOW", "New 30-period high", "New 30-period low", true, "PRICE_ACTION"},
      {"VOLUME_SPIKE", "Unusual volume", "", false, "VOLUME"},
      {"NEW_ATH", "New all-time high", "", false, ""},
      {"EXCHANGE_LISTING", "New exchange listing", "", false, "EVENT"},
  };
  return kKeys;
}

const std::vector<AnalyticsTypeInfo>& AnalyticsTypeTable() {
  static const std::vector<AnalyticsTypeInfo> kTypes = {
      {"RSI14", "Relative strength index (14)", true},
      {"SMA50", "Simple moving average (50)", true},
      {"MACD", "MACD (12, 26)", true},
      {"VOLUME", "Traded volume", true},
      {"TREND", "Trend classification", false},
      {"SUPPORT_RESISTANCE", "Support and resistance levels", false},
  };
  return kTypes;
}

// Takes the first n coins that qualify, in the order of m.builtin(), and fewer when fewer qualify.
// The pointers refer to elements of that list and must not outlive it. AllPatterns and
// StoredSetups number their ids by position in this result, so a change to the order or the filter
// renumbers their answers.
std::vector<const Asset*> CoveredCoins(const Market& m, size_t n) {
  std::vector<const Asset*> out;
  for (const Asset& a : m.builtin()) {
    // Tested before the push, so n = 0 gives an empty list.
    if (out.size() == n) break;
    // Stablecoins get no analysis.
    if (a.asset_class == AssetClass::Coin && a.volatility >= 0.1) out.push_back(&a);
  }
  return out;
}

std::string Upper(std::string_view s) { return ToUpperASCII(s); }

Error HandleSymbols(const Market& m, const Call&, std::string& out) {
  // The catalogue is already JSON text, so it goes out whole without a writer.
  out = m.catalogue_json();
  return {};
}

Error HandleIntervals(const Market&, const Call&, std::string& out) {
  json::Writer w(out);
  w.BeginArray();
  // Only the ids are listed, as plain strings. Their order is that of Intervals(), whose positions
  // also go into the ids of generated setups.
  for (const auto& iv : Intervals()) w.String(iv.id);
  w.EndArray();
  return {};
}

Error HandleAvailablePermits(const Market&, const Call&, std::string& out) {
  // A bare decimal number is a complete JSON document, so no writer is needed here.
  out = std::to_string(kAvailablePermits);
  return {};
}

Error HandleMonthlyAvailablePermits(const Market&, const Call&, std::string& out) {
  out = std::to_string(kMonthlyPermits);
  return {};
}

Error HandleAllAvailablePermits(const Market&, const Call&, std::string& out) {
  // The service leaves out the per-minute figure when it equals
  // availablePermits; clients fall back to that member.
  json::Writer w(out);
  w.BeginObject();
  w.Key("availablePermits");
  // The same constants feed the single-figure handlers, which keeps all three quota answers in
  // agreement.
  w.Int(kAvailablePermits);
  w.Key("monthlyAvailablePermits");
  w.Int(kMonthlyPermits);
  w.Key("monthlyAvailableAiTradeSetupPrompts");
  w.Int(kMonthlyAiPrompts);
  w.EndObject();
  return {};
}

Error HandleSignalKeys(const Market&, const Call&, std::string& out) {
  json::Writer w(out);
  w.BeginArray();
  for (const auto& k : SignalKeyTable()) {
    w.BeginObject();
    w.Key("signalKey");
    w.String(k.key);
    w.Key("nameBullish");
    w.String(k.name_bullish);
    // A key without a bearish side leaves the member out instead of sending an empty text, so
    // clients must treat nameBearish as optional.
    if (!k.name_bearish.empty()) {
      w.Key("nameBearish");
      w.String(k.name_bearish);
    }
    w.Key("trendSensitive");
    w.Bool(k.trend_sensitive);
    // Left out on the same rule as nameBearish: absent, not null and not empty.
    if (!k.signal_type.empty()) {
      w.Key("signalType");
      w.String(k.signal_type);
    }
    w.EndObject();
  }
  w.EndArray();
  return {};
}

Error HandleAnalyticsTypes(const Market&, const Call&, std::string& out) {
  json::Writer w(out);
  w.BeginArray();
  // The answer keeps the table order, so moving a row there changes what clients see.
  for (const auto& t : AnalyticsTypeTable()) {
    w.BeginObject();
    w.Key("id");
    w.String(t.id);
    w.Key("friendlyName");
    w.String(t.friendly_name);
    w.Key("isNumerical");
    w.Bool(t.numerical);
    w.EndObject();
  }
  w.EndArray();
  return {};
}

}  // namespace tv::mock
