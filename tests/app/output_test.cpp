/*
 * Checks how command results become table, CSV, JSON and JSON Lines text, mostly by writing
 * fixture values to a string stream and comparing the output. A value passes through WriteAs or
 * WriteOutput with a format and a field selection; HandleCommandResult looks at the error first
 * and then writes a dry-run preview, passes the error up or writes the result. The decode plan
 * tests start earlier, at the JSON input, and check that members left undecoded do not show in the
 * written text. The failure tests use a stream that takes nothing or a pipe without a reader.
 */
#include "app/output.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>

#include "app/output_fixtures.h"
#include "platform/core/fdostream.h"
#include "platform/core/strings.h"
#include "platform/text/sink.h"
#include "platform/text/tabwriter.h"
#include "tervano/client.h"

namespace tv::app {
namespace {

using namespace fixtures;
using Sel = std::vector<std::string>;

// Serves cases that must succeed. The error check is an EXPECT because a function returning a
// string cannot use ASSERT, so a failed write is reported and the partial text still reaches the
// caller's comparison.
std::string Write(const OutputValue& v, std::string_view format, const Sel& fields = {}) {
  std::ostringstream out;
  Error err = WriteAs(out, v, format, fields);
  EXPECT_FALSE(err) << format << ": " << err.Message();
  return out.str();
}


// A stream that accepts nothing.
class FailingBuf : public std::streambuf {
 protected:
  // With no buffer area set, single characters arrive at overflow and blocks at xsputn, so both
  // have to refuse. sync keeps its default, which reports success, so a flush alone would not
  // reveal the failure.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// ---------------------------------------------------------------- decode plans

// Decodes text as R with the plan for the format and selection, and writes
// it: the output must be that of the whole decode, whatever was left out.
template <class R>
void ExpectPlanChangesNothing(std::string_view text, std::initializer_list<std::string_view> used = {}) {
  // A given record type has some of these names and lacks others, and Name differs from name by
  // case. A selection that matches nothing can make the writers show everything, so a plan that
  // dropped members then would change the text.
  const Sel selections[] = {{},
                            {"name"},
                            {"platforms"},
                            {"friendlyName", "platforms"},
                            {"nope"},
                            {"nope", "name"},
                            {"open", "close"},
                            {"time"},
                            {"symbol", "zone"},
                            {"zone"},
                            {"supportResistance"},
                            {"value", "supportResistance"},
                            {"content"},
                            {"title"},
                            {"Name"}};
  R whole{};
  ASSERT_FALSE(json::Unmarshal(text, whole));
  const OutputValue want_value(whole);
  for (Format format : {Format::Table, Format::CSV, Format::JSON, Format::JSONL}) {
    for (const Sel& fields : selections) {
      json::DecodePlan plan = DecodePlanFor<R>(format, fields, used);
      R part{};
      {
        // The plan holds while this guard lives, so the block limits it to a single Unmarshal. The
        // guard gets the plan's address, which is why plan is declared outside the block.
        json::ScopedDecodePlan only(&plan);
        ASSERT_FALSE(json::Unmarshal(text, part));
      }
      std::ostringstream want, got;
      ASSERT_FALSE(WriteOutput(want, want_value, format, fields));
      ASSERT_FALSE(WriteOutput(got, OutputValue(std::move(part)), format, fields));
      EXPECT_EQ(got.str(), want.str()) << static_cast<int>(format) << " " << Join(fields, ",");
    }
  }
}

TEST(DecodePlan, OutputIsThatOfTheWholeDecode) {
  const char* symbols =
      R"([{"name":"CS_A","friendlyName":"Alpha","platforms":{"x":"1"}},{"name":"FX_B","friendlyName":"Beta"},)"
      R"({"name":"CS_C","friendlyName":"","platforms":null}])";
  // platforms is filled in the first asset, missing in the second and null in the third. With
  // platforms alone selected, JSON Lines writes a record without it whole, so the plan has to keep
  // name and friendlyName too.
  ExpectPlanChangesNothing<std::vector<tervano::AssetInfo>>(symbols);
  ExpectPlanChangesNothing<std::vector<tervano::AssetInfo>>(symbols, {"name", "friendlyName"});
  ExpectPlanChangesNothing<std::vector<tervano::AssetInfo>>("[]");
  ExpectPlanChangesNothing<tervano::AssetInfo>(R"({"name":"CS_A","platforms":{"x":"1"}})");
  ExpectPlanChangesNothing<tervano::Page<tervano::OHLCVData>>(
      R"({"size":2,"content":[{"symbol":"BTC","time":"2024-01-02T03:04:05Z","open":"1.50","close":"2",)"
      R"("high":"3","low":"1","volume":"10"}],"totalElements":1,"last":true})");
  // zone exists only inside additionalData, so selecting symbol and zone in JSON needs that member
  // decoded as well. The nested name, shadow, must not replace the top-level Alpha.
  ExpectPlanChangesNothing<tervano::Page<tervano::ScreenerSearchResult>>(
      R"({"content":[{"symbol":"A","name":"Alpha","lastPrice":"1","additionalData":{"zone":"x","name":"shadow"}},)"
      R"({"symbol":"B"}]})");
  // A column shown only when some row has it, with and without one.
  ExpectPlanChangesNothing<std::vector<tervano::AnalyticsHistoryData>>(
      R"([{"symbol":"A","time":"2024-01-02T03:04:05Z","value":"1"}])");
  ExpectPlanChangesNothing<std::vector<tervano::AnalyticsHistoryData>>(
      R"([{"symbol":"A","time":"2024-01-02T03:04:05Z","value":"1","supportResistance":)"
      R"({"candleEnd":"2024-01-02T03:04:05Z","supports":[{"slot":1,"price":"2","cross":"UP"}]}}])");
  // A column shown only when the record is the whole result.
  ExpectPlanChangesNothing<tervano::NewsSummary>(
      R"({"messageId":1,"sourceId":2,"content":"body","title":"t","timestamp":"2024-01-02T03:04:05Z"})");
}

// A mask has one bit per member, lowest first: 0b001 is platforms, 0b010 name and 0b100
// friendlyName. nullopt means the plan sets no limit for AssetInfo, as expected where an output
// may need the whole record.
TEST(DecodePlan, LeavesOutOnlyWhatNoOutputReads) {
  using tervano::AssetInfo;
  auto keep = [](Format f, const Sel& fields, std::initializer_list<std::string_view> used = {}) {
    json::DecodePlan plan = DecodePlanFor<std::vector<AssetInfo>>(f, fields, used);
    const uint64_t* k = plan.Find<AssetInfo>();
    // Copies the mask out, since the plan ends with this call, and turns a null pointer into
    // nullopt.
    return k ? std::optional<uint64_t>(*k) : std::nullopt;
  };
  // Members: platforms, name, friendlyName.
  EXPECT_EQ(keep(Format::CSV, {}), 0b110u);
  EXPECT_EQ(keep(Format::Table, {"name"}), 0b010u);
  EXPECT_EQ(keep(Format::Table, {"name"}, {"friendlyName"}), 0b110u);
  EXPECT_EQ(keep(Format::CSV, {"platforms"}), 0b001u);
  EXPECT_EQ(keep(Format::CSV, {"nope"}), std::nullopt);  // matches nothing: every column shows
  EXPECT_EQ(keep(Format::JSON, {}), std::nullopt);
  EXPECT_EQ(keep(Format::JSONL, {}), std::nullopt);
  EXPECT_EQ(keep(Format::JSON, {"name"}), 0b010u);
  // platforms may be absent, and a record without any selected member is written whole.
  EXPECT_EQ(keep(Format::JSONL, {"platforms"}), std::nullopt);
  // Adding name ends that fallback because, unlike platforms, it does not count as a member that
  // may be absent. friendlyName can then be dropped, which leaves 0b001 | 0b010 = 0b011.
  EXPECT_EQ(keep(Format::JSONL, {"platforms", "name"}), 0b011u);
}

// ---------------------------------------------------------------- formats

TEST(WriteOutput, FormatNameIsTrimmedAndCaseFree) {
  const std::string table = Write(ValueTypes(), "table");
  const std::string json = Write(ValueTypes(), "json");
  const std::string jsonl = Write(ValueTypes(), "jsonl");
  const std::string csv = Write(ValueTypes(), "csv");
  // The loop below only compares each spelling with the text of its plain lower-case name, and
  // would pass on a broken layout too. This pins the table text, which an empty or blank name must
  // also give.
  ASSERT_EQ(table, "id   friendlyName\nrsi  RSI\n");
  struct Case {
    const char* format;
    const std::string& want;
  } cases[] = {
      {"", table},      {"  ", table},   {"TABLE", table}, {" JSON ", json},
      {"Json", json},   {"\tjsonl\n", jsonl}, {"CSV", csv},
  };
  for (const auto& c : cases) EXPECT_EQ(Write(ValueTypes(), c.format), c.want) << Quote(c.format);
}

TEST(WriteOutput, UnknownFormatQuotesTheNameAsPassed) {
  struct Case {
    const char* format;
    const char* want;
  } cases[] = {
      {"xml", "unsupported output format \"xml\""},
      {" Xml ", "unsupported output format \" Xml \""},
      {"yaml\n", "unsupported output format \"yaml\\n\""},
  };
  // Matching ignores case and outer blanks, but the message quotes what the caller passed: " Xml "
  // keeps its blanks and capital, and a line feed shows as the escape \n.
  for (const auto& c : cases) {
    auto format = ParseFormat(c.format);
    ASSERT_FALSE(format) << c.format;
    EXPECT_EQ(format.error().Message(), c.want);
  }
}

// ---------------------------------------------------------------- dry run

tervano::RequestPreview Preview() {
  tervano::RequestPreview p;
  p.Method = "POST";
  p.URL = "http://127.0.0.1/api/v2/public/screener-data/search-requests?page=1";
  p.Query = {{"page", {"1"}}};
  p.Body = json::Value(json::Object{{"symbols", json::Array{"BTC"}}, {"note", "a&b"}});
  p.Headers = {{"Accept", "application/json"}, {"X-Api-Key", "redacted"}};
  p.AuthSource = "env";
  return p;
}

// The preview's own members stand in a fixed order from method to authSource, not sorted like
// those of the body object.
constexpr const char* kPreviewJSON =
    "{\n"
    "  \"method\": \"POST\",\n"
    "  \"url\": \"http://127.0.0.1/api/v2/public/screener-data/search-requests?page=1\",\n"
    "  \"query\": {\n"
    "    \"page\": [\n"
    "      \"1\"\n"
    "    ]\n"
    "  },\n"
    "  \"body\": {\n"
    "    \"note\": \"a\\u0026b\",\n"
    "    \"symbols\": [\n"
    "      \"BTC\"\n"
    "    ]\n"
    "  },\n"
    "  \"headers\": {\n"
    "    \"Accept\": \"application/json\",\n"
    "    \"X-Api-Key\": \"redacted\"\n"
    "  },\n"
    "  \"authSource\": \"env\"\n"
    "}\n";

// A dry run counts as success: HandleCommandResult finds the DryRunError, even beneath two Wrap
// layers, writes its preview as JSON and returns no error. The Candles result passed along must
// not appear, and selecting method or url must not cut the preview down.
TEST(HandleCommandResult, DryRunPrintsThePreviewWhateverFormatAndFields) {
  Error dry = MakeError<tervano::DryRunError>(Preview());
  Error wrapped = Wrap("rank asset class", Wrap("markets search", dry));
  struct Case {
    const char* name;
    Error err;
    Format format;
    Sel fields;
  } cases[] = {
      {"table", dry, Format::Table, {}},
      {"csv with fields", dry, Format::CSV, {"method"}},
      {"json with fields", dry, Format::JSON, {"url"}},
      {"jsonl", dry, Format::JSONL, {}},
      {"wrapped twice", wrapped, Format::Table, {"method"}},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    Error err = HandleCommandResult(out, Candles(), c.err, c.format, c.fields);
    EXPECT_FALSE(err) << c.name << ": " << err.Message();
    EXPECT_EQ(out.str(), kPreviewJSON) << c.name;
  }
}

TEST(HandleCommandResult, OtherErrorsPassUpUnchangedAndNothingIsWritten) {
  Error cause = NewError("Tervano API error: GET http://x returned 500");
  Error err = Wrap("execute request", cause);
  std::ostringstream out;
  Error got = HandleCommandResult(out, Candles(), err, Format::JSON, {});
  // Comparing nodes, not messages, shows that the same error object comes back with no layer
  // added.
  EXPECT_EQ(got.node(), err.node());
  EXPECT_EQ(out.str(), "");
}

TEST(HandleCommandResult, NoErrorWritesTheResult) {
  std::ostringstream out;
  EXPECT_FALSE(HandleCommandResult(out, ValueTypes(), Error{}, Format::CSV, {"friendlyName"}));
  EXPECT_EQ(out.str(), "friendlyName\nRSI\n");
}

TEST(HandleCommandResult, PreviewWriteFailureIsReturned) {
  FailingBuf buf;
  std::ostream out(&buf);
  Error err = HandleCommandResult(out, {}, MakeError<tervano::DryRunError>(Preview()), Format::JSON, {});
  ASSERT_TRUE(err);
  EXPECT_NE(err.As<text::WriteError>(), nullptr) << err.Message();
}

// ---------------------------------------------------------------- json projection

json::Object Lifted() {
  return json::Object{{"rsi", "top"}, {"additionalData", json::Object{{"rsi", "inner"}, {"x", Lit("1")}}}};
}

TEST(WriteOutput, FieldSelectionInJSONAndJSONL) {
  // Selection works per element, after the members of additionalData have been lifted beside the
  // others. For marketCap, BTC yields {"marketCap":1250000000000}; ETH has no such member and is
  // written whole, with rsi and volume both lifted and still nested. A page keeps its envelope in
  // JSON but gives bare elements in JSON Lines. A plain value such as 42 becomes {"value":42} only
  // when the selection is exactly value; with value and x it stays 42.
  struct Case {
    const char* name;
    OutputValue value;
    const char* format;
    Sel fields;
    std::string want;
  } cases[] = {
      {"search page keeps its envelope, sorted", PageOf(Screener()), "json", {"symbol"},
       "{\n"
       "  \"content\": [\n"
       "    {\n"
       "      \"symbol\": \"BTC\"\n"
       "    },\n"
       "    {\n"
       "      \"symbol\": \"ETH\"\n"
       "    }\n"
       "  ],\n"
       "  \"first\": true,\n"
       "  \"last\": true,\n"
       "  \"number\": 0,\n"
       "  \"numberOfElements\": 2,\n"
       "  \"size\": 2,\n"
       "  \"sort\": null,\n"
       "  \"totalElements\": 2,\n"
       "  \"totalPages\": 1\n"
       "}\n"},
      {"additionalData members are selectable; no match keeps the flattened element", PageOf(Screener()), "jsonl",
       {"marketCap"},
       "{\"marketCap\":1250000000000}\n"
       "{\"additionalData\":{\"rsi\":null,\"volume\":9},\"lastPrice\":\"3000\",\"name\":\"Ethereum\",\"rsi\":null,"
       "\"symbol\":\"ETH\",\"volume\":9}\n"},
      {"a name given twice is written once, members sorted", PageOf(Screener()), "jsonl",
       {"symbol", "marketCap", "symbol"},
       "{\"marketCap\":1250000000000,\"symbol\":\"BTC\"}\n{\"symbol\":\"ETH\"}\n"},
      {"top-level members win over additionalData", json::Object(Lifted()), "jsonl", {"rsi", "x"},
       "{\"rsi\":\"top\",\"x\":1}\n"},
      {"unknown names keep the whole object", Report(), "jsonl", {"nope"}, "{\"id\":42,\"status\":\"done\"}\n"},
      {"unknown names lift additionalData", json::Object(Lifted()), "jsonl", {"nope"},
       "{\"additionalData\":{\"rsi\":\"inner\",\"x\":1},\"rsi\":\"top\",\"x\":1}\n"},
      {"whole number as value", int64_t{42}, "json", {"value"}, "{\n  \"value\": 42\n}\n"},
      {"whole number with another selection", int64_t{42}, "json", {"count"}, "42\n"},
      {"whole number as value, jsonl", int64_t{42}, "jsonl", {"value"}, "{\"value\":42}\n"},
      {"whole number needs exactly value", int64_t{42}, "jsonl", {"value", "x"}, "42\n"},
      {"texts as value", std::vector<std::string>{"1h", "1d"}, "jsonl", {"value"},
       "{\"value\":\"1h\"}\n{\"value\":\"1d\"}\n"},
      {"lists are projected element by element", Mixed(), "jsonl", {"value"},
       "[{\"value\":1},{\"value\":\"a\"},{\"k\":null}]\n"},
      {"absent result as value", std::monostate{}, "jsonl", {"value"}, "{\"value\":null}\n"},
      {"escapes survive projection", News(), "json", {"title"}, "{\n  \"title\": \"A \\u0026 B\"\n}\n"},
      {"timestamps keep their text", Candles(), "jsonl", {"time"}, "{\"time\":\"2024-03-01T10:00:00.5+02:00\"}\n"},
      {"long literals stay digit for digit", json::Object{{"n", Lit("12345678901234567890.000000000000000001")}},
       "jsonl", {"n"}, "{\"n\":12345678901234567890.000000000000000001}\n"},
      {"page without content is left alone", tervano::Page<json::Object>{}, "json", {"id"},
       "{\n  \"content\": null,\n  \"first\": false,\n  \"last\": false,\n  \"number\": 0,\n"
       "  \"numberOfElements\": 0,\n  \"size\": 0,\n  \"sort\": null,\n  \"totalElements\": 0,\n"
       "  \"totalPages\": 0\n}\n"},
      {"empty page in jsonl writes nothing", PageOf(std::vector<tervano::OHLCVData>{}), "jsonl", {}, ""},
      {"empty page in jsonl with fields writes nothing", PageOf(std::vector<tervano::OHLCVData>{}), "jsonl",
       {"symbol"}, ""},
      {"page without content in jsonl writes nothing", tervano::Page<tervano::NewsSummary>{}, "jsonl", {}, ""},
      {"catalogue node", Catalogue(), "json", {"command"}, "{\n  \"command\": \"tv\"\n}\n"},
      {"whole number alone in jsonl", int64_t{7}, "jsonl", {}, "7\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Write(c.value, c.format, c.fields), c.want) << c.name;
}

// An empty selection and one without a match both give the full object, with rsi at the top and
// still inside additionalData. An array cannot be lifted, so in the last case rsi matches nothing
// and the object comes back as it was.
TEST(ProjectJSONObject, SelectsFlattensAndFallsBack) {
  json::Object withExtra{{"symbol", "BTC"}, {"additionalData", json::Object{{"rsi", Lit("55")}}}};
  json::Object oddExtra{{"symbol", "BTC"}, {"additionalData", json::Array{"rsi"}}};
  struct Case {
    const char* name;
    json::Object in;
    Sel fields;
    json::Object want;
  } cases[] = {
      {"empty selection flattens", withExtra, {},
       json::Object{{"symbol", "BTC"}, {"rsi", Lit("55")}, {"additionalData", json::Object{{"rsi", Lit("55")}}}}},
      {"selected extra member", withExtra, {"rsi"}, json::Object{{"rsi", Lit("55")}}},
      {"additionalData itself is selectable", withExtra, {"additionalData"},
       json::Object{{"additionalData", json::Object{{"rsi", Lit("55")}}}}},
      {"non-object additionalData is not lifted", oddExtra, {"rsi"}, oddExtra},
  };
  for (const auto& c : cases) EXPECT_EQ(projectJSONObject(c.in, c.fields), c.want) << c.name;
  // The input is never changed.
  EXPECT_EQ(withExtra.size(), 2u);
}

TEST(JSONItems, ListsAndPagesGiveElementsEverythingElseItself) {
  // Vectors and pages count their elements, and a page without content counts none. A JSON list
  // such as Mixed is one item, which is why JSON Lines writes it as a single bracketed line.
  struct Case {
    const char* name;
    OutputValue value;
    size_t want;
  } cases[] = {
      {"assets", Assets(), 2},
      {"objects", Objects(), 2},
      {"texts", std::vector<std::string>{"a", "b", "c"}, 3},
      {"screener page", PageOf(Screener()), 2},
      {"page without content", tervano::Page<tervano::OHLCVData>{}, 0},
      {"single news", News(), 1},
      {"record", Report(), 1},
      {"permits", Permits(), 1},
      {"count", int64_t{1}, 1},
      {"json list", Mixed(), 1},
      {"catalogue", Catalogue(), 1},
  };
  for (const auto& c : cases) {
    size_t items = 0;
    c.value.ForEachItem([&](const JSONItem&) { return ++items, true; });
    EXPECT_EQ(items, c.want) << c.name;
  }
}

// A record kind the output layer has never heard of: declaring its JSON
// members and table columns is all it takes to be a result, alone, in a
// list or in a page.
struct Gadget {
  std::string Name;
  int64_t Count = 0;
  std::string Note;
  // The order here is the member order of unselected JSON. Omit::Empty drops an empty note, so
  // {"c", 3, ""} is written as {"name":"c","count":3}.
  static constexpr auto JsonFields() {
    return std::make_tuple(json::F("name", &Gadget::Name), json::F("count", &Gadget::Count),
                           json::F("note", &Gadget::Note, json::Omit::Empty));
  }
  // Show::Alone limits note to a record that is the whole result: the list prints name and count,
  // while gadgets[0] by itself prints note as well.
  static constexpr auto TableColumns() {
    return std::make_tuple(tervano::C("name", &Gadget::Name), tervano::C("count", &Gadget::Count),
                           tervano::C("note", &Gadget::Note, tervano::Show::Alone));
  }
};

TEST(WriteOutput, AnyRecordKindThatDeclaresItsColumnsIsAResult) {
  std::vector<Gadget> gadgets{{"a<b", 2, "x"}, {"c", 3, ""}};
  struct Case {
    const char* name;
    OutputValue value;
    const char* format;
    Sel fields;
    std::string want;
  } cases[] = {
      {"list as a table", gadgets, "table", {}, "name  count\na<b   2\nc     3\n"},
      {"list as csv, selected", gadgets, "csv", {"count"}, "count\n2\n3\n"},
      {"list in json lines: one line per element", gadgets, "jsonl", {},
       "{\"name\":\"a\\u003cb\",\"count\":2,\"note\":\"x\"}\n{\"name\":\"c\",\"count\":3}\n"},
      {"page in json lines: its elements", PageOf(gadgets), "jsonl", {"name"},
       "{\"name\":\"a\\u003cb\"}\n{\"name\":\"c\"}\n"},
      {"page keeps its envelope, sorted", PageOf(std::vector<Gadget>{{"c", 3, ""}}), "json", {"count"},
       "{\n  \"content\": [\n    {\n      \"count\": 3\n    }\n  ],\n  \"first\": true,\n  \"last\": true,\n"
       "  \"number\": 0,\n  \"numberOfElements\": 1,\n  \"size\": 1,\n  \"sort\": null,\n"
       "  \"totalElements\": 1,\n  \"totalPages\": 1\n}\n"},
      {"alone: one line, and its alone-only column", gadgets[0], "table", {}, "name  count  note\na<b   2      x\n"},
      {"alone in json lines: itself", gadgets[1], "jsonl", {}, "{\"name\":\"c\",\"count\":3}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Write(c.value, c.format, c.fields), c.want) << c.name;
}

// ---------------------------------------------------------------- failures

json::Value NotANumber() { return json::Value(std::numeric_limits<double>::quiet_NaN()); }

// In these cases the value is converted in full before the first byte goes out. With a selection
// that holds for JSON Lines too: the first row, a = 1, is fine but stays unwritten because the
// second holds a NaN.
TEST(WriteOutput, ConversionErrorsComeBeforeAnyOutput) {
  // Writes nothing, so its text is empty and not valid JSON. The selection makes the output layer
  // parse that text back, which is where the error arises.
  JSONEncodable nothing{[](json::Writer&) {}};
  struct Case {
    const char* name;
    OutputValue value;
    const char* format;
    Sel fields;
    const char* want;
  } cases[] = {
      {"json", json::Value(json::Array{NotANumber()}), "json", {}, "json: unsupported value: NaN"},
      {"json with fields", json::Value(json::Array{NotANumber()}), "json", {"a"},
       "normalize json output: json: unsupported value: NaN"},
      {"jsonl with fields", std::vector<json::Object>{{{"a", Lit("1")}}, {{"a", NotANumber()}}}, "jsonl", {"a"},
       "normalize json output: json: unsupported value: NaN"},
      {"table fallback", json::Value(json::Array{NotANumber()}), "table", {},
       "render table fallback: json: unsupported value: NaN"},
      {"csv fallback", json::Value(json::Array{NotANumber()}), "csv", {},
       "render table fallback: json: unsupported value: NaN"},
      {"encoding that is not JSON", nothing, "json", {"a"}, "decode json output: "},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    Error err = WriteAs(out, c.value, c.format, c.fields);
    ASSERT_TRUE(err) << c.name;
    // rfind from position 0 matches only at the start, so want is a prefix and the parser's own
    // words after "decode json output: " stay open.
    EXPECT_EQ(err.Message().rfind(c.want, 0), 0u) << c.name << ": " << err.Message();
    EXPECT_EQ(out.str(), "") << c.name;
  }
}

TEST(WriteOutput, JSONLinesBeforeAnEncodingErrorAreWritten) {
  std::ostringstream out;
  std::vector<json::Object> rows{{{"a", Lit("1")}}, {{"a", NotANumber()}}, {{"a", Lit("3")}}};
  // Without a selection, rows are encoded and written one at a time: the first is already out when
  // the NaN in the second ends the output, and the third is not reached.
  Error err = WriteOutput(out, rows, Format::JSONL, {});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "json: unsupported value: NaN");
  EXPECT_EQ(out.str(), "{\"a\":1}\n");
}

TEST(WriteOutput, StreamFailureIsReturnedInEveryFormat) {
  for (const char* format : {"table", "json", "jsonl", "csv"}) {
    // Each format gets a fresh stream, because a failed one keeps its error state and would refuse
    // the next format for that reason alone.
    FailingBuf buf;
    std::ostream out(&buf);
    Error err = WriteAs(out, Assets(), format, {});
    ASSERT_TRUE(err) << format;
    EXPECT_NE(err.As<text::WriteError>(), nullptr) << format << ": " << err.Message();
    EXPECT_EQ(err.As<BrokenPipeError>(), nullptr) << format;
  }
}

// A pipe whose reader has gone away; SIGPIPE is ignored as the program does.
// On Windows the write fails with a pipe error instead, which must read the same.
class ClosedPipe : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    ASSERT_EQ(_pipe(fds_, 4096, _O_BINARY), 0);
#else
    // By default SIGPIPE ends the process on a write to a pipe without a reader. Ignoring it first
    // makes the write fail with EPIPE instead. The old handler is kept for TearDown, since signal
    // settings are shared by the whole process.
    old_ = std::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(pipe(fds_), 0);
#endif
    close(fds_[0]);
  }
  void TearDown() override {
    close(fds_[1]);
#ifndef _WIN32
    std::signal(SIGPIPE, old_);
#endif
  }
  // -1 is no valid descriptor, so if the pipe cannot be made, TearDown does not close one that
  // belongs to something else.
  int fds_[2] = {-1, -1};
  void (*old_)(int) = nullptr;
};

#ifndef _WIN32
TEST_F(ClosedPipe, ReportedAsBrokenPipeThroughAFileStream) {
  // Opening the entry under /proc gives the stream a descriptor of its own on the pipe. The output
  // is short enough to sit in the file buffer, so the error can come back only if WriteOutput
  // flushes before it returns.
  std::ofstream out("/proc/self/fd/" + std::to_string(fds_[1]));
  ASSERT_TRUE(out.is_open());
  Error err = WriteOutput(out, Candles(), Format::CSV, {});
  ASSERT_TRUE(err);
  EXPECT_NE(err.As<BrokenPipeError>(), nullptr) << err.Message();
}

#endif

// Takes the dry-run path over a stream set directly on the descriptor, so the preview has to
// report a lost reader just as a normal result does.
TEST_F(ClosedPipe, ReportedAsBrokenPipeThroughTheProgramsStdoutStream) {
  FdOStream out(fds_[1]);
  Error err = HandleCommandResult(out, {}, MakeError<tervano::DryRunError>(Preview()), Format::Table, {});
  ASSERT_TRUE(err);
  EXPECT_NE(err.As<BrokenPipeError>(), nullptr) << err.Message();
}

}  // namespace
}  // namespace tv::app
