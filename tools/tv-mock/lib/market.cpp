/*
 * Builds a repeatable market out of formulas and hashes, storing no price series. An asset comes
 * either from the kSeeds table or from a hash of its name, and both ways end in Finish, which must
 * run before a price is asked for because it caches the swing that PriceAt divides by. Candles,
 * indicators and highs are samples of PriceAt, so they agree at the same instant. The Market
 * constructor writes the catalogue JSON once; later lookups turn a name into a position, or derive
 * an asset from the name itself.
 */
#include "tv-mock/lib/market.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/core/time.h"
#include "platform/json/json.h"

namespace tv::mock {

namespace {

constexpr double kYear = 365.25 * kDay;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Rounds toward minus infinity, where C++ division truncates toward zero. FloorDiv(-1, 300) is 0
// with remainder -1 and differing signs, so it becomes -1; plain division would put -1 and +1 in
// the same bucket. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Unix seconds at 00:00 UTC of the given day.
int64_t Date(int y, unsigned m, unsigned d) { return DaysFromCivil(y, m, d) * kDay; }

// One built-in catalogue entry. platforms: nullptr for none, "" for an empty
// map, else "key=value" pairs separated by ";".
struct Seed {
  const char* name;
  const char* friendly;
  AssetClass cls;
  double price;
  double supply;
  double daily_volume;
  int y, m, d;  // listing date
  double growth;
  double volatility;
  const char* platforms;
  // Kept as text because the token supplies overflow 64 bits: LINK's is 10^27, while a uint64_t
  // ends near 1.8 * 10^19.
  const char* total_supply_raw;
  const char* exchange;
};

using C = AssetClass;

// Prices are the market at the anchor instant; supplies and volumes are in
// units of the asset. Ordered as a screener ranks them: coins by market cap,
// then stocks, then forex pairs.
const Seed kSeeds[] = {
    {"BTC", "Bitcoin", C::Coin, 107450.32, 19889000, 18500, 2010, 7, 17, 0.45, 1.0, nullptr, "", "BINANCE"},
    {"ETH", "Ethereum", C::Coin, 2486.71, 120710000, 5200000, 2015, 8, 7, 0.6, 1.3, "", "", "BINANCE"},
    {"USDT", "Tether USDt", C::Coin, 1.0002, 157800000000, 61000000000, 2015, 2, 25, 0, 0.01,
     "ethereum=0xdac17f958d2ee523a2206206994597c13d831ec7;solana=Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB;"
     "tron=TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t",
     "", "BINANCE"},
    {"XRP", "XRP", C::Coin, 2.1843, 59120000000, 2500000000, 2013, 8, 4, 0.3, 1.5, nullptr, "", "BINANCE"},
    {"BNB", "BNB", C::Coin, 648.12, 145890000, 1600000, 2017, 7, 25, 0.55, 1.1, nullptr, "", "BINANCE"},
    {"SOL", "Solana", C::Coin, 151.37, 533400000, 22000000, 2020, 4, 10, 0.8, 1.6, nullptr, "", "BINANCE"},
    {"USDC", "USDC", C::Coin, 0.9998, 61600000000, 8100000000, 2018, 10, 8, 0, 0.01,
     "ethereum=0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48;solana=EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v", "",
     "COINBASE"},
    {"DOGE", "Dogecoin", C::Coin, 0.16452, 149700000000, 1100000000, 2013, 12, 15, 0.5, 1.9, nullptr, "", "BINANCE"},
    {"TRX", "TRON", C::Coin, 0.27411, 94800000000, 2400000000, 2017, 9, 13, 0.4, 1.2, nullptr, "", "BINANCE"},
    {"ADA", "Cardano", C::Coin, 0.5733, 36110000000, 700000000, 2017, 10, 1, 0.35, 1.5, nullptr, "", "BINANCE"},
    {"LINK", "Chainlink", C::Coin, 13.21, 677990000, 15000000, 2017, 9, 20, 0.5, 1.6,
     "ethereum=0x514910771af9ca656af840dff83e8264ecf986ca", "1000000000000000000000000000", "BINANCE"},
    {"AVAX", "Avalanche", C::Coin, 17.94, 422000000, 24000000, 2020, 9, 22, 0.4, 1.7, nullptr, "", "BINANCE"},
    {"XLM", "Stellar", C::Coin, 0.2398, 31000000000, 350000000, 2014, 8, 5, 0.25, 1.4, nullptr, "", "KRAKEN"},
    {"SHIB", "Shiba Inu", C::Coin, 0.00001157, 589250000000000, 13000000000000, 2020, 8, 1, 0.9, 2.2,
     "ethereum=0x95ad61b0a150d79219dcf64e1e6cc01f0b64c4ce", "999982352680162104577914733843270", "BINANCE"},
    {"DOT", "Polkadot", C::Coin, 3.41, 1522000000, 60000000, 2020, 8, 19, 0.2, 1.6, nullptr, "", "BINANCE"},
    {"LTC", "Litecoin", C::Coin, 86.55, 75990000, 3200000, 2013, 4, 28, 0.3, 1.3, nullptr, "", "COINBASE"},
    {"UNI", "Uniswap", C::Coin, 7.12, 600400000, 18000000, 2020, 9, 17, 0.35, 1.7,
     "ethereum=0x1f9840a85d5af5bf1d1762f925bdaddc4201f984", "1000000000000000000000000000", "COINBASE"},
    {"PEPE", "Pepe", C::Coin, 0.00000989, 420690000000000, 90000000000000, 2023, 4, 17, 1.1, 2.4,
     "ethereum=0x6982508145454ce325ddbe47a25d4ec3d2311933", "420689899999994793099999999999999", "BINANCE"},
    {"AAVE", "Aave", C::Coin, 262.15, 15150000, 420000, 2020, 10, 2, 0.6, 1.6,
     "ethereum=0x7fc66500c84a76ad7e9c93437bfc5ac33e2ddae9", "16000000000000000000000000", "BINANCE"},
    {"NEAR", "NEAR Protocol", C::Coin, 2.18, 1221000000, 95000000, 2020, 10, 14, 0.3, 1.7, nullptr, "", "BINANCE"},
    {"ARB", "Arbitrum", C::Coin, 0.3367, 4900000000, 420000000, 2023, 3, 23, 0.1, 1.8,
     "arbitrum-one=0x912ce59144191c1204e64559fe8253a0e49e6548;ethereum=0xb50721bcf8d664c30412cfbc6cf7a15145234ad1",
     "10000000000000000000000000000", "BINANCE"},
    {"ATOM", "Cosmos Hub", C::Coin, 4.02, 390900000, 30000000, 2019, 3, 14, 0.15, 1.5, nullptr, "", "KRAKEN"},
    {"CS_AAPL", "Apple Inc.", C::Stock, 201.08, 14940000000, 52000000, 1980, 12, 12, 0.18, 0.45, nullptr, "",
     "NASDAQ"},
    {"CS_MSFT", "Microsoft Corporation", C::Stock, 495.94, 7433000000, 21000000, 1986, 3, 13, 0.2, 0.4, nullptr, "",
     "NASDAQ"},
    {"CS_NVDA", "NVIDIA Corporation", C::Stock, 157.75, 24400000000, 190000000, 1999, 1, 22, 0.3, 0.7, nullptr, "",
     "NASDAQ"},
    {"CS_AMZN", "Amazon.com, Inc.", C::Stock, 219.39, 10610000000, 38000000, 1997, 5, 15, 0.25, 0.55, nullptr, "",
     "NASDAQ"},
    {"CS_GOOGL", "Alphabet Inc. Class A", C::Stock, 176.23, 5830000000, 30000000, 2004, 8, 19, 0.2, 0.5, nullptr, "",
     "NASDAQ"},
    {"CS_TSLA", "Tesla, Inc.", C::Stock, 317.66, 3221000000, 95000000, 2010, 6, 29, 0.35, 0.9, nullptr, "",
     "NASDAQ"},
    {"CS_META", "Meta Platforms, Inc.", C::Stock, 733.63, 2513000000, 11000000, 2012, 5, 18, 0.22, 0.6, nullptr, "",
     "NASDAQ"},
    {"CS_COIN", "Coinbase Global, Inc.", C::Stock, 350.49, 254000000, 12000000, 2021, 4, 14, 0.1, 1.1, nullptr, "",
     "NASDAQ"},
    {"CS_MSTR", "Strategy Inc", C::Stock, 404.23, 262000000, 14000000, 1998, 6, 11, 0.2, 1.2, nullptr, "",
     "NASDAQ"},
    {"FX_EURUSD", "EUR/USD", C::Forex, 1.17180, 0, 310000, 2000, 1, 3, 0, 0.08, nullptr, "", "FX"},
    {"FX_GBPUSD", "GBP/USD", C::Forex, 1.37256, 0, 240000, 2000, 1, 3, 0, 0.09, nullptr, "", "FX"},
    {"FX_USDJPY", "USD/JPY", C::Forex, 144.052, 0, 280000, 2000, 1, 3, 0, 0.1, nullptr, "", "FX"},
    {"FX_USDCHF", "USD/CHF", C::Forex, 0.79450, 0, 120000, 2000, 1, 3, 0, 0.08, nullptr, "", "FX"},
    {"FX_AUDUSD", "AUD/USD", C::Forex, 0.65782, 0, 150000, 2000, 1, 3, 0, 0.1, nullptr, "", "FX"},
    {"FX_USDCAD", "USD/CAD", C::Forex, 1.36380, 0, 140000, 2000, 1, 3, 0, 0.07, nullptr, "", "FX"},
    {"FX_NZDUSD", "NZD/USD", C::Forex, 0.60794, 0, 70000, 2000, 1, 3, 0, 0.1, nullptr, "", "FX"},
    {"FX_EURGBP", "EUR/GBP", C::Forex, 0.85402, 0, 90000, 2000, 1, 3, 0, 0.06, nullptr, "", "FX"},
};

// The swings around the long-term drift, in log space so that even wild
// coins never reach a price of zero: a four-year cycle, a half-year and a
// three-week wave, a daily ripple and five-minute noise.
double Wiggle(const Asset& a, int64_t t) {
  const double v = a.volatility;
  const uint64_t s = a.seed;
  const double x = static_cast<double>(t);
  // One value in [-1, 1) per five-minute bucket, so the price steps at bucket edges and two reads
  // within a bucket share the same noise.
  const double noise = Unit(Mix(s ^ Mix(static_cast<uint64_t>(FloorDiv(t, 300))))) * 2 - 1;
  // Each sine takes its phase from a differently offset hash of the seed, so assets do not swing
  // in step. The weights add up to 0.686, so with volatility 1 the factor stays between about 0.50
  // and 1.99.
  const double log_w = 0.45 * v * std::sin(kTwoPi * x / (4 * kYear) + Unit(Mix(s)) * kTwoPi) +
                       0.15 * v * std::sin(kTwoPi * x / (180.0 * kDay) + Unit(Mix(s + 1)) * kTwoPi) +
                       0.06 * v * std::sin(kTwoPi * x / (23.0 * kDay) + Unit(Mix(s + 2)) * kTwoPi) +
                       0.02 * v * std::sin(kTwoPi * x / (1.7 * kDay) + Unit(Mix(s + 3)) * kTwoPi) +
                       0.006 * v * noise;
  return std::exp(log_w);
}

// Small prices get enough places to keep about eight significant digits. For 0.00001157, -log10 is
// 4.94, lead is 4 and the result is 12 decimals. The price must be above zero because of the
// logarithm.
int CoinDecimals(double price) {
  if (price >= 100) return 2;
  if (price >= 10) return 3;
  if (price >= 1) return 4;
  if (price >= 0.01) return 6;
  int lead = static_cast<int>(std::floor(-std::log10(price)));
  return std::clamp(lead + 8, 8, 14);
}

// Fills the fields that follow from the others. Name, class, price and volatility must be set
// before the call, and later changes to name or volatility would leave the seed or the cached
// swing out of date.
void Finish(Asset& a) {
  a.seed = Hash(a.name);
  switch (a.asset_class) {
    case AssetClass::Coin:
      a.decimals = CoinDecimals(a.price);
      a.volume_decimals = 4;
      break;
    case AssetClass::Stock:
      a.decimals = 2;
      a.volume_decimals = 0;
      break;
    case AssetClass::Forex:
      // Pairs quoted in large numbers, such as USD/JPY at 144.052, take three decimals; those near
      // one take five.
      a.decimals = a.price >= 20 ? 3 : 5;
      a.volume_decimals = 0;
      break;
  }
  // Has to come after the seed is set, since Wiggle takes its phases and noise from it.
  a.anchor_wiggle = Wiggle(a, kAnchor);
}

Asset FromSeed(const Seed& s) {
  Asset a;
  a.name = s.name;
  a.friendly_name = s.friendly;
  a.asset_class = s.cls;
  a.price = s.price;
  a.supply = s.supply;
  a.daily_volume = s.daily_volume;
  a.listed = Date(s.y, s.m, s.d);
  a.growth = s.growth;
  a.volatility = s.volatility;
  a.total_supply_raw = s.total_supply_raw;
  a.exchange = s.exchange;
  // A null pointer leaves the optional absent, while an empty string creates an empty map. The
  // catalogue writes these two differently.
  if (s.platforms) {
    a.platforms.emplace();
    std::string_view rest = s.platforms;
    while (!rest.empty()) {
      size_t end = rest.find(';');
      std::string_view pair = rest.substr(0, end);
      // Every pair needs an "=": without one, eq + 1 wraps to 0 and the whole text would become
      // both key and value.
      size_t eq = pair.find('=');
      a.platforms->emplace_back(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1)));
      // The last pair has no ";" after it, so end is npos. Without this test end + 1 would wrap to
      // 0 and the loop would read the same text forever.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  Finish(a);
  return a;
}

// Spreads values evenly over the logarithm, so that small and large magnitudes are equally likely.
// Halfway between 4 and 900 is their geometric mean, 60, not 452. Both bounds must be above zero.
double LogUniform(uint64_t h, double lo, double hi) {
  return std::exp(std::log(lo) + Unit(h) * (std::log(hi) - std::log(lo)));
}

// Rounds to four significant digits, as quoted prices look.
double Round4(double v) {
  if (v <= 0) return v;
  // The size of one step in the fourth digit. For 151.37 the logarithm floors to 2, mag is 0.1,
  // and the price becomes 151.4.
  double mag = std::pow(10.0, std::floor(std::log10(v)) - 3);
  return std::round(v / mag) * mag;
}

// Writes the lowest four bits first, so Hex(0x1a, 2) is "a1". One hash holds 16 digits and further
// ones would be zeros, which is why callers join several hashes for a 40-digit address.
std::string Hex(uint64_t h, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < digits; ++i) {
    out += kDigits[h & 15];
    h >>= 4;
  }
  return out;
}

// Everything about an asset that is not built in, derived from its name.
// Without `market`, only what the catalogue shows (names and platforms).
Asset Derive(std::string name, std::string friendly, AssetClass cls, bool market = true) {
  Asset a;
  // The salt keeps this hash apart from the unsalted one that Finish stores as the seed, so an
  // asset's attributes and its price phases come from different numbers.
  const uint64_t h = Hash(name, 0x5eed);
  a.name = std::move(name);
  a.friendly_name = std::move(friendly);
  a.asset_class = cls;
  // The short form has to follow the same platform rules and Mix offsets as the full form below,
  // or the catalogue and At would disagree about an entry. It skips Finish and leaves the price at
  // 0, so such an asset is not fit for pricing.
  if (!market) {
    if (cls == AssetClass::Coin && h % 3 == 0) {
      a.platforms.emplace();
      a.platforms->emplace_back("ethereum", "0x" + Hex(Mix(h + 7), 16) + Hex(Mix(h + 8), 16) + Hex(Mix(h + 9), 8));
    } else if (cls == AssetClass::Coin && h % 3 == 2 && (h / 3) % 7 == 0) {
      a.platforms.emplace();
    }
    return a;
  }
  switch (cls) {
    case AssetClass::Coin:
      // Each attribute mixes its own offset of h, so one can be changed without moving the others.
      a.price = Round4(LogUniform(Mix(h + 1), 0.00005, 900));
      a.supply = std::round(LogUniform(Mix(h + 2), 2e6, 5e11));
      a.daily_volume = std::round(a.supply * LogUniform(Mix(h + 3), 0.002, 0.08));
      // At most 2899 days after the start of 2017, which is 2024-12-09, so every derived coin is
      // listed before kAnchor.
      a.listed = Date(2017, 1, 1) + static_cast<int64_t>(Mix(h + 4) % 2900) * kDay;
      a.growth = -0.2 + Unit(Mix(h + 5)) * 1.0;
      a.volatility = 1.2 + Unit(Mix(h + 6)) * 1.2;
      // Remainders 2 and 3 both fall to BINANCE, giving it about half of the derived coins.
      a.exchange = (h % 4 == 0) ? "KRAKEN" : (h % 4 == 1 ? "COINBASE" : "BINANCE");
      switch (h % 3) {
        case 0: {
          a.platforms.emplace();
          std::string addr = "0x" + Hex(Mix(h + 7), 16) + Hex(Mix(h + 8), 16) + Hex(Mix(h + 9), 8);
          a.platforms->emplace_back("ethereum", std::move(addr));
          // Total supply of an 18-decimal token, a little above circulation.
          char buf[32];
          // The factor lies between 1 and 2 and the supply is at most 5e11, so the text has 13
          // digits at the most and fits the buffer.
          std::snprintf(buf, sizeof buf, "%.0f", std::round(a.supply * (1 + Unit(Mix(h + 10)))));
          // Appending 18 digits to the whole tokens multiplies them by 10^18 and adds a fraction.
          // The sum runs from 10^17 to 10^18 - 1, so it has exactly 18 digits and no leading zero
          // can be lost.
          a.total_supply_raw = std::string(buf) + std::to_string(100000000000000000ULL + Mix(h + 11) % 900000000000000000ULL);
          break;
        }
        case 1:
          break;
        default:
          // About one derived coin in 21 gets a map with no entries, as the empty string gives a
          // built-in one.
          if ((h / 3) % 7 == 0) a.platforms.emplace();
          break;
      }
      break;
    case AssetClass::Stock:
      a.price = std::round(LogUniform(Mix(h + 1), 4, 900) * 100) / 100;
      a.supply = std::round(LogUniform(Mix(h + 2), 2e7, 1.5e10));
      a.daily_volume = std::round(a.supply * LogUniform(Mix(h + 3), 0.002, 0.02));
      a.listed = Date(1990, 1, 2) + static_cast<int64_t>(Mix(h + 4) % 11000) * kDay;
      a.growth = Unit(Mix(h + 5)) * 0.3;
      a.volatility = 0.35 + Unit(Mix(h + 6)) * 0.8;
      a.exchange = (h % 2) ? "NYSE" : "NASDAQ";
      break;
    // Supply and growth keep their defaults of 0, so a pair swings around its price without
    // long-term drift.
    case AssetClass::Forex:
      a.price = std::round(LogUniform(Mix(h + 1), 0.5, 150) * 100000) / 100000;
      a.daily_volume = std::round(LogUniform(Mix(h + 3), 20000, 200000));
      a.listed = Date(2000, 1, 3);
      a.volatility = 0.05 + Unit(Mix(h + 6)) * 0.1;
      a.exchange = "FX";
      break;
  }
  Finish(a);
  return a;
}

// The loop body runs before the test so that 0 becomes "0" and not an empty string.
std::string Base36(uint64_t v) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v % 36]);
    v /= 36;
  } while (v);
  return out;
}

// Entry i of a generated catalogue (after the built-in ones): mostly coins,
// with stocks and forex pairs mixed in.
AssetClass GeneratedClass(size_t i) {
  // The two tests cannot both hold: the first needs a remainder of 3 modulo 5, the second a
  // remainder of 2. Of each 50 positions, 5 are stocks, 2 are forex pairs and 43 are coins.
  if (i % 10 == 3) return AssetClass::Stock;
  if (i % 25 == 7) return AssetClass::Forex;
  return AssetClass::Coin;
}

// The name encodes the position, which ParseGenerated reads back. Position 43 is "17" in base 36
// and a stock, so it is CS_S17; position 57 is "1L" and a forex pair, FX_X1LUSD.
Asset Generated(size_t i, bool market = true) {
  std::string code = Base36(i);
  switch (GeneratedClass(i)) {
    case AssetClass::Stock: return Derive("CS_S" + code, "Synthetic " + code + " Holdings", AssetClass::Stock, market);
    case AssetClass::Forex: return Derive("FX_X" + code + "USD", "X" + code + "/USD", AssetClass::Forex, market);
    case AssetClass::Coin: break;
  }
  return Derive("TK" + code, "Token " + code, AssetClass::Coin, market);
}

// The position a generated name stands for, if it is one.
std::optional<size_t> ParseGenerated(std::string_view name) {
  std::string_view code;
  if (name.rfind("TK", 0) == 0) code = name.substr(2);
  else if (name.rfind("CS_S", 0) == 0) code = name.substr(4);
  else if (name.rfind("FX_X", 0) == 0 && name.size() > 7 && name.substr(name.size() - 3) == "USD")
    code = name.substr(4, name.size() - 7);
  // Eight digits stay below 36^8, about 2.8 * 10^12, so the sum cannot overflow a 64-bit size_t. A
  // leading zero is refused because Base36 writes none for the positions that get generated.
  if (code.empty() || code.size() > 8 || code[0] == '0') return std::nullopt;
  size_t i = 0;
  for (char c : code) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    i = i * 36 + static_cast<size_t>(d);
  }
  return i;
}

}  // namespace

// ------------------------------------------------------------ intervals

const std::vector<Interval>& Intervals() {
  // Built once and not changed afterwards, so the pointers FindInterval hands out stay valid.
  static const std::vector<Interval> kIntervals = {
      {"MINUTES_5", 300},    {"MINUTES_15", 900}, {"MINUTES_30", 1800},    {"HOURLY", 3600},
      {"HOURS4", 4 * 3600}, {"DAILY", kDay},     {"WEEKLY", 7 * kDay},
  };
  return kIntervals;
}

const Interval* FindInterval(std::string_view id) {
  for (const auto& iv : Intervals())
    if (iv.id == id) return &iv;
  return nullptr;
}

// Dereferences without a test, so "DAILY" must stay in the table above.
const Interval& DailyInterval() { return *FindInterval("DAILY"); }

int64_t AlignDown(const Interval& iv, int64_t t) {
  // 1970-01-01 was a Thursday; weeks open on Monday, four days later.
  const int64_t shift = iv.seconds == 7 * kDay ? 4 * kDay : 0;
  // Moves the week's start to zero, floors, and moves back. For kAnchor, 1751286900 - 345600
  // floors to 2895 whole weeks, and adding the shift again gives 1751241600, Monday 2025-06-30 at
  // midnight.
  return FloorDiv(t - shift, iv.seconds) * iv.seconds + shift;
}

int64_t AlignUp(const Interval& iv, int64_t t) {
  int64_t down = AlignDown(iv, t);
  return down == t ? t : down + iv.seconds;
}

// ------------------------------------------------------------ hashing

uint64_t Mix(uint64_t x) {
  // The SplitMix64 step. Each operation can be reversed, so different inputs give different
  // outputs, and unsigned overflow is intended. Without this addition 0 would map to 0.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// FNV-1a with the salt folded into the starting value. The final Mix spreads the last bytes over
// all bits, which matters because callers take small remainders of the result.
uint64_t Hash(std::string_view s, uint64_t salt) {
  uint64_t h = 0xcbf29ce484222325ULL ^ Mix(salt);
  // Reading bytes as unsigned gives non-ASCII names the same hash whether or not char is signed.
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return Mix(h);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the result cannot round up to 1.
double Unit(uint64_t h) { return static_cast<double>(h >> 11) * 0x1.0p-53; }

// ------------------------------------------------------------ catalogue

Market::Market(size_t symbol_count, bool hostile, size_t signal_count) : signal_count_(signal_count) {
  const size_t builtin = std::size(kSeeds);
  size_ = symbol_count == 0 ? builtin : symbol_count;
  // A symbol_count below the table size keeps just its first rows: 5 gives the first five coins.
  for (size_t i = 0; i < std::min(size_, builtin); ++i) {
    builtin_.push_back(FromSeed(kSeeds[i]));
    builtin_index_.emplace(builtin_.back().name, static_cast<uint32_t>(i));
  }
  // Runs after the index is filled and before the JSON is written, so the altered display name
  // reaches the catalogue while lookups by name are unaffected.
  if (hostile && !builtin_.empty()) {
    // Clear screen, home, retitle, clipboard write, red text, a right-to-left override and a line break.
    builtin_[0].friendly_name += "\x1b[2J\x1b[H\x1b]0;PWNED\x07\x1b]52;c;cHduZWQ=\x07\x1b[31mEVIL\u202eLIVE\nX";
  }

  catalogue_json_.reserve(size_ * 72);
  json::Writer w(catalogue_json_);
  w.BeginArray();
  for (size_t i = 0; i < size_; ++i) {
    // Declared outside the branch because the reference below may bind to it. The short form is
    // enough here, as no price is written.
    Asset generated;
    if (i >= builtin) generated = Generated(i, false);
    const Asset& a = i < builtin ? builtin_[i] : generated;
    if (a.asset_class == AssetClass::Coin) coins_.push_back(static_cast<uint32_t>(i));
    w.BeginObject();
    w.Key("name");
    w.String(a.name);
    w.Key("friendlyName");
    w.String(a.friendly_name);
    if (a.platforms) {
      w.Key("platforms");
      w.BeginObject();
      for (const auto& [k, v] : *a.platforms) {
        w.Key(k);
        w.String(v);
      }
      w.EndObject();
    }
    w.EndObject();
  }
  w.EndArray();
}

// Callers keep i below size(); a larger one would still produce a generated asset.
Asset Market::At(size_t i) const { return i < builtin_.size() ? builtin_[i] : Generated(i); }

std::optional<size_t> Market::IndexOf(std::string_view name) const {
  if (auto it = builtin_index_.find(std::string(name)); it != builtin_index_.end()) return it->second;
  auto i = ParseGenerated(name);
  // Built-in positions are reached by their own names alone. The spelling test that follows
  // catches the wrong class: "TK17" parses to 43, but that entry is CS_S17.
  if (!i || *i < builtin_.size() || *i >= size_) return std::nullopt;
  // Only the canonical spelling of the right class names an entry.
  if (Generated(*i, false).name != name) return std::nullopt;
  return i;
}

std::optional<Asset> Market::Find(std::string_view name) const {
  auto i = IndexOf(name);
  if (!i) return std::nullopt;
  return At(*i);
}

// Does not fail on an unknown name: the prefix picks the class and the hash supplies the rest, so
// repeated calls return the same asset.
Asset Market::Lookup(std::string_view name) const {
  if (auto a = Find(name)) return *std::move(a);
  std::string n(name);
  if (n.rfind("CS_", 0) == 0) return Derive(n, n.substr(3), AssetClass::Stock);
  if (n.rfind("FX_", 0) == 0) {
    std::string pair = n.substr(3);
    // EURSEK is shown as EUR/SEK; a pair of another length is left as it is.
    if (pair.size() == 6) pair.insert(3, "/");
    return Derive(n, pair, AssetClass::Forex);
  }
  return Derive(n, n, AssetClass::Coin);
}

// ------------------------------------------------------------ prices

double PriceAt(const Asset& a, int64_t t) {
  // At kAnchor the drift is 1 and the two swings cancel, which leaves a.price. With a growth of
  // 0.45, the drift one year earlier is exp(-0.45), about 0.64.
  const double drift = std::exp(a.growth * static_cast<double>(t - kAnchor) / kYear);
  return a.price * drift * Wiggle(a, t) / a.anchor_wiggle;
}

Candle CandleAt(const Asset& a, const Interval& iv, int64_t open_time) {
  Candle c;
  c.open_time = open_time;
  const int64_t end = std::min(open_time + iv.seconds, kAnchor);
  c.open = PriceAt(a, open_time);
  c.close = PriceAt(a, end);
  // Counts at least five minutes, so a candle that has just opened still has some volume and wick.
  const double days = static_cast<double>(std::max<int64_t>(end - open_time, 300)) / kDay;
  // Wicks grow with the square root of time. At volatility 1 a full day reaches up to 1.2 percent
  // and four hours about 0.49 percent.
  const double wick = 0.012 * a.volatility * std::sqrt(days);
  const uint64_t h = Mix(a.seed ^ Mix(static_cast<uint64_t>(open_time) * 31 + static_cast<uint64_t>(iv.seconds)));
  // The factors are at least 1 here and at most 1 below, so open and close lie between low and
  // high.
  c.high = std::max(c.open, c.close) * (1 + wick * Unit(Mix(h + 1)));
  c.low = std::min(c.open, c.close) * (1 - wick * Unit(Mix(h + 2)));
  // Between 60 and 140 percent of the average volume for the time covered.
  c.volume = a.daily_volume * days * (0.6 + 0.8 * Unit(Mix(h + 3)));
  return c;
}

namespace {

// Closes of the interval ending at `end`, oldest first: the close at `end`
// itself and the n - 1 completed candles before it.
std::vector<double> Closes(const Asset& a, const Interval& iv, int n, int64_t end) {
  std::vector<double> out(static_cast<size_t>(n));
  int64_t boundary = AlignDown(iv, end);
  // An end that is itself a boundary would otherwise be counted twice. Hourly closes ending at
  // 12:35 are 12:35, 12:00, 11:00; ending at 12:00 they are 12:00, 11:00.
  if (boundary == end) boundary -= iv.seconds;
  out[static_cast<size_t>(n - 1)] = PriceAt(a, end);
  for (int j = n - 2; j >= 0; --j) {
    out[static_cast<size_t>(j)] = PriceAt(a, boundary);
    boundary -= iv.seconds;
  }
  return out;
}

}  // namespace

// Fifteen closes give fourteen changes. Plain sums are enough, since dividing both by 14 would
// cancel in the ratio. A gain of 3 against a loss of 1 gives 100 - 100 / 4 = 75.
double Rsi14(const Asset& a, const Interval& iv, int64_t end) {
  auto closes = Closes(a, iv, 15, end);
  double gain = 0, loss = 0;
  for (size_t i = 1; i < closes.size(); ++i) {
    double d = closes[i] - closes[i - 1];
    (d > 0 ? gain : loss) += std::abs(d);
  }
  // Avoids dividing by zero; a series with no change at all also gives 100.
  if (loss == 0) return 100;
  return 100 - 100 / (1 + gain / loss);
}

double Sma(const Asset& a, const Interval& iv, int periods, int64_t end) {
  auto closes = Closes(a, iv, periods, end);
  double sum = 0;
  for (double c : closes) sum += c;
  return sum / periods;
}

// Weights of 2/13 and 2/27 are 2/(n + 1) for 12 and 26 periods. Both averages start at the oldest
// close, and after 60 closes that start keeps about one percent of its weight in the slow one.
double Macd(const Asset& a, const Interval& iv, int64_t end) {
  auto closes = Closes(a, iv, 60, end);
  double fast = closes[0], slow = closes[0];
  for (double c : closes) {
    fast += (c - fast) * 2 / 13;
    slow += (c - slow) * 2 / 27;
  }
  return fast - slow;
}

double PriceChange24h(const Asset& a, int64_t at) { return (PriceAt(a, at) / PriceAt(a, at - kDay) - 1) * 100; }

// Tests one instant a week from the listing on, plus kAnchor, so this is the highest sample and
// peaks between samples are not seen.
AllTimeHigh Ath(const Asset& a) {
  AllTimeHigh best{PriceAt(a, kAnchor), kAnchor};
  for (int64_t t = a.listed; t < kAnchor; t += 7 * kDay) {
    double p = PriceAt(a, t);
    if (p > best.price) best = {p, t};
  }
  // The time is moved to the start of its day, while the price stays that of the sampled instant.
  best.time = AlignDown(DailyInterval(), best.time);
  return best;
}

// ------------------------------------------------------------ formatting

std::string Fixed(double v, int decimals) {
  // The largest double has 309 digits before the point, which leaves room for about 200 decimals.
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string out(buf, res.ptr);
  // Drops the sign when nothing but zeros is left: -0.04 at one decimal is "-0.0" and becomes
  // "0.0", while at two decimals it stays "-0.04".
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string FormatPrice(const Asset& a, double price) { return Fixed(price, a.decimals); }
std::string FormatVolume(const Asset& a, double volume) { return Fixed(volume, a.volume_decimals); }

std::string FormatTime(int64_t unix_seconds) { return Time::FromUnix(unix_seconds).Format(); }

}  // namespace tv::mock
