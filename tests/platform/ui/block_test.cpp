/*
 * Feeds the block, style and inert-text helpers strings with escape codes, wide characters and
 * combining marks, and compares exact bytes or measured widths. Results of cutting, wrapping and
 * panel drawing are measured again with LineWidth, so the width test underpins the ones after it.
 * The colour switch set by SetColorEnabled is shared by the whole process: a test that turns it
 * off turns it back on before it ends, because other expectations contain colour codes.
 */
#include "platform/ui/block.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/inert.h"
#include "platform/ui/style.h"

namespace tv::ui {
namespace {

// Rendered during static initialisation, before a test body runs, so a test that switches colour
// off cannot change these bytes.
const std::string kRed = Style().Foreground(9).Render("red");

TEST(Block, LineWidthIgnoresStyles) {
  struct Case {
    std::string line;
    size_t width;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {kRed, 3},
      {Style().Bold().Render("\xe4\xb8\xad\xe6\x96\x87"), 4},  // two wide characters
      {"e\xcc\x81", 1},                                         // e + combining acute
      {"\xe2\xa3\xbf\xe2\x94\x80", 2},                          // braille, box line
  };
  // PrintToString escapes control bytes, so a failure message shows the codes instead of sending
  // them to the terminal.
  for (const Case& c : cases) EXPECT_EQ(LineWidth(c.line), c.width) << testing::PrintToString(c.line);
}

TEST(Block, CutLine) {
  struct Case {
    std::string line;
    size_t width;
    std::string want;
  };
  // A character is kept whole or dropped, and a style open at the cut is still closed: "redder"
  // cut at 3 becomes "red" plus its reset, and the "!" after it is gone.
  const Case cases[] = {
      {"abcdef", 3, "abc"},
      {"abc", 3, "abc"},
      {"abc", 10, "abc"},
      {"a\xe4\xb8\xad" "b", 2, "a"},  // the wide character would straddle the edge
      {"a\xe4\xb8\xad" "b", 3, "a\xe4\xb8\xad"},
      {"\x1b[38;5;9mredder\x1b[0m!", 3, "\x1b[38;5;9mred\x1b[0m"},
      {"\x1b[1mab\x1b[0mcd", 3, "\x1b[1mab\x1b[0mc"},
      {"abc", 0, ""},
  };
  for (const Case& c : cases) {
    std::string got = CutLine(c.line, c.width);
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.line) << " at " << c.width;
    // The result may be narrower than asked, since a wide character is not split: the fourth case
    // asks for 2 cells and gets 1.
    EXPECT_LE(LineWidth(got), c.width);
  }
}

TEST(Block, WrapLine) {
  struct Case {
    std::string line;
    size_t width;
    std::vector<std::string> want;
  };
  // Lines break at a space, which is dropped, and "one two" may fill its 7 cells exactly. A word
  // longer than the width starts on a fresh line and is cut into pieces, so "ab cdefghij" at 4
  // leaves "ab" alone before "cdef" and "ghij". A styled line repeats its opening code and reset
  // on both pieces.
  const Case cases[] = {
      {"short", 10, {"short"}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 5, {"one", "two", "three"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
      {"\x1b[1mbold words here\x1b[0m", 10, {"\x1b[1mbold words\x1b[0m", "\x1b[1mhere\x1b[0m"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = WrapLine(c.line, c.width);
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.line);
    for (const std::string& l : got) EXPECT_LE(LineWidth(l), c.width);
  }
}

TEST(Block, PanelHasTheGivenInnerSize) {
  Style border = Style().Foreground(10);
  struct Case {
    std::string content;
    size_t w, h;
    size_t want_h;  // total height, borders included
  };
  // The height is the larger of the asked height and the wrapped line count, plus 2 for the
  // borders: "hello" gives 3 + 2 = 5, and four lines in a height of 2 give 4 + 2 = 6.
  const Case cases[] = {
      {"hello", 10, 3, 5},
      {"", 4, 1, 3},
      {"a long line that must wrap", 8, 2, 7},  // five wrapped lines: taller than asked, not cut
      {"one\ntwo\nthree\nfour", 6, 2, 6},
      {kRed + " and " + Style().Bold().Render("\xe4\xb8\xad"), 12, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    std::string p = Panel(c.content, c.w, c.h, border);
    EXPECT_EQ(Height(p), c.want_h);
    for (std::string_view line : Lines(p)) EXPECT_EQ(LineWidth(line), c.w + 2) << testing::PrintToString(line);
  }
  // The border style was built while colour was on, yet its codes must be missing below, so the
  // switch has to be read at render time. "hi" is padded to the inner width of 3.
  SetColorEnabled(false);
  EXPECT_EQ(Panel("hi", 3, 1, border),
            "\xe2\x95\xad\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x95\xae\n"
            "\xe2\x94\x82hi \xe2\x94\x82\n"
            "\xe2\x95\xb0\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x95\xaf");
  SetColorEnabled(true);
}

TEST(Block, Joins) {
  std::string a = "aa\naaaa";      // 4 wide, 2 high
  std::string b = "b\nb\nbbb";     // 3 wide, 3 high
  // The shorter block gets a blank row and both are padded to their own width, 4 and 3, so the
  // columns stay aligned and the total is 7.
  std::string h = JoinHorizontal({a, b});
  EXPECT_EQ(h, "aa  b  \naaaab  \n    bbb");
  EXPECT_EQ(Width(h), 7u);
  EXPECT_EQ(Height(h), 3u);
  // The narrower block is padded to the width of the wider one, so the five rows are 4 cells each.
  std::string v = JoinVertical({a, b});
  EXPECT_EQ(v, "aa  \naaaa\nb   \nb   \nbbb ");
  // Styled blocks measure by what shows.
  std::string s = JoinHorizontal({kRed, "x"});
  EXPECT_EQ(LineWidth(s), 4u);
  // The block is 2 wide, so 2 cells on the left and 1 on the right make rows of 5. One blank row
  // goes above and none below.
  EXPECT_EQ(Pad("ab\nc", 1, 1, 0, 2), "     \n  ab \n  c  ");
}

TEST(Style, RenderAndNoColour) {
  EXPECT_EQ(Style().Foreground(9).Render("x"), "\x1b[38;5;9mx\x1b[0m");
  // Both lines open and close the style themselves, so a line can be cut or set beside another
  // block without its style running on.
  EXPECT_EQ(Style().Bold().Foreground(12).Render("a\nb"), "\x1b[1;38;5;12ma\x1b[0m\n\x1b[1;38;5;12mb\x1b[0m");
  EXPECT_EQ(Style().Render("plain"), "plain");
  SetColorEnabled(false);
  EXPECT_EQ(Style().Foreground(9).Render("x"), "x");
  // Switching colour off removes the colour code but keeps bold.
  EXPECT_EQ(Style().Bold().Foreground(9).Render("x"), "\x1b[1mx\x1b[0m");
  SetColorEnabled(true);
}

TEST(Style, NoColorEnvironment) {
#ifdef _WIN32
  // The C runtime keeps no empty variables: "NAME=" removes it.
  _putenv("NO_COLOR=1");
  EXPECT_FALSE(ColorAllowedByEnvironment());
  _putenv("NO_COLOR=");
  EXPECT_TRUE(ColorAllowedByEnvironment());
#else
  setenv("NO_COLOR", "1", 1);
  EXPECT_FALSE(ColorAllowedByEnvironment());
  // An empty value counts as not set, so colour stays allowed.
  setenv("NO_COLOR", "", 1);
  EXPECT_TRUE(ColorAllowedByEnvironment());
  unsetenv("NO_COLOR");
  EXPECT_TRUE(ColorAllowedByEnvironment());
#endif
}

TEST(Inert, ReplacesWhatCouldSteerTheTerminal) {
  // The UTF-8 bytes of U+FFFD, the replacement character.
  const std::string R = "\xef\xbf\xbd";
  struct Case {
    std::string in;
    bool keep_newlines;
    std::string want;
  };
  // Just the steering character is replaced and the rest of its sequence stays as readable text.
  // Invalid bytes are replaced one by one, so "\xff\xfe" gives two marks. A tab becomes a space,
  // and "\r\n" counts as one line break, but a lone "\r" is replaced even when newlines are kept,
  // because it would let later text overwrite the line.
  const Case cases[] = {
      {"plain BTC/USDT é 中", false, "plain BTC/USDT é 中"},
      {"\x1b[2J\x1b[Hboom", false, R + "[2J" + R + "[Hboom"},
      {"\x1b]0;pwned\x07title", false, R + "]0;pwned" + R + "title"},
      {"\x1b]52;c;ZXZpbA==\x1b\\", false, R + "]52;c;ZXZpbA==" + R + "\\"},  // clipboard write
      {"a\xc2\x9b" "31mb", false, "a" + R + "31mb"},                      // C1 CSI
      {"abc\xe2\x80\xae" "evil", false, "abc" + R + "evil"},                 // right-to-left override
      {"x\xe2\x81\xa6y\xe2\x81\xa9", false, "x" + R + "y" + R},           // isolates
      {"bad\xff\xfe", false, "bad" + R + R},
      {"tab\there", false, "tab here"},
      {"two\nlines\r\nhere", false, "two lines here"},
      {"two\nlines\r\nhere", true, "two\nlines\nhere"},
      {"over\rwrite", true, "over" + R + "write"},
      {"bell\x07\x08\x7f", false, "bell" + R + R + R},
  };
  for (const Case& c : cases) {
    std::string got = InertText(c.in, c.keep_newlines);
    EXPECT_EQ(got, c.want) << testing::PrintToString(c.in);
    EXPECT_EQ(got.find('\x1b'), std::string::npos);
  }
}

}  // namespace
}  // namespace tv::ui
