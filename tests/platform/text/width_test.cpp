/*
 * Checks how text is measured in terminal columns, how its characters are counted, and how it is
 * cut to a column limit. Both measures treat each byte of invalid UTF-8 as one unit. The
 * truncation test measures its results with DisplayWidth, so it also depends on that function
 * being right.
 */
#include "platform/text/width.h"

#include <gtest/gtest.h>

namespace tv::text {
namespace {

// Width follows the character, not its byte count: three CJK characters take nine bytes but six
// columns, and a combining mark adds nothing to its letter.
TEST(Width, DisplayWidth) {
  struct Case {
    const char* name;
    std::string in;
    size_t want;
  } cases[] = {
      {"empty", "", 0},
      {"ascii", "abc def", 7},
      {"cjk is two columns", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 6},
      {"mixed", "a\xe6\x97\xa5" "b", 4},
      {"triangle is one", "\xe2\x96\xb2", 1},
      {"combining mark is zero", "e\xcc\x81", 1},
      {"braille is one", "\xe2\xa3\xbf\xe2\xa3\x80", 2},
      {"emoji is two", "\xf0\x9f\x98\x80", 2},
      {"accented letter", "caf\xc3\xa9", 4},
      {"invalid byte is one", "\xff", 1},
      {"cut sequence counts per byte", "a\xe2\x96", 3},
      {"surrogate encoding counts per byte", "\xed\xa0\x80", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.in), c.want) << c.name;
}

// Counts code points whatever their width, so an emoji and "!" make 2 here although they fill
// three columns. The unfinished sequence E2 96 counts as 2, one per byte.
TEST(Width, RuneCount) {
  struct Case {
    std::string in;
    size_t want;
  } cases[] = {
      {"", 0}, {"abc", 3}, {"caf\xc3\xa9", 4}, {"\xe6\x97\xa5\xe6\x9c\xac", 2},
      {"\xff", 1}, {"\xe2\x96", 2}, {"\xf0\x9f\x98\x80!", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(RuneCount(c.in), c.want) << c.in;
}

// The limit includes the ellipsis, which is added only when something is cut: "hello world" at 8
// with "..." keeps five letters. An ellipsis wider than the limit is dropped, so "abcdef" at 2
// gives "ab".
TEST(Width, TruncateToWidth) {
  struct Case {
    const char* name;
    std::string in;
    size_t width;
    std::string ellipsis;
    std::string want;
  } cases[] = {
      {"fits", "hello", 10, "\xe2\x80\xa6", "hello"},
      {"fits exactly", "hello", 5, "\xe2\x80\xa6", "hello"},
      {"cut with ellipsis", "hello world", 5, "\xe2\x80\xa6", "hell\xe2\x80\xa6"},
      {"ascii ellipsis", "hello world", 8, "...", "hello..."},
      {"wide characters", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 5, "\xe2\x80\xa6", "\xe6\x97\xa5\xe6\x9c\xac\xe2\x80\xa6"},
      {"wide character does not fit half", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 4, "\xe2\x80\xa6", "\xe6\x97\xa5\xe2\x80\xa6"},
      {"combining mark stays with its letter", "e\xcc\x81xyz", 2, "\xe2\x80\xa6", "e\xcc\x81\xe2\x80\xa6"},
      {"ellipsis too wide", "abcdef", 2, "...", "ab"},
      {"zero width", "abc", 0, "\xe2\x80\xa6", ""},
      {"empty ellipsis", "abcdef", 3, "", "abc"},
      {"invalid bytes", "\xff\xfe" "abc", 3, "\xe2\x80\xa6", "\xff\xfe\xe2\x80\xa6"},
  };
  for (const auto& c : cases) {
    std::string got = TruncateToWidth(c.in, c.width, c.ellipsis);
    EXPECT_EQ(got, c.want) << c.name;
    // The result may be narrower than the limit: at 4 columns the ellipsis takes one, the first
    // CJK character two, and the next does not fit in the one left, so the text ends up 3 wide.
    EXPECT_LE(DisplayWidth(got), c.width) << c.name;
  }
}

}  // namespace
}  // namespace tv::text
