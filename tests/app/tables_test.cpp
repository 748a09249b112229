/*
 * Turns each kind of result value into a header and rows of text cells and compares them with
 * exact expectations. Rendered carries most of this: it asks a value for its table source under a
 * field selection, pulls the rows one by one through a shared cell buffer and keeps copies as
 * plain strings. The column tests use it to pin down which columns appear and in what order, the
 * encoding test to see an error come out. The helpers stringify and TimestampCell are called
 * directly, without a table.
 */
#include "app/tables.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/output.h"
#include "app/output_fixtures.h"

namespace tv::app {
namespace {

using namespace fixtures;
using Sel = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// The table the table and CSV writers read, every cell made.
Result<TableData> Rendered(const OutputValue& v, const Sel& fields) {
  auto src = v.Table(fields);
  if (!src) return src.error();
  TableData t{src->header, {}};
  // The buffer is reused for each row, so the texts are copied into strings of their own before
  // the next Row call can change them.
  RowCells cells;
  for (size_t r = 0; r < src->rows; ++r) {
    src->Row(r, cells);
    t.rows.emplace_back(cells.text.begin(), cells.text.end());
  }
  return t;
}

// A selection gives its matching columns in the order asked, repeats included, so close, symbol,
// close gives three columns. Assets selected by a name that matches nothing show all three
// columns, even platforms, which the default view leaves out. A null platforms prints null, while
// a member that is absent, such as marketCap for ETH, prints an empty cell.
TEST(TableSource, ColumnsAndSelectionByKind) {
  struct Case {
    const char* name;
    OutputValue value;
    Sel fields;
    TableData want;
  } cases[] = {
      {"assets show two columns by default", Assets(), {},
       {{"name", "friendlyName"}, {{"BTC", "Bitcoin"}, {"ETH", "Ether"}}}},
      {"assets in the order selected", Assets(), {"platforms", "name"},
       {{"platforms", "name"}, {{"{\"bsc\":\"0x2\",\"eth\":\"0x1\"}", "BTC"}, {"null", "ETH"}}}},
      {"assets: nothing matches shows all three", Assets(), {"nope"},
       {{"name", "friendlyName", "platforms"},
        {{"BTC", "Bitcoin", "{\"bsc\":\"0x2\",\"eth\":\"0x1\"}"}, {"ETH", "Ether", "null"}}}},
      {"a count ignores the selection", int64_t{42}, {"other"}, {{"value"}, {{"42"}}}},
      {"texts are selectable", std::vector<std::string>{"1h"}, {"value", "value"},
       {{"value", "value"}, {{"1h", "1h"}}}},
      {"repeated column", Candles(), {"close", "symbol", "close"},
       {{"close", "symbol", "close"}, {{"1.5", "BTC", "1.5"}}}},
      {"screener extra member as a column", PageOf(Screener()), {"symbol", "marketCap"},
       {{"symbol", "marketCap"}, {{"BTC", "1250000000000"}, {"ETH", ""}}}},
      {"permits in display order", Permits(), {},
       {{"availablePermits", "monthlyAvailablePermits", "minuteAvailableRateLimitUnits",
         "monthlyAvailableAiTradeSetupPrompts"},
        {{"12", "500", "12", ""}}}},
      {"analytics without support/resistance has four columns", PageOf(Analytics(false)), {},
       {{"symbol", "time", "value", "nonNumericalValue"},
        {{"BTC", "2024-03-01T00:00:00Z", "55.5", ""}, {"ETH", "2024-03-02T00:00:00Z", "", "HIGH"}}}},
      {"analytics: one element with support/resistance adds the column", PageOf(Analytics(true)), {"supportResistance"},
       {{"supportResistance"},
        {{""},
         {"{\"candleEnd\":\"2024-03-02T00:00:00Z\",\"supports\":[{\"slot\":1,\"price\":\"2900\",\"cross\":\"ABOVE\"}],"
          "\"resistances\":null}"}}}},
      {"key/value table of an object", StatusObject(), {},
       {{"key", "value"}, {{"configured", "true"}, {"path", ""}, {"source", "env"}}}},
      {"key/value columns are selectable", StatusObject(), {"value"}, {{"value"}, {{"true"}, {""}, {"env"}}}},
      {"a generic value holding an object is a JSON object", json::Value(StatusObject()), {"key"},
       {{"key"}, {{"configured"}, {"path"}, {"source"}}}},
      {"a record is one row of its sorted members", Report(), {}, {{"id", "status"}, {{"42", "done"}}}},
      {"record columns are selectable", Report(), {"status"}, {{"status"}, {{"done"}}}},
      {"objects: union of members, empty where absent", Objects(), {},
       {{"hot", "id", "tags"}, {{"", "1", "[\"a\",\"b\"]"}, {"true", "2", ""}}}},
      {"no objects, no columns", std::vector<json::Object>{}, {"id"}, {{}, {}}},
      {"page of objects", PageOf(Objects()), {"id"}, {{"id"}, {{"1"}, {"2"}}}},
      {"page without content", tervano::Page<json::Object>{}, {}, {{}, {}}},
      {"single news has a content column", News(), {"content", "timestamp"},
       {{"content", "timestamp"}, {{"Body", "0001-01-01T00:00:00Z"}}}},
      {"signals derive direction and bullish", PageOf(std::vector{Signal()}), {"direction", "bullish"},
       {{"direction", "bullish"}, {{"BEARISH", "false"}}}},
      {"signals without a bullish flag", PageOf(std::vector{tervano::SignalFeedItem{}}),
       {"direction", "bullish", "timestamp"},
       {{"direction", "bullish", "timestamp"}, {{"", "", "0001-01-01T00:00:00Z"}}}},
      {"a list of mixed values is one json cell", Mixed(), {"json"},
       {{"json"}, {{"[\n  1,\n  \"a\",\n  {\n    \"k\": null\n  }\n]"}}}},
      {"a generic text is JSON too", json::Value("a<b"), {}, {{"json"}, {{"\"a\\u003cb\""}}}},
      {"an absent result", std::monostate{}, {}, {{"json"}, {{"null"}}}},
  };
  for (const auto& c : cases) {
    auto got = Rendered(c.value, c.fields);
    // Must be ASSERT: the lines below read through got, which holds no table when Rendered failed.
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_EQ(got->header, c.want.header) << c.name;
    EXPECT_EQ(got->rows, c.want.rows) << c.name;
  }
}

// JSON has no infinity, so the single json cell cannot be encoded. Rendered checks only the result
// of Table, so the encoding must already have failed there, before a row is asked for.
TEST(TableSource, FallbackEncodingFailure) {
  auto got = Rendered(json::Value(json::Array{std::numeric_limits<double>::infinity()}), {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "render table fallback: json: unsupported value: +Inf");
}

TEST(TableSource, PicksColumnsByName) {
  // A member of additionalData named like a record column gives a second
  // column of that name.
  tervano::ScreenerSearchResult btc{"BTC", "Bitcoin", "1", json::Object{{"name", "extra"}, {"rsi", Lit("55")}}};
  // Without additionalData this row has three values of its own, and the table pads it with empty
  // cells under the columns that btc brings.
  tervano::ScreenerSearchResult eth{"ETH", "Ether", "2", std::nullopt};
  OutputValue dup = PageOf(std::vector{btc, eth});
  // The record's columns come first, then the extra members, so name stands at index 1 and again
  // at index 3.
  TableData all{{"symbol", "name", "lastPrice", "name", "rsi"},
                {{"BTC", "Bitcoin", "1", "extra", "55"}, {"ETH", "Ether", "2", "", ""}}};
  // Selecting name takes index 3, so ETH gets an empty cell there although its record has the name
  // Ether. A selection of unknown names only, x and y, counts as no selection, but x beside symbol
  // is just dropped.
  struct Case {
    const char* name;
    Sel fields;
    TableData want;
  } cases[] = {
      {"empty selection", {}, all},
      {"nothing matches", {"x", "y"}, all},
      {"a duplicated header name takes its later column; rows without it get empty cells", {"name", "symbol"},
       {{"name", "symbol"}, {{"extra", "BTC"}, {"", "ETH"}}}},
      {"unknown names are skipped", {"x", "symbol"}, {{"symbol"}, {{"BTC"}, {"ETH"}}}},
  };
  for (const auto& c : cases) {
    auto got = Rendered(dup, c.fields);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// A scalar gives bare text: null is empty, text stays unescaped and the literal 1.50 keeps its
// last zero. Lists and objects give compact JSON, with angle brackets and ampersands escaped. A
// list that JSON cannot hold does not fail here, unlike the json table cell, but is written with
// spaces, as in [1 -Inf].
TEST(Stringify, CellTexts) {
  struct Case {
    const char* name;
    json::Value in;
    const char* want;
  } cases[] = {
      {"null", nullptr, ""},
      {"text", "a<b", "a<b"},
      {"literal number", Lit("1.50"), "1.50"},
      {"integer", json::Value(int64_t{-7}), "-7"},
      {"float shortest", 0.1, "0.1"},
      {"float large", 1e21, "1e+21"},
      {"bool", false, "false"},
      {"list compact and escaped", json::Array{"<&>", Lit("2")}, "[\"\\u003c\\u0026\\u003e\",2]"},
      {"object sorted", json::Object{{"b", Lit("1")}, {"a", nullptr}}, "{\"a\":null,\"b\":1}"},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {"list with not a number", json::Array{Lit("1"), -std::numeric_limits<double>::infinity()}, "[1 -Inf]"},
  };
  for (const auto& c : cases) EXPECT_EQ(stringify(c.in), c.want) << c.name;
}

TEST(TimestampCell, SecondsInTheOwnOffset) {
  // The fraction is cut, not rounded: 00.999 stays at second 00. The offset is kept as given, with
  // no change to UTC.
  EXPECT_EQ(TimestampCell(At("2024-03-01T10:00:00.999+05:30")), "2024-03-01T10:00:00+05:30");
  EXPECT_EQ(TimestampCell(At("2024-03-01T10:00:00-08:00")), "2024-03-01T10:00:00-08:00");
  EXPECT_EQ(TimestampCell(Time{}), "0001-01-01T00:00:00Z");
}

}  // namespace
}  // namespace tv::app
