// Screener searches, presets and chart patterns.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/strings.h"
#include "tv-mock/lib/endpoints.h"

namespace tv::mock {

namespace {

// Passed to ReadPaging as the largest page size; a larger request is cut to this, not refused.
constexpr int64_t kMaxPage = 5000;

// The screener's display fields: the keys of "additionalData".
struct Metric {
  // One id serves as displayType value, as member name in "additionalData" and as sort property.
  std::string_view id;
  std::string_view friendly_name;
};

// Every id needs its own branch in MetricValue. Without one the field would pass the displayType
// check and then be missing from every row, and sorting by it would leave all rows tied.
const Metric kMetrics[] = {
    {"marketCap", "Market cap (USD)"},
    {"volume24h", "24h volume (USD)"},
    {"priceChange24h", "24h price change (%)"},
    {"rsi", "RSI (14)"},
    {"macd", "MACD (12, 26)"},
    {"sma50", "Simple moving average (50)"},
    {"athPrice", "All-time high (USD)"},
    {"athDate", "All-time high date"},
    {"percentDownFromAth", "Down from all-time high (%)"},
    {"circulatingSupply", "Circulating supply"},
    {"totalSupplyRaw", "Total supply (base units)"},
    {"exchange", "Main exchange"},
    {"listedSince", "Listed since"},
};

// Used by ReadDisplay when the request names no field.
const std::vector<std::string> kDefaultDisplay = {"marketCap", "volume24h", "priceChange24h", "rsi",
                                                  "totalSupplyRaw"};

bool KnownMetric(std::string_view id) {
  return std::any_of(std::begin(kMetrics), std::end(kMetrics), [&](const Metric& m) { return m.id == id; });
}

// One display value; nullopt where it has no meaning (a forex pair has no
// market cap). Numbers are literal text so their digits go out as written.
std::optional<json::Value> MetricValue(std::string_view id, const Asset& a, const Interval& iv) {
  // A supply of zero means there is no supply figure, which removes both marketCap and
  // circulatingSupply.
  const bool has_supply = a.supply > 0;
  if (id == "marketCap") {
    if (!has_supply) return std::nullopt;
    return json::Value::Literal(Fixed(a.price * a.supply, 0));
  }
  if (id == "volume24h") {
    if (a.asset_class == AssetClass::Forex) return std::nullopt;
    // The daily volume is held in units of the asset, so the price turns it into money.
    return json::Value::Literal(Fixed(a.daily_volume * a.price, 2));
  }
  if (id == "priceChange24h") return json::Value::Literal(Fixed(PriceChange24h(a), 2));
  if (id == "rsi") return json::Value::Literal(Fixed(Rsi14(a, iv), 3));
  // MACD, like the average and the all-time high, is an amount in the asset's price, so it takes
  // the asset's own price format and not a fixed number of decimals.
  if (id == "macd") return json::Value::Literal(FormatPrice(a, Macd(a, iv)));
  if (id == "sma50") return json::Value::Literal(FormatPrice(a, Sma(a, iv, 50)));
  if (id == "athPrice") return json::Value::Literal(FormatPrice(a, Ath(a).price));
  if (id == "athDate") return json::Value(FormatTime(Ath(a).time));
  if (id == "percentDownFromAth") {
    double ath = Ath(a).price;
    // Measured against the high, not the current price: a high of 200 and a price of 150 give 25.
    return json::Value::Literal(Fixed((ath - a.price) / ath * 100, 2));
  }
  if (id == "circulatingSupply") {
    if (!has_supply) return std::nullopt;
    return json::Value::Literal(Fixed(a.supply, 0));
  }
  if (id == "totalSupplyRaw") {
    if (a.total_supply_raw.empty()) return std::nullopt;
    // The count stays text from the asset to the answer. Base units can pass 2^53, above which a
    // double can no longer hold every whole number.
    return json::Value::Literal(a.total_supply_raw);
  }
  if (id == "exchange") return json::Value(a.exchange);
  if (id == "listedSince") return json::Value(FormatTime(a.listed));
  return std::nullopt;
}

// "displayType": a list of field ids (or one comma-separated text).
Result<std::vector<std::string>> ReadDisplay(const json::Object& body) {
  // Duplicates are kept and the order is the request's, which is also the order of the members in
  // each row.
  std::vector<std::string> ids;
  const json::Value* v = body.find("displayType");
  // "rsi, macd," gives rsi and macd: the parts are trimmed and empty ones dropped.
  if (v && v->is_string()) {
    for (auto& part : Split(v->as_string(), ',')) {
      std::string t(TrimSpace(part));
      if (!t.empty()) ids.push_back(t);
    }
  } else {
    // Everything that is not a text ends up here, including an absent member, which gives no list,
    // and a wrong type, which gives the error.
    auto list = StringListMember(body, "displayType");
    if (!list.ok()) return list.error();
    if (*list) ids = **list;
  }
  // One unknown id refuses the whole request, so a misspelt field is not silently missing from the
  // rows.
  for (const auto& id : ids) {
    if (!KnownMetric(id))
      return BadRequest("unknown displayType " + Quote(id) + "; GET /api/v2/public/screener-data/value-types lists them");
  }
  // Reached by an absent member, an empty list and a text of nothing but commas alike.
  if (ids.empty()) ids = kDefaultDisplay;
  return ids;
}

void WriteRow(json::Writer& w, const Asset& a, const Interval& iv, const std::vector<std::string>& display) {
  w.BeginObject();
  w.Key("symbol");
  w.String(a.name);
  w.Key("name");
  w.String(a.friendly_name);
  w.Key("lastPrice");
  // The price goes out as a JSON string, while the numeric fields below are JSON numbers.
  w.String(FormatPrice(a, a.price));
  w.Key("additionalData");
  w.BeginObject();
  for (const auto& id : display) {
    // A field without a value is left out, not sent as null, so rows of one page can have
    // different members.
    if (auto v = MetricValue(id, a, iv)) {
      w.Key(id);
      w.Write(*v);
    }
  }
  w.EndObject();
  w.EndObject();
}

// A screener row with the sort keys it was asked for, computed once.
struct Row {
  // Catalogue position, to be resolved with Market::At.
  uint32_t index;
  // Holds one key per requested sort entry, in the same order. It stays empty until SortRows fills
  // it.
  std::vector<SortKey> keys;
};

// Resolves the three fixed row members first and everything else through MetricValue. Each
// property must give one key type for all rows, since a variant compares its alternative before
// its value and would put every number ahead of every text.
SortKey RowKey(std::string_view property, const Asset& a, const Interval& iv) {
  if (property == "symbol") return a.name;
  if (property == "name") return a.friendly_name;
  if (property == "lastPrice") return a.price;
  auto v = MetricValue(property, a, iv);
  // A missing value counts as the lowest number, so such rows come first in ascending order and
  // last in descending order. Only numeric fields can be missing, so the keys of a column stay of
  // one type.
  if (!v) return -std::numeric_limits<double>::infinity();
  if (v->is_string()) return v->as_string();
  return *v->ToDouble();
}

// Checks the properties, computes the keys and hands over to ApplySort. With no sort requested the
// rows keep the order the caller gave them.
Error SortRows(const Market& m, const Interval& iv, const std::vector<SortOrder>& sort, std::vector<Row>& rows) {
  SortKeys<Row> keys;
  static const std::vector<std::string_view> kFixed = {"symbol", "name", "lastPrice"};
  std::vector<std::string_view> sortable(kFixed);
  for (const auto& metric : kMetrics) sortable.push_back(metric.id);
  // All properties are checked before the first key is computed, so a bad one costs no indicator
  // work. The error lists every sortable property; ApplySort would know only those registered in
  // keys.
  for (size_t k = 0; k < sort.size(); ++k) {
    if (std::find(sortable.begin(), sortable.end(), sort[k].property) == sortable.end())
      return UnknownSortProperty(sort[k].property, sortable);
  }
  for (size_t k = 0; k < sort.size(); ++k) {
    // ApplySort asks for both keys in each comparison. Storing them in the row means an indicator
    // such as the RSI is computed once per row and not again for every comparison.
    for (auto& r : rows) r.keys.push_back(RowKey(sort[k].property, m.At(r.index), iv));
    // The lambda captures the column number by value because k changes with the loop. The name is
    // a view into sort, which outlives keys.
    keys.emplace_back(sort[k].property, [k](const Row& r) { return r.keys[k]; });
  }
  return ApplySort(rows, sort, keys);
}

void WriteRowsPage(std::string& out, const Market& m, const Paging& p, const std::vector<Row>& rows,
                   const Interval& iv, const std::vector<std::string>& display) {
  json::Writer w(out);
  // The total is the count of all rows, while only those in the slice are written, so display
  // values are computed for the requested page alone.
  WritePage(w, p, static_cast<int64_t>(rows.size()), [&](json::Writer& w, Slice s) {
    for (int64_t i = s.begin; i < s.end; ++i) WriteRow(w, m.At(rows[static_cast<size_t>(i)].index), iv, display);
  });
}

}  // namespace

// Lists the ids that displayType accepts, from the same table that ReadDisplay checks against.
Error HandleValueTypes(const Market&, const Call&, std::string& out) {
  json::Writer w(out);
  w.BeginArray();
  for (const auto& m : kMetrics) {
    w.BeginObject();
    w.Key("id");
    w.String(m.id);
    w.Key("friendlyName");
    w.String(m.friendly_name);
    w.EndObject();
  }
  w.EndArray();
  return {};
}

// Reads and checks all input first, then picks assets, filters, sorts and writes. Nothing is
// written to out before the last check has passed, so an error never follows a partial answer.
Error HandleScreenerSearch(const Market& m, const Call& call, std::string& out) {
  auto paging = ReadPaging(call, 20, kMaxPage);
  if (!paging.ok()) return paging.error();
  auto body = ReadBody(call);
  if (!body.ok()) return body.error();
  auto iv = IntervalMember(*body);
  if (!iv.ok()) return iv.error();
  auto display = ReadDisplay(*body);
  if (!display.ok()) return display.error();
  auto symbols = StringListMember(*body, "symbols");
  if (!symbols.ok()) return symbols.error();
  auto min_cap = NumberMember(*body, "minimumMarketCapValue");
  if (!min_cap.ok()) return min_cap.error();
  // The value is only checked and does not influence the rows. Comparing with the floor accepts 3
  // and 3.0 but refuses 2.5.
  if (const json::Value* lb = body->find("supportResistanceLookBackIntervals")) {
    auto n = lb->ToDouble();
    if (!lb->is_number() || !n || *n != std::floor(*n) || *n < 1 || *n > 5)
      return BadRequest("supportResistanceLookBackIntervals must be an integer from 1 to 5");
  }

  // The universe: the named symbols (any asset class, unknown names skipped),
  // else every coin.
  std::vector<uint32_t> picked;
  // An empty list differs from an absent one: it selects nothing, while leaving the member out
  // selects every coin.
  if (*symbols) {
    for (const auto& s : **symbols) {
      // The name as written is tried first, so a catalogue name with small letters can still be
      // found; upper case is the second attempt.
      auto idx = m.IndexOf(s);
      if (!idx) idx = m.IndexOf(Upper(s));
      if (idx) picked.push_back(static_cast<uint32_t>(*idx));
    }
    // "btc" and "BTC" may resolve to the same position, and unique removes only neighbours, so the
    // sort must come first. It also puts the rows in catalogue order, whatever order the request
    // used.
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
  } else {
    picked = m.coins();
  }

  std::vector<Row> rows;
  rows.reserve(picked.size());
  for (uint32_t i : picked) {
    // With a minimum given, even 0, assets without a supply drop out, because they have no market
    // cap to compare.
    if (*min_cap) {
      const Asset a = m.At(i);
      if (!(a.supply > 0 && a.price * a.supply >= **min_cap)) continue;
    }
    rows.push_back({i, {}});
  }
  if (Error e = SortRows(m, **iv, paging->sort, rows)) return e;
  WriteRowsPage(out, m, *paging, rows, **iv, *display);
  return {};
}

Error HandlePresetFilter(const Market& m, const Call& call, std::string& out) {
  auto paging = ReadPaging(call, 20, kMaxPage);
  if (!paging.ok()) return paging.error();
  auto body = ReadBody(call);
  if (!body.ok()) return body.error();
  auto preset = StringMember(*body, "presetFilterType");
  if (!preset.ok()) return preset.error();
  auto iv = IntervalMember(*body);
  if (!iv.ok()) return iv.error();
  auto display = ReadDisplay(*body);
  if (!display.ok()) return display.error();

  // Each preset keeps some coins and ranks them by one value.
  struct Preset {
    std::string_view id;
    // MetricValue must give a number for this id on every coin, since the ranking dereferences the
    // result unchecked. The exception is listedSince, which the ranking reads straight from the
    // asset.
    std::string_view metric;
    bool descending;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*keep)(double);
  };
  static const Preset kPresets[] = {
      {"TOP_GAINERS", "priceChange24h", true, [](double v) { return v > 0; }},
      {"TOP_LOSERS", "priceChange24h", false, [](double v) { return v < 0; }},
      {"OVERSOLD", "rsi", false, [](double v) { return v < 30; }},
      {"OVERBOUGHT", "rsi", true, [](double v) { return v > 70; }},
      {"HIGH_VOLUME", "volume24h", true, [](double) { return true; }},
      {"NEW_LISTINGS", "listedSince", true, [](double v) { return v >= static_cast<double>(kAnchor - 730 * kDay); }},
  };
  const Preset* chosen = nullptr;
  std::string known;
  // The loop runs to the end even after a match, because it also collects the list of names for
  // the error messages.
  for (const auto& p : kPresets) {
    if (*preset && **preset == p.id) chosen = &p;
    known += (known.empty() ? "" : ", ") + std::string(p.id);
  }
  // An absent preset and an unknown one get separate messages; both name the valid choices.
  if (!*preset) return BadRequest("presetFilterType is required; use one of " + known);
  if (!chosen) return BadRequest("unknown presetFilterType " + Quote(**preset) + "; use one of " + known);

  struct Ranked {
    uint32_t index;
    double value;
  };
  std::vector<Ranked> ranked;
  for (uint32_t i : m.coins()) {
    const Asset a = m.At(i);
    // MetricValue gives the listing date as text, so the raw seconds are used for it. The other
    // metrics come back as already rounded numbers, and keep sees those: a change of 0.004 percent
    // becomes 0.00 and is not a gainer.
    double v = chosen->metric == "listedSince" ? static_cast<double>(a.listed)
                                               : *MetricValue(chosen->metric, a, **iv)->ToDouble();
    if (chosen->keep(v)) ranked.push_back({i, v});
  }
  // Being stable, the sort leaves coins with equal values in the order of m.coins().
  std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& x, const Ranked& y) {
    return chosen->descending ? x.value > y.value : x.value < y.value;
  });
  std::vector<Row> rows;
  rows.reserve(ranked.size());
  for (const auto& r : ranked) rows.push_back({r.index, {}});
  // A requested sort overrides the preset's ranking, which then only settles ties. Without one the
  // ranking stands.
  if (Error e = SortRows(m, **iv, paging->sort, rows)) return e;
  WriteRowsPage(out, m, *paging, rows, **iv, *display);
  return {};
}

// ------------------------------------------------------------ chart patterns

namespace {

struct PatternKind {
  std::string_view type;
  std::string_view name;
  // WritePattern compares this text to choose the side of the breakout and whether there is a
  // target.
  std::string_view direction;
};

// AllPatterns picks a row by hash modulo the table size, so adding, removing or moving a row
// changes the kind of existing patterns.
const PatternKind kPatternKinds[] = {
    {"ASCENDING_TRIANGLE", "Ascending triangle", "BULLISH"},
    {"DESCENDING_TRIANGLE", "Descending triangle", "BEARISH"},
    {"HEAD_AND_SHOULDERS", "Head and shoulders", "BEARISH"},
    {"INVERSE_HEAD_AND_SHOULDERS", "Inverse head and shoulders", "BULLISH"},
    {"DOUBLE_BOTTOM", "Double bottom", "BULLISH"},
    {"DOUBLE_TOP", "Double top", "BEARISH"},
    {"BULL_FLAG", "Bull flag", "BULLISH"},
    {"FALLING_WEDGE", "Falling wedge", "BULLISH"},
    {"RISING_WEDGE", "Rising wedge", "BEARISH"},
    {"SYMMETRICAL_TRIANGLE", "Symmetrical triangle", "NEUTRAL"},
};

struct Pattern {
  int64_t id;
  // The three pointers refer to the market's built-in assets, the interval table and
  // kPatternKinds; the pattern owns none of them.
  const Asset* asset;
  const Interval* interval;
  const PatternKind* kind;
  std::string stage;
  // Kept as the text that is sent, and parsed back to a number only for sorting.
  std::string confidence;
  int64_t completion;
  int64_t start, end, detected;
};

// Derives every pattern from hashes of the asset seed and the interval id, relative to kAnchor.
// Nothing is stored, yet each request sees the same patterns under the same ids.
std::vector<Pattern> AllPatterns(const Market& m) {
  std::vector<Pattern> out;
  const auto coins = CoveredCoins(m, 15);
  for (size_t c = 0; c < coins.size(); ++c) {
    const Asset* a = coins[c];
    for (size_t v = 0; v < Intervals().size(); ++v) {
      const Interval& iv = Intervals()[v];
      const uint64_t h = Mix(a->seed ^ Hash(iv.id));
      // Gives 0, 1 or 2 patterns for each pair of coin and interval.
      const int count = static_cast<int>(h % 3);
      for (int k = 0; k < count; ++k) {
        const uint64_t g = Mix(h + static_cast<uint64_t>(k) * 7919);
        Pattern p;
        // Coin 2, interval 3 and pattern 1 give 310000 + 200 + 30 + 1 = 310231. The interval has
        // one decimal digit, so ids stay unique only with at most ten intervals.
        p.id = 310000 + static_cast<int64_t>(c * 100 + v * 10 + static_cast<size_t>(k));
        p.asset = a;
        p.interval = &iv;
        p.kind = &kPatternKinds[g % std::size(kPatternKinds)];
        // Lies 0 to 19 whole intervals before the interval that contains the anchor, so it falls
        // on an interval boundary.
        p.detected = AlignDown(iv, kAnchor) - static_cast<int64_t>(Mix(g + 1) % 20) * iv.seconds;
        p.end = p.detected;
        // The pattern spans 20 to 59 intervals. A remainder of 5 on an hourly chart gives 25
        // hours.
        p.start = p.end - (20 + static_cast<int64_t>(Mix(g + 2) % 40)) * iv.seconds;
        static const char* kStages[] = {"FORMING", "BREAKOUT", "CONFIRMED"};
        p.stage = kStages[Mix(g + 3) % 3];
        // A forming pattern is 40 to 95 percent complete; the later stages are at 100. The stage
        // must therefore be set first.
        p.completion = p.stage == "FORMING" ? 40 + static_cast<int64_t>(Mix(g + 4) % 56) : 100;
        p.confidence = Fixed(0.55 + 0.4 * Unit(Mix(g + 5)), 2);
        out.push_back(std::move(p));
      }
    }
  }
  // Newest first is the order clients get when they ask for no sort.
  std::stable_sort(out.begin(), out.end(), [](const Pattern& x, const Pattern& y) { return x.detected > y.detected; });
  return out;
}

void WritePattern(json::Writer& w, const Pattern& p) {
  const Asset& a = *p.asset;
  const double at = PriceAt(a, p.detected);
  // With a volatility of 1 and a price of 100, a bullish pattern breaks out at 100.5 and aims for
  // 104, a bearish one at 99.5 and 96.
  const double move = 0.02 * a.volatility;
  // A neutral pattern counts as not up, so its breakout price lies below the price at detection.
  const bool up = p.kind->direction == "BULLISH";
  w.BeginObject();
  w.Key("id");
  w.Int(p.id);
  w.Key("symbol");
  w.String(a.name);
  w.Key("symbolName");
  w.String(a.friendly_name);
  w.Key("timeInterval");
  w.String(p.interval->id);
  w.Key("patternType");
  w.String(p.kind->type);
  w.Key("patternName");
  w.String(p.kind->name);
  w.Key("direction");
  w.String(p.kind->direction);
  w.Key("stage");
  w.String(p.stage);
  w.Key("confidence");
  w.NumberLiteral(p.confidence);
  w.Key("completionPercent");
  w.Int(p.completion);
  w.Key("startTime");
  w.String(FormatTime(p.start));
  w.Key("endTime");
  w.String(FormatTime(p.end));
  w.Key("detectedAt");
  w.String(FormatTime(p.detected));
  w.Key("breakoutPrice");
  w.NumberLiteral(FormatPrice(a, at * (up ? 1 + move / 4 : 1 - move / 4)));
  w.Key("targetPrice");
  // A neutral pattern has no target, but the member stays, as null.
  if (p.kind->direction == "NEUTRAL") w.Null();
  else w.NumberLiteral(FormatPrice(a, at * (up ? 1 + 2 * move : 1 - 2 * move)));
  w.EndObject();
}

}  // namespace

Error HandlePatternsSearch(const Market& m, const Call& call, std::string& out) {
  auto paging = ReadPaging(call, 20, kMaxPage);
  if (!paging.ok()) return paging.error();
  auto body = ReadBody(call);
  if (!body.ok()) return body.error();
  auto symbol = StringMember(*body, "symbol");
  if (!symbol.ok()) return symbol.error();
  auto interval = StringMember(*body, "timeInterval");
  if (!interval.ok()) return interval.error();
  const Interval* iv = nullptr;
  // IntervalMember answers DAILY for an absent member, which would hide all other intervals. It is
  // therefore called only when a value was given; otherwise iv stays null and nothing is filtered.
  if (*interval) {
    auto found = IntervalMember(*body);
    if (!found.ok()) return found.error();
    iv = *found;
  }

  std::vector<Pattern> matches;
  for (auto& p : AllPatterns(m)) {
    // An unknown symbol matches nothing and gives an empty page, not an error.
    if (*symbol && p.asset->name != Upper(**symbol)) continue;
    // Comparing addresses works because both pointers refer to entries of the one interval table.
    if (iv && p.interval != iv) continue;
    matches.push_back(std::move(p));
  }
  // The keys are computed during the comparisons, unlike in SortRows, since they only read fields
  // of the pattern.
  SortKeys<Pattern> keys = {
      {"detectedAt", [](const Pattern& p) { return SortKey(static_cast<double>(p.detected)); }},
      {"symbol", [](const Pattern& p) { return SortKey(p.asset->name); }},
      {"confidence", [](const Pattern& p) { return SortKey(std::stod(p.confidence)); }},
  };
  if (Error e = ApplySort(matches, paging->sort, keys)) return e;
  json::Writer w(out);
  WritePage(w, *paging, static_cast<int64_t>(matches.size()), [&](json::Writer& w, Slice s) {
    for (int64_t i = s.begin; i < s.end; ++i) WritePattern(w, matches[static_cast<size_t>(i)]);
  });
  return {};
}

}  // namespace tv::mock
