#include "app/tables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace tv::app {
namespace {

using Row = std::vector<std::string>;
using Selection = std::vector<std::string>;

template <class>
inline constexpr bool kAlwaysFalse = false;

std::string Decimal(int64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, res.ptr);
}

const char* BoolText(bool b) { return b ? "true" : "false"; }

std::string NonFinite(double d) { return std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf"); }

// The printed form of a value whose JSON encoding failed (only non-finite
// numbers can cause that); containers are shown the way a debugger would.
void AppendDefaultForm(std::string& out, const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Double:
      if (!json::AppendDouble(out, v.as_double())) out += NonFinite(v.as_double());
      return;
    case json::Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.as_array()) {
        if (!first) out += ' ';
        first = false;
        AppendDefaultForm(out, e);
      }
      out += ']';
      return;
    }
    case json::Kind::Object: {
      out += "map[";
      bool first = true;
      for (const auto& [k, e] : v.as_object()) {
        if (!first) out += ' ';
        first = false;
        out += k;
        out += ':';
        AppendDefaultForm(out, e);
      }
      out += ']';
      return;
    }
    case json::Kind::Null: out += "<nil>"; return;
    default: out += stringify(v); return;
  }
}

template <class T>
std::string CompactJSON(const T& v) {
  auto text = json::Marshal(v);
  return text ? std::move(text).value() : std::string();
}

TableData Table(std::vector<std::string> header, std::vector<Row> rows, const Selection& fields) {
  return projectTable(TableData{std::move(header), std::move(rows)}, fields);
}

template <class T, class F>
std::vector<Row> RowsOf(const std::vector<T>& records, F&& row) {
  std::vector<Row> rows;
  rows.reserve(records.size());
  for (const auto& r : records) rows.push_back(row(r));
  return rows;
}

template <class T>
const std::vector<T>& ContentOf(const tervano::Page<T>& page) {
  static const std::vector<T> kNone;
  return page.Content ? *page.Content : kNone;
}

TableData KeyValueTable(const json::Object& obj, const Selection& fields) {
  std::vector<Row> rows;
  rows.reserve(obj.size());
  for (const auto& [k, v] : obj) rows.push_back({k, stringify(v)});
  return Table({"key", "value"}, std::move(rows), fields);
}

Result<TableData> Fallback(const OutputValue& v) {
  auto text = json::Marshal(v, 2);
  if (!text) return Wrap("render table fallback", text.error());
  return TableData{{"json"}, {{std::move(text).value()}}};
}

TableData AnalyticsTable(const tervano::Page<tervano::AnalyticsHistoryData>& page, const Selection& fields) {
  const auto& content = ContentOf(page);
  bool withSR =
      std::any_of(content.begin(), content.end(), [](const auto& d) { return d.SupportResistance.has_value(); });
  std::vector<std::string> header{"symbol", "time", "value", "nonNumericalValue"};
  if (withSR) header.push_back("supportResistance");
  auto rows = RowsOf(content, [&](const tervano::AnalyticsHistoryData& d) {
    Row row{d.Symbol, timestampCell(d.Time), d.Value, d.NonNumericalValue};
    if (withSR) row.push_back(stringify(d.SupportResistance));
    return row;
  });
  return Table(std::move(header), std::move(rows), fields);
}

}  // namespace

std::string timestampCell(const Time& t) { return t.FormatSeconds(); }

std::string counter(const std::optional<int64_t>& n) { return n ? Decimal(*n) : std::string(); }

std::string stringify(std::string_view s) { return std::string(s); }

std::string stringify(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return {};
    case json::Kind::String:
    case json::Kind::Number: return v.as_string();
    case json::Kind::Int: return Decimal(v.as_int());
    case json::Kind::Bool: return BoolText(v.as_bool());
    case json::Kind::Double: {
      std::string out;
      if (!json::AppendDouble(out, v.as_double())) return NonFinite(v.as_double());
      return out;
    }
    default: break;
  }
  auto text = json::Marshal(v);
  if (text) return std::move(text).value();
  std::string out;
  AppendDefaultForm(out, v);
  return out;
}

std::string stringify(const json::Object& v) {
  auto text = json::Marshal(v);
  if (text) return std::move(text).value();
  std::string out;
  AppendDefaultForm(out, json::Value(v));
  return out;
}

std::string stringify(const std::optional<std::map<std::string, std::string>>& m) {
  // A missing map is still a value of its own kind: it prints as null.
  return m ? CompactJSON(*m) : std::string("null");
}

std::string stringify(const std::optional<tervano::SupportResistance>& sr) {
  return sr ? CompactJSON(*sr) : std::string();
}

TableData projectTable(TableData t, const std::vector<std::string>& fields) {
  if (fields.empty()) return t;
  std::unordered_map<std::string_view, size_t> index;
  for (size_t i = 0; i < t.header.size(); ++i) index[t.header[i]] = i;  // a later duplicate wins
  std::vector<std::string> header;
  std::vector<size_t> chosen;
  for (const auto& name : fields) {
    auto it = index.find(name);
    if (it == index.end()) continue;
    header.push_back(name);
    chosen.push_back(it->second);
  }
  if (chosen.empty()) return t;
  for (auto& row : t.rows) {
    Row out;
    out.reserve(chosen.size());
    for (size_t pos : chosen) out.push_back(pos < row.size() ? row[pos] : std::string());
    row = std::move(out);
  }
  t.header = std::move(header);
  return t;
}

TableData tabularMaps(const std::vector<json::Object>& objects, const std::vector<std::string>& fields) {
  std::set<std::string_view> names;
  for (const auto& obj : objects)
    for (const auto& member : obj) names.insert(member.first);
  std::vector<std::string> header(names.begin(), names.end());
  auto rows = RowsOf(objects, [&](const json::Object& obj) {
    Row row;
    row.reserve(header.size());
    for (const auto& name : header) {
      const json::Value* v = obj.find(name);
      row.push_back(v ? stringify(*v) : std::string());
    }
    return row;
  });
  return Table(std::move(header), std::move(rows), fields);
}

TableData tabularScreenerPage(const std::vector<std::string>& fields,
                              const tervano::Page<tervano::ScreenerSearchResult>& page) {
  const auto& content = ContentOf(page);
  std::set<std::string_view> extra;
  for (const auto& r : content)
    if (r.AdditionalData)
      for (const auto& member : *r.AdditionalData) extra.insert(member.first);
  std::vector<std::string> header{"symbol", "name", "lastPrice"};
  header.insert(header.end(), extra.begin(), extra.end());
  auto rows = RowsOf(content, [&](const tervano::ScreenerSearchResult& r) {
    Row row{r.Symbol, r.Name, r.LastPrice};
    row.reserve(header.size());
    for (std::string_view name : extra) {
      const json::Value* v = r.AdditionalData ? r.AdditionalData->find(name) : nullptr;
      row.push_back(v ? stringify(*v) : std::string());
    }
    return row;
  });
  return Table(std::move(header), std::move(rows), fields);
}

TableData ohlcvRows(const std::vector<tervano::OHLCVData>& records, const std::vector<std::string>& fields) {
  auto rows = RowsOf(records, [](const tervano::OHLCVData& c) {
    return Row{c.Symbol, timestampCell(c.Time), c.Open, c.High, c.Low, c.Close, c.Volume};
  });
  return Table({"symbol", "time", "open", "high", "low", "close", "volume"}, std::move(rows), fields);
}

std::vector<std::vector<std::string>> mapAssets(const std::vector<tervano::AssetInfo>& records) {
  return RowsOf(records, [](const tervano::AssetInfo& a) {
    return Row{a.Name, a.FriendlyName, stringify(a.Platforms)};
  });
}

Result<TableData> toTableData(const OutputValue& value, const std::vector<std::string>& fields) {
  return std::visit(
      [&](const auto& v) -> Result<TableData> {
        using T = std::decay_t<decltype(v)>;
        namespace tt = tervano;
        if constexpr (std::is_same_v<T, std::vector<tt::SignalLabel>>) {
          return Table({"signalKey", "signalType", "trendSensitive", "nameBullish", "nameBearish"},
                       RowsOf(v,
                              [](const tt::SignalLabel& s) {
                                return Row{s.SignalKey, s.SignalType, BoolText(s.TrendSensitive), s.NameBullish,
                                           s.NameBearish};
                              }),
                       fields);
        } else if constexpr (std::is_same_v<T, std::vector<tt::ValueType>>) {
          return Table({"id", "friendlyName"},
                       RowsOf(v, [](const tt::ValueType& t) { return Row{t.ID, t.FriendlyName}; }), fields);
        } else if constexpr (std::is_same_v<T, std::vector<tt::AnalyticsType>>) {
          return Table({"id", "friendlyName", "isNumerical"},
                       RowsOf(v,
                              [](const tt::AnalyticsType& t) {
                                return Row{t.ID, t.FriendlyName, BoolText(t.IsNumerical)};
                              }),
                       fields);
        } else if constexpr (std::is_same_v<T, std::vector<tt::AssetInfo>>) {
          // The platform maps are long; they show only when asked for.
          static const std::vector<std::string> kDefault{"name", "friendlyName"};
          return Table({"name", "friendlyName", "platforms"}, mapAssets(v), fields.empty() ? kDefault : fields);
        } else if constexpr (std::is_same_v<T, std::vector<tt::OHLCVData>>) {
          return ohlcvRows(v, fields);
        } else if constexpr (std::is_same_v<T, tt::Page<tt::OHLCVData>>) {
          return ohlcvRows(ContentOf(v), fields);
        } else if constexpr (std::is_same_v<T, tt::NewsSummary>) {
          return Table({"messageId", "sourceId", "timestamp", "sourceName", "title", "url", "content"},
                       {{Decimal(v.MessageID), Decimal(v.SourceID), timestampCell(v.Timestamp), v.SourceName, v.Title,
                         v.URL, v.Content}},
                       fields);
        } else if constexpr (std::is_same_v<T, tt::Page<tt::NewsSummary>>) {
          return Table({"messageId", "sourceId", "timestamp", "sourceName", "title", "url"},
                       RowsOf(ContentOf(v),
                              [](const tt::NewsSummary& n) {
                                return Row{Decimal(n.MessageID), Decimal(n.SourceID), timestampCell(n.Timestamp),
                                           n.SourceName, n.Title, n.URL};
                              }),
                       fields);
        } else if constexpr (std::is_same_v<T, tt::Page<tt::SignalFeedItem>>) {
          return Table({"timestamp", "symbol", "symbolName", "direction", "bullish", "signalKey", "signalName",
                        "lastPrice", "priceChange", "marketCap"},
                       RowsOf(ContentOf(v),
                              [](const tt::SignalFeedItem& s) {
                                return Row{timestampCell(s.Timestamp), s.Symbol, s.SymbolName, s.DirectionLabel(),
                                           s.BullishText(), s.SignalKey, s.SignalName, s.LastPrice, s.PriceChange,
                                           s.MarketCap};
                              }),
                       fields);
        } else if constexpr (std::is_same_v<T, tt::Page<tt::TechnicalAnalysisSummary>>) {
          return Table({"symbol", "friendlyName", "updatedDate", "nearTermOutlook", "patternType", "patternStage",
                        "description", "imgChartUrl"},
                       RowsOf(ContentOf(v),
                              [](const tt::TechnicalAnalysisSummary& s) {
                                return Row{s.Symbol,      s.FriendlyName, timestampCell(s.UpdatedDate),
                                           s.NearTermOutlook, s.PatternType, s.PatternStage,
                                           s.Description, s.ImgChartURL};
                              }),
                       fields);
        } else if constexpr (std::is_same_v<T, tt::Page<tt::AnalyticsHistoryData>>) {
          return AnalyticsTable(v, fields);
        } else if constexpr (std::is_same_v<T, tt::Page<tt::ScreenerSearchResult>>) {
          return tabularScreenerPage(fields, v);
        } else if constexpr (std::is_same_v<T, tt::Page<json::Object>>) {
          return tabularMaps(ContentOf(v), fields);
        } else if constexpr (std::is_same_v<T, tt::PermitsInfo>) {
          return Table({"availablePermits", "monthlyAvailablePermits", "minuteAvailableRateLimitUnits",
                        "monthlyAvailableAiTradeSetupPrompts"},
                       {{counter(v.AvailablePermits), counter(v.MonthlyAvailablePermits),
                         counter(v.MinuteAvailableRateLimitUnits), counter(v.MonthlyAvailableAiTradeSetupPrompts)}},
                       fields);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          // A bare count has one column; there is nothing to select.
          return TableData{{"value"}, {{Decimal(v)}}};
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          return Table({"value"}, RowsOf(v, [](const std::string& s) { return Row{s}; }), fields);
        } else if constexpr (std::is_same_v<T, json::Object>) {
          return KeyValueTable(v, fields);
        } else if constexpr (std::is_same_v<T, tt::Record>) {
          return tabularMaps({static_cast<const json::Object&>(v)}, fields);
        } else if constexpr (std::is_same_v<T, std::vector<json::Object>>) {
          return tabularMaps(v, fields);
        } else if constexpr (std::is_same_v<T, json::Value>) {
          // A generic value that is an object at run time is a JSON object.
          if (v.is_object()) return KeyValueTable(v.as_object(), fields);
          return Fallback(value);
        } else if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, JSONEncodable>) {
          return Fallback(value);
        } else {
          static_assert(kAlwaysFalse<T>, "result kind without a table form");
        }
      },
      value);
}

}  // namespace tv::app
