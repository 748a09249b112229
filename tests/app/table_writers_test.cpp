// The table and CSV writers over tables of every shape.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/output.h"
#include "app/output_fixtures.h"
#include "platform/text/tabwriter.h"

namespace tv::app {
namespace {

using namespace fixtures;

// A table over rows already made; the rows must all be as long as the header.
TableSource Over(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  TableSource src;
  src.header = header;
  src.rows = rows.size();
  // Captures rows by reference, so they must outlive the source; the header is copied. Temporaries
  // passed as in writeCSV(out, Over(...)) are fine, as they last until the full expression ends.
  src.row = [&rows](size_t row, RowCells& cells) {
    for (size_t c = 0; c < cells.text.size(); ++c) cells.text[c] = rows[row][c];
  };
  return src;
}

std::string Write(const OutputValue& v, std::string_view format) {
  std::ostringstream out;
  Error err = WriteAs(out, v, format, {});
  EXPECT_FALSE(err) << format << ": " << err.Message();
  return out.str();
}

// ---------------------------------------------------------------- table writer

TEST(WriteTable, AlignsColumnsLikeElasticTabStops) {
  // A column is as wide as its widest cell plus two, counted within a block of adjacent lines that
  // have that column. With id above a, the width is 2 + 2 = 4, so a gets three blanks. In the
  // block case the line "only" has no tab and closes the block, so "longer" below it does not
  // widen the 1 above. The last cell of a line is never filled.
  struct Case {
    const char* name;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::string want;
  } cases[] = {
      {"first column is widest cell plus two", {"id", "friendlyName"}, {{"a", "Alpha"}},
       "id  friendlyName\na   Alpha\n"},
      {"last cell is not filled", {"a", "b"}, {{"1", "a long last cell"}, {"22", "x"}},
       "a   b\n1   a long last cell\n22  x\n"},
      {"empty last cells keep the filling of the cell before", {"a", "b"}, {{"1", ""}, {"22", ""}},
       "a   b\n1   \n22  \n"},
      {"a tab inside a cell starts a new cell", {"a", "b"}, {{"x\ty", "z"}}, "a  b\nx  y  z\n"},
      {"a line break inside a cell starts a new line", {"k", "v"}, {{"line1\nline2", "v"}},
       "k  v\nline1\nline2  v\n"},
      {"a line without tabs ends a column block", {"a", "b", "c"}, {{"1", "2", "3\nonly"}, {"longer", "2", "3"}},
       "a  b  c\n1  2  3\nonly\nlonger  2  3\n"},
      {"widths count characters, not bytes", {"\xc3\xa9", "x"}, {{"ab", "y"}}, "\xc3\xa9   x\nab  y\n"},
      {"no columns", {}, {}, "\n"},
      {"header alone", {"a", "b"}, {}, "a  b\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    ASSERT_FALSE(writeTable(out, Over(c.header, c.rows))) << c.name;
    EXPECT_EQ(out.str(), c.want) << c.name;
  }
}

// The table writer lays out uniform tables itself; whatever the cells hold,
// the text must be what the elastic tab-stop writer makes of the same lines.
TEST(WriteTable, SameTextAsTheTabWriterForRandomTables) {
  // The order matters: the last three pieces are a tab, a line feed and a byte that is not valid
  // UTF-8, and size() - 3 below cuts off exactly these. A new plain piece belongs before them.
  const std::vector<std::string> pieces{"", "a", "bb", "cccc", "\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
                                        " ", "x y", "\t", "\n", "\xff"};
  // The fixed seed gives the same 300 tables on each run, so a failing round can be repeated. The
  // shift takes higher bits because the low bits of such a generator repeat after a short cycle.
  unsigned seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 300; ++round) {
    // Gives 0 to 4 columns and 0 to 5 rows, so tables without columns or without rows come up too.
    size_t ncols = next() % 5;
    size_t nrows = next() % 6;
    // Most tables have no tab or line feed in any cell, the others go the general way.
    size_t alphabet = round % 3 == 0 ? pieces.size() : pieces.size() - 3;
    auto cell = [&] {
      std::string s;
      for (size_t k = next() % 3; k > 0; --k) s += pieces[next() % alphabet];
      return s;
    };
    std::vector<std::string> header;
    for (size_t c = 0; c < ncols; ++c) header.push_back(cell());
    std::vector<std::vector<std::string>> rows(nrows);
    for (auto& row : rows)
      for (size_t c = 0; c < ncols; ++c) row.push_back(cell());

    std::string want;
    text::TabWriter tw([&](std::string_view t) -> Error { want += t; return {}; },
                       {.minwidth = 0, .tabwidth = 2, .padding = 2, .padchar = ' ', .flags = 0});
    for (size_t l = 0; l <= nrows; ++l) {
      const auto& cells = l ? rows[l - 1] : header;
      std::string line;
      for (size_t c = 0; c < cells.size(); ++c) line += (c ? "\t" : "") + cells[c];
      tw.Write(line + "\n");
    }
    // The tab writer can hold lines back until a column's width is settled, so want is complete
    // only after the flush.
    ASSERT_FALSE(tw.Flush());
    std::ostringstream out;
    ASSERT_FALSE(writeTable(out, Over(header, rows)));
    ASSERT_EQ(out.str(), want) << "round " << round;
  }
}

// ---------------------------------------------------------------- csv writer

TEST(WriteCSV, QuotesOnlyWhereNeeded) {
  // A comma, quote or line break anywhere in the cell calls for quotes, a blank or tab only at its
  // start, and \. only when it is the whole cell. Inner quotes are doubled: say "hi" becomes "say
  // ""hi""".
  struct Case {
    const char* name;
    std::string cell;
    std::string want;
  } cases[] = {
      {"plain", "abc", "abc"},
      {"empty is never quoted", "", ""},
      {"leading blank", " x", "\" x\""},
      {"leading tab", "\tx", "\"\tx\""},
      {"inner blank", "a b", "a b"},
      {"comma", "a,b", "\"a,b\""},
      {"quote doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line break kept", "a\nb", "\"a\nb\""},
      {"carriage return kept", "a\rb", "\"a\rb\""},
      {"end-of-data marker", "\\.", "\"\\.\""},
      {"marker inside text", "a\\.", "a\\."},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    ASSERT_FALSE(writeCSV(out, Over({"h"}, {{c.cell}}))) << c.name;
    EXPECT_EQ(out.str(), "h\n" + c.want + "\n") << c.name;
  }
}

TEST(WriteCSV, EmptyHeaderAndNoRows) {
  std::ostringstream none, headerOnly;
  ASSERT_FALSE(writeCSV(none, Over({}, {})));
  // Even without columns the header line is written, as an empty line.
  EXPECT_EQ(none.str(), "\n");
  ASSERT_FALSE(writeCSV(headerOnly, Over({"a", "b"}, {})));
  EXPECT_EQ(headerOnly.str(), "a,b\n");
  // An empty list of objects has no columns either.
  EXPECT_EQ(Write(std::vector<json::Object>{}, "csv"), "\n");
  EXPECT_EQ(Write(std::vector<json::Object>{}, "table"), "\n");
}

#ifndef _WIN32
TEST(WriteCSV, ReadsBackWithARealCSVReader) {
  if (std::system("python3 -c 'import csv, json' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  std::vector<std::string> header{"symbol", "note", "blank"};
  // The 5000-character cell is longer than the 4096-byte read buffer below, so the answer has to
  // be put together from several reads.
  std::vector<std::vector<std::string>> rows{
      {"BTC", " leading blank", ""},
      {"a,b", "two\nlines", "\\."},
      {"q\"uote", "cr\r\nlf", "\xe2\x96\xb2 \xc3\xa9"},
      {std::string(5000, 'x'), "\"", ","},
  };
  char path[] = "/tmp/tv-output-csv-XXXXXX";
  // mkstemp replaces the XXXXXX in place, so path must be a writable array. Its descriptor is
  // closed because the file is opened again as a stream, whose block ends before Python reads so
  // that all data is on file.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream file(path, std::ios::binary);
    ASSERT_FALSE(writeCSV(file, Over(header, rows)));
  }
  // newline="" stops Python from translating line ends, without which the \r\n inside a cell would
  // come back as \n. JSON carries the cells back with their boundaries intact.
  std::string cmd = std::string("python3 -c 'import csv, json, sys; "
                                "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\")))))' ") +
                    path;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  // pclose waits for Python and returns its exit status, so a failed script shows up here and not
  // as a puzzling parse error.
  ASSERT_EQ(pclose(p), 0);
  std::remove(path);

  auto parsed = json::Parse(text);
  ASSERT_TRUE(parsed) << parsed.error().Message();
  std::vector<std::vector<std::string>> got;
  for (const auto& rec : parsed->as_array()) {
    got.emplace_back();
    for (const auto& f : rec.as_array()) got.back().push_back(f.as_string());
  }
  auto want = rows;
  // The CSV reader does not set the header apart, so it is expected as the first record.
  want.insert(want.begin(), header);
  EXPECT_EQ(got, want);
}

#endif

}  // namespace
}  // namespace tv::app
