// OHLCV candles and analytics series: computed per requested position, so a
// page costs the same wherever it lies in the history.
#include <algorithm>

#include "platform/core/strings.h"
#include "tv-mock/lib/endpoints.h"

namespace tv::mock {

namespace {

constexpr int64_t kMaxCandles = 100000;
constexpr int64_t kMaxAnalytics = 5000;

// A catalogue entry (letter case forgiven), else synthetic prices for the name.
Asset Resolve(const Market& m, const std::string& name) {
  // The exact spelling goes first, so an entry whose name is not all upper case can still be
  // found. The last resort gets the name as typed, not the upper-cased form.
  if (auto a = m.Find(name)) return *std::move(a);
  if (auto a = m.Find(Upper(name))) return *std::move(a);
  return m.Lookup(name);
}

// A blank symbol counts as missing. The returned name is trimmed, but its letter case is left for
// Resolve to handle.
Result<std::string> RequiredSymbol(const json::Object& body) {
  auto symbol = StringMember(body, "symbol");
  if (!symbol.ok()) return symbol.error();
  if (!*symbol || TrimSpace(**symbol).empty()) return BadRequest("symbol is required, as in {\"symbol\":\"BTC\"}");
  return std::string(TrimSpace(**symbol));
}

// The candle open times a series covers, newest first unless sorted by
// time ascending.
struct Series {
  // Both ends are aligned open times and both are included. They bound a real range only when
  // total is above zero.
  int64_t newest = 0;
  int64_t oldest = 0;
  int64_t total = 0;
  bool ascending = false;

  // Valid for k from 0 to total - 1. With oldest 3600, newest 10800 and a step of 3600, k = 0
  // gives 10800 by default and 3600 when ascending.
  int64_t At(int64_t k, int64_t step) const { return ascending ? oldest + k * step : newest - k * step; }
};

// Turns the requested range into arithmetic on open times, so no list of candles is ever built.
// `first_open` is the earliest time the caller can serve, and an earlier `from` is raised to it
// without an error.
Result<Series> ReadSeries(const json::Object& body, const Paging& paging, const Interval& iv, int64_t first_open) {
  auto from = TimeMember(body, "from");
  if (!from.ok()) return from.error();
  auto to = TimeMember(body, "to");
  if (!to.ok()) return to.error();
  for (const auto& s : paging.sort) {
    if (s.property != "time") return UnknownSortProperty(s.property, {"time"});
  }
  Series r;
  // Only the first sort entry decides the direction; no sort at all means newest first.
  r.ascending = !paging.sort.empty() && !paging.sort.front().descending;
  // The end is capped at kAnchor before rounding down, so a request reaching into the future stops
  // at the candle that contains kAnchor.
  r.newest = AlignDown(iv, std::min(to->value_or(kAnchor), kAnchor));
  r.oldest = AlignUp(iv, std::max(from->value_or(first_open), first_open));
  // The 1 counts the candle at the far end: 7200 to 18000 in steps of 3600 is 4 candles. A
  // reversed range, or one ending before the first candle, gives 0 and so an empty page.
  r.total = r.newest >= r.oldest ? (r.newest - r.oldest) / iv.seconds + 1 : 0;
  return r;
}

void WriteCandle(json::Writer& w, const Asset& a, const Interval& iv, int64_t open_time) {
  const Candle c = CandleAt(a, iv, open_time);
  w.BeginObject();
  w.Key("symbol");
  w.String(a.name);
  w.Key("time");
  w.String(FormatTime(c.open_time));
  w.Key("open");
  w.String(FormatPrice(a, c.open));
  w.Key("high");
  w.String(FormatPrice(a, c.high));
  w.Key("low");
  w.String(FormatPrice(a, c.low));
  w.Key("close");
  w.String(FormatPrice(a, c.close));
  w.Key("volume");
  w.String(FormatVolume(a, c.volume));
  w.EndObject();
}

}  // namespace

Error HandleOhlcvSnapshot(const Market& m, const Call& call, std::string& out) {
  auto body = ReadBody(call);
  if (!body.ok()) return body.error();
  auto symbols = StringListMember(*body, "symbols");
  if (!symbols.ok()) return symbols.error();
  if (!*symbols || (*symbols)->empty())
    return BadRequest("symbols is required, as in {\"symbols\":[\"BTC\",\"ETH\"]}");
  auto iv = IntervalMember(*body);
  if (!iv.ok()) return iv.error();

  json::Writer w(out);
  w.BeginArray();
  std::vector<std::string> seen;
  for (const auto& s : **symbols) {
    std::string name(TrimSpace(s));
    // Blank names are skipped and repeats written once. The comparison uses the trimmed spelling
    // before Resolve, so "BTC" and " BTC" merge, but "btc" counts as a separate request.
    if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    Asset a = Resolve(m, name);
    // The candle that contains kAnchor, the newest one there is.
    WriteCandle(w, a, **iv, AlignDown(**iv, kAnchor));
  }
  w.EndArray();
  return {};
}

Error HandleOhlcvHistory(const Market& m, const Call& call, std::string& out) {
  auto paging = ReadPaging(call, 100, kMaxCandles);
  if (!paging.ok()) return paging.error();
  auto body = ReadBody(call);
  if (!body.ok()) return body.error();
  auto symbol = RequiredSymbol(*body);
  if (!symbol.ok()) return symbol.error();
  auto iv = IntervalMember(*body);
  if (!iv.ok()) return iv.error();
  const Asset a = Resolve(m, *symbol);
  // The listing time is the lower bound, so no candle opens before the coin was listed.
  auto series = ReadSeries(*body, *paging, **iv, a.listed);
  if (!series.ok()) return series.error();

  // Allows about 170 bytes per candle, so a full page of 100 reserves 17256 bytes up front instead
  // of regrowing the string. Taking the smaller of page size and total keeps a huge page size from
  // reserving memory for a short series.
  out.reserve(static_cast<size_t>(std::min(paging->size, series->total)) * 170 + 256);
  json::Writer w(out);
  WritePage(w, *paging, series->total, [&](json::Writer& w, Slice s) {
    for (int64_t k = s.begin; k < s.end; ++k) WriteCandle(w, a, **iv, series->At(k, (*iv)->seconds));
  });
  return {};
}

// ------------------------------------------------------------ analytics

namespace {

void WriteLevels(json::Writer& w, const Asset& a, double close, uint64_t h, bool supports) {
  // NONE is repeated to weight the draw: three of the five entries mean no crossing.
  static const char* kCross[] = {"NONE", "NONE", "NONE", "CROSSED_UP", "CROSSED_DOWN"};
  w.BeginArray();
  for (int slot = 1; slot <= 3; ++slot) {
    // The offset of 16 gives the resistances other hash inputs than the supports, h + 17 to h + 19
    // against h + 1 to h + 3, so the two sides do not mirror each other.
    const uint64_t g = Mix(h + static_cast<uint64_t>(slot) + (supports ? 0 : 16));
    w.BeginObject();
    w.Key("slot");
    w.Int(slot);
    w.Key("price");
    // The farthest slot is often empty: no level found within reach.
    if (slot == 3 && g % 3 == 0) {
      // The slot is still written, with a null price, so each side always has three entries.
      w.Null();
    } else {
      // The distance grows with the slot number. At volatility 1, slot 2 and a unit draw of 0.5
      // the step is 0.05, so a close of 100 gives a support at 95 or a resistance at 105.
      const double step = 0.025 * a.volatility * slot * (0.8 + 0.4 * Unit(g));
      w.String(FormatPrice(a, close * (supports ? 1 - step : 1 + step)));
    }
    w.Key("cross");
    w.String(kCross[Mix(g + 1) % std::size(kCross)]);
    w.EndObject();
  }
  w.EndArray();
}

// Expects a type the caller has already checked; any other would yield an object with just the
// symbol and time.
void WriteAnalytics(json::Writer& w, const Asset& a, const Interval& iv, std::string_view type, int64_t open) {
  // The newest candle may still be open, so its end is capped at kAnchor and indicators never read
  // prices beyond it.
  const int64_t end = std::min(open + iv.seconds, kAnchor);
  w.BeginObject();
  w.Key("symbol");
  w.String(a.name);
  w.Key("time");
  w.String(FormatTime(open));
  if (type == "RSI14") {
    w.Key("value");
    w.String(Fixed(Rsi14(a, iv, end), 2));
  } else if (type == "SMA50") {
    w.Key("value");
    w.String(FormatPrice(a, Sma(a, iv, 50, end)));
  } else if (type == "MACD") {
    w.Key("value");
    w.String(FormatPrice(a, Macd(a, iv, end)));
  } else if (type == "VOLUME") {
    w.Key("value");
    w.String(FormatVolume(a, CandleAt(a, iv, open).volume));
  } else if (type == "TREND") {
    const double price = PriceAt(a, end), sma = Sma(a, iv, 20, end);
    w.Key("nonNumericalValue");
    // A band of 2% on either side counts as sideways: with an average of 100, a price must exceed
    // 102 or fall below 98 to show a trend.
    w.String(price > sma * 1.02 ? "UPTREND" : (price < sma * 0.98 ? "DOWNTREND" : "SIDEWAYS"));
  } else if (type == "SUPPORT_RESISTANCE") {
    const uint64_t h = Mix(a.seed ^ static_cast<uint64_t>(open));
    // Levels are not computed for every candle.
    if (h % 5 != 0) {
      // Reached for about four candles in five. The others still appear with symbol and time, so
      // the page keeps the length its total promises.
      const double close = PriceAt(a, end);
      w.Key("supportResistance");
      w.BeginObject();
      w.Key("candleEnd");
      w.String(FormatTime(end));
      w.Key("supports");
      WriteLevels(w, a, close, h, true);
      w.Key("resistances");
      WriteLevels(w, a, close, h, false);
      w.EndObject();
    }
  }
  w.EndObject();
}

}  // namespace

Error HandleAnalyticsSearch(const Market& m, const Call& call, std::string& out) {
  auto paging = ReadPaging(call, 20, kMaxAnalytics);
  if (!paging.ok()) return paging.error();
  auto body = ReadBody(call);
  if (!body.ok()) return body.error();
  auto symbol = RequiredSymbol(*body);
  if (!symbol.ok()) return symbol.error();
  auto type = StringMember(*body, "analyticsType");
  if (!type.ok()) return type.error();
  // The list of ids is collected before the type is checked because both error messages below
  // quote it.
  std::string known;
  bool found = false;
  for (const auto& t : AnalyticsTypeTable()) {
    known += (known.empty() ? "" : ", ") + std::string(t.id);
    found = found || (*type && **type == t.id);
  }
  if (!*type) return BadRequest("analyticsType is required; use one of " + known);
  if (!found) return BadRequest("unknown analyticsType " + Quote(**type) + "; use one of " + known);
  auto iv = IntervalMember(*body);
  if (!iv.ok()) return iv.error();
  const Asset a = Resolve(m, *symbol);
  // Indicators need some history before their first value.
  auto series = ReadSeries(*body, *paging, **iv, AlignUp(**iv, a.listed) + 60 * (*iv)->seconds);
  // A coin with fewer than 60 candles since listing gets a total of 0 and an empty page. On daily
  // candles, one listed 30 days before kAnchor has no analytics yet, though its candle history is
  // available.
  if (!series.ok()) return series.error();

  json::Writer w(out);
  WritePage(w, *paging, series->total, [&](json::Writer& w, Slice s) {
    for (int64_t k = s.begin; k < s.end; ++k) WriteAnalytics(w, a, **iv, **type, series->At(k, (*iv)->seconds));
  });
  return {};
}

}  // namespace tv::mock
