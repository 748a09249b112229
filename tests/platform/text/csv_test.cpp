/*
 * Pins down the CSV writer's output byte for byte, then its buffering and its handling of errors.
 * Records pass through CsvWriter into a string stream or a callback that stands in for the
 * destination, and Flush must come before the result is read, since records may still sit in the
 * writer's buffer. Outside Windows a second check hands the text to Python's csv module and
 * compares the fields it reads with the ones written.
 */
#include "platform/text/csv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace tv::text {
namespace {

using Record = std::vector<std::string>;

// Flushes before taking the string, because what is still buffered would be missing from it. The
// checks are EXPECT, not ASSERT, since ASSERT cannot be used in a function that returns a value.
std::string WriteAll(const std::vector<Record>& records) {
  std::ostringstream out;
  CsvWriter w(out);
  for (const auto& r : records) EXPECT_TRUE(w.Write(r).ok());
  Error err = w.Flush();
  EXPECT_TRUE(err.ok()) << err.Message();
  return out.str();
}

// A field is quoted when it holds a comma, a quote or a line break, when it begins with white
// space (Unicode spaces included), or when it is exactly a backslash and a dot. Trailing blanks
// and empty fields stay bare, so a record with no columns and one with a single empty field both
// come out as a lone line feed. Bytes that are not valid UTF-8 pass through unchanged: a lone 0xA0
// is not taken for a no-break space.
TEST(Csv, Quoting) {
  struct Case {
    const char* name;
    Record record;
    std::string want;
  } cases[] = {
      {"plain", {"a", "b"}, "a,b\n"},
      {"no columns", {}, "\n"},
      {"one empty field", {""}, "\n"},
      {"empty fields are never quoted", {"", ""}, ",\n"},
      {"comma", {"a,b"}, "\"a,b\"\n"},
      {"quote is doubled", {"say \"hi\""}, "\"say \"\"hi\"\"\"\n"},
      {"only a quote", {"\""}, "\"\"\"\"\n"},
      {"line feed kept", {"a\nb", "c"}, "\"a\nb\",c\n"},
      {"carriage return kept", {"a\r\nb"}, "\"a\r\nb\"\n"},
      {"leading blank", {" x"}, "\" x\"\n"},
      {"leading tab", {"\tx"}, "\"\tx\"\n"},
      {"leading vertical tab", {"\vx"}, "\"\vx\"\n"},
      {"leading form feed", {"\fx"}, "\"\fx\"\n"},
      {"leading next line", {"\xc2\x85x"}, "\"\xc2\x85x\"\n"},
      {"leading no-break space", {"\xc2\xa0x"}, "\"\xc2\xa0x\"\n"},
      {"leading em space", {"\xe2\x80\x83x"}, "\"\xe2\x80\x83x\"\n"},
      {"leading ideographic space", {"\xe3\x80\x80x"}, "\"\xe3\x80\x80x\"\n"},
      {"leading line separator", {"\xe2\x80\xa8x"}, "\"\xe2\x80\xa8x\"\n"},
      {"trailing blank is not quoted", {"x "}, "x \n"},
      {"inner blank is not quoted", {"a b"}, "a b\n"},
      {"zero width space is not white space", {"\xe2\x80\x8bx"}, "\xe2\x80\x8bx\n"},
      {"backslash dot", {"\\."}, "\"\\.\"\n"},
      {"backslash dot with more", {"\\.x", "x\\."}, "\\.x,x\\.\n"},
      {"lone backslash", {"\\"}, "\\\n"},
      {"utf-8 as is", {"caf\xc3\xa9", "\xe6\x97\xa5"}, "caf\xc3\xa9,\xe6\x97\xa5\n"},
      {"invalid utf-8 as is", {"\xff", "\xa0x"}, "\xff,\xa0x\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteAll({c.record}), c.want) << c.name;
}

// An empty last field still leaves its comma, as in "2,", so the row keeps the header's column
// count.
TEST(Csv, HeaderThenRows) {
  EXPECT_EQ(WriteAll({{"id", "name"}, {"1", "Alpha, Inc"}, {"2", ""}}), "id,name\n1,\"Alpha, Inc\"\n2,\n");
  EXPECT_EQ(WriteAll({{"id", "name"}}), "id,name\n");
}

TEST(Csv, ViewsAndListsWriteTheSame) {
  std::ostringstream out;
  CsvWriter w(out);
  std::vector<std::string_view> views = {"a", " b"};
  ASSERT_TRUE(w.Write(views).ok());
  ASSERT_TRUE(w.Write({"c", "d,e"}).ok());
  ASSERT_TRUE(w.Flush().ok());
  EXPECT_EQ(out.str(), "a,\" b\"\nc,\"d,e\"\n");
}

TEST(Csv, WritesWholeBuffers) {
  std::vector<size_t> chunks;
  std::string got;
  // Records the size of each chunk as well as its text, so the test can see how the output was cut
  // up.
  CsvWriter w([&](std::string_view s) {
    chunks.push_back(s.size());
    got.append(s);
    return Error{};
  });
  std::string want;
  // Enough records for a few buffers.
  const int n = static_cast<int>(3 * CsvWriter::kBufferSize / 25);
  // Each record takes 22 bytes plus the digits of i, 25 for a three-digit number, so the loop
  // produces roughly three buffers of text.
  for (int i = 0; i < n; ++i) {
    Record r = {std::to_string(i), "text, with comma", "x"};
    ASSERT_TRUE(w.Write(r).ok());
    want += std::to_string(i) + ",\"text, with comma\",x\n";
  }
  EXPECT_TRUE(chunks.size() >= 1 && chunks.size() < 10);  // buffered, not per record
  ASSERT_TRUE(w.Flush().ok());
  EXPECT_EQ(got, want);
  ASSERT_GE(chunks.size(), 2u);
  // The last chunk is left out because Flush sends whatever remains, which may be less than a full
  // buffer.
  for (size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i], CsvWriter::kBufferSize);
}

// The callback fails with a different message on a second call, so both the message and the call
// count would show a writer that tried again after the first error.
TEST(Csv, FirstWriteErrorSticks) {
  int calls = 0;
  CsvWriter w([&](std::string_view) {
    ++calls;
    return NewError(calls == 1 ? "broken pipe" : "later");
  });
  Error first;
  // "some field,another field" and its line feed make 25 bytes, so the loop offers up to four
  // buffers of text. That forces a write to the callback, and the loop ends at the first error.
  const int n = static_cast<int>(4 * CsvWriter::kBufferSize / 25);
  for (int i = 0; i < n && first.ok(); ++i) first = w.Write({"some field", "another field"});
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.Message(), "broken pipe");
  EXPECT_EQ(w.Write({"more"}).Message(), "broken pipe");
  EXPECT_EQ(w.Flush().Message(), "broken pipe");
  EXPECT_EQ(calls, 1);
}

TEST(Csv, StreamFailureOnFlush) {
  std::ostringstream out;
  CsvWriter w(out);
  ASSERT_TRUE(w.Write({"a"}).ok());  // still in the buffer
  // Breaking the stream only after the record was accepted leaves Flush as the place where the
  // failure has to be reported.
  out.setstate(std::ios::badbit);
  Error err = w.Flush();
  ASSERT_FALSE(err.ok());
  EXPECT_NE(err.As<WriteError>(), nullptr);
}

#ifndef _WIN32
// Reads the CSV back with Python's csv module and returns each record's
// fields hex-encoded, so every byte survives the trip.
bool HavePython() { return std::system("python3 -c 'import csv' >/dev/null 2>&1") == 0; }

std::vector<Record> ReadBackWithPython(const std::string& csv_text) {
  // This has to be a writable array: mkstemp replaces the X characters in place, and the code
  // below uses the resulting name.
  char path[] = "/tmp/tv_csv_test_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  {
    // The inner block closes the stream, which flushes the text to disk before Python opens the
    // file.
    std::ofstream f(path, std::ios::binary);
    f << csv_text;
  }
  close(fd);
  std::string cmd =
      "python3 -c 'import csv,sys\n"
      "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\", errors=\"surrogateescape\") as f:\n"
      "  for row in csv.reader(f, strict=True):\n"
      "    print(\" \".join(\"x\" + v.encode(\"utf-8\", \"surrogateescape\").hex() for v in row))\n"
      "' ";
  // The path follows the closing quote of the script, so Python sees it as sys.argv[1].
  cmd += path;
  std::vector<Record> rows;
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  if (!p) return rows;
  std::string all;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  // A non-zero status means Python failed, for example because strict parsing rejected the text.
  // The file is removed only after this wait, since Python opens it by name.
  EXPECT_EQ(pclose(p), 0);
  unlink(path);
  std::istringstream lines(all);
  std::string line;
  while (std::getline(lines, line)) {
    Record r;
    std::istringstream fields(line);
    std::string hex;
    while (fields >> hex) {
      std::string v;
      // Starts at 1 to skip the "x" that the script puts before each field: "x6162" gives 61 and
      // 62, which is "ab". Without that prefix an empty field would print nothing and be lost when
      // the line is split at blanks; a bare "x" gives an empty string here.
      for (size_t i = 1; i + 1 < hex.size(); i += 2) v.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      r.push_back(v);
    }
    rows.push_back(r);
  }
  return rows;
}

TEST(Csv, PythonReadsBackEveryField) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not available";
  const std::vector<std::string> pieces = {
      "plain", "", " lead", "trail ", "a,b", "\"", "q\"uo\"te", "line\nbreak", "cr\rlf\r\n", "\\.",
      "\\", "\xc2\xa0nbsp", "\xe6\x97\xa5\xe6\x9c\xac", "\t", ",", "\"\"", "\xe2\x96\xb2", "x\\.y", "\n",
  };
  // The id column keeps records away from the single empty field, which is written just like a
  // record with no columns and could not be told apart when read back.
  std::vector<Record> records = {{"id", "a", "b", "c"}};
  for (size_t i = 0; i < 400; ++i) {
    Record r = {std::to_string(i)};
    // Joins two pieces per field so that special characters meet in varied orders. With 19 pieces,
    // i = 8 and k = 1 pick index 33 % 19 = 14, a comma, and index 2, " lead", giving ", lead". The
    // first index moves by 3, 4 or 5 per record depending on the column, and as none of these
    // shares a factor with 19, each column goes through the whole list.
    for (size_t k = 0; k < 3; ++k) r.push_back(pieces[(i * (k + 3) + k) % pieces.size()] + pieces[(i / 7 + k) % pieces.size()]);
    records.push_back(r);
  }
  std::string text = WriteAll(records);
  std::vector<Record> back = ReadBackWithPython(text);
  // Must stop the test on a mismatch, because the loop below indexes back by the positions in
  // records.
  ASSERT_EQ(back.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(back[i], records[i]) << "record " << i;
}

#endif  // !_WIN32

}  // namespace
}  // namespace tv::text
