// The four screens: their titles, chart settings and page loaders, which
// turn one page of service records into browser rows.
#include <cstdio>

#include "platform/core/strings.h"
#include "tui/browser.h"
#include "platform/ui/inert.h"

namespace tv::tui {
namespace {

// Works on its own copy of the paging: a size of zero or less becomes 50, and the caller's value
// stays as it was.
tervano::Paging Sized(tervano::Paging p) {
  if (p.Size <= 0) p.Size = 50;
  return p;
}

// The Civil fields of a time in the zone it carries.
struct Civil {
  int64_t y;
  unsigned mo, d;
  int h, mi, s;
};
// Adds the offset first, so that the split into days and seconds of the day yields local fields
// rather than UTC ones.
Civil CivilOf(const Time& t) {
  int64_t local = t.unix_seconds + t.offset_seconds;
  // Division in C++ rounds toward zero, so negative times are shifted to round down. For local =
  // -1, (-1 - 86399) / 86400 gives day -1 and secs becomes 86399, that is 23:59:59 on the day
  // before the epoch. Without the shift secs would be negative.
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t secs = local - days * 86400;
  Civil c{};
  CivilFromDays(days, c.y, c.mo, c.d);
  c.h = static_cast<int>(secs / 3600);
  c.mi = static_cast<int>(secs / 60 % 60);
  c.s = static_cast<int>(secs % 60);
  return c;
}

}  // namespace

// YYYY-MM-DD HH:MM in the time's own zone.
std::string FormatDateTime(const Time& t) {
  Civil c = CivilOf(t);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d", static_cast<long long>(c.y), c.mo, c.d, c.h, c.mi);
  return buf;
}

// YYYY-MM-DD HH:MM:SS and the zone: UTC, or the offset such as +0200.
std::string FormatFullDateTime(const Time& t) {
  Civil c = CivilOf(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d ", static_cast<long long>(c.y), c.mo, c.d, c.h,
                c.mi, c.s);
  std::string out = buf;
  if (t.offset_seconds == 0) return out + "UTC";
  // The sign is printed apart from the magnitude, because the hours alone would lose it for
  // offsets under an hour. An offset of -1800 gives o = 1800 and the text "-0030"; 19800 gives
  // "+0530".
  int o = t.offset_seconds < 0 ? -t.offset_seconds : t.offset_seconds;
  std::snprintf(buf, sizeof buf, "%c%02d%02d", t.offset_seconds < 0 ? '-' : '+', o / 3600, o / 60 % 60);
  return out + buf;
}

namespace {

// A JSON value's default text form: texts as they are, numbers as received,
// lists "[a b]", objects "map[k:v]".
std::string DefaultText(const json::Value& v, bool nested = false) {
  // Recurses through lists and objects with nested set, which matters for null alone: empty as a
  // whole value, "<nil>" inside a container so that its place stays visible. A list of true, null
  // and the text a b comes out as "[true <nil> a b]"; texts are not quoted, so the result is for
  // reading and cannot be parsed back.
  switch (v.kind()) {
    case json::Kind::Null:
      return nested ? "<nil>" : "";
    case json::Kind::Bool:
      return v.as_bool() ? "true" : "false";
    case json::Kind::Number:
    case json::Kind::Double:
    case json::Kind::Int:
      return v.NumberText();
    case json::Kind::String:
    case json::Kind::Raw:
      return v.as_string();
    case json::Kind::Array: {
      std::string out = "[";
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out += ' ';
        first = false;
        out += DefaultText(e, true);
      }
      return out + "]";
    }
    case json::Kind::Object: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, e] : v.as_object()) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + DefaultText(e, true);
      }
      return out + "]";
    }
  }
  return {};
}

// A row with every shown text made inert.
browserItem MakeItem(std::string title, std::string description, std::string filterValue, std::string symbol,
                     std::map<std::string, std::string> details) {
  browserItem it;
  it.title = ui::InertText(title);
  it.description = ui::InertText(description);
  it.filterValue = ui::InertText(filterValue);
  // The symbol skips InertText because it must go back to the service unchanged. For display, use
  // the title or the details, which have been through it.
  it.symbol = std::move(symbol);
  // emplace does not overwrite: if two keys become equal once inert, the first in map order stays
  // and the later one is dropped.
  for (auto& [k, v] : details) it.details.emplace(ui::InertText(k), ui::InertText(v));
  return it;
}

// Calls row once per record, in the order received, and copies the page counters as they are. With
// no Content the page has no Items but still carries its counters.
template <class T, class Row>
browserPage PageOf(const tervano::Page<T>& p, Row row) {
  browserPage out;
  if (p.Content) {
    out.Items.reserve(p.Content->size());
    for (const auto& rec : *p.Content) out.Items.push_back(row(rec));
  }
  out.Page = p.Number;
  out.TotalPages = p.TotalPages;
  out.TotalElements = p.TotalElements;
  out.NumberOfElements = p.NumberOfElements;
  out.First = p.First;
  out.Last = p.Last;
  return out;
}

// "symbol" seeds a one-element "symbols" in a copy of the filter.
json::Object SeedSymbol(const json::Object& filter) {
  json::Object f = filter;
  const json::Value* s = f.find("symbol");
  // A missing, empty or non-text symbol leaves the filter as it came. Otherwise {"symbol": "ABC"}
  // turns into {"symbols": ["ABC"]}, with the other members kept.
  if (s && s->is_string() && !s->as_string().empty()) {
    // s points into f, so its text has to be copied into the list before erase removes the member.
    json::Array list{json::Value(s->as_string())};
    f.erase("symbol");
    f.set("symbols", json::Value(std::move(list)));
  }
  return f;
}

}  // namespace

// Like the other loaders, passes a failed request's error on unchanged and otherwise maps the
// records through PageOf. The filter goes out with its symbol rewritten by SeedSymbol.
Result<browserPage> loadMarkets(const Context& ctx, const tervano::Client& c, const json::Object& filter,
                                const tervano::Paging& paging) {
  json::Object f = SeedSymbol(filter);
  auto page = c.MarketsSearch(ctx, Sized(paging), f);
  if (!page.ok()) return page.error();
  return PageOf(*page, [](const tervano::ScreenerSearchResult& r) {
    std::map<std::string, std::string> d{{"symbol", r.Symbol}, {"name", r.Name}, {"lastPrice", r.LastPrice}};
    if (r.AdditionalData) {
      // Assignment lets additional data replace the three seeded details: an extra member named
      // "lastPrice" changes the detail line, while the row's description below still shows
      // r.LastPrice.
      for (const auto& [k, v] : *r.AdditionalData) d[k] = DefaultText(v);
    }
    // The third argument is the text the list's search runs over, so a row can be found by name or
    // by symbol.
    return MakeItem(r.Name + " (" + r.Symbol + ")", "Last price " + r.LastPrice, r.Name + " " + r.Symbol, r.Symbol,
                    std::move(d));
  });
}

Result<browserPage> loadSignals(const Context& ctx, const tervano::Client& c, const json::Object& filter,
                                const tervano::Paging& paging) {
  json::Object f = SeedSymbol(filter);
  // The body takes over f, which is a copy made by SeedSymbol; the caller's filter is untouched
  // and can serve for the next page.
  auto page = c.SignalsSearch(ctx, Sized(paging), tervano::RequestBody(std::move(f)));
  if (!page.ok()) return page.error();
  return PageOf(*page, [](const tervano::SignalFeedItem& r) {
    std::string dir = r.DirectionLabel();
    // The description has the short time without a zone, to fit one line; the timestamp detail
    // carries seconds and zone. The search text adds the signal key and symbol name, so a search
    // can match a row on words its title and description do not show.
    return MakeItem(r.Symbol + " " + r.SignalName, dir + " | " + r.LastPrice + " | " + FormatDateTime(r.Timestamp),
                    r.Symbol + " " + r.SymbolName + " " + r.SignalKey + " " + r.SignalName, r.Symbol,
                    {{"timestamp", FormatFullDateTime(r.Timestamp)},
                     {"direction", dir},
                     {"bullish", r.BullishText()},
                     {"signalKey", r.SignalKey},
                     {"signalName", r.SignalName},
                     {"symbol", r.Symbol},
                     {"symbolName", r.SymbolName},
                     {"lastPrice", r.LastPrice},
                     {"priceChange", r.PriceChange},
                     {"marketCap", r.MarketCap}});
  });
}

Result<browserPage> loadTechnicalAnalysis(const Context& ctx, const tervano::Client& c, const json::Object& filter,
                                          const tervano::Paging& paging) {
  std::string symbol;
  // Of the whole filter, this request uses the symbol alone, as an argument of its own; other
  // members have no effect here. A missing or non-text symbol sends an empty string.
  if (const json::Value* s = filter.find("symbol"); s && s->is_string()) symbol = s->as_string();
  auto page = c.TechnicalAnalysis(ctx, Sized(paging), symbol);
  if (!page.ok()) return page.error();
  return PageOf(*page, [](const tervano::TechnicalAnalysisSummary& r) {
    return MakeItem(r.FriendlyName + " (" + r.Symbol + ")", r.NearTermOutlook + " | " + r.PatternType,
                    r.Symbol + " " + r.FriendlyName + " " + r.PatternType + " " + r.Description, r.Symbol,
                    {{"symbol", r.Symbol},
                     {"friendlyName", r.FriendlyName},
                     {"updatedDate", FormatFullDateTime(r.UpdatedDate)},
                     {"nearTermOutlook", r.NearTermOutlook},
                     {"patternType", r.PatternType},
                     {"patternStage", r.PatternStage},
                     {"description", r.Description},
                     {"imgChartUrl", r.ImgChartURL},
                     {"imgChartUrlDark", r.ImgChartURLDark},
                     {"logoUrl", r.LogoURL}});
  });
}

Result<browserPage> loadNews(const Context& ctx, const tervano::Client& c, const json::Object& filter,
                             const tervano::Paging& paging) {
  // The filter is sent as given, without SeedSymbol, so a "symbol" member stays a single text
  // here.
  auto page = c.NewsSearch(ctx, Sized(paging), tervano::RequestBody(filter));
  if (!page.ok()) return page.error();
  return PageOf(*page, [](const tervano::NewsSummary& r) {
    // News rows get an empty symbol, the value renderChartBox tests to tell that a row has nothing
    // to chart. The content is part of the search text, so a search reaches the body of an article
    // as well as its headline.
    return MakeItem(r.Title, r.SourceName + " | " + FormatDateTime(r.Timestamp),
                    r.Title + " " + r.SourceName + " " + r.Content, "",
                    {{"messageId", std::to_string(r.MessageID)},
                     {"sourceId", std::to_string(r.SourceID)},
                     {"sourceName", r.SourceName},
                     {"timestamp", FormatFullDateTime(r.Timestamp)},
                     {"url", r.URL},
                     {"content", r.Content}});
  });
}

}  // namespace tv::tui
