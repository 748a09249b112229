// Records of the service's answers. Each declares its JSON members once, in
// the order they are written, with their omit rules.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/time.h"
#include "platform/json/records.h"
#include "platform/json/value.h"

namespace tv::tervano {

using json::F;
using json::Omit;

// Table columns. A record lists its columns once, beside its JSON members,
// with TableColumns(): each a name (the JSON member name, so --fields means
// the same in every format), a data member or a const member function
// giving the cell, and when the column shows.
enum class Show {
  // The default of C(), so a column listed without a rule gets this one.
  Always,
  Alone,           // only when the record is the whole result, not in a list
  WhenSelected,    // only when --fields names some column
  WhenAnyPresent,  // only when some row has a value (an optional member)
};

// Get stays a template parameter because the getters differ in type: &T::Name points to data and
// &T::DirectionLabel to a function. That is why a record's columns sit in a std::tuple rather than
// an array.
template <class Get>
struct Column {
  // A view, not a copy, so the text must outlive the column. The names passed in this header are
  // string literals, which last for the whole run.
  std::string_view name;
  Get get;
  Show show = Show::Always;
};

// A column; a member holding a JSON object gives one column per member
// name found in any row, sorted, instead.
template <class Get>
constexpr Column<Get> C(std::string_view name, Get get, Show show = Show::Always) {
  // Fills the aggregate by position, so these values must stay in the order in which Column
  // declares its members.
  return {name, get, show};
}

// A free-form JSON object returned by the service (numbers kept literal).
// A distinct kind from a plain JSON object, so results can be told apart.
class Record : public json::Object {
 public:
  using json::Object::Object;
  // The using line above does not bring in a default constructor, and the constructor below
  // suppresses the implicit one, so it is asked for here.
  Record() = default;
  // Explicit, so a plain json::Object becomes a Record only where the code says so; an implicit
  // conversion would blur the two kinds. The object is taken by value and moved into the base.
  explicit Record(json::Object o) : json::Object(std::move(o)) {}
};

// JSON order and column order are separate lists: the platform map leads in JSON and comes last in
// a table. A new member has to be added to each list in which it should appear.
struct AssetInfo {
  // Packed: catalogues hold this by the hundred thousand.
  PackedStringMap Platforms;
  std::string Name;
  std::string FriendlyName;
  static constexpr auto JsonFields() {
    // Only the map has an omit rule; both names are written even when they are empty strings.
    return std::make_tuple(F("platforms", &AssetInfo::Platforms, Omit::Zero), F("name", &AssetInfo::Name),
                           F("friendlyName", &AssetInfo::FriendlyName));
  }
  // The platform maps are long; they show only when asked for.
  static constexpr auto TableColumns() {
    using T = AssetInfo;
    return std::make_tuple(C("name", &T::Name), C("friendlyName", &T::FriendlyName),
                           C("platforms", &T::Platforms, Show::WhenSelected));
  }
};

// Neither member has an omit rule, so the JSON has the same two members whatever they hold.
struct ValueType {
  std::string ID;
  std::string FriendlyName;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("id", &ValueType::ID), F("friendlyName", &ValueType::FriendlyName));
  }
  static constexpr auto TableColumns() {
    return std::make_tuple(C("id", &ValueType::ID), C("friendlyName", &ValueType::FriendlyName));
  }
};

struct AnalyticsType {
  std::string ID;
  std::string FriendlyName;
  // Initialised because a bool in a local AnalyticsType would otherwise be indeterminate; the
  // strings start empty by themselves.
  bool IsNumerical = false;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("id", &AnalyticsType::ID), F("friendlyName", &AnalyticsType::FriendlyName),
                           F("isNumerical", &AnalyticsType::IsNumerical));
  }
  static constexpr auto TableColumns() {
    using T = AnalyticsType;
    return std::make_tuple(C("id", &T::ID), C("friendlyName", &T::FriendlyName), C("isNumerical", &T::IsNumerical));
  }
};

// trendSensitive is the one member without an omit rule: false is a real answer and is written,
// while the four strings are dropped when empty. A label holding only a key is written as
// trendSensitive, then signalKey.
struct SignalLabel {
  std::string NameBullish;
  std::string NameBearish;
  bool TrendSensitive = false;
  std::string SignalType;
  std::string SignalKey;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("nameBullish", &SignalLabel::NameBullish, Omit::Empty),
                           F("nameBearish", &SignalLabel::NameBearish, Omit::Empty),
                           F("trendSensitive", &SignalLabel::TrendSensitive),
                           F("signalType", &SignalLabel::SignalType, Omit::Empty),
                           F("signalKey", &SignalLabel::SignalKey, Omit::Empty));
  }
  static constexpr auto TableColumns() {
    using T = SignalLabel;
    // The key leads each row here, although it comes last in the JSON; the two orders are
    // independent.
    return std::make_tuple(C("signalKey", &T::SignalKey), C("signalType", &T::SignalType),
                           C("trendSensitive", &T::TrendSensitive), C("nameBullish", &T::NameBullish),
                           C("nameBearish", &T::NameBearish));
  }
};

// One element of Page::Sort. It lists no table columns of its own.
struct OrderModel {
  std::string Property;
  std::string Direction;
  // Has three states: unset, false and true. A plain bool could not tell a missing value from
  // false.
  std::optional<bool> IgnoreCase;
  std::string NullHandling;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("property", &OrderModel::Property, Omit::Empty),
                           F("direction", &OrderModel::Direction, Omit::Empty),
                           F("ignoreCase", &OrderModel::IgnoreCase, Omit::Empty),
                           F("nullHandling", &OrderModel::NullHandling, Omit::Empty));
  }
};

// The envelope of every paged answer. Lists absent from the answer stay
// absent (written as null); present ones, even empty, are written as lists.
template <class T>
struct Page {
  int Size = 0;
  int Number = 0;
  // The optional keeps a missing list apart from one with no elements: std::nullopt against a
  // vector of size 0. Test it before dereferencing.
  std::optional<std::vector<OrderModel>> Sort;
  std::optional<std::vector<T>> Content;
  // 64 bits wide, unlike the other counters, so the total over all pages can pass 2147483647 while
  // page numbers and sizes stay int.
  int64_t TotalElements = 0;
  int TotalPages = 0;
  int NumberOfElements = 0;
  bool First = false;
  bool Last = false;
  static constexpr auto JsonFields() {
    // Inside the template, Page means Page<T>, so one field list serves each row type. No member
    // has an omit rule: a default-constructed page still writes all nine, with null for sort and
    // content.
    return std::make_tuple(F("size", &Page::Size), F("number", &Page::Number), F("sort", &Page::Sort),
                           F("content", &Page::Content), F("totalElements", &Page::TotalElements),
                           F("totalPages", &Page::TotalPages), F("numberOfElements", &Page::NumberOfElements),
                           F("first", &Page::First), F("last", &Page::Last));
  }
};

struct ScreenerSearchResult {
  std::string Symbol;
  std::string Name;
  // Kept as text so that no digits are lost or reshaped: "1.10" held as a double would print as
  // 1.1.
  std::string LastPrice;
  // Unset and an object without members are different states, so test before dereferencing.
  std::optional<json::Object> AdditionalData;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("symbol", &ScreenerSearchResult::Symbol), F("name", &ScreenerSearchResult::Name),
                           F("lastPrice", &ScreenerSearchResult::LastPrice),
                           F("additionalData", &ScreenerSearchResult::AdditionalData));
  }
  static constexpr auto TableColumns() {
    using T = ScreenerSearchResult;
    // additionalData holds a JSON object, so it spreads into columns as C() describes: if one row
    // has members "b" and "a" and another has "c", the table gains a, b and c.
    return std::make_tuple(C("symbol", &T::Symbol), C("name", &T::Name), C("lastPrice", &T::LastPrice),
                           C("additionalData", &T::AdditionalData));
  }
};

// Prices and volume stay text. parseCandles in chart.cpp turns open, high, low and close into
// doubles and drops the row when one of them fails to parse; it does not read the volume. The
// time's type is written ::tv::Time because the member is itself named Time and takes over the
// short name within the struct.
struct OHLCVData {
  std::string Symbol;
  ::tv::Time Time;
  std::string Open;
  std::string High;
  std::string Low;
  std::string Close;
  std::string Volume;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("symbol", &OHLCVData::Symbol), F("time", &OHLCVData::Time), F("open", &OHLCVData::Open),
                           F("high", &OHLCVData::High), F("low", &OHLCVData::Low), F("close", &OHLCVData::Close),
                           F("volume", &OHLCVData::Volume));
  }
  static constexpr auto TableColumns() {
    using T = OHLCVData;
    return std::make_tuple(C("symbol", &T::Symbol), C("time", &T::Time), C("open", &T::Open), C("high", &T::High),
                           C("low", &T::Low), C("close", &T::Close), C("volume", &T::Volume));
  }
};

struct SupportResistanceLevel {
  int Slot = 0;
  // Optional so that a slot without a price differs from one whose price is an empty string. There
  // is no omit rule, so "price" is written in both cases.
  std::optional<std::string> Price;
  std::string Cross;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("slot", &SupportResistanceLevel::Slot), F("price", &SupportResistanceLevel::Price),
                           F("cross", &SupportResistanceLevel::Cross));
  }
};

struct SupportResistance {
  ::tv::Time CandleEnd;
  // Both lists follow the same rule as those of Page: unset is not the same as empty.
  std::optional<std::vector<SupportResistanceLevel>> Supports;
  std::optional<std::vector<SupportResistanceLevel>> Resistances;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("candleEnd", &SupportResistance::CandleEnd),
                           F("supports", &SupportResistance::Supports),
                           F("resistances", &SupportResistance::Resistances));
  }
};

struct AnalyticsHistoryData {
  // The member has the same name as its type, so the type must be fully qualified; the short name
  // would change its meaning inside the struct.
  std::optional<::tv::tervano::SupportResistance> SupportResistance;
  std::string Symbol;
  ::tv::Time Time;
  std::string Value;
  std::string NonNumericalValue;
  static constexpr auto JsonFields() {
    // A row with only a numeric value writes symbol, time and value. symbol and time have no omit
    // rule, so they are written even when blank.
    return std::make_tuple(F("supportResistance", &AnalyticsHistoryData::SupportResistance, Omit::Empty),
                           F("symbol", &AnalyticsHistoryData::Symbol), F("time", &AnalyticsHistoryData::Time),
                           F("value", &AnalyticsHistoryData::Value, Omit::Empty),
                           F("nonNumericalValue", &AnalyticsHistoryData::NonNumericalValue, Omit::Empty));
  }
  static constexpr auto TableColumns() {
    using T = AnalyticsHistoryData;
    // value and nonNumericalValue are both regular columns, so one of them may be blank in a given
    // row. supportResistance depends on the whole set: with 50 rows and no levels the column is
    // left out, and one row with levels brings it in for all 50.
    return std::make_tuple(C("symbol", &T::Symbol), C("time", &T::Time), C("value", &T::Value),
                           C("nonNumericalValue", &T::NonNumericalValue),
                           C("supportResistance", &T::SupportResistance, Show::WhenAnyPresent));
  }
};

struct NewsSummary {
  // Neither id has an omit rule, so an id of 0 is written as 0.
  int64_t MessageID = 0;
  int64_t SourceID = 0;
  std::string Content;
  std::string Title;
  std::string URL;
  std::string SourceName;
  ::tv::Time Timestamp;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("messageId", &NewsSummary::MessageID), F("sourceId", &NewsSummary::SourceID),
                           F("content", &NewsSummary::Content, Omit::Empty),
                           F("title", &NewsSummary::Title, Omit::Empty), F("url", &NewsSummary::URL, Omit::Empty),
                           F("sourceName", &NewsSummary::SourceName, Omit::Empty),
                           F("timestamp", &NewsSummary::Timestamp));
  }
  static constexpr auto TableColumns() {
    using T = NewsSummary;
    // The long text comes last and is tied to Show::Alone: a list of news has six columns, a
    // single item has seven.
    return std::make_tuple(C("messageId", &T::MessageID), C("sourceId", &T::SourceID), C("timestamp", &T::Timestamp),
                           C("sourceName", &T::SourceName), C("title", &T::Title), C("url", &T::URL),
                           C("content", &T::Content, Show::Alone));
  }
};

struct TechnicalAnalysisSummary {
  std::string Symbol;
  std::string FriendlyName;
  ::tv::Time UpdatedDate;
  std::string NearTermOutlook;
  std::string PatternType;
  std::string PatternStage;
  std::string Description;
  std::string ImgChartURL;
  std::string ImgChartURLDark;
  std::string LogoURL;
  static constexpr auto JsonFields() {
    using T = TechnicalAnalysisSummary;
    // updatedDate is the only member without an omit rule, so a summary with blank texts is
    // written with that member alone.
    return std::make_tuple(F("symbol", &T::Symbol, Omit::Empty), F("friendlyName", &T::FriendlyName, Omit::Empty),
                           F("updatedDate", &T::UpdatedDate), F("nearTermOutlook", &T::NearTermOutlook, Omit::Empty),
                           F("patternType", &T::PatternType, Omit::Empty),
                           F("patternStage", &T::PatternStage, Omit::Empty),
                           F("description", &T::Description, Omit::Empty),
                           F("imgChartUrl", &T::ImgChartURL, Omit::Empty),
                           F("imgChartUrlDark", &T::ImgChartURLDark, Omit::Empty),
                           F("logoUrl", &T::LogoURL, Omit::Empty));
  }
  static constexpr auto TableColumns() {
    using T = TechnicalAnalysisSummary;
    // The dark chart image and the logo are not columns; those two addresses appear in the JSON
    // only.
    return std::make_tuple(C("symbol", &T::Symbol), C("friendlyName", &T::FriendlyName),
                           C("updatedDate", &T::UpdatedDate), C("nearTermOutlook", &T::NearTermOutlook),
                           C("patternType", &T::PatternType), C("patternStage", &T::PatternStage),
                           C("description", &T::Description), C("imgChartUrl", &T::ImgChartURL));
  }
};

struct SignalFeedItem {
  ::tv::Time Timestamp;
  std::string Direction;
  std::string SignalKey;
  std::string SignalName;
  std::string Symbol;
  std::string LastPrice;
  std::string MarketCap;
  std::string PriceChange;
  // Unset must not be read as bearish, so test for presence before looking at the value, as
  // DirectionLabel does.
  std::optional<bool> Bullish;
  std::string SymbolName;
  static constexpr auto JsonFields() {
    using T = SignalFeedItem;
    // "direction" is written from the raw member, not from DirectionLabel, so a derived label does
    // not reach the JSON.
    return std::make_tuple(F("timestamp", &T::Timestamp), F("direction", &T::Direction, Omit::Empty),
                           F("signalKey", &T::SignalKey, Omit::Empty), F("signalName", &T::SignalName, Omit::Empty),
                           F("symbol", &T::Symbol, Omit::Empty), F("lastPrice", &T::LastPrice, Omit::Empty),
                           F("marketCap", &T::MarketCap, Omit::Empty), F("priceChange", &T::PriceChange, Omit::Empty),
                           F("bullish", &T::Bullish, Omit::Empty), F("symbolName", &T::SymbolName, Omit::Empty));
  }
  static constexpr auto TableColumns() {
    using T = SignalFeedItem;
    // The direction cell comes from a member function. With an empty Direction and Bullish false,
    // the table shows BEARISH while the JSON has no "direction" at all.
    return std::make_tuple(C("timestamp", &T::Timestamp), C("symbol", &T::Symbol), C("symbolName", &T::SymbolName),
                           C("direction", &T::DirectionLabel), C("bullish", &T::Bullish),
                           C("signalKey", &T::SignalKey), C("signalName", &T::SignalName),
                           C("lastPrice", &T::LastPrice), C("priceChange", &T::PriceChange),
                           C("marketCap", &T::MarketCap));
  }
  // The direction, or one derived from the bullish flag.
  std::string DirectionLabel() const {
    // A direction that was received wins, even when the flag disagrees: "BEARISH" with Bullish
    // true stays "BEARISH".
    if (!Direction.empty()) return Direction;
    // The if tests whether the flag is set and the star reads its value, so a flag that is set to
    // false gives "BEARISH" and does not fall through.
    if (Bullish) return *Bullish ? "BULLISH" : "BEARISH";
    return {};
  }
  // Gives text for the same three states: "true", "false", or an empty string when the flag is
  // unset.
  std::string BullishText() const {
    if (Bullish) return *Bullish ? "true" : "false";
    return {};
  }
};

// Each count is optional because 0 means that nothing is left, which must not be confused with a
// figure that was not given. Decoding goes through the Traits specialisation at the end of this
// header, which changes two of the members.
struct PermitsInfo {
  std::optional<int64_t> AvailablePermits;
  std::optional<int64_t> MinuteAvailableRateLimitUnits;
  std::optional<int64_t> MonthlyAvailablePermits;
  std::optional<int64_t> MonthlyAvailableAiTradeSetupPrompts;
  static constexpr auto JsonFields() {
    using T = PermitsInfo;
    return std::make_tuple(F("availablePermits", &T::AvailablePermits, Omit::Empty),
                           F("minuteAvailableRateLimitUnits", &T::MinuteAvailableRateLimitUnits, Omit::Empty),
                           F("monthlyAvailablePermits", &T::MonthlyAvailablePermits, Omit::Empty),
                           F("monthlyAvailableAiTradeSetupPrompts", &T::MonthlyAvailableAiTradeSetupPrompts,
                             Omit::Empty));
  }
  static constexpr auto TableColumns() {
    using T = PermitsInfo;
    // The monthly figure comes before the minute figure here, the reverse of the JSON order.
    return std::make_tuple(C("availablePermits", &T::AvailablePermits),
                           C("monthlyAvailablePermits", &T::MonthlyAvailablePermits),
                           C("minuteAvailableRateLimitUnits", &T::MinuteAvailableRateLimitUnits),
                           C("monthlyAvailableAiTradeSetupPrompts", &T::MonthlyAvailableAiTradeSetupPrompts));
  }
};

}  // namespace tv::tervano

namespace tv::json {

// A specialisation matches its exact type, so Record does not pick up Traits<Object> through
// inheritance and needs its own. It hands the work to Object's, which keeps the JSON form the same
// for both.
template <>
struct Traits<tervano::Record> {
  static void Encode(Writer& w, const tervano::Record& v) { Traits<Object>::Encode(w, v); }
  // The Record binds to an Object reference, so decoding fills its base part in place.
  static Error Decode(Reader& r, tervano::Record& v) { return Traits<Object>::Decode(r, v); }
  static bool IsEmpty(const tervano::Record& v) { return v.empty(); }
  // False even for a Record without members, which IsEmpty does report as empty; the two tests
  // differ on purpose for {}.
  static bool IsZero(const tervano::Record&) { return false; }
};

// Quota answers: the minute figure falls back to "availablePermits", and
// afterwards both members hold that one value.
template <>
struct Traits<tervano::PermitsInfo> {
  // Calls the general record writer directly; the field list of PermitsInfo supplies names, order
  // and omit rules.
  static void Encode(Writer& w, const tervano::PermitsInfo& v) { EncodeRecord(w, v); }
  static Error Decode(Reader& r, tervano::PermitsInfo& v) {
    // Decoding goes into a local first, so v keeps its old contents when DecodeRecord fails.
    tervano::PermitsInfo wire;
    if (Error e = DecodeRecord(r, wire)) return e;
    // Tests presence, not size. Only available 40 gives 40; minute 7 with available 40 gives 7;
    // minute 0 with available 40 gives 0, since a spent quota is still an answer. With neither
    // present the result is unset.
    auto minute = wire.MinuteAvailableRateLimitUnits ? wire.MinuteAvailableRateLimitUnits : wire.AvailablePermits;
    // When both figures were received and differ, the received availablePermits is lost here, so
    // encoding the value again does not reproduce the original answer.
    v.AvailablePermits = minute;
    v.MinuteAvailableRateLimitUnits = minute;
    // The monthly figures have no fallback. They are assigned even when unset, which clears
    // whatever v held before.
    v.MonthlyAvailablePermits = wire.MonthlyAvailablePermits;
    v.MonthlyAvailableAiTradeSetupPrompts = wire.MonthlyAvailableAiTradeSetupPrompts;
    return {};
  }
  // A quota answer counts as neither empty nor zero, even with all four members unset.
  static bool IsEmpty(const tervano::PermitsInfo&) { return false; }
  static bool IsZero(const tervano::PermitsInfo&) { return false; }
};

}  // namespace tv::json
