// Small result values of every kind, shared by the output and table tests.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/format.h"
#include "app/output.h"
#include "app/result.h"
#include "platform/core/time.h"
#include "platform/json/json.h"
#include "tervano/types.h"

namespace tv::app::fixtures {

namespace tt = tervano;

// Writes v the way a run with --output NAME does: the name parsed first.
inline Error WriteAs(std::ostream& out, const OutputValue& v, std::string_view format,
                     const std::vector<std::string>& fields) {
  auto f = ParseFormat(format);
  // An unknown format name returns here, before a byte reaches the stream.
  if (!f) return f.error();
  return WriteOutput(out, v, *f, fields);
}

// Dereferences the parse result unchecked, so the argument must be valid RFC 3339.
inline Time At(const char* rfc3339) { return *ParseRFC3339(rfc3339); }
// Takes the number as JSON text: "55.1" is written as 55.1, without quotes.
inline json::Value Lit(const char* n) { return json::Value::Literal(n); }

// Builds a result that fits on one page, hence both first and last. Number and Sort are left alone
// and print as 0 and null.
template <class T>
tt::Page<T> PageOf(std::vector<T> content) {
  tt::Page<T> p;
  p.Size = static_cast<int>(content.size());
  p.TotalElements = static_cast<int64_t>(content.size());
  p.TotalPages = 1;
  p.NumberOfElements = static_cast<int>(content.size());
  p.First = p.Last = true;
  // The move comes after the counts, which still need the size of content.
  p.Content = std::move(content);
  return p;
}

inline std::vector<tt::SignalLabel> SignalLabels() {
  return {{.NameBullish = "Up", .NameBearish = "", .TrendSensitive = true, .SignalType = "RSI", .SignalKey = "rsi_os"}};
}

inline std::vector<tt::ValueType> ValueTypes() { return {{"rsi", "RSI"}}; }

inline std::vector<tt::AnalyticsType> AnalyticsTypes() { return {{"rsi", "RSI", true}}; }

// The first asset lists eth before bsc, and output sorts them; the second has no platforms, so
// JSON omits the key.
inline std::vector<tt::AssetInfo> Assets() {
  return {{PackedStringMap{{"eth", "0x1"}, {"bsc", "0x2"}}, "BTC", "Bitcoin"},
          {std::nullopt, "ETH", "Ether"}};
}

inline std::vector<tt::OHLCVData> Candles() {
  // The half second and the offset show which formats keep them: JSON keeps both, table and CSV
  // drop the fraction.
  return {{"BTC", At("2024-03-01T10:00:00.5+02:00"), "1.10", "2", "0.5", "1.5", "100"}};
}

inline tt::NewsSummary News() {
  // The characters &, < and > exercise JSON escaping, and the default Time prints as year 0001.
  return {.MessageID = 7,
          .SourceID = 3,
          .Content = "Body",
          .Title = "A & B",
          .URL = "https://x.test/a?b=<1>",
          .SourceName = "Wire",
          .Timestamp = Time{}};
}

// Fields left unset, such as the signal name, give blank cells.
inline tt::SignalFeedItem Signal() {
  tt::SignalFeedItem s;
  s.Timestamp = At("2024-03-01T00:00:00Z");
  s.SignalKey = "rsi";
  s.Symbol = "BTC";
  s.LastPrice = "64000.5";
  s.Bullish = false;
  s.SymbolName = "Bitcoin";
  return s;
}

inline tt::TechnicalAnalysisSummary TA() {
  return {"BTC",   "Bitcoin", At("2024-03-01T12:30:00-05:00"), "Bullish", "Flag", "Done", "Breakout", "u.png",
          "d.png", "l.png"};
}

// Only the second row can carry the nested object, so a page with it mixes filled and blank cells.
// Its absent resistances encode as null.
inline std::vector<tt::AnalyticsHistoryData> Analytics(bool withSR) {
  tt::AnalyticsHistoryData a{std::nullopt, "BTC", At("2024-03-01T00:00:00Z"), "55.5", ""};
  tt::AnalyticsHistoryData b{std::nullopt, "ETH", At("2024-03-02T00:00:00Z"), "", "HIGH"};
  if (withSR) {
    b.SupportResistance = tt::SupportResistance{
        At("2024-03-02T00:00:00Z"), std::vector<tt::SupportResistanceLevel>{{1, "2900", "ABOVE"}}, std::nullopt};
  }
  return {a, b};
}

// The rows share only rsi in their extra data, which forces the columns to be a union of keys.
inline std::vector<tt::ScreenerSearchResult> Screener() {
  return {{"BTC", "Bitcoin", "64000.5", json::Object{{"marketCap", Lit("1250000000000")}, {"rsi", Lit("55.1")}}},
          {"ETH", "Ethereum", "3000", json::Object{{"volume", Lit("9")}, {"rsi", nullptr}}}};
}

inline std::vector<json::Object> Objects() {
  return {json::Object{{"id", Lit("1")}, {"tags", json::Array{"a", "b"}}},
          json::Object{{"id", Lit("2")}, {"hot", true}}};
}

// The absent last value keeps its table column but vanishes from JSON.
inline tt::PermitsInfo Permits() { return {12, 12, 500, std::nullopt}; }

inline json::Object StatusObject() { return json::Object{{"configured", true}, {"source", "env"}, {"path", nullptr}}; }

inline tt::Record Report() { return tt::Record(json::Object{{"id", Lit("42")}, {"status", "done"}}); }

// Elements of unlike types cannot form rows, so this tests the single json column.
inline json::Value Mixed() { return json::Value(json::Array{Lit("1"), "a", json::Object{{"k", nullptr}}}); }

// Produces its JSON through a callback, so each format must drive the writer itself.
inline JSONEncodable Catalogue() {
  return {[](json::Writer& w) {
    w.BeginObject();
    w.Key("command");
    w.String("tv");
    w.Key("children");
    w.BeginArray();
    w.EndArray();
    w.EndObject();
  }};
}

}  // namespace tv::app::fixtures
