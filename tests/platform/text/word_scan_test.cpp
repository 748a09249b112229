// The scans that test eight bytes at a time: a byte that matters is found
// wherever it sits in or across the words, and plain bytes around it do not
// change the answer.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/csv.h"
#include "platform/text/inert.h"
#include "platform/text/width.h"

namespace tv::text {
namespace {

TEST(WordScan, AnswerDependsOnTheBytesNotOnWhereTheyFallInAWord) {
  struct Case {
    std::string inner;
    bool quoted;
    bool inert;
    size_t runes;  // of the inner text
  };
  const Case cases[] = {
      {"x", false, true, 1},
      {",", true, true, 1},
      {"\"", true, true, 1},
      {"\r", true, false, 1},
      {"\n", true, false, 1},
      {"\t", false, false, 1},
      {"\x7f", false, false, 1},
      {"\x1b", false, false, 1},
      {"\xc3\xa9", false, true, 1},   // é
      {"\xc2\x85", false, false, 1},  // a C1 control
      {"\xe2\x80\xae", false, false, 1},  // right-to-left override
      {"\xe2\x82\xac", false, true, 1},   // €
      {"\xff", false, false, 1},          // not UTF-8
      {"\xe2\x82", false, false, 2},      // cut short
  };
  for (const Case& c : cases) {
    for (size_t before = 1; before <= 17; ++before) {
      for (size_t after : {0u, 1u, 7u, 8u, 9u}) {
        std::string s = std::string(before, 'a') + c.inner + std::string(after, 'b');
        SCOPED_TRACE(testing::Message() << "inner " << testing::PrintToString(c.inner) << " at " << before
                                        << " then " << after);
        EXPECT_EQ(CsvFieldNeedsQuotes(s), c.quoted);
        EXPECT_EQ(IsInert(s), c.inert);
        EXPECT_EQ(RuneCount(s), before + c.runes + after);
      }
    }
  }
  for (size_t n = 0; n <= 17; ++n) {
    std::string plain(n, 'z');
    EXPECT_FALSE(CsvFieldNeedsQuotes(plain));
    EXPECT_TRUE(IsInert(plain));
    EXPECT_EQ(RuneCount(plain), n);
  }
}

}  // namespace
}  // namespace tv::text
