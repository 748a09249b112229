// The values a command hands to the result handler. C++ has no "any value"
// with a run-time kind, so the kinds the commands produce form a closed set.
// Kinds are never converted into each other: a Record and a plain JSON
// object render differently, and so do a list of objects and a JSON list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "tervano/types.h"

namespace tv::app {

// A value of another kind that only knows how to write itself as JSON
// (the command catalogue, for example). Tables show it as JSON text.
struct JSONEncodable {
  std::function<void(json::Writer&)> encode;
};

// std::monostate is the absent result (written as JSON null).
//
// A generic json::Value holding an object renders like a json::Object (a
// key/value table); any other generic value (a list, a text, a number) is
// shown as JSON. Wrap booleans in json::Value: a bare bool would select the
// whole-number kind.
using OutputValue = std::variant<std::monostate,                                    //
                                 std::vector<tervano::SignalLabel>,                 //
                                 std::vector<tervano::ValueType>,                   //
                                 std::vector<tervano::AnalyticsType>,               //
                                 std::vector<tervano::AssetInfo>,                   //
                                 std::vector<tervano::OHLCVData>,                   //
                                 tervano::Page<tervano::OHLCVData>,                 //
                                 tervano::NewsSummary,                              //
                                 tervano::Page<tervano::NewsSummary>,               //
                                 tervano::Page<tervano::SignalFeedItem>,            //
                                 tervano::Page<tervano::TechnicalAnalysisSummary>,  //
                                 tervano::Page<tervano::AnalyticsHistoryData>,      //
                                 tervano::Page<tervano::ScreenerSearchResult>,      //
                                 tervano::Page<json::Object>,                       //
                                 tervano::PermitsInfo,                              //
                                 int64_t,                                           //
                                 std::vector<std::string>,                          //
                                 json::Object,                                      //
                                 tervano::Record,                                   //
                                 std::vector<json::Object>,                         //
                                 json::Value,                                       //
                                 JSONEncodable>;

}  // namespace tv::app

namespace tv::json {

template <>
struct Traits<std::monostate> {
  static void Encode(Writer& w, const std::monostate&) { w.Null(); }
  static bool IsEmpty(const std::monostate&) { return true; }
  static bool IsZero(const std::monostate&) { return true; }
};

template <>
struct Traits<app::JSONEncodable> {
  static void Encode(Writer& w, const app::JSONEncodable& v) {
    if (v.encode)
      v.encode(w);
    else
      w.Null();
  }
  static bool IsEmpty(const app::JSONEncodable& v) { return !v.encode; }
  static bool IsZero(const app::JSONEncodable& v) { return !v.encode; }
};

template <>
struct Traits<app::OutputValue> {
  static void Encode(Writer& w, const app::OutputValue& v) {
    std::visit([&](const auto& x) { EncodeTo(w, x); }, v);
  }
  static bool IsEmpty(const app::OutputValue& v) { return std::holds_alternative<std::monostate>(v); }
  static bool IsZero(const app::OutputValue& v) { return std::holds_alternative<std::monostate>(v); }
};

}  // namespace tv::json
