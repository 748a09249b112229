// Every response record decoded from the wire and written back.
#include <gtest/gtest.h>

#include <functional>

#include "tervano/types.h"

namespace tv::tervano {
namespace {

template <class T>
Result<std::string> RoundTrip(std::string_view wire) {
  T v{};
  if (Error e = json::Unmarshal(wire, v)) return e;
  return json::Marshal(v);
}

struct Case {
  std::string name;
  std::function<Result<std::string>(std::string_view)> roundTrip;
  std::string wire;
  std::string want;
};

TEST(RecordsTest, RoundTrip) {
  const Case cases[] = {
      // AssetInfo
      {"asset with platforms sorted", RoundTrip<AssetInfo>,
       R"({"name":"BTC","friendlyName":"Bitcoin","platforms":{"z":"1","a":"2"}})",
       R"({"platforms":{"a":"2","z":"1"},"name":"BTC","friendlyName":"Bitcoin"})"},
      {"asset without platforms", RoundTrip<AssetInfo>, R"({"name":"BTC"})", R"({"name":"BTC","friendlyName":""})"},
      {"asset with empty platforms kept", RoundTrip<AssetInfo>, R"({"platforms":{},"name":"X","friendlyName":"Y"})",
       R"({"platforms":{},"name":"X","friendlyName":"Y"})"},
      {"asset with null platforms", RoundTrip<AssetInfo>, R"({"platforms":null,"name":"X","friendlyName":"Y"})",
       R"({"name":"X","friendlyName":"Y"})"},
      {"names matched without case, unknown ignored, last duplicate wins", RoundTrip<AssetInfo>,
       R"({"NAME":"A","Extra":{"deep":[1,2,{"x":null}]},"name":"B","FriendlyName":"F"})",
       R"({"name":"B","friendlyName":"F"})"},
      // ValueType, AnalyticsType
      {"value type", RoundTrip<ValueType>, R"({"friendlyName":"RSI","id":"rsi"})",
       R"({"id":"rsi","friendlyName":"RSI"})"},
      {"analytics type", RoundTrip<AnalyticsType>, R"({"id":"vol","isNumerical":true})",
       R"({"id":"vol","friendlyName":"","isNumerical":true})"},
      {"analytics type false written", RoundTrip<AnalyticsType>, R"({})",
       R"({"id":"","friendlyName":"","isNumerical":false})"},
      // SignalLabel
      {"signal label empty members omitted", RoundTrip<SignalLabel>, R"({"signalKey":"rsi_ob"})",
       R"({"trendSensitive":false,"signalKey":"rsi_ob"})"},
      {"signal label full", RoundTrip<SignalLabel>,
       R"({"signalKey":"k","signalType":"t","trendSensitive":true,"nameBearish":"down","nameBullish":"up"})",
       R"({"nameBullish":"up","nameBearish":"down","trendSensitive":true,"signalType":"t","signalKey":"k"})"},
      // OrderModel
      {"order model keeps a present false", RoundTrip<OrderModel>, R"({"ignoreCase":false,"property":"name"})",
       R"({"property":"name","ignoreCase":false})"},
      {"order model empty", RoundTrip<OrderModel>, R"({"ignoreCase":null})", R"({})"},
      // Page and ScreenerSearchResult
      {"page with lists absent", RoundTrip<Page<ScreenerSearchResult>>, R"({"size":20})",
       R"({"size":20,"number":0,"sort":null,"content":null,"totalElements":0,"totalPages":0,"numberOfElements":0,"first":false,"last":false})"},
      {"page with empty lists", RoundTrip<Page<ScreenerSearchResult>>,
       R"({"sort":[],"content":[],"totalElements":9007199254740993,"first":true,"last":true})",
       R"({"size":0,"number":0,"sort":[],"content":[],"totalElements":9007199254740993,"totalPages":0,"numberOfElements":0,"first":true,"last":true})"},
      {"screener rows keep literal numbers", RoundTrip<Page<ScreenerSearchResult>>,
       R"({"content":[{"symbol":"BTC","name":"Bitcoin","lastPrice":"65000.10","additionalData":{"z":123456789012345678901234567890.000100,"a":-1.0E-400,"m":[1.50,true,null]}},{"symbol":"ETH"}]})",
       R"({"size":0,"number":0,"sort":null,"content":[{"symbol":"BTC","name":"Bitcoin","lastPrice":"65000.10","additionalData":{"a":-1.0E-400,"m":[1.50,true,null],"z":123456789012345678901234567890.000100}},{"symbol":"ETH","name":"","lastPrice":"","additionalData":null}],"totalElements":0,"totalPages":0,"numberOfElements":0,"first":false,"last":false})"},
      {"page of JSON objects keeps literal numbers", RoundTrip<Page<json::Object>>,
       R"({"content":[{"b":1e999,"a":"<x>"}],"size":1})",
       R"({"size":1,"number":0,"sort":null,"content":[{"a":"\u003cx\u003e","b":1e999}],"totalElements":0,"totalPages":0,"numberOfElements":0,"first":false,"last":false})"},
      // OHLCVData
      {"candle with offset and fraction", RoundTrip<OHLCVData>,
       R"({"symbol":"BTC","time":"2024-03-01T10:00:00.500+02:00","open":"1","high":"2","low":"0.5","close":"1.5","volume":"100"})",
       R"({"symbol":"BTC","time":"2024-03-01T10:00:00.5+02:00","open":"1","high":"2","low":"0.5","close":"1.5","volume":"100"})"},
      {"candle without time", RoundTrip<OHLCVData>, R"({"symbol":"BTC"})",
       R"({"symbol":"BTC","time":"0001-01-01T00:00:00Z","open":"","high":"","low":"","close":"","volume":""})"},
      // AnalyticsHistoryData
      {"analytics value without levels", RoundTrip<AnalyticsHistoryData>,
       R"({"symbol":"BTC","time":"2024-01-02T00:00:00Z","value":"0.25"})",
       R"({"symbol":"BTC","time":"2024-01-02T00:00:00Z","value":"0.25"})"},
      {"analytics levels", RoundTrip<AnalyticsHistoryData>,
       R"({"symbol":"BTC","nonNumericalValue":"UP","supportResistance":{"candleEnd":"2024-01-02T00:00:00Z","supports":[{"slot":1,"price":"100.0","cross":"ABOVE"},{"slot":2,"price":null}],"resistances":[]}})",
       R"({"supportResistance":{"candleEnd":"2024-01-02T00:00:00Z","supports":[{"slot":1,"price":"100.0","cross":"ABOVE"},{"slot":2,"price":null,"cross":""}],"resistances":[]},"symbol":"BTC","time":"0001-01-01T00:00:00Z","nonNumericalValue":"UP"})"},
      {"analytics levels lists absent", RoundTrip<AnalyticsHistoryData>, R"({"supportResistance":{}})",
       R"({"supportResistance":{"candleEnd":"0001-01-01T00:00:00Z","supports":null,"resistances":null},"symbol":"","time":"0001-01-01T00:00:00Z"})"},
      // NewsSummary
      {"news without timestamp", RoundTrip<NewsSummary>, R"({"messageId":9007199254740993,"sourceId":7,"title":"T"})",
       R"({"messageId":9007199254740993,"sourceId":7,"title":"T","timestamp":"0001-01-01T00:00:00Z"})"},
      {"news full", RoundTrip<NewsSummary>,
       R"({"timestamp":"2024-05-01T08:30:00Z","sourceName":"S","url":"https://x.test/a?b=1&c=2","content":"C","title":"T","sourceId":1,"messageId":2})",
       R"({"messageId":2,"sourceId":1,"content":"C","title":"T","url":"https://x.test/a?b=1\u0026c=2","sourceName":"S","timestamp":"2024-05-01T08:30:00Z"})"},
      // TechnicalAnalysisSummary
      {"technical analysis empty", RoundTrip<TechnicalAnalysisSummary>, R"({})",
       R"({"updatedDate":"0001-01-01T00:00:00Z"})"},
      {"technical analysis full", RoundTrip<TechnicalAnalysisSummary>,
       R"({"logoUrl":"l","imgChartUrlDark":"d","imgChartUrl":"i","description":"x","patternStage":"s","patternType":"p","nearTermOutlook":"BULLISH","updatedDate":"2024-01-01T00:00:00.123Z","friendlyName":"Bitcoin","symbol":"BTC"})",
       R"({"symbol":"BTC","friendlyName":"Bitcoin","updatedDate":"2024-01-01T00:00:00.123Z","nearTermOutlook":"BULLISH","patternType":"p","patternStage":"s","description":"x","imgChartUrl":"i","imgChartUrlDark":"d","logoUrl":"l"})"},
      // SignalFeedItem
      {"signal with a false flag", RoundTrip<SignalFeedItem>,
       R"({"symbol":"BTC","bullish":false,"timestamp":"2024-01-01T00:00:00Z"})",
       R"({"timestamp":"2024-01-01T00:00:00Z","symbol":"BTC","bullish":false})"},
      {"signal without flag", RoundTrip<SignalFeedItem>, R"({"direction":"BULLISH","lastPrice":"1.0"})",
       R"({"timestamp":"0001-01-01T00:00:00Z","direction":"BULLISH","lastPrice":"1.0"})"},
      // PermitsInfo
      {"permits: minute falls back to availablePermits", RoundTrip<PermitsInfo>, R"({"availablePermits":12})",
       R"({"availablePermits":12,"minuteAvailableRateLimitUnits":12})"},
      {"permits: minute wins over availablePermits", RoundTrip<PermitsInfo>,
       R"({"availablePermits":12,"minuteAvailableRateLimitUnits":7,"monthlyAvailablePermits":0})",
       R"({"availablePermits":7,"minuteAvailableRateLimitUnits":7,"monthlyAvailablePermits":0})"},
      {"permits: only minute", RoundTrip<PermitsInfo>,
       R"({"minuteAvailableRateLimitUnits":3,"monthlyAvailableAiTradeSetupPrompts":5})",
       R"({"availablePermits":3,"minuteAvailableRateLimitUnits":3,"monthlyAvailableAiTradeSetupPrompts":5})"},
      {"permits: none", RoundTrip<PermitsInfo>, R"({"availablePermits":null})", R"({})"},
      // Record
      {"record sorted, literal numbers", RoundTrip<Record>,
       R"({"z":{"n":18446744073709551617},"a":[0.10,-0,1E+2],"m":"\u2028"})",
       R"({"a":[0.10,-0,1E+2],"m":"\u2028","z":{"n":18446744073709551617}})"},
  };
  for (const auto& c : cases) {
    auto got = c.roundTrip(c.wire);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(RecordsTest, WrongShapesFail) {
  const Case cases[] = {
      {"string where a number is", RoundTrip<NewsSummary>, R"({"messageId":"12"})", ""},
      {"number where a string is", RoundTrip<AssetInfo>, R"({"name":5})", ""},
      {"object where a list is", RoundTrip<Page<OHLCVData>>, R"({"content":{}})", ""},
      {"bad timestamp", RoundTrip<OHLCVData>, R"({"time":"yesterday"})", ""},
      {"fraction into an integer", RoundTrip<PermitsInfo>, R"({"availablePermits":1.5})", ""},
  };
  for (const auto& c : cases) {
    auto got = c.roundTrip(c.wire);
    EXPECT_FALSE(got.ok()) << c.name << " gave " << (got.ok() ? *got : "");
  }
}

TEST(RecordsTest, SignalDirectionHelpers) {
  struct D {
    std::string direction;
    std::optional<bool> bullish;
    std::string label, text;
  };
  const D cases[] = {
      {"", std::nullopt, "", ""},
      {"", true, "BULLISH", "true"},
      {"", false, "BEARISH", "false"},
      {"NEUTRAL", false, "NEUTRAL", "false"},
  };
  for (const auto& c : cases) {
    SignalFeedItem item;
    item.Direction = c.direction;
    item.Bullish = c.bullish;
    EXPECT_EQ(item.DirectionLabel(), c.label);
    EXPECT_EQ(item.BullishText(), c.text);
  }
}

}  // namespace
}  // namespace tv::tervano
