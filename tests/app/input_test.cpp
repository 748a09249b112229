/*
 * Table-driven checks of how text from the user becomes clean values, and of how errors are worded
 * and numbered. Most tests walk a local array of cases and attach the input to the failure
 * message, so a broken row can be found by its text. The JSON loading tests share a fixture that
 * writes temporary files, remembers their paths and deletes them after each test. Those files must
 * be written before the case table is built, because the rows embed the returned names after an
 * "@".
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/errors.h"
#include "app/input.h"
#include "platform/json/records.h"

namespace tv::app {
namespace {

// Pieces are trimmed before the empty check, so "a, ,b," yields just a and b. Order, duplicates
// and inner spaces survive.
TEST(ParseCSV, SplitsTrimsAndDropsEmptyPieces) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {",,,", {}},
      {"a, ,b,", {"a", "b"}},
      {" price, ,symbol ", {"price", "symbol"}},
      {"symbol,symbol", {"symbol", "symbol"}},
      {"a b,c", {"a b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCSV(c.in), c.want) << c.in;
}

// Outer blanks go first and do not count. Eight characters are still fully starred; the ninth
// starts revealing four at each end, so "123456789" shows a single star.
TEST(MaskSecret, KeepsLengthAndEnds) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},      {"   ", ""},          {"abc", "***"},
      {"12345678", "********"},           {"123456789", "1234*6789"},
      {"  abcdefghijkl  ", "abcd****ijkl"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecret(c.in), c.want) << c.in;
}

// The end-of-day flag matters for a bare date alone: a value with a clock time gives the same
// result either way. Offsets are converted to UTC, so 10:00 at +02:00 becomes 08:00Z, and
// fractions are cut rather than rounded, so .75 still ends in :00.
TEST(NormalizeTimeInput, FormsAndEndOfDay) {
  struct Case {
    std::string in;
    bool eod;
    std::string want;
  } cases[] = {
      {"", false, ""},
      {"   ", true, ""},
      {"2024-03-01", false, "2024-03-01T00:00:00Z"},
      {"2024-03-01", true, "2024-03-01T23:59:59Z"},
      {" 2024-02-29 ", true, "2024-02-29T23:59:59Z"},
      {"2024-03-01T10:00:00+02:00", false, "2024-03-01T08:00:00Z"},
      {"2024-03-01T10:00:00+02:00", true, "2024-03-01T08:00:00Z"},
      {"2024-03-01T00:30:00-01:00", false, "2024-03-01T01:30:00Z"},
      {"2024-03-01T10:00:00.123Z", false, "2024-03-01T10:00:00Z"},
      {"2024-03-01 10:00:00", false, "2024-03-01T10:00:00Z"},
      {"2024-03-01 10:00:00", true, "2024-03-01T10:00:00Z"},
      {"2024-03-01 10:00:00.75", false, "2024-03-01T10:00:00Z"},
  };
  for (const auto& c : cases) {
    auto got = NormalizeTimeInput(c.in, c.eod);
    // Must be an ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(got) << c.in << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.in;
  }
  // Rejected forms include unpadded fields, a day beyond the leap-year February, a time without
  // seconds, and a zone suffix after the space-separated form.
  for (const char* bad : {"01/03/2024", "2024-3-1", "2024-02-30", "2024-03-01T10:00", "2024-03-01 10:00:00Z",
                          "tomorrow"}) {
    auto got = NormalizeTimeInput(bad, false);
    ASSERT_FALSE(got) << bad;
    EXPECT_EQ(got.error().Message(), "unsupported datetime value \"" + std::string(bad) + "\"");
  }
}

// GoogleTest builds a new fixture object for each test, so the recorded paths belong to one test
// alone.
class LoadJSONObjectTest : public ::testing::Test {
 protected:
  // A new file under the temporary directory; its UTF-8 name.
  std::string WriteTemp(const std::string& content, const std::string& stem = "tv-filter-") {
    std::random_device rd;
    std::string name = stem + std::to_string(rd()) + ".json";
    // Going through u8string makes the path constructor read the bytes as UTF-8 instead of the
    // platform's narrow encoding.
    std::filesystem::path p = std::filesystem::temp_directory_path() / std::u8string(name.begin(), name.end());
    // The unnamed stream is destroyed at the semicolon, which flushes and closes the file before
    // the loader opens it. Binary mode keeps the byte count exact on Windows.
    std::ofstream(p, std::ios::binary) << content;
    paths_.push_back(p);
    std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
  }
  void TearDown() override {
    // The error_code overload does not throw on a failed removal, so the loop goes on to the
    // remaining files.
    std::error_code ec;
    for (const auto& p : paths_) std::filesystem::remove(p, ec);
  }
  std::vector<std::filesystem::path> paths_;
};

// A non-blank filter wins over standard input, which then stays unread; a blank one falls through
// to it when the flag is set, and otherwise gives an empty object. On duplicate keys the last
// wins: a is 3, not 1.
TEST_F(LoadJSONObjectTest, Sources) {
  std::string file = WriteTemp(R"({"symbols":["BTC"],"n":1.0})");
  // Not representable in a Windows ANSI code page: opened through the wide path.
  std::string wide = WriteTemp(R"({"w":1})", "tv-filter-J\xc3\xbcrgen-\xe6\x97\xa5-\xe2\x82\xac-");
  struct Case {
    std::string filter;
    bool use_stdin;
    std::string stdin_text;
    std::string want;  // compact JSON of the object, "none" for null
    // Text the loader must leave in the stream. Reading stops after the first value, so "
    // trailing" remains.
    std::string stdin_left;
  } cases[] = {
      {"", false, "{\"x\":1}", "{}", "{\"x\":1}"},
      {R"({"a":1.0,"b":1e2,"a":3})", false, "", R"({"a":3,"b":100})", ""},
      {"@" + file, false, "", R"({"n":1,"symbols":["BTC"]})", ""},
      {"@" + wide, false, "", R"({"w":1})", ""},
      {"null", false, "", "none", ""},
      {R"({"f":1})", true, R"({"s":2})", R"({"f":1})", R"({"s":2})"},
      {"", true, R"({"s":2} trailing)", R"({"s":2})", " trailing"},
      {"", true, "  null", "none", ""},
      {"   ", true, R"({"s":"x"})", R"({"s":"x"})", ""},
      {"", true, "{\"s\":\"" + std::string((4 << 20) - 8, 'x') + "\"}", "{\"s\":\"" + std::string((4 << 20) - 8, 'x') + "\"}", ""},
  };
  // The long row is exactly at the limit: 6 bytes before the x run, 4194304 - 8 in it and 2 after
  // make 4194304.
  for (const auto& c : cases) {
    std::istringstream in(c.stdin_text);
    auto got = LoadJSONObject(c.filter, c.use_stdin, in);
    ASSERT_TRUE(got) << c.filter << ": " << got.error().Message();
    // A JSON null is a success that carries no object, distinct from the empty object "{}".
    if (c.want == "none") {
      EXPECT_FALSE(got->has_value()) << c.filter;
    } else {
      ASSERT_TRUE(got->has_value()) << c.filter;
      EXPECT_EQ(json::Encode(json::Value(**got)), c.want) << c.filter;
    }
    // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
    // iterators do not skip whitespace, so a leftover leading space is seen.
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, c.stdin_left) << c.filter;
  }
}

// The "@" counts only as the very first character, so " @x" is decoded as JSON. Unlike standard
// input, an inline filter may not have trailing text. Leading blanks count towards the size limit,
// as the row with 5 MiB of spaces shows.
TEST_F(LoadJSONObjectTest, Failures) {
  struct Case {
    std::string filter;
    bool use_stdin;
    std::string stdin_text;
    // Only the start is compared, because the reason after a failed open comes from the system and
    // varies.
    std::string prefix;
  } cases[] = {
      {"@", false, "", "read filter file: open : "},
      {"@/nonexistent/f.json", false, "", "read filter file: open /nonexistent/f.json: "},
      {" @x", false, "", "decode filter json: "},
      {R"({"a":1} x)", false, "", "decode filter json: invalid character 'x' after top-level value"},
      {"[1]", false, "", "decode filter json: cannot decode array into object"},
      {"{", false, "", "decode filter json: unexpected end of JSON input"},
      {"\"\xff\"", false, "", "decode filter json: cannot decode string into object"},
      {"", true, "", "decode stdin json: unexpected end of JSON input"},
      {"", true, "[1]", "decode stdin json: cannot decode array into object"},
      {"", true, "{\"a\":", "decode stdin json: unexpected end of JSON input"},
      // Standard input is held to the size of a filter file.
      {"", true, "{\"a\":\"" + std::string(4 << 20, 'x') + "\"}",
       "decode stdin json: read standard input: larger than 4194304 bytes"},
      {"", true, std::string(5 << 20, ' ') + "{}", "decode stdin json: read standard input: larger than 4194304 bytes"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.stdin_text);
    auto got = LoadJSONObject(c.filter, c.use_stdin, in);
    ASSERT_FALSE(got) << c.filter;
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(got.error().Message().rfind(c.prefix, 0), 0u) << got.error().Message();
  }
}

// A blank message or command name falls back to default wording, while an explicit message
// replaces the generated one. Wrapping adds context but must keep the exit code: 3 for
// authentication, 5 for confirmation.
TEST(Errors, MessagesAndExitCodes) {
  EXPECT_EQ(MakeError<AuthRequiredError>().Message(), "Tervano API key is required");
  EXPECT_EQ(MakeError<AuthRequiredError>("  ").Message(), "Tervano API key is required");
  EXPECT_EQ(MakeError<AuthRequiredError>("custom").Message(), "custom");
  EXPECT_EQ(ExitCodeOf(Wrap("ctx", MakeError<AuthRequiredError>())), 3);
  EXPECT_EQ(MakeError<ConfirmationRequiredError>("auth clear", std::vector<std::string>{"--yes", "-y"}).Message(),
            "auth clear requires explicit confirmation");
  EXPECT_EQ(MakeError<ConfirmationRequiredError>(" ", std::vector<std::string>{}).Message(),
            "command requires explicit confirmation");
  EXPECT_EQ(MakeError<ConfirmationRequiredError>("x", std::vector<std::string>{}, "use --yes").Message(), "use --yes");
  EXPECT_EQ(ExitCodeOf(MakeError<ConfirmationRequiredError>("x", std::vector<std::string>{})), 5);
  EXPECT_EQ(FormatError(NewError("boom")), "Error: boom");
}

}  // namespace
}  // namespace tv::app
