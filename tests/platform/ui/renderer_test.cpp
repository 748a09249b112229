/*
 * Compares the exact bytes the renderer produces for a series of frames. The renderer remembers
 * the last frame and emits just the rows that differ, so the order of calls in a test matters.
 * Resize sets the size first; a changed size or Invalidate forces a full repaint.
 */
#include "platform/ui/renderer.h"

#include <gtest/gtest.h>

#include "platform/ui/block.h"
#include "platform/ui/style.h"

namespace tv::ui {
namespace {

// There is no line break after the last row, so row r starts at byte r * (width + 1).
std::string Screen(size_t rows, char c, size_t width) {
  std::string s;
  for (size_t r = 0; r < rows; ++r) {
    if (r) s += '\n';
    s += std::string(width, c);
  }
  return s;
}

TEST(Renderer, FirstFrameRepaintsThenOnlyChangedLines) {
  Renderer r;
  r.Resize(10, 4);
  std::string first = r.Frame("one\ntwo\nthree");
  // After clearing the screen, each row is addressed from 1 and written, its style is reset and
  // the rest of the line is erased. The reset comes before the erase so that a background colour
  // does not spread into the erased cells.
  EXPECT_EQ(first,
            "\x1b[H\x1b[2J"
            "\x1b[1;1Hone\x1b[0m\x1b[K"
            "\x1b[2;1Htwo\x1b[0m\x1b[K"
            "\x1b[3;1Hthree\x1b[0m\x1b[K");
  EXPECT_EQ(r.Frame("one\ntwo\nthree"), "");
  EXPECT_EQ(r.Frame("one\nTWO\nthree"), "\x1b[2;1HTWO\x1b[0m\x1b[K");
  // A shorter frame erases the rows it no longer has.
  EXPECT_EQ(r.Frame("one\nTWO"), "\x1b[3;1H\x1b[2K");
}

TEST(Renderer, CutsEveryLineAtTheWidthAndDropsRowsBelow) {
  struct Case {
    std::string line;
    std::string shown;
  };
  // Three wide characters fill the 6 cells exactly, while "abcde" stops at 5 because a wide one
  // would need a seventh.
  const Case cases[] = {
      {"abcdefghijkl", "abcdef"},
      {"\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad", "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad"},
      {"ab\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad", "ab\xe4\xb8\xad\xe4\xb8\xad"},
      {"abcde\xe4\xb8\xad", "abcde"},
      {"\x1b[1mbold and long\x1b[0m", "\x1b[1mbold a\x1b[0m"},
  };
  for (const Case& c : cases) {
    Renderer r;
    r.Resize(6, 2);
    std::string out = r.Frame(c.line + "\nsecond\nthird");
    EXPECT_NE(out.find("\x1b[1;1H" + c.shown + "\x1b[0m"), std::string::npos) << testing::PrintToString(out);
    EXPECT_EQ(out.find("third"), std::string::npos);
    EXPECT_LE(LineWidth(c.shown), 6u);
  }
}

TEST(Renderer, FullRowGetsNoEraseThatWouldWipeItsLastCell) {
  Renderer r;
  r.Resize(3, 1);
  EXPECT_EQ(r.Frame("abc"), "\x1b[H\x1b[2J\x1b[1;1Habc\x1b[0m");
}

TEST(Renderer, ResizeAndInvalidateRepaintEverything) {
  Renderer r;
  r.Resize(20, 5);
  (void)r.Frame("a\nb");
  r.Resize(20, 5);  // same size: nothing to repaint
  EXPECT_EQ(r.Frame("a\nb"), "");
  r.Resize(30, 5);
  EXPECT_EQ(r.Frame("a\nb"), "\x1b[H\x1b[2J\x1b[1;1Ha\x1b[0m\x1b[K\x1b[2;1Hb\x1b[0m\x1b[K");
  r.Invalidate();
  EXPECT_NE(r.Frame("a\nb").find("\x1b[2J"), std::string::npos);
}

TEST(Renderer, OneChangedLineOfABigFrameCostsOneLine) {
  Renderer r;
  r.Resize(200, 60);
  std::string screen = Screen(60, 'x', 200);
  (void)r.Frame(screen);
  screen[201 * 30 + 10] = 'y';  // a cell on row 31 (rows are 200 cells and a line break)
  std::string out = r.Frame(screen);
  // rfind with position 0 tests for a prefix, so nothing may be sent before the move to row 31.
  EXPECT_EQ(out.rfind("\x1b[31;1H", 0), 0u);
  // The row costs 7 bytes to move, 200 for its cells and 4 for the reset, 211 in all; the full
  // frame is over 12000.
  EXPECT_LT(out.size(), 220u);
}

}  // namespace
}  // namespace tv::ui
