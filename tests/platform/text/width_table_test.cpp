// The generated width table the Windows build uses.
#include "platform/text/width_table.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <utf8proc.h>
#endif

namespace tv::text::internal {
namespace {

// Ranges include both ends, so each must start strictly after the previous one ends. Entries hold
// width 0 or 2 only; the width 1 expected in the next test therefore cannot come from an entry.
TEST(WidthTable, RangesAreSortedAndDisjoint) {
  // Has to stop the test when the table is empty, as the last check would otherwise index with 0 -
  // 1, which wraps around.
  ASSERT_GT(kWidthRangeCount, 0u);
  for (size_t i = 0; i < kWidthRangeCount; ++i) {
    const WidthRange& r = kWidthRanges[i];
    EXPECT_LE(r.first, r.last) << i;
    EXPECT_TRUE(r.width == 0 || r.width == 2) << i;
    if (i > 0) {
      EXPECT_LT(kWidthRanges[i - 1].last, r.first) << i;
    }
  }
  EXPECT_LE(kWidthRanges[kWidthRangeCount - 1].last, char32_t{0x10FFFF});
}

TEST(WidthTable, LookupAtRangeEdges) {
  // Control characters, a combining mark, CJK, emoji and their neighbours.
  EXPECT_EQ(TableWidth(0x00), 0);
  EXPECT_EQ(TableWidth(0x1F), 0);
  EXPECT_EQ(TableWidth(0x20), 1);
  EXPECT_EQ(TableWidth(0x300), 0);
  EXPECT_EQ(TableWidth(0x6E5), 1);
  EXPECT_EQ(TableWidth(0x65E5), 2);
  EXPECT_EQ(TableWidth(0x1F600), 2);
  EXPECT_EQ(TableWidth(0x25B2), 1);
  EXPECT_EQ(TableWidth(0x10FFFF), 1);
}

#ifndef _WIN32
// Regenerate with build/gen-width when utf8proc changes.
TEST(WidthTable, MatchesUtf8procForEveryCodePoint) {
  size_t mismatches = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    int want = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
    // A negative result from utf8proc is compared as width 0.
    if (want < 0) want = 0;
    // Counts each mismatch but prints only the first ten, so a stale table does not flood the log
    // with over a million code points in play.
    if (TableWidth(cp) != want && ++mismatches <= 10) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << ": table " << TableWidth(cp)
                    << ", utf8proc " << want;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}
#endif

}  // namespace
}  // namespace tv::text::internal
