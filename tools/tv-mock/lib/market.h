// The synthetic market behind every answer: the symbol catalogue, the
// intervals and a price model that is a pure function of (asset, time).
// Nothing reads the clock, so the same request always gets the same answer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tv::mock {

// The "now" of the synthetic market: 2025-06-30T12:35:00Z, a Monday, in the
// middle of a candle of every interval.
inline constexpr int64_t kAnchor = 1751286900;
inline constexpr int64_t kDay = 86400;

enum class AssetClass { Coin, Stock, Forex };

struct Asset {
  std::string name;
  std::string friendly_name;
  AssetClass asset_class = AssetClass::Coin;
  // Absent: the entry has no "platforms" member at all.
  std::optional<std::vector<std::pair<std::string, std::string>>> platforms;
  double price = 0;               // at kAnchor
  double supply = 0;              // circulating units; 0 for forex
  std::string total_supply_raw;   // token supply in base units; empty unless a token
  double daily_volume = 0;        // base units per day
  double growth = 0;              // long-term drift, natural log per year
  double volatility = 1;          // scales every swing
  int64_t listed = 0;             // open time of the first candle
  int decimals = 2;               // decimals of a price
  int volume_decimals = 4;
  std::string exchange;
  uint64_t seed = 0;
  double anchor_wiggle = 1;       // the swing factor at kAnchor, cached
};

struct Interval {
  std::string_view id;
  int64_t seconds;
};

const std::vector<Interval>& Intervals();
const Interval* FindInterval(std::string_view id);
const Interval& DailyInterval();
// Open time of the candle that contains t (weeks start on Monday).
int64_t AlignDown(const Interval& iv, int64_t t);
int64_t AlignUp(const Interval& iv, int64_t t);

// Stable hashing, independent of the standard library.
uint64_t Hash(std::string_view s, uint64_t salt = 0);
uint64_t Mix(uint64_t x);
// A uniform value in [0, 1).
double Unit(uint64_t h);

// The catalogue. Built-in entries are kept as records; generated ones are
// derived from their position whenever they are needed, so a catalogue of
// millions costs little more than its serialised answer.
class Market {
 public:
  // symbol_count 0: the built-in catalogue; N: exactly N entries, the
  // built-in ones first and generated ones after them.
  // hostile: the first coin's name carries terminal escape sequences, bidi
  // overrides and a line break, for testing how clients draw untrusted text.
  // signal_count: the events of the signal feed.
  explicit Market(size_t symbol_count = 0, bool hostile = false, size_t signal_count = kDefaultSignals);
  static constexpr size_t kDefaultSignals = 600;
  Market(const Market&) = delete;
  Market& operator=(const Market&) = delete;

  size_t size() const { return size_; }
  size_t signal_count() const { return signal_count_; }
  // The signal feed, made by make on first use and kept for the life of the
  // market: a large feed is not rebuilt for every page asked of it.
  template <class T, class Make>
  const T& SignalFeed(Make make) const {
    std::call_once(feed_once_, [&] { feed_ = std::make_shared<const T>(make()); });
    return *static_cast<const T*>(feed_.get());
  }
  Asset At(size_t i) const;
  // The built-in entries, at fixed addresses for the life of the market.
  const std::vector<Asset>& builtin() const { return builtin_; }
  // Catalogue positions of the coins, in catalogue order.
  const std::vector<uint32_t>& coins() const { return coins_; }
  std::optional<size_t> IndexOf(std::string_view name) const;
  std::optional<Asset> Find(std::string_view name) const;
  // The catalogue entry, or an asset derived from the name alone.
  Asset Lookup(std::string_view name) const;
  // The catalogue as the JSON answer, serialised once.
  const std::string& catalogue_json() const { return catalogue_json_; }

 private:
  size_t size_ = 0;
  size_t signal_count_ = kDefaultSignals;
  mutable std::once_flag feed_once_;
  mutable std::shared_ptr<const void> feed_;
  std::vector<Asset> builtin_;
  std::vector<uint32_t> coins_;
  std::unordered_map<std::string, uint32_t> builtin_index_;
  std::string catalogue_json_;
};

double PriceAt(const Asset& a, int64_t t);

struct Candle {
  int64_t open_time = 0;
  double open = 0, high = 0, low = 0, close = 0, volume = 0;
};
// The candle opening at open_time; the newest one is still forming and closes at kAnchor.
Candle CandleAt(const Asset& a, const Interval& iv, int64_t open_time);

// Indicators on the closes of the interval, ending at `end` (a close time).
double Rsi14(const Asset& a, const Interval& iv, int64_t end = kAnchor);
double Sma(const Asset& a, const Interval& iv, int periods, int64_t end = kAnchor);
double Macd(const Asset& a, const Interval& iv, int64_t end = kAnchor);
double PriceChange24h(const Asset& a, int64_t at = kAnchor);
struct AllTimeHigh {
  double price;
  int64_t time;
};
AllTimeHigh Ath(const Asset& a);

// Decimal text with exactly `decimals` places ("-0.00" becomes "0.00").
std::string Fixed(double v, int decimals);
std::string FormatPrice(const Asset& a, double price);
std::string FormatVolume(const Asset& a, double volume);
// RFC 3339 in UTC, whole seconds.
std::string FormatTime(int64_t unix_seconds);

}  // namespace tv::mock
