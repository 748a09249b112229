/*
 * Checks that Inert turns characters a terminal would act on into visible escapes and leaves other
 * text alone, and that IsInert says beforehand whether anything would change. A table fixes the
 * exact spellings; sweeps over single bytes and over characters up to U+FFFF then test the limits
 * of the escaped ranges.
 */
#include "platform/text/inert.h"

#include <gtest/gtest.h>

namespace tv::text {
namespace {

TEST(Inert, SpellsOutWhatATerminalWouldActOn) {
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"plain text stays", "BTC / Bitcoin \\ 100%", "BTC / Bitcoin \\ 100%"},
      {"other scripts and emoji stay", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80\xe2\x80\x8f", "\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80\xe2\x80\x8f"},
      {"empty", "", ""},
      {"CSI sequence", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"OSC window title ended by BEL", "\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
      {"OSC 52 clipboard write", "\x1b]52;c;ZWNobw==\x1b\\", "\\x1b]52;c;ZWNobw==\\x1b\\"},
      {"line feed, carriage return, tab", "a\nb\rc\td", "a\\nb\\rc\\td"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"erase line after a carriage return", "ok\r\x1b[2Kforged", "ok\\r\\x1b[2Kforged"},
      {"C1 controls", "\xc2\x80x\xc2\x9b" "31m\xc2\x9d", "\\u0080x\\u009b31m\\u009d"},
      {"first character after C1 stays", "\xc2\xa0", "\xc2\xa0"},
      {"bidi override and isolates", "abc\xe2\x80\xaetxt.exe\xe2\x81\xa6x\xe2\x81\xa9",
       "abc\\u202etxt.exe\\u2066x\\u2069"},
      {"neighbours of the bidi ranges stay", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"invalid UTF-8 byte by byte", "a\xff\xc3(\xe2\x80", "a\\xff\\xc3(\\xe2\\x80"},
      {"encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Inert(c.in), c.want) << c.name;
    EXPECT_EQ(IsInert(c.in), c.in == c.want) << c.name;
    // The result is itself inert and stays as it is.
    EXPECT_TRUE(IsInert(Inert(c.in))) << c.name;
    // Holds only because backslashes are left alone; doubling them would make the text grow on
    // each pass.
    EXPECT_EQ(Inert(Inert(c.in)), Inert(c.in)) << c.name;
  }
}

// Every single byte and every character up to U+FFFF: the result never
// holds a control character, and IsInert agrees with Inert.
TEST(Inert, NoControlCharacterEverSurvives) {
  auto has_control = [](const std::string& s) {
    for (unsigned char c : s)
      if (c < 0x20 || c == 0x7f) return true;
    return s.find("\xc2\x80") != std::string::npos || s.find("\xe2\x80\xae") != std::string::npos;
  };
  for (int b = 0; b < 256; ++b) {
    // Between two ASCII letters, a byte from 0x80 up can never form a valid character, so this
    // covers the invalid bytes too.
    std::string in = "x" + std::string(1, static_cast<char>(b)) + "y";
    std::string out = Inert(in);
    EXPECT_FALSE(has_control(out)) << b;
    EXPECT_EQ(IsInert(in), out == in) << b;
  }
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    // Surrogates are not characters and have no valid UTF-8 form; the table above has a case for
    // their encoded bytes.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string in;
    // Encodes by hand, in two bytes below U+0800 and three from there on: U+202E becomes E2 80 AE.
    if (cp < 0x800) {
      in = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
      in = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
    }
    // The loop starts at 0x80, so the first test means just the C1 controls; the other two are the
    // bidi ranges, both ends included.
    bool escaped = cp <= 0x9F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    ASSERT_EQ(IsInert(in), !escaped) << std::hex << static_cast<unsigned>(cp);
    ASSERT_EQ(Inert(in) == in, !escaped) << std::hex << static_cast<unsigned>(cp);
  }
}

}  // namespace
}  // namespace tv::text
