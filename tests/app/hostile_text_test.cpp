// Text from the service built to act on a terminal, through every format:
// inert in the table (and in CSV on a terminal), faithful data elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "app/errors.h"
#include "app/inert_output.h"
#include "app/output.h"
#include "app/output_fixtures.h"
#include "platform/core/fdostream.h"
#include "platform/core/strings.h"
#include "platform/json/json.h"
#include "platform/term/test_terminal.h"

namespace tv::app {
namespace {

const std::vector<std::string> kHostile = {
    "\x1b]0;window title\x07",
    "\x1b]8;;https://evil.example\x1b\\click\x1b]8;;\x1b\\",
    "\x1b]52;c;cm0gLXJmIH4=\x07",
    "line1\nforged row",
    "ok\r\x1b[2Kforged",
    std::string("nul\0bell\x07" "del\x7f", 13),
    "c1 \xc2\x9b" "31m \xc2\x85",
    "bidi \xe2\x80\xaegnp.exe \xe2\x81\xa6x\xe2\x81\xa9",
    "tab\tinside",
};

// Raw control characters, C1 controls and bidi controls; \n only where allowed.
std::string FirstControl(std::string_view s, bool newline_ok) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && !(newline_ok && c == '\n')) || c == 0x7f) return "byte " + std::to_string(c) + " at " + std::to_string(i);
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9f) return "C1 at " + std::to_string(i);
    if (c == 0xe2 && i + 2 < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[i + 1]), d = static_cast<unsigned char>(s[i + 2]);
      if ((b == 0x80 && d >= 0xaa && d <= 0xae) || (b == 0x81 && d >= 0xa6 && d <= 0xa9)) return "bidi at " + std::to_string(i);
    }
  }
  return "";
}

std::vector<tervano::AssetInfo> HostileAssets() {
  std::vector<tervano::AssetInfo> assets;
  for (const auto& text : kHostile) {
    tervano::AssetInfo a;
    a.Name = text;
    a.FriendlyName = "friendly " + text;
    assets.push_back(a);
  }
  return assets;
}

// Free-form objects: hostile text in member names too, which become headers.
std::vector<json::Object> HostileObjects() {
  std::vector<json::Object> objects;
  for (const auto& text : kHostile) objects.push_back(json::Object{{"name", json::Value(text)}, {text, json::Value(1)}});
  return objects;
}

std::string Written(const OutputValue& v, std::string_view format) {
  std::ostringstream out;
  Error err = fixtures::WriteAs(out, v, format, {});
  EXPECT_FALSE(err) << format << ": " << err.Message();
  return out.str();
}

TEST(HostileText, TableShowsEveryCellInert) {
  const OutputValue values[] = {HostileAssets(), HostileObjects()};
  for (const auto& v : values) {
    std::string table = Written(v, "table");
    EXPECT_EQ(FirstControl(table, true), "") << table;
    EXPECT_TRUE(IsValidUTF8(table));
    // A line feed in a cell forges no row: one line per row plus the header.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), static_cast<long>(kHostile.size() + 1)) << table;
    EXPECT_NE(table.find("\\x1b]0;window title\\x07"), std::string::npos) << table;
    EXPECT_NE(table.find("line1\\nforged row"), std::string::npos) << table;
    EXPECT_NE(table.find("bidi \\u202egnp.exe"), std::string::npos) << table;
  }
  // Columns stay aligned: every row starts its second column at the same place.
  std::string table = Written(HostileAssets(), "table");
  size_t at = table.find("friendlyName");
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) EXPECT_EQ(line.substr(at, 9), "friendly ") << line;
}

// Results without columns show as one cell of indented JSON, whose line
// breaks are layout and whose strings the JSON writer escaped already.
TEST(HostileText, TableOfJSONTextKeepsItsLayout) {
  json::Array list;
  for (const auto& text : kHostile) list.push_back(json::Value(text));
  std::string table = Written(json::Value(list), "table");
  EXPECT_EQ(FirstControl(table, true), "") << table;
  EXPECT_EQ(table.substr(0, 10), "json\n[\n  \"") << table;
  EXPECT_NE(table.find("\\u001b]0;window title\\u0007"), std::string::npos) << table;
  EXPECT_NE(table.find("\\u202egnp.exe"), std::string::npos) << table;
}

TEST(HostileText, JSONFormatsEscapeAndKeepTheData) {
  auto assets = HostileAssets();
  for (const char* format : {"json", "jsonl"}) {
    std::string text = Written(assets, format);
    EXPECT_EQ(FirstControl(text, true), "") << format;
    EXPECT_NE(text.find("\\u001b]0;window title\\u0007"), std::string::npos) << format;
    EXPECT_NE(text.find("\\u009b"), std::string::npos) << format;
    EXPECT_NE(text.find("\\u202e"), std::string::npos) << format;
    EXPECT_NE(text.find("\\u007f"), std::string::npos) << format;
    // The same data reads back.
    std::vector<tervano::AssetInfo> back;
    if (std::string(format) == "json") {
      ASSERT_FALSE(json::UnmarshalExact(text, back)) << text;
    } else {
      std::istringstream lines(text);
      std::string line;
      while (std::getline(lines, line)) {
        tervano::AssetInfo a;
        ASSERT_FALSE(json::UnmarshalExact(line, a)) << line;
        back.push_back(a);
      }
    }
    ASSERT_EQ(back.size(), assets.size()) << format;
    for (size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i].Name, assets[i].Name) << format << " " << i;
      EXPECT_EQ(back[i].FriendlyName, assets[i].FriendlyName) << format << " " << i;
    }
  }
}

TEST(HostileText, CSVIsFaithfulToAFileOrPipe) {
  std::string csv = Written(HostileAssets(), "csv");
  for (const auto& text : kHostile) {
    std::string quoted = text.find_first_of("\n\r\",") == std::string::npos ? text : "\"" + text + "\"";
    EXPECT_NE(csv.find(quoted), std::string::npos) << Quote(text);
  }
}

// A terminal stands in for the user's screen: a pseudo-terminal, or on
// Windows the pipe an MSYS terminal gives a program.
TEST(HostileText, CSVOnATerminalIsInert) {
  std::string got;
#ifdef _WIN32
  tv::testing::ReadPipe screen(/*msys_pty=*/true);
  ASSERT_TRUE(screen.ok());
  {
    FdOStream out(screen.write_fd());
    ASSERT_TRUE(WritesToTerminal(out));
    ASSERT_FALSE(WriteOutput(out, HostileAssets(), Format::CSV, {}));
  }
  got = screen.Drain({}, 200);
#else
  tv::testing::TestTerminal screen;
  if (!screen.ok()) GTEST_SKIP() << "no pseudo-terminal here";
  {
    FdOStream out(screen.out_fd());
    ASSERT_TRUE(WritesToTerminal(out));
    ASSERT_FALSE(WriteOutput(out, HostileAssets(), Format::CSV, {}));
  }
  got = screen.Drain({}, 200);
#endif
  // The terminal turns each line feed into CR LF; take those back out.
  std::string plain;
  for (size_t i = 0; i < got.size(); ++i)
    if (!(got[i] == '\r' && i + 1 < got.size() && got[i + 1] == '\n')) plain += got[i];
  EXPECT_EQ(FirstControl(plain, true), "") << Quote(plain);
  EXPECT_NE(plain.find("ok\\r\\x1b[2Kforged"), std::string::npos) << Quote(plain);

  std::ostringstream not_a_terminal;
  EXPECT_FALSE(WritesToTerminal(not_a_terminal));
}

}  // namespace
}  // namespace tv::app

namespace tv::app {
namespace {

TEST(HostileText, ErrorLineIsInertAndShort) {
  // Outside text that reaches a message unquoted (a path, say).
  EXPECT_EQ(FormatError(NewError("open /tmp/\x1b[2J\x1b]0;x\x07/config.json: no such file")),
            "Error: open /tmp/\\x1b[2J\\x1b]0;x\\x07/config.json: no such file");
  // A huge number literal in an answer is cut in the message.
  std::string huge = "[" + std::string(1 << 20, '9') + "]";
  std::vector<int64_t> ints;
  Error err = json::Unmarshal(huge, ints);
  ASSERT_TRUE(err);
  EXPECT_LT(FormatError(err).size(), 300u) << FormatError(err).substr(0, 300);
  EXPECT_NE(err.Message().find("...(1048576 bytes)"), std::string::npos) << err.Message().substr(0, 300);
}

}  // namespace
}  // namespace tv::app
