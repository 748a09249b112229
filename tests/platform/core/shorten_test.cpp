/*
 * Checks that Shorten and QuoteShort cut long text to a byte limit and append its full length.
 */
#include <gtest/gtest.h>

#include "platform/core/strings.h"

namespace tv {
namespace {

TEST(Shorten, CutsLongOutsideTextAtACharacterBoundary) {
  struct Case {
    const char* name;
    std::string in;
    // The limit counts input bytes, before quoting. In the third case byte 3 is the first half of
    // a two-byte character, so the cut moves back to 2.
    size_t max;
    std::string shorten, quote;
  } cases[] = {
      {"short text stays", "12345", 5, "12345", "\"12345\""},
      {"long text is cut with its length", "1234567", 5, "12345...(7 bytes)", "\"12345\"...(7 bytes)"},
      {"never inside a character", "ab\xc3\xa9\xc3\xa9", 3, "ab...(6 bytes)", "\"ab\"...(6 bytes)"},
      {"controls quoted in the kept part", "\x1b[2Jxx", 4, "\x1b[2J...(6 bytes)", "\"\\x1b[2J\"...(6 bytes)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shorten(c.in, c.max), c.shorten) << c.name;
    EXPECT_EQ(QuoteShort(c.in, c.max), c.quote) << c.name;
  }
  std::string huge(1 << 20, '9');
  // Without a limit argument, 128 bytes are kept.
  EXPECT_EQ(Shorten(huge), std::string(128, '9') + "...(1048576 bytes)");
}

}  // namespace
}  // namespace tv
