#include "platform/text/tabwriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace tv::text {
namespace {

// The settings the table output uses.
constexpr TabWriter::Options kTable{.minwidth = 0, .tabwidth = 2, .padding = 2, .padchar = ' ', .flags = 0};

std::string Format(std::string_view in, TabWriter::Options opts = kTable) {
  std::ostringstream out;
  TabWriter w(out, opts);
  w.Write(in);
  Error err = w.Flush();
  EXPECT_TRUE(err.ok()) << err.Message();
  return out.str();
}

struct Case {
  const char* name;
  std::string in;
  std::string want;
};

const std::vector<Case>& TableCases() {
  static const std::vector<Case> cases = {
      {"header and row", "id\tfriendlyName\na\tAlpha\n", "id  friendlyName\na   Alpha\n"},
      {"empty input", "", ""},
      {"single line without tabs", "hello\n", "hello\n"},
      {"single line with tabs", "a\tbb\tc\n", "a  bb  c\n"},
      // Line 2 has no tab, so it ends the block of column 0; column 1 only
      // spans line 0 because line 1's second cell is its trailing text.
      {"blocks broken by shorter lines", "a\tb\tc\naaaa\tb\nx\nyy\tzzz\tw\n",
       "a     b  c\naaaa  b\nx\nyy  zzz  w\n"},
      {"inner column split inside an outer block", "a\tb\tc\naa\tbbbb\naaa\tbbbbbb\tc\n",
       "a    b  c\naa   bbbb\naaa  bbbbbb  c\n"},
      {"empty last cells keep the padding before them", "a\tb\t\nccc\td\t\n", "a    b  \nccc  d  \n"},
      {"empty cells are padded", "\tx\nlong\ty\n", "      x\nlong  y\n"},
      {"empty trailing cell only", "a\t\nbbb\t\n", "a    \nbbb  \n"},
      {"width counts characters not bytes", "\xc3\xa9\tx\nab\ty\n", "\xc3\xa9   x\nab  y\n"},
      {"wide characters count one each", "\xe6\x97\xa5\xe6\x9c\xac\tx\nabc\ty\n",
       "\xe6\x97\xa5\xe6\x9c\xac   x\nabc  y\n"},
      {"invalid utf-8 counts per byte", "\xff\xfe\tx\na\ty\n", "\xff\xfe  x\na   y\n"},
      // A cell text holding a tab or a line feed is not escaped: it makes a
      // new cell or a new line.
      {"tab inside a cell adds a cell", "name\tnote\nx\ta\tb\n", "name  note\nx     a  b\n"},
      {"line feed inside a cell adds a line", "k\tline1\nline2\tv\n", "k      line1\nline2  v\n"},
      {"unfinished last line has no line feed", "a\tb\nccc\tdd", "a    b\nccc  dd"},
      {"unfinished line ending in a tab has no column", "a\tb\nccc\t", "a  b\nccc"},
      {"trailing text is never padded", "a\tshort\nbb\tmuch longer\n", "a   short\nbb  much longer\n"},
  };
  return cases;
}

TEST(TabWriter, AlignsColumnBlocks) {
  for (const auto& c : TableCases()) EXPECT_EQ(Format(c.in), c.want) << c.name;
}

// Formatting must not depend on how the text was cut into writes, even in
// the middle of a multibyte character.
TEST(TabWriter, SplitWritesGiveTheSameOutput) {
  for (const auto& c : TableCases()) {
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      std::ostringstream out;
      TabWriter w(out, kTable);
      w.Write(std::string_view(c.in).substr(0, cut));
      w.Write(std::string_view(c.in).substr(cut));
      ASSERT_TRUE(w.Flush().ok());
      EXPECT_EQ(out.str(), c.want) << c.name << " cut at " << cut;
    }
  }
}

TEST(TabWriter, Options) {
  struct OptCase {
    const char* name;
    TabWriter::Options opts;
    std::string in, want;
  } cases[] = {
      {"minimum width", {.minwidth = 6, .padding = 1}, "a\tb\nabcdefgh\tc\nd\te\n", "a        b\nabcdefgh c\nd        e\n"},
      {"minimum width wins over narrow cells", {.minwidth = 6, .padding = 1}, "a\tb\n", "a     b\n"},
      {"no padding", {.padding = 0}, "ab\tc\nd\te\n", "abc\nd e\n"},
      {"other pad character", {.padding = 1, .padchar = '.'}, "a\tb\nccc\td\n", "a...b\nccc.d\n"},
      {"align right", {.padding = 1, .flags = TabWriter::kAlignRight}, "a\tb\nccc\td\n", "   ab\n cccd\n"},
      // Tab padding rounds the column up to a tab stop (16 here).
      {"tab padding", {.tabwidth = 8, .padding = 1, .padchar = '\t'}, "a\tb\nccccccccc\td\n",
       "a\t\tb\nccccccccc\td\n"},
      {"tab padding ignores align right", {.tabwidth = 4, .padding = 1, .padchar = '\t', .flags = TabWriter::kAlignRight},
       "ab\tc\n", "ab\tc\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.in, c.opts), c.want) << c.name;
}

TEST(TabWriter, FlushStartsAfresh) {
  std::ostringstream out;
  TabWriter w(out, kTable);
  w << "long cell\tx\n";
  ASSERT_TRUE(w.Flush().ok());
  w << "a\tb\n";
  ASSERT_TRUE(w.Flush().ok());
  EXPECT_EQ(out.str(), "long cell  x\na  b\n");
}

// A line with very many cells nests as many column levels.
TEST(TabWriter, VeryWideLine) {
  std::string in, want;
  for (int i = 0; i < 200000; ++i) {
    in += "x\t";
    want += "x  ";
  }
  in += "end\n";
  want += "end\n";
  EXPECT_EQ(Format(in), want);
}

TEST(TabWriter, ManyRowsStayAligned) {
  std::string in = "n\tsquare\tnote\n";
  for (int i = 0; i < 1000; ++i) in += std::to_string(i) + "\t" + std::to_string(i * i) + "\tok\n";
  std::string out = Format(in);
  // Column 0 is 3 + 2 wide, column 1 is 6 + 2 wide, so every "ok" starts at 13.
  std::istringstream lines(out);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    ASSERT_GE(line.size(), 13u);
    EXPECT_EQ(line.substr(13), n == 1 ? "note" : "ok") << line;
  }
  EXPECT_EQ(n, 1001);
}

// Text beyond the writer's internal block size, cells written in pieces
// across block ends, and cells too long for the compact cell records.
TEST(TabWriter, LargeBuffers) {
  std::ostringstream out;
  TabWriter w(out, kTable);
  std::string want;
  const int kRows = 150000;  // about 1.5 MB of text
  const size_t w0 = std::string("row").size() + std::to_string(kRows - 1).size() + 2;
  for (int i = 0; i < kRows; ++i) {
    w << "row";
    w << std::to_string(i) << "\tv\n";
    std::string cell = "row" + std::to_string(i);
    want += cell + std::string(w0 - cell.size(), ' ') + "v\n";
  }
  w << "--\n";
  want += "--\n";
  std::string huge;
  for (int i = 0; i < 1100000; ++i) huge += "\xc3\xa9";  // 2.2 MB, 1.1 million characters
  w << huge.substr(0, 12345);
  w << huge.substr(12345) << "\tend\nsmall\tx\n";
  want += huge + "  end\nsmall" + std::string(1100000 + 2 - 5, ' ') + "x\n";
  ASSERT_TRUE(w.Flush().ok());
  EXPECT_TRUE(out.str() == want);  // too large to print on failure
  EXPECT_EQ(out.str().size(), want.size());
}

TEST(TabWriter, SinkErrorStopsOutput) {
  int calls = 0;
  TabWriter w(
      [&](std::string_view) {
        ++calls;
        return NewError("disk full");
      },
      kTable);
  // Enough text for several output chunks.
  for (int i = 0; i < 50000; ++i) w << "cell\tvalue\n";
  Error err = w.Flush();
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.Message(), "disk full");
  EXPECT_EQ(calls, 1);

  // The writer is usable again afterwards.
  std::string got;
  TabWriter ok([&](std::string_view s) {
    got.append(s);
    return Error{};
  }, kTable);
  ok << "a\tb\n";
  EXPECT_TRUE(ok.Flush().ok());
  EXPECT_EQ(got, "a  b\n");
}

// A stream buffer that refuses everything, like a closed pipe.
class FailingBuf : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(TabWriter, StreamFailureIsAnError) {
  FailingBuf buf;
  std::ostream out(&buf);
  TabWriter w(out, kTable);
  w << "a\tb\n";
  Error err = w.Flush();
  ASSERT_FALSE(err.ok());
  EXPECT_NE(err.As<WriteError>(), nullptr);

  std::ostringstream bad;
  bad.setstate(std::ios::badbit);
  TabWriter w2(bad, kTable);
  w2 << "x\n";
  EXPECT_NE(w2.Flush().As<WriteError>(), nullptr);
}

}  // namespace
}  // namespace tv::text
