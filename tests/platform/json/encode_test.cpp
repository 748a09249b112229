// Encoding: string escapes, UTF-8 repair, member order, omit rules, null
// versus empty containers, timestamps, number forms and the indented layout.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace tv::json {
namespace {

// AppendQuoted adds to the end of its target, so a fresh string yields the quoted text alone,
// surrounding quotes included, ready for a whole-string comparison.
std::string Quoted(std::string_view s) {
  std::string out;
  AppendQuoted(out, s);
  return out;
}

// The input is a std::string rather than a C string because one case holds a NUL byte, which would
// otherwise end it early. The wanted text includes its surrounding quotes, so it also serves as an
// encoded key.
struct StringCase {
  const char* name;
  std::string in;
  std::string want;
};

TEST(JsonEncodeString, EscapesAndUtf8Repair) {
  const StringCase cases[] = {
      {"plain", "abc", R"("abc")"},
      {"html characters", "<a href=x>&amp;</a>", R"("\u003ca href=x\u003e\u0026amp;\u003c/a\u003e")"},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"quote and backslash", "say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"short control escapes", "a\nb\rc\td", R"("a\nb\rc\td")"},
      {"other control characters", std::string("\x01\x08\x0c\x1f", 4) + std::string(1, '\0'),
       R"("\u0001\u0008\u000c\u001f\u0000")"},
      {"slash stays, DEL is escaped", "a/b\x7f", R"("a/b\u007f")"},
      // Not required by JSON: written escaped so the text is inert on a terminal.
      {"C1 controls", "a\u0080b\u009bc\u0085", R"("a\u0080b\u009bc\u0085")"},
      {"bidi overrides and isolates", "\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069",
       R"("\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069")"},
      {"neighbours of escaped ranges stay", "\u00a0\u2029x\u2029\u202f\u2065\u206a",
       "\"\u00a0\\u2029x\\u2029\u202f\u2065\u206a\""},
      {"valid multibyte kept", "caf\u00e9 \u20ac \U0001F600", "\"caf\u00e9 \u20ac \U0001F600\""},
      {"lone invalid byte", "a\xff" "b", "\"a\uFFFDb\""},
      {"lone continuation byte", "\x80", "\"\uFFFD\""},
      {"truncated three-byte sequence", "\xe2\x82", "\"\uFFFD\uFFFD\""},
      {"truncated at end after text", "ok\xf0\x9f\x98", "\"ok\uFFFD\uFFFD\uFFFD\""},
      {"overlong slash", "\xc0\xaf", "\"\uFFFD\uFFFD\""},
      {"overlong three-byte", "\xe0\x80\xaf", "\"\uFFFD\uFFFD\uFFFD\""},
      {"encoded surrogate", "\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},
      {"invalid byte next to an escape", "<\xfe>", "\"\\u003c\uFFFD\\u003e\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quoted(c.in), c.want) << c.name;
    // The same rules hold for object keys.
    EXPECT_EQ(Encode(Value(Object{{c.in, Value(1)}})), "{" + c.want + ":1}") << c.name;
  }
}

// The scanners look at eight bytes at a time; a special byte must be found at
// every offset, and its plain neighbours ('&' is '"' with one bit flipped,
// '>' is '<' with one bit flipped) must not be taken for it.
TEST(JsonEncodeString, SpecialBytesAtEveryOffset) {
  // Each pair is the raw bytes and their encoded form. The entries that map to themselves are the
  // controls: a scanner that mistook one for a special byte would change the output. The
  // multi-byte entries also straddle an eight-byte boundary at some offsets: three bytes starting
  // at offset 6 occupy 6, 7 and 8.
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""},     {"\\", "\\\\"},   {"<", "\\u003c"},     {">", "\\u003e"},
      {"&", "\\u0026"},    {"\n", "\\n"},       {"\x1f", "\\u001f"}, {"\xff", "\uFFFD"},
      {"\xe2\x80\xa8", "\\u2028"}, {"\xc3\xa9", "\xc3\xa9"}, {"\x7f", "\\u007f"},
      {"\xc2\x9b", "\\u009b"}, {"\xe2\x80\xae", "\\u202e"},
      {" ", " "}, {"$", "$"}, {"'", "'"}, {"=", "="}, {"?", "?"}, {"\\x", "\\\\x"},
  };
  for (const auto& [raw, esc] : specials) {
    // The padding totals 18 bytes at each step, so the special text moves through two full
    // eight-byte blocks and into a third. At 0 it comes first with 18 bytes after it, and at 18 it
    // ends the string, where a block scan has to deal with a short tail.
    for (size_t at = 0; at <= 18; ++at) {
      std::string before(at, 'a'), after(18 - at, 'b');
      std::string in = before + raw + after;
      std::string want = "\"" + before + esc + after + "\"";
      ASSERT_EQ(Quoted(in), want) << at << " " << raw;
      // As a key and as a member's value, where whole members take a faster path.
      ASSERT_EQ(Encode(Value(Object{{in, Value(in)}})), "{" + want + ":" + want + "}") << at;
      // And back: the escaped text reads as the original (invalid bytes as U+FFFD).
      auto back = Parse(want);
      ASSERT_TRUE(back.ok()) << want;
      // The invalid byte is the one entry that does not survive the round trip, because encoding
      // has already replaced it with U+FFFD.
      ASSERT_EQ(back->as_string(), raw == "\xff" ? before + "\uFFFD" + after : in) << at;
      // Raw, unescaped special bytes inside a JSON string.
      if (raw != "\"" && raw != "\\" && raw != "\\x" && raw != "\n" && raw != "\x1f") {
        // Escaping these characters is the encoder's choice, so the parser has to accept them
        // unescaped too. The quote and the backslash entries are left out because they would end
        // the string or start an escape.
        auto direct = Parse("\"" + in + "\"");
        ASSERT_TRUE(direct.ok()) << at;
      } else if (raw == "\n" || raw == "\x1f") {
        // JSON forbids unescaped control characters below 0x20 inside a string, so both must be
        // refused at each offset.
        auto direct = Parse("\"" + in + "\"");
        ASSERT_FALSE(direct.ok()) << at;
        // The message names the newline by its short escape and the other control character in
        // hexadecimal.
        EXPECT_EQ(direct.error().Message(), std::string("invalid character ") +
                                                (raw == "\n" ? "'\\n'" : "'\\x1f'") + " in string literal");
      }
    }
  }
}

// The expected value is text, not a number, so a change of notation or a superfluous digit fails
// even when the value is the same.
struct DoubleCase {
  double in;
  const char* want;
};

TEST(JsonEncodeNumber, ShortestFormAndNotationBoundaries) {
  // The literal 9007199254740993.0 is 2^53 + 1, which a double cannot hold; it rounds to the even
  // neighbour, hence the expected text ending in 2. The sum 0.1 + 0.2 needs all 17 digits to be
  // told apart from 0.3.
  const DoubleCase cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {100.0, "100"},
      {9007199254740993.0, "9007199254740992"},
      // Plain notation from 1e-6 up to but excluding 1e21.
      {1e20, "100000000000000000000"},
      {-1e20, "-100000000000000000000"},
      {999999999999999900000.0, "999999999999999900000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1.5e21, "1.5e+21"},
      {1e-6, "0.000001"},
      {-1e-6, "-0.000001"},
      {1.234e-6, "0.000001234"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {9.99e-7, "9.99e-7"},
      {1e100, "1e+100"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::lowest(), "-1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
  };
  for (const auto& c : cases) {
    std::string out;
    ASSERT_TRUE(AppendDouble(out, c.in)) << c.want;
    EXPECT_EQ(out, c.want);
    // The text reads back as exactly the same double.
    double back = 0;
    ASSERT_TRUE(ParseDouble(out, back)) << out;
    // Zero and negative zero compare equal, so the value check below would not notice a lost minus
    // sign.
    EXPECT_EQ(std::signbit(back), std::signbit(c.in)) << out;
    EXPECT_EQ(back, c.in) << out;
    // A double held in a generic value must come out in the same form as from AppendDouble
    // directly.
    EXPECT_EQ(Encode(Value(c.in)), c.want);
  }
}

TEST(JsonEncodeNumber, RandomDoublesRoundTripInShortestForm) {
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 200000; ++i) {
    // Random bits rather than random values spread the samples over all exponents, so tiny and
    // huge magnitudes turn up as often as ordinary ones.
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // An exponent field of all ones means infinity or NaN, about one pattern in 2048. Those have
    // no JSON form and are tested separately.
    if (!std::isfinite(d)) continue;
    std::string out;
    ASSERT_TRUE(AppendDouble(out, d));
    double back = 0;
    ASSERT_TRUE(ParseDouble(out, back)) << out;
    // Comparing the bytes is stricter than ==, since it also tells negative zero from zero.
    ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << out;
    // Notation follows the magnitude, and no other text of the number reads
    // back with fewer significant digits.
    double a = std::fabs(d);
    bool exp_form = out.find('e') != std::string::npos;
    // Zero is below 1e-6 but is written plainly, so it has to be excluded from the small range.
    ASSERT_EQ(exp_form, a != 0 && (a < 1e-6 || a >= 1e21)) << out;
    char sci[64];
    // Without a precision argument to_chars gives the fewest digits that read back as the same
    // double, which makes it the yardstick for the length of the output.
    auto res = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    // Only the part before the exponent counts; for 1.5e+300 that is 1.5, two significant digits.
    std::string_view mant(sci, std::string_view(sci, res.ptr - sci).find('e'));
    size_t sig = 0, written = 0;
    for (char c : mant) sig += c >= '0' && c <= '9';
    std::string_view digits = out;
    // The exponent's own digits would otherwise be counted as significant.
    if (exp_form) digits = digits.substr(0, digits.find('e'));
    // Collects the digits without sign or point, then strips zeros at both ends, because plain
    // notation needs them only as place holders: 0.000001234 leaves 1234, and 100 leaves 1.
    std::string trimmed;
    for (char c : digits)
      if (c >= '0' && c <= '9') trimmed += c;
    while (!trimmed.empty() && trimmed.front() == '0') trimmed.erase(0, 1);
    while (!trimmed.empty() && trimmed.back() == '0') trimmed.pop_back();
    written = trimmed.size();
    ASSERT_LE(written, sig) << out;
  }
}

TEST(JsonEncodeNumber, IntegersAndNonFiniteValues) {
  // Written as a subtraction because 9223372036854775808 does not fit in int64_t before the minus
  // sign is applied.
  EXPECT_EQ(*Marshal(int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
  EXPECT_EQ(*Marshal(uint64_t{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(*Marshal(uint32_t{4294967295u}), "4294967295");
  EXPECT_EQ(*Marshal(int16_t{-32768}), "-32768");

  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  // Runs parallel to the array above: the same index gives the value and its name in the error
  // message.
  const char* names[] = {"NaN", "+Inf", "-Inf"};
  for (int i = 0; i < 3; ++i) {
    // The bad number follows a good one inside a list, so the failure must travel out of a
    // container that is already partly written.
    auto r = Marshal(std::vector<double>{1, bad[i]});
    ASSERT_FALSE(r.ok()) << names[i];
    EXPECT_EQ(r.error().Message(), std::string("json: unsupported value: ") + names[i]);
    std::string out;
    EXPECT_FALSE(AppendDouble(out, bad[i]));
    // A refused number leaves the target untouched, so the caller has no partial text to remove.
    EXPECT_EQ(out, "");
  }
}

TEST(JsonEncodeNumber, LiteralsAreWrittenAsGiven) {
  // Converting any of these to a number could alter it: 1.50 would lose its zero, 1e400 exceeds
  // the range of a double, and the 23-digit integer fits no 64-bit type.
  for (const char* lit : {"1.50", "1e400", "-0", "12345678901234567890123", "0.000", "1E+2", "-1.0e-10"}) {
    EXPECT_EQ(Encode(Value::Literal(lit)), lit);
    EXPECT_EQ(*Marshal(Value(Array{Value::Literal(lit)})), std::string("[") + lit + "]");
  }
  // A literal that is not a number cannot be written as one.
  auto r = Marshal(Value(Array{Value::Literal("12abc")}));
  // Marshal checks the literal and reports an error, even though the value sits inside an array.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Message(), "json: invalid number literal \"12abc\"");
}

TEST(JsonEncodeObject, MembersSortedByBytes) {
  Object o;
  // Inserted out of order on purpose. Byte order puts the empty key first, then digits, capitals,
  // the underscore and small letters; a prefix precedes the longer key, so a comes before ab. The
  // accented letter starts with byte 0xC3 and therefore comes last.
  for (const char* k : {"b", "\u00e9", "a", "B", "_", "Z", "ab", "A", "", "1"}) o.set(k, Value(k));
  EXPECT_EQ(Encode(Value(o)),
            "{\"\":\"\",\"1\":\"1\",\"A\":\"A\",\"B\":\"B\",\"Z\":\"Z\",\"_\":\"_\",\"a\":\"a\",\"ab\":\"ab\","
            "\"b\":\"b\",\"\u00e9\":\"\u00e9\"}");
  // A map written through its traits follows the same order.
  std::map<std::string, int> m{{"b", 1}, {"A", 2}, {"a", 3}};
  EXPECT_EQ(*Marshal(m), R"({"A":2,"a":3,"b":1})");
}

TEST(JsonObject, LastDuplicateWinsAndLookups) {
  // The key k appears twice; the later value 3 replaces 1, and a single member is written.
  Object o{{"k", 1}, {"a", 2}, {"k", 3}};
  EXPECT_EQ(Encode(Value(o)), R"({"a":2,"k":3})");
  o.set("a", Value("x"));
  // Indexing with a key that is not there creates the member, which the assignment then fills.
  o["new"] = Value(true);
  EXPECT_TRUE(o.contains("new"));
  EXPECT_TRUE(o.erase("k"));
  // The second erase finds nothing and says so by returning false.
  EXPECT_FALSE(o.erase("k"));
  EXPECT_EQ(o.find("k"), nullptr);
  EXPECT_EQ(Encode(Value(o)), R"({"a":"x","new":true})");

  std::vector<Object::Member> members;
  // Forty members share seven keys, so each key occurs five or six times, scattered over the list.
  for (int i = 40; i > 0; --i) members.emplace_back(std::to_string(i % 7), Value(i));
  // The order among equal keys has to survive the sorting, or the wrong duplicate would win: key 5
  // is given 40 first and 5 last, and 5 must remain.
  Object big = Object::FromUnsorted(std::move(members));
  // i runs downwards, so the last occurrence of each key holds the smallest i.
  EXPECT_EQ(Encode(Value(big)), R"({"0":7,"1":1,"2":2,"3":3,"4":4,"5":5,"6":6})");
}

// Declared out of alphabetical order on purpose.
struct Order {
  std::string Zeta;
  int Alpha = 0;
  std::string Mid;
  // The order of this tuple decides the order of the output. Each entry ties a JSON name to a
  // member pointer.
  static constexpr auto JsonFields() {
    return std::make_tuple(F("zeta", &Order::Zeta), F("alpha", &Order::Alpha), F("mid", &Order::Mid));
  }
};

TEST(JsonEncodeRecord, DeclarationOrder) {
  EXPECT_EQ(*Marshal(Order{"z", 1, "m"}), R"({"zeta":"z","alpha":1,"mid":"m"})");
}

// Covers each omit rule over plain, optional and container members. The names starting with Z use
// the zero rule and the rest use the empty rule, so one output shows where the two differ.
struct Omits {
  bool B = false;
  int64_t I = 0;
  double D = 0;
  std::string S;
  std::optional<std::string> OS;
  std::optional<bool> OB;
  std::vector<int> V;
  std::map<std::string, int> M;
  std::optional<std::vector<int>> OV;
  std::optional<std::map<std::string, std::string>> OM;
  Object Obj;
  // Omitted only when zero.
  std::optional<std::map<std::string, std::string>> ZM;
  std::optional<int> ZI;
  int ZInt = 0;
  Time ZT;
  Time ET;  // omit-empty never drops a timestamp
  // Both rules are given per field as a third argument; a field without one, as in Order, is
  // written even when its value is empty.
  static constexpr auto JsonFields() {
    using T = Omits;
    return std::make_tuple(F("b", &T::B, Omit::Empty), F("i", &T::I, Omit::Empty), F("d", &T::D, Omit::Empty),
                           F("s", &T::S, Omit::Empty), F("os", &T::OS, Omit::Empty), F("ob", &T::OB, Omit::Empty),
                           F("v", &T::V, Omit::Empty), F("m", &T::M, Omit::Empty), F("ov", &T::OV, Omit::Empty),
                           F("om", &T::OM, Omit::Empty), F("obj", &T::Obj, Omit::Empty),
                           F("zm", &T::ZM, Omit::Zero), F("zi", &T::ZI, Omit::Zero), F("zint", &T::ZInt, Omit::Zero),
                           F("zt", &T::ZT, Omit::Zero), F("et", &T::ET, Omit::Empty));
  }
};

TEST(JsonEncodeRecord, OmitEmptyAndOmitZero) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each one changes
    // only the members its case is about.
    void (*fill)(Omits&);
    const char* want;
  };
  const Case cases[] = {
      {"all at their defaults", [](Omits&) {}, R"({"et":"0001-01-01T00:00:00Z"})"},
      {"non-empty scalars",
       [](Omits& o) {
         o.B = true;
         o.I = -1;
         o.D = 0.5;
         o.S = "x";
       },
       R"({"b":true,"i":-1,"d":0.5,"s":"x","et":"0001-01-01T00:00:00Z"})"},
      {"present optionals with empty content",
       [](Omits& o) {
         // Under the empty rule, a present optional string or bool is written even if it holds an
         // empty string or false.
         o.OS = "";
         o.OB = false;
         // Optional containers differ: present but empty ones are still dropped, so ov and om are
         // missing from the expected text.
         o.OV = std::vector<int>{};
         o.OM = std::map<std::string, std::string>{};
       },
       R"({"os":"","ob":false,"et":"0001-01-01T00:00:00Z"})"},
      {"non-empty containers",
       [](Omits& o) {
         o.V = {1};
         o.M = {{"k", 2}};
         o.OV = std::vector<int>{3};
         o.OM = std::map<std::string, std::string>{{"x", "y"}};
         // One member makes the object non-empty, even though its value is null.
         o.Obj.set("q", Value(nullptr));
       },
       R"({"v":[1],"m":{"k":2},"ov":[3],"om":{"x":"y"},"obj":{"q":null},"et":"0001-01-01T00:00:00Z"})"},
      {"zero-only members keep empty but present values",
       [](Omits& o) {
         // The zero rule asks whether the optional is present, not what it holds, so an empty map
         // is written as {} and the 0 below is kept.
         o.ZM = std::map<std::string, std::string>{};
         o.ZI = 0;
         o.ZInt = 7;
         // The Unix epoch is not the zero timestamp: a default Time lies in year 1, so this one is
         // written.
         o.ZT = Time::FromUnix(0);
       },
       R"({"zm":{},"zi":0,"zint":7,"zt":"1970-01-01T00:00:00Z","et":"0001-01-01T00:00:00Z"})"},
  };
  for (const auto& c : cases) {
    // A new record for each case, so nothing filled in earlier can leak into the next result.
    Omits o;
    c.fill(o);
    EXPECT_EQ(*Marshal(o), c.want) << c.name;
  }
}

TEST(JsonEncodeValue, OmitEmptyOnGenericValues) {
  struct Holder {
    Value V;
    static constexpr auto JsonFields() { return std::make_tuple(F("v", &Holder::V, Omit::Empty)); }
  };
  // The rule looks at what the generic value holds. A number literal is judged by its numeric
  // value, so 0.00 is dropped and 0.01 kept. A blank string has length one, and an array holding a
  // null has one element, so both stay.
  const std::pair<Value, const char*> cases[] = {
      {Value(), "{}"},
      {Value(false), "{}"},
      {Value(0), "{}"},
      {Value(0.0), "{}"},
      {Value::Literal("0.00"), "{}"},
      {Value(""), "{}"},
      {Value(Array{}), "{}"},
      {Value(Object{}), "{}"},
      {Value(true), R"({"v":true})"},
      {Value(2), R"({"v":2})"},
      {Value::Literal("0.01"), R"({"v":0.01})"},
      {Value(" "), R"({"v":" "})"},
      {Value(Array{Value()}), R"({"v":[null]})"},
  };
  // The cases have no names, so a failure prints the value itself.
  for (const auto& [v, want] : cases) EXPECT_EQ(*Marshal(Holder{v}), want) << Encode(v);
}

// No field has an omit rule, so the output shows the difference between an absent optional,
// written as null, and an empty container. A plain vector has no absent state and is written as
// [].
struct Lists {
  std::optional<std::vector<int>> List;
  std::optional<std::map<std::string, int>> Map;
  std::vector<std::string> Plain;
  std::optional<Object> Obj;
  static constexpr auto JsonFields() {
    return std::make_tuple(F("list", &Lists::List), F("map", &Lists::Map), F("plain", &Lists::Plain),
                           F("obj", &Lists::Obj));
  }
};

TEST(JsonEncodeRecord, AbsentListsAreNullExistingEmptyOnesAreNot) {
  Lists absent;
  EXPECT_EQ(*Marshal(absent), R"({"list":null,"map":null,"plain":[],"obj":null})");
  // The initializers follow declaration order: list, map, plain, obj.
  Lists empty{std::vector<int>{}, std::map<std::string, int>{}, {}, Object{}};
  EXPECT_EQ(*Marshal(empty), R"({"list":[],"map":{},"plain":[],"obj":{}})");
}

TEST(JsonEncodeTime, Rfc3339WithOwnOffset) {
  const int64_t jan1 = 1704067200;  // 2024-01-01T00:00:00Z
  // The arguments are Unix seconds, nanoseconds and offset in seconds. Trailing zeros of the
  // fraction are cut, so 500000000 gives .5 and 123000 gives .000123. The offset moves the shown
  // clock but not the instant: 5 h 30 min west of midnight on 1 January is 18:30 on 31 December.
  const std::pair<Time, const char*> cases[] = {
      {Time::FromUnix(jan1), "2024-01-01T00:00:00Z"},
      {Time::FromUnix(jan1, 500000000), "2024-01-01T00:00:00.5Z"},
      {Time::FromUnix(jan1, 123000), "2024-01-01T00:00:00.000123Z"},
      {Time::FromUnix(jan1, 1), "2024-01-01T00:00:00.000000001Z"},
      {Time::FromUnix(jan1, 0, 2 * 3600), "2024-01-01T02:00:00+02:00"},
      {Time::FromUnix(jan1, 250000000, -(5 * 3600 + 30 * 60)), "2023-12-31T18:30:00.25-05:30"},
      {Time{}, "0001-01-01T00:00:00Z"},
  };
  for (const auto& [t, want] : cases) {
    EXPECT_EQ(*Marshal(t), std::string("\"") + want + "\"");
    // Decoding keeps the instant and the offset, so the text comes back unchanged.
    Time back;
    // Unmarshal returns an error that tests true on failure, so false here means success.
    ASSERT_FALSE(Unmarshal(std::string("\"") + want + "\"", back)) << want;
    EXPECT_EQ(back, t) << want;
  }
}

TEST(JsonEncodeTime, YearsWithoutAnRfc3339Form) {
  const int64_t first = DaysFromCivil(0, 1, 1) * 86400;
  // The valid range runs from first up to but excluding end. In the offset cases below, end - 1800
  // plus one hour falls 30 minutes into year 10000, and first + 1800 minus one hour falls 30
  // minutes before year 0; both are refused although their UTC instants lie in range.
  const int64_t end = DaysFromCivil(10000, 1, 1) * 86400;
  EXPECT_EQ(*Marshal(Time::FromUnix(first)), "\"0000-01-01T00:00:00Z\"");
  // The last nanosecond that can still be written.
  EXPECT_EQ(*Marshal(Time::FromUnix(end - 1, 999999999)), "\"9999-12-31T23:59:59.999999999Z\"");
  // The local date decides: one hour east of UTC is already year 10000.
  for (Time t : {Time::FromUnix(first - 1), Time::FromUnix(end), Time::FromUnix(end - 1800, 0, 3600),
                 Time::FromUnix(first + 1800, 0, -3600)}) {
    auto r = Marshal(std::vector<Time>{t});
    ASSERT_FALSE(r.ok()) << t.unix_seconds;
    EXPECT_EQ(r.error().Message(), "json: time year outside of range [0,9999]");
    // Callers can recognise the failure by its type, not just by its text.
    EXPECT_TRUE(r.error().As<EncodeError>());
  }
}

TEST(JsonEncodeIndent, TwoSpacesAndEmptyContainersOnOneLine) {
  Value v(Object{{"a", 1},
                 {"b", Array{}},
                 {"c", Object{}},
                 {"d", Array{1, Object{{"e", "<"}}}},
                 {"f", Object{{"g", Value()}}}});
  // Indentation changes only the blanks: the string is still escaped, and nested levels add two
  // spaces each.
  EXPECT_EQ(Encode(v, 2),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [],\n"
            "  \"c\": {},\n"
            "  \"d\": [\n"
            "    1,\n"
            "    {\n"
            "      \"e\": \"\\u003c\"\n"
            "    }\n"
            "  ],\n"
            "  \"f\": {\n"
            "    \"g\": null\n"
            "  }\n"
            "}");
  EXPECT_EQ(Encode(Value(Array{}), 2), "[]");
  EXPECT_EQ(Encode(Value(Object{}), 2), "{}");
  EXPECT_EQ(Encode(Value("x"), 2), "\"x\"");
  // Records take the same layout through Marshal's second argument and keep their declared member
  // order.
  EXPECT_EQ(*Marshal(Order{"z", 1, ""}, 2), "{\n  \"zeta\": \"z\",\n  \"alpha\": 1,\n  \"mid\": \"\"\n}");
  // Compact output has no blanks at all.
  EXPECT_EQ(Encode(v), R"({"a":1,"b":[],"c":{},"d":[1,{"e":"\u003c"}],"f":{"g":null}})");
}

TEST(JsonWriter, RawKeepsValidJsonAndQuotesTheRest) {
  struct Case {
    const char* raw;
    const char* compact;
  };
  // An empty input becomes null, not an empty string. A valid value followed by other text is
  // quoted as a whole, so nothing of the input is dropped.
  const Case cases[] = {
      // Member order, duplicates and number literals are kept; blanks go.
      {R"( {"b": 1.50, "a": [1, 2], "b": "<x>"} )", R"({"b":1.50,"a":[1,2],"b":"\u003cx\u003e"})"},
      {"[]", "[]"},
      {"-0", "-0"},
      {"\"caf\xc3\xa9 \xff\"", "\"caf\u00e9 \uFFFD\""},
      // Text that is not one JSON value is written as a string.
      {"<html>oops</html>", R"("\u003chtml\u003eoops\u003c/html\u003e")"},
      {"{\"a\":1} trailing", R"("{\"a\":1} trailing")"},
      {"{\"a\":", R"("{\"a\":")"},
      {"", "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    // The writer appends to the string it is given, which therefore has to outlive it.
    Writer w(out);
    w.BeginArray();
    // Written inside an array, so quoted or compacted text must also fit in as an element.
    w.Raw(c.raw);
    w.EndArray();
    EXPECT_FALSE(w.error());
    EXPECT_EQ(out, std::string("[") + c.compact + "]") << c.raw;
    // A raw value held in a generic Value follows the same rules as one handed to the writer.
    EXPECT_EQ(Encode(Value::Raw(c.raw)), c.compact) << c.raw;
  }
  // Raw text is indented like other values but keeps its own member order: b stays before a, where
  // an Object would sort them.
  EXPECT_EQ(Encode(Value::Raw(R"({"b":{"c":[]},"a":1})"), 2), "{\n  \"b\": {\n    \"c\": []\n  },\n  \"a\": 1\n}");
}

TEST(JsonWriter, MisuseSetsAnErrorInsteadOfCrashing) {
  std::string out;
  Writer w(out);
  // A key is valid only inside an object, and none has been opened.
  w.Key("a");
  EXPECT_TRUE(w.error());
  std::string out2;
  // A second writer, so the error checked below can come only from closing an array that was never
  // begun.
  Writer w2(out2);
  w2.EndArray();
  EXPECT_TRUE(w2.error());
}

}  // namespace
}  // namespace tv::json
