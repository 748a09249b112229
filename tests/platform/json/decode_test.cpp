// Decoding: generic values, the literal and double number modes, the exact and
// first-value modes, stream reading, records, error texts and nesting limits.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace tv::json {
namespace {

// Errors come back as text with an "error: " prefix, so one table column can hold either the
// encoded value or the expected failure.
std::string RoundTrip(std::string_view text, Numbers numbers = Numbers::Literal) {
  auto v = Parse(text, numbers);
  if (!v) return "error: " + v.error().Message();
  return Encode(*v);
}

TEST(JsonDecodeString, EscapesAndUtf8Repair) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("a\"b\\c\/d")", "a\"b\\c/d"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\u00e9\u20ac"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\ud83d\ude00")", "\U0001F600"},
      // Lone or misordered surrogates become U+FFFD.
      {R"("\ud800")", "\uFFFD"},
      {R"("\ud800x")", "\uFFFDx"},
      {R"("\ud800\u0041")", "\uFFFDA"},
      {R"("\udc00")", "\uFFFD"},
      {R"("\ude00\ud83d")", "\uFFFD\uFFFD"},
      {R"("\ud800\ud800\udc00")", "\uFFFD\U00010000"},
      // Raw bytes that are not UTF-8 become U+FFFD, one per bad byte.
      {"\"a\xff" "b\"", "a\uFFFDb"},
      {"\"\x80\"", "\uFFFD"},
      {"\"\xe2\x82\"", "\uFFFD\uFFFD"},
      {"\"\xc0\xaf\"", "\uFFFD\uFFFD"},
      {"\"\xed\xa0\x80\"", "\uFFFD\uFFFD\uFFFD"},
      {"\"\xf0\x9f\x98\"", "\uFFFD\uFFFD\uFFFD"},
      {"\"ok \xe2\x82\xac\"", "ok \u20ac"},
  };
  for (const auto& [in, want] : cases) {
    auto v = Parse(in);
    ASSERT_TRUE(v.ok()) << in << ": " << v.error().Message();
    ASSERT_TRUE(v->is_string());
    EXPECT_EQ(v->as_string(), want) << in;
    std::string s;
    EXPECT_FALSE(Unmarshal(in, s)) << in;
    EXPECT_EQ(s, want) << in;
  }
}

// The text of a number is carried through unconverted, so values a double cannot hold, such as
// 1e400 or 23 digits, are no error here and are written back unchanged. For a number in this mode
// as_string() returns that text too.
TEST(JsonDecodeNumber, LiteralModeKeepsTheText) {
  for (const char* lit : {"1.50", "1e400", "-1e400", "1e-400", "-0", "0", "12345678901234567890123", "1E+2",
                          "-0.0e-0", "0.1"}) {
    auto v = Parse(lit);
    ASSERT_TRUE(v.ok()) << lit;
    EXPECT_EQ(v->kind(), Kind::Number);
    EXPECT_EQ(v->as_string(), lit);
    EXPECT_EQ(v->NumberText(), lit);
    EXPECT_EQ(RoundTrip(std::string(R"({"n":)") + lit + "}"), std::string(R"({"n":)") + lit + "}");
  }
}

// Converting loses the original spelling: 1.50 is written as 1.5. Too small a number quietly
// becomes zero and keeps its sign, so -1e-400 gives "-0", while too large a number is an error
// that quotes the source text.
TEST(JsonDecodeNumber, DoubleMode) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.0", "1"},
      {"1e2", "100"},
      {"1.50", "1.5"},
      {"-0", "-0"},
      {"0.1", "0.1"},
      {"12345678901234567890123", "1.2345678901234568e+22"},
      {"1e21", "1e+21"},
      {"0.0000001", "1e-7"},
      {"1e-400", "0"},
      {"-1e-400", "-0"},
      {"1e400", "error: cannot decode number 1e400 into a float64"},
      {"-1e400", "error: cannot decode number -1e400 into a float64"},
      {"[1.0,{\"a\":2.50}]", "[1,{\"a\":2.5}]"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(RoundTrip(in, Numbers::Double), want) << in;

  double d = 7;
  EXPECT_FALSE(Unmarshal("1.50", d));
  EXPECT_EQ(d, 1.5);
  Error e = Unmarshal("1e999", d);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Message(), "cannot decode number 1e999 into a float64");

  EXPECT_EQ(Value::Literal("1e400").ToDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Value::Literal("-2.5").ToDouble(), -2.5);
  EXPECT_EQ(Value(3).ToDouble(), 3.0);
  EXPECT_EQ(Value("3").ToDouble(), std::nullopt);
}

// The result is true on success, the reverse of Unmarshal, whose returned Error tests true on
// failure. Overflow returns false but still stores the signed infinity; text that is no number
// returns false as well.
TEST(JsonDecodeNumber, ParseDoubleReportsOverflowOnly) {
  double d = 1;
  EXPECT_FALSE(ParseDouble("1e309", d));
  EXPECT_EQ(d, std::numeric_limits<double>::infinity());
  EXPECT_FALSE(ParseDouble("-123456789e301", d));
  EXPECT_EQ(d, -std::numeric_limits<double>::infinity());
  // The exponent here does not fit a 64-bit integer, so it must be clamped or otherwise bounded
  // while it is read. The next cases show that digits and exponent count together: 1000e-326 is
  // 1e-323, still above zero, and a zero mantissa stays 0 under a huge exponent.
  EXPECT_FALSE(ParseDouble("1e99999999999999999999", d));
  EXPECT_TRUE(ParseDouble("0.000000001e-999999999999999999999", d));
  EXPECT_EQ(d, 0.0);
  EXPECT_TRUE(ParseDouble("1000e-326", d));
  EXPECT_EQ(d, 1e-323);
  EXPECT_TRUE(ParseDouble("0e99999", d));
  EXPECT_EQ(d, 0.0);
  EXPECT_FALSE(ParseDouble("1x", d));
  EXPECT_FALSE(ParseDouble("", d));
  EXPECT_FALSE(ParseDouble("inf", d));
}

// An input and the full error message it must give, shared by several tables below. Inputs are C
// strings, so a NUL byte would cut them short.
struct ErrorCase {
  const char* in;
  const char* want;
};

// Input that stops where more was needed gets the same end-of-input message whatever was open;
// otherwise the message names the first bad character and what was being read. A leading zero is a
// complete number, so in "01" the "1" counts as text after the value. A byte order mark is not
// skipped.
TEST(JsonDecodeErrors, SyntaxMessages) {
  const ErrorCase cases[] = {
      {"", "unexpected end of JSON input"},
      {" \n\t\r ", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"{\"a\"", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"\"ab\\", "unexpected end of JSON input"},
      {"\"\\u12", "unexpected end of JSON input"},
      {"tru", "unexpected end of JSON input"},
      {"nul", "unexpected end of JSON input"},
      {"-", "unexpected end of JSON input"},
      {"1.", "unexpected end of JSON input"},
      {"1e+", "unexpected end of JSON input"},
      {"{\"a\":}", "invalid character '}' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[,1]", "invalid character ',' looking for beginning of value"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[1}", "invalid character '}' after array element"},
      {"{\"a\":1]", "invalid character ']' after object key:value pair"},
      {"trux", "invalid character 'x' in literal true (expecting 'e')"},
      {"fals", "unexpected end of JSON input"},
      {"folse", "invalid character 'o' in literal false (expecting 'a')"},
      {"nUll", "invalid character 'U' in literal null (expecting 'u')"},
      {"[tr]", "invalid character ']' in literal true (expecting 'u')"},
      {"01", "invalid character '1' after top-level value"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"+1", "invalid character '+' looking for beginning of value"},
      {".5", "invalid character '.' looking for beginning of value"},
      {"NaN", "invalid character 'N' looking for beginning of value"},
      {"@", "invalid character '@' looking for beginning of value"},
      {"'a'", "invalid character '\\'' looking for beginning of value"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"a\x01\"", "invalid character '\\x01' in string literal"},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape"},
      {"{\"a\":1} x", "invalid character 'x' after top-level value"},
      {"1 2", "invalid character '2' after top-level value"},
      {"truefalse", "invalid character 'f' after top-level value"},
      {"\xef\xbb\xbf{}", "invalid character '\\xef' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    auto v = Parse(c.in);
    ASSERT_FALSE(v.ok()) << c.in;
    EXPECT_TRUE(v.error().As<DecodeError>()) << c.in;
    EXPECT_EQ(v.error().Message(), c.want) << c.in;
  }
}

TEST(JsonDecodeModes, ExactVersusFirstValue) {
  const char* text = "{\"a\":1} x";
  auto exact = Parse(text);
  ASSERT_FALSE(exact.ok());
  EXPECT_EQ(exact.error().Message(), "invalid character 'x' after top-level value");

  size_t consumed = 0;
  auto first = ParseFirst(text, Numbers::Literal, &consumed);
  ASSERT_TRUE(first.ok()) << first.error().Message();
  EXPECT_EQ(Encode(*first), "{\"a\":1}");
  // The count ends with the closing brace: {"a":1} is 7 bytes, and the blank before "x" is not
  // included.
  EXPECT_EQ(consumed, 7u);

  // The rest is never looked at, even when it is not JSON.
  auto garbage = ParseFirst("[1] \xff\"unterminated");
  ASSERT_TRUE(garbage.ok());
  EXPECT_EQ(Encode(*garbage), "[1]");
  auto empty = ParseFirst("  ");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().Message(), "unexpected end of JSON input");
  auto broken = ParseFirst("[1,");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().Message(), "unexpected end of JSON input");

  // White space around an exact value is fine.
  EXPECT_EQ(RoundTrip(" \n[ 1 , 2 ]\r\n\t "), "[1,2]");

  struct Rec {
    int A = 0;
    static constexpr auto JsonFields() { return std::make_tuple(F("a", &Rec::A)); }
  };
  Rec r;
  // Unmarshal stops after the first value and so accepts the trailing " x", where UnmarshalExact
  // refuses the same text. Empty input is an error even for the lenient call, because there is no
  // first value.
  EXPECT_FALSE(Unmarshal(text, r));
  EXPECT_EQ(r.A, 1);
  Error e = UnmarshalExact(text, r);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Message(), "invalid character 'x' after top-level value");
  e = Unmarshal("", r);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Message(), "unexpected end of JSON input");
}

// A stream may hold more data after the value, so reading must not take a byte too many. Brackets
// and strings have a closing byte, but a number ends only where the next byte cannot continue it,
// and that byte has to stay in the stream: "123 456" leaves " 456". Leading blanks are consumed
// but are not part of the returned text.
TEST(JsonReadFirstValueText, StopsRightAfterTheFirstValue) {
  struct Case {
    const char* name;
    std::string in;
    std::string value;
    std::string rest;
  };
  const Case cases[] = {
      {"object then object", "{\"a\":1} {\"b\":2}", "{\"a\":1}", " {\"b\":2}"},
      {"leading blanks, nested array", " \n [1,[2,{\"x\":[]}]]tail", "[1,[2,{\"x\":[]}]]", "tail"},
      {"brackets and quotes inside strings", "{\"k\":\"}]\\\"{[\\\\\"}rest", "{\"k\":\"}]\\\"{[\\\\\"}", "rest"},
      {"string value", "\"a\\\"]}\"xyz", "\"a\\\"]}\"", "xyz"},
      {"number then blank", "123 456", "123", " 456"},
      {"number then comma", "-1.5e+3,", "-1.5e+3", ","},
      {"number to end", "42", "42", ""},
      {"leading zero ends the number", "0123", "0", "123"},
      {"true then blank", "true false", "true", " false"},
      {"true glued to more", "truefalse", "true", "false"},
      {"null then newline", "null\n{}", "null", "\n{}"},
      {"false at end", "false", "false", ""},
      {"multibyte text inside", "[\"\xe2\x82\xac\"]\xff", "[\"\xe2\x82\xac\"]", "\xff"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.in);
    auto text = ReadFirstValueText(in);
    ASSERT_TRUE(text.ok()) << c.name << ": " << text.error().Message();
    EXPECT_EQ(*text, c.value) << c.name;
    // Reading through the buffer iterator keeps white space, which formatted extraction with >>
    // would skip. The extra parentheses stop the line from being parsed as a function declaration.
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, c.rest) << c.name;
    // The bytes read are exactly the value the parser sees first.
    size_t consumed = 0;
    ASSERT_TRUE(ParseFirst(c.in, Numbers::Literal, &consumed).ok()) << c.name;
    // The consumed count includes leading blanks. In the nested array case the input has 23 bytes,
    // 3 blanks and 16 of value are consumed, and the 4 bytes of "tail" remain.
    EXPECT_EQ(c.in.size() - consumed, c.rest.size()) << c.name;
  }
}

TEST(JsonReadFirstValueText, BrokenInputLeavesTheErrorToTheParser) {
  const ErrorCase cases[] = {
      {"", "unexpected end of JSON input"},
      {"   \n", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"[1,2", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"tr", "unexpected end of JSON input"},
      {"trx {}", "invalid character 'x' in literal true (expecting 'u')"},
      {"-x", "invalid character 'x' in numeric literal"},
      {"1.}", "invalid character '}' after decimal point in numeric literal"},
      {"}", "invalid character '}' looking for beginning of value"},
      {"[1 2] 3", "invalid character '2' after array element"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.in);
    auto text = ReadFirstValueText(in);
    // Reading may succeed on a broken value and hand back its text, in which case parsing that
    // text must give the message. The test accepts the error from either step, as long as the
    // wording is the same as for a whole parse.
    Error err = text.ok() ? Parse(*text).error() : text.error();
    ASSERT_TRUE(err) << c.in;
    EXPECT_EQ(err.Message(), c.want) << c.in;
  }
  // The bytes of a broken value are read only up to the first bad one.
  std::istringstream in("trx {}");
  ASSERT_TRUE(ReadFirstValueText(in).ok());
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The bad "x" itself has been taken from the stream. The parser needs it to name the character;
  // given only "tr" it would report an unexpected end of input.
  EXPECT_EQ(rest, " {}");
}

// Records for member matching.
struct Item {
  std::string Name;
  int Count = 0;
  bool Flag = false;
  std::vector<std::string> Tags;
  // Being optional lets a member sent as 0 be told from one that is null: the first holds 0, the
  // second holds nothing.
  std::optional<int> Maybe;
  Object Extra;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("name", &Item::Name), F("count", &Item::Count), F("flag", &Item::Flag),
                           F("tags", &Item::Tags), F("maybe", &Item::Maybe), F("extra", &Item::Extra));
  }
};

// Names match in any letter case but only as a whole, so "nam", "names" and "count " are unknown.
// The last of repeated members wins, even when the two differ in case. Unknown members are skipped
// as complete values, including strings that contain brackets.
TEST(JsonDecodeRecord, MatchingDuplicatesAndUnknownMembers) {
  struct Case {
    const char* in;
    const char* name;
    int count;
  };
  const Case cases[] = {
      {R"({"name":"a","count":1})", "a", 1},
      {R"({"NAME":"b","Count":2})", "b", 2},
      {R"({"nAmE":"c","cOUNT":3})", "c", 3},
      {R"({"name":"first","name":"last"})", "last", 0},
      {R"({"name":"first","NAME":"last"})", "last", 0},
      {R"({"unknown":{"deep":[1,{"x":null},"]}"]},"name":"d","other":-1e5})", "d", 0},
      {R"({"name":null,"count":null})", "", 0},
      {R"({"nam":"x","names":"y","count ":5})", "", 0},
  };
  for (const auto& c : cases) {
    Item it;
    Error e = Unmarshal(c.in, it);
    ASSERT_FALSE(e) << c.in << ": " << e.Message();
    EXPECT_EQ(it.Name, c.name) << c.in;
    EXPECT_EQ(it.Count, c.count) << c.in;
  }

  // An exact match wins over a case-insensitive one.
  struct Two {
    int Lower = 0;
    int Upper = 0;
    // Lower is listed first on purpose for this check: a lookup that took the first
    // case-insensitive match would store both members there and leave Upper at 0.
    static constexpr auto JsonFields() { return std::make_tuple(F("a", &Two::Lower), F("A", &Two::Upper)); }
  };
  Two t;
  ASSERT_FALSE(Unmarshal(R"({"A":1,"a":2})", t));
  EXPECT_EQ(t.Upper, 1);
  EXPECT_EQ(t.Lower, 2);
}

// Records of one list whose members come in changing orders and cases: each
// is matched by its own keys, whatever the record before it looked like.
TEST(JsonDecodeRecord, MemberOrderChangesBetweenRecords) {
  std::vector<Item> got;
  ASSERT_FALSE(Unmarshal(R"([{"name":"a","count":1},{"count":2,"name":"b"},{"COUNT":3,"Name":"c"},)"
                         R"({"name":"d"},{"x":1,"count":5,"name":"e"},{"count":6},{"name":"g","count":7}])",
                         got));
  // The fourth and sixth records each lack a member. Their 0 and "" show that nothing carries over
  // from the record before, which had count 3 and name "e".
  const std::pair<const char*, int> want[] = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 0}, {"e", 5}, {"", 6}, {"g", 7}};
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Name, want[i].first) << i;
    EXPECT_EQ(got[i].Count, want[i].second) << i;
  }
}

// A packed map decodes as a map of text would: keys in order, the last of
// equal keys kept, null values empty, an object merged into a map present.
TEST(JsonDecodePackedMap, AsAMapOfText) {
  struct Case {
    const char* in;
    std::vector<std::pair<std::string, std::string>> want;
  };
  const Case cases[] = {
      {R"({})", {}},
      {R"({"a":"1","b":"2"})", {{"a", "1"}, {"b", "2"}}},
      {R"({"b":"2","a":"1"})", {{"a", "1"}, {"b", "2"}}},
      {R"({"a":"1","a":"2"})", {{"a", "2"}}},
      {R"({"a":"1","b":"x","a":"3"})", {{"a", "3"}, {"b", "x"}}},
      {R"({"a":"1","b":null})", {{"a", "1"}, {"b", ""}}},
      {R"({"a":"1","ab":"2"})", {{"a", "1"}, {"ab", "2"}}},
      {R"({"ab":"1","a":"2"})", {{"a", "2"}, {"ab", "1"}}},
      {R"({"\u00e9":"\n","e":"x\"y"})", {{"e", "x\"y"}, {"\xc3\xa9", "\n"}}},
  };
  for (const auto& c : cases) {
    PackedStringMap m;
    ASSERT_FALSE(Unmarshal(c.in, m)) << c.in;
    // An empty object gives a map that is present but has no entries, unlike null, which leaves
    // the map without a value.
    ASSERT_TRUE(m.has_value()) << c.in;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& [k, v] : m.entries()) got.emplace_back(k, v);
    EXPECT_EQ(got, c.want) << c.in;
  }

  PackedStringMap m{{"a", "1"}, {"c", "3"}};
  ASSERT_FALSE(Unmarshal(R"({"b":"2","c":"4"})", m));
  EXPECT_EQ(m, (PackedStringMap{{"a", "1"}, {"b", "2"}, {"c", "4"}}));
  ASSERT_FALSE(Unmarshal("null", m));
  EXPECT_FALSE(m.has_value());
  // A true result means an error here: the number 1 is not turned into the text "1".
  EXPECT_TRUE(Unmarshal(R"({"a":1})", m));
}

// A plan keeps some members of one record kind: the others are read through
// and checked but stay as they were, and an answer fails exactly where a
// whole decode fails.
struct Listing {
  std::string Title;
  PackedStringMap Places;
  std::optional<std::string> Note;
  Item Inner;
  // The order of this list has meaning beyond output: a plan's mask counts fields from its lowest
  // bit. Title is bit 0, places bit 1, note bit 2 and inner bit 3, so 0b1001 keeps title and
  // inner. Moving or inserting a field changes what the masks in the tests below select.
  static constexpr auto JsonFields() {
    return std::make_tuple(F("title", &Listing::Title), F("places", &Listing::Places, Omit::Zero),
                           F("note", &Listing::Note), F("inner", &Listing::Inner));
  }
};

TEST(JsonDecodePlan, LeftOutMembersAreCheckedButNotBuilt) {
  const char* text =
      R"([{"TITLE":"a","places":{"x":"1","y":null},"note":"n","inner":{"name":"i","count":2}},)"
      R"({"title":"b","places":null,"note":null,"inner":null,"other":[1]}])";
  DecodePlan plan;
  plan.Keep<Listing>(0b1001);  // title and inner
  std::vector<Listing> got;
  {
    // The plan applies to decoding until this object is destroyed at the closing brace. It is
    // handed over by address, so the plan has to outlive the scope.
    ScopedDecodePlan only(&plan);
    ASSERT_FALSE(Unmarshal(text, got));
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Title, "a");
  EXPECT_FALSE(got[0].Places.has_value());
  EXPECT_FALSE(got[0].Note.has_value());
  EXPECT_EQ(got[0].Inner.Name, "i");  // a kind the plan does not name is decoded whole
  EXPECT_EQ(got[0].Inner.Count, 2);
  EXPECT_EQ(got[1].Title, "b");

  // Out of scope, nothing is left out.
  std::vector<Listing> whole;
  ASSERT_FALSE(Unmarshal(text, whole));
  EXPECT_EQ(whole[0].Places.find("x"), std::optional<std::string_view>("1"));
  EXPECT_EQ(whole[0].Note, std::optional<std::string>("n"));

  // Each input goes wrong inside a member that the plan leaves out, by a wrong type, bad syntax or
  // an early end. Skipping by bracket matching alone would let the wrong types through.
  const char* bad[] = {
      R"({"places":5})",
      R"({"places":{"x":1}})",
      R"({"places":{"x":"1",}})",
      R"({"note":true})",
      R"({"note":"\q"})",
      R"({"places":{"x":"1"})",
      R"({"places":[)",
  };
  // Starting again from an empty plan drops the earlier mask; now title alone is kept, so both
  // places and note are left out.
  plan = DecodePlan();
  plan.Keep<Listing>(0b0001);
  for (const char* in : bad) {
    Listing full, part;
    Error want = Unmarshal(in, full);
    ASSERT_TRUE(want) << in;
    // The plan must start after the full decode above, which supplies the expected message. It
    // ends with each pass of the loop, so the next full decode is again unrestricted.
    ScopedDecodePlan only(&plan);
    Error e = Unmarshal(in, part);
    ASSERT_TRUE(e) << in;
    EXPECT_EQ(e.Message(), want.Message()) << in;
  }
}

// A context without a plan and one given an empty plan both yield a null pointer, so one check
// covers "decode everything". Find likewise returns null for a record kind the plan does not name,
// and otherwise points to its mask.
TEST(JsonDecodePlan, TravelsInTheContext) {
  EXPECT_EQ(DecodePlanOf(Context()), nullptr);
  EXPECT_EQ(DecodePlanOf(WithDecodePlan(Context(), DecodePlan())), nullptr);
  DecodePlan plan;
  plan.Keep<Listing>(1);
  Context ctx = WithDecodePlan(Context(), plan);
  ASSERT_NE(DecodePlanOf(ctx), nullptr);
  ASSERT_NE(DecodePlanOf(ctx)->Find<Listing>(), nullptr);
  EXPECT_EQ(*DecodePlanOf(ctx)->Find<Listing>(), 1u);
  EXPECT_EQ(DecodePlanOf(ctx)->Find<Item>(), nullptr);
}

TEST(JsonDecodeRecord, NestedValuesAndNull) {
  Item it;
  it.Tags = {"old"};
  it.Maybe = 4;
  // A list is replaced, not appended to, so "old" disappears. A null member empties the optional,
  // and the next decode shows the same for lists and objects.
  ASSERT_FALSE(Unmarshal(R"({"tags":["x","y"],"maybe":null,"extra":{"b":1.50,"a":[true]}})", it));
  EXPECT_EQ(it.Tags, (std::vector<std::string>{"x", "y"}));
  EXPECT_FALSE(it.Maybe.has_value());
  EXPECT_EQ(Encode(Value(it.Extra)), R"({"a":[true],"b":1.50})");

  ASSERT_FALSE(Unmarshal(R"({"tags":null,"maybe":0,"extra":null})", it));
  EXPECT_TRUE(it.Tags.empty());
  EXPECT_EQ(it.Maybe, 0);
  EXPECT_TRUE(it.Extra.empty());

  // A top-level null leaves a record as it was.
  it.Name = "kept";
  ASSERT_FALSE(Unmarshal("null", it));
  EXPECT_EQ(it.Name, "kept");

  std::map<std::string, int> m{{"stale", 1}};
  ASSERT_FALSE(Unmarshal(R"({"b":2,"a":1,"b":3})", m));
  // Decoding into a map adds to what it holds: "stale" stays, and the later of the two "b" values
  // wins. A top-level null empties the map, whereas it leaves a record untouched.
  EXPECT_EQ(m, (std::map<std::string, int>{{"a", 1}, {"b", 3}, {"stale", 1}}));
  ASSERT_FALSE(Unmarshal("null", m));
  EXPECT_TRUE(m.empty());
}

// An integer member needs plain integer text: 1e3 is refused although it equals 1000, and
// 3000000000 is beyond a 32-bit int, whose maximum is 2147483647. Range errors quote the number,
// while errors about the wrong kind name both kinds. An optional reports its inner type, and a
// syntax error inside an unknown member still fails the decode.
TEST(JsonDecodeRecord, TypeMismatches) {
  const ErrorCase cases[] = {
      {R"({"count":"1"})", "cannot decode string into integer"},
      {R"({"count":1.5})", "cannot decode number 1.5 into an integer"},
      {R"({"count":1e3})", "cannot decode number 1e3 into an integer"},
      {R"({"count":3000000000})", "cannot decode number 3000000000 into an integer"},
      {R"({"name":1})", "cannot decode number into string"},
      {R"({"name":["a"]})", "cannot decode array into string"},
      {R"({"flag":"true"})", "cannot decode string into bool"},
      {R"({"tags":{}})", "cannot decode object into array"},
      {R"({"tags":[1]})", "cannot decode number into string"},
      {R"({"maybe":false})", "cannot decode bool into integer"},
      {R"({"extra":[]})", "cannot decode array into object"},
      {R"([])", "cannot decode array into object"},
      {R"("x")", "cannot decode string into object"},
      {R"({"name":"a",)", "unexpected end of JSON input"},
      {R"({"name":x})", "invalid character 'x' looking for beginning of value"},
      {R"({"unknown":[1,})", "invalid character '}' looking for beginning of value"},
  };
  for (const auto& c : cases) {
    Item it;
    Error e = Unmarshal(c.in, it);
    ASSERT_TRUE(e) << c.in;
    EXPECT_TRUE(e.As<DecodeError>()) << c.in;
    EXPECT_EQ(e.Message(), c.want) << c.in;
  }
}

// Both ends of each range must be reached without wrapping, and a negative number is refused for
// an unsigned target. The digits 9223372036854775808 fit int64_t only with a minus sign, so the
// sign has to take part in the range check.
TEST(JsonDecodeNumber, IntegerRanges) {
  int8_t i8 = 0;
  EXPECT_FALSE(Unmarshal("-128", i8));
  EXPECT_EQ(i8, -128);
  EXPECT_TRUE(Unmarshal("128", i8));
  uint8_t u8 = 0;
  EXPECT_FALSE(Unmarshal("255", u8));
  EXPECT_EQ(u8, 255);
  EXPECT_TRUE(Unmarshal("-1", u8));
  uint64_t u64 = 0;
  EXPECT_FALSE(Unmarshal("18446744073709551615", u64));
  EXPECT_EQ(u64, 18446744073709551615u);
  EXPECT_TRUE(Unmarshal("18446744073709551616", u64));
  int64_t i64 = 0;
  EXPECT_FALSE(Unmarshal("-9223372036854775808", i64));
  EXPECT_EQ(i64, INT64_MIN);
  Error e = Unmarshal("9223372036854775808", i64);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Message(), "cannot decode number 9223372036854775808 into an integer");
}

TEST(JsonDecodeValue, GenericStructure) {
  auto v = Parse(R"({"b":[1,"two",true,null,{}],"a":{"z":1,"y":2},"b":"last"})");
  ASSERT_TRUE(v.ok());
  ASSERT_TRUE(v->is_object());
  const Object& o = v->as_object();
  // The repeated "b" leaves one entry holding the last value, even though the first was an array,
  // so two members remain. Encoding then writes names in sorted order at each level, not in input
  // order.
  EXPECT_EQ(o.size(), 2u);
  ASSERT_TRUE(o.find("b"));
  EXPECT_EQ(o.find("b")->as_string(), "last");
  EXPECT_EQ(Encode(*v), R"({"a":{"y":2,"z":1},"b":"last"})");
  EXPECT_EQ(RoundTrip(R"([{"k":[{"k":[]}]},[],{},"",0])"), R"([{"k":[{"k":[]}]},[],{},"",0])");

  // Reading a value's exact text.
  Reader r(R"({"raw": [1, {"x" : 2}] , "n":1})");
  ASSERT_FALSE(r.BeginObject());
  std::string key;
  Error err;
  ASSERT_TRUE(r.NextMember(key, err));
  std::string_view raw;
  ASSERT_FALSE(r.ReadRaw(raw));
  // Blanks inside the value are kept as written, but the one after the colon and the one before
  // the comma do not belong to it.
  EXPECT_EQ(raw, R"([1, {"x" : 2}])");
}

TEST(JsonDecodeLimits, DeepNestingFailsCleanly) {
  // Right at the limit parses and encodes back; one more level is refused.
  std::string ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  auto v = Parse(ok);
  ASSERT_TRUE(v.ok()) << v.error().Message();
  EXPECT_EQ(Encode(*v), ok);

  // The inputs are never closed, so a parser that noticed the depth only at the end would report
  // an unexpected end of input instead. Getting the depth message shows that the limit is checked
  // as levels open, before 100000 of them can exhaust the stack. Arrays and objects are both
  // tried, as each opens a level.
  for (int n : {kMaxDepth + 1, 100000}) {
    for (const std::string& open : {std::string("["), std::string("{\"a\":")}) {
      std::string deep;
      for (int i = 0; i < n; ++i) deep += open;
      auto r = Parse(deep);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().Message(), "exceeded max depth") << open << " x " << n;
      // Skipping an unknown member is bounded the same way.
      Item it;
      Error e = Unmarshal("{\"unknown\":" + deep, it);
      ASSERT_TRUE(e);
      EXPECT_EQ(e.Message(), "exceeded max depth");
      // Raw text that deep is not JSON to the writer either.
      std::string out;
      Writer w(out);
      w.Raw(deep);
      // Text the writer does not accept as JSON is written as a quoted string, so the first
      // character shows which way it went.
      EXPECT_EQ(out.front(), '"');
    }
  }
  // Taking the text from the stream has no depth error of its own: the 100000 brackets are
  // returned, and the parser is the one to refuse them.
  std::istringstream in(std::string(100000, '[') + "x");
  auto text = ReadFirstValueText(in);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(Parse(*text).error().Message(), "exceeded max depth");
}

}  // namespace
}  // namespace tv::json
