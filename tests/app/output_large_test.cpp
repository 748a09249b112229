// Outputs larger than the streaming threshold come out whole and identical
// to the one-piece encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/output.h"
#include "app/output_fixtures.h"

namespace tv::app {
namespace {

using fixtures::WriteAs;

// The expected texts come from Marshal, the whole list for JSON and asset by asset for JSON Lines,
// so the streaming path has to reproduce them byte for byte.
TEST(LargeOutput, StreamedPiecesMatchTheWholeDocument) {
  std::vector<tervano::AssetInfo> assets;
  for (int i = 0; i < 20000; ++i) {
    tervano::AssetInfo a;
    a.Name = "SYM" + std::to_string(i);
    a.FriendlyName = "Symbol <" + std::to_string(i) + ">";
    if (i % 3 == 0) a.Platforms = PackedStringMap{{"chain", "0x" + std::to_string(i)}};
    assets.push_back(std::move(a));
  }
  OutputValue v = assets;
  std::string whole = *json::Marshal(v, 2) + "\n";
  std::string lines;
  for (const auto& a : assets) lines += *json::Marshal(a) + "\n";
  // Requires more than 1048576 bytes, so that a leaner encoding cannot quietly turn this into a
  // test of small output.
  ASSERT_GT(whole.size(), 1u << 20);

  struct Case {
    std::string format;
    std::vector<std::string> fields;
    std::string want;
  } cases[] = {{"json", {}, whole}, {"jsonl", {}, lines}};
  for (const auto& c : cases) {
    std::ostringstream out;
    ASSERT_FALSE(WriteAs(out, v, c.format, c.fields)) << c.format;
    // Compares inside EXPECT_TRUE so that a mismatch prints two sizes and not megabytes of text.
    EXPECT_TRUE(out.str() == c.want) << c.format << ": " << out.str().size() << " vs " << c.want.size();
  }

  std::ostringstream csv;
  ASSERT_FALSE(WriteOutput(csv, v, Format::CSV, {}));
  std::string text = csv.str();
  EXPECT_EQ(text.substr(0, 38), "name,friendlyName\nSYM0,Symbol <0>\nSYM1");
  // One header line plus 20000 rows; no cell holds a line feed, so counting them counts the lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20001);
}

}  // namespace
}  // namespace tv::app
