// libFuzzer target for the output formats: random text, control bytes and
// invalid UTF-8 in records and free-form objects, through every format.
// The table has no control character, bidi control or invalid UTF-8 and one
// line per row; JSON and JSON Lines read back to the same data (invalid
// UTF-8 as U+FFFD) and hold no raw control character either.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "app/output.h"
#include "fuzz_check.h"
#include "platform/core/strings.h"
#include "platform/json/json.h"

using namespace tv;

namespace {

// Where s holds something a terminal would act on; npos when nothing.
size_t ActiveAt(std::string_view s, bool newline_ok) {
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && !(newline_ok && c == '\n')) || c == 0x7f) return i;
    // 0xc2 followed by 0x80 to 0x9f is a control character from U+0080 to U+009F in UTF-8. A
    // following byte below 0x80, which is a broken sequence, stops the scan too.
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9f) return i;
    if (c == 0xe2 && i + 2 < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[i + 1]), d = static_cast<unsigned char>(s[i + 2]);
      // The first range is U+202A to U+202E, the bidi embeddings and overrides; the second is
      // U+2066 to U+2069, the isolates.
      if ((b == 0x80 && d >= 0xaa && d <= 0xae) || (b == 0x81 && d >= 0xa6 && d <= 0xa9)) return i;
    }
  }
  return std::string_view::npos;
}

// Both the format name and the write must succeed. The csv callers drop the returned text, so for
// that format these two checks are the whole assertion.
std::string Written(const app::OutputValue& v, const char* format, std::string_view input) {
  std::ostringstream out;
  auto parsed = app::ParseFormat(format);
  FUZZ_CHECK(parsed.ok(), input, format);
  Error e = app::WriteOutput(out, v, *parsed, {});
  FUZZ_CHECK(!e, input, std::string(format) + ": " + (e ? e.Message() : ""));
  return out.str();
}

void CheckTable(const std::string& table, size_t rows, std::string_view input) {
  // Newlines are let through here because they end the rows; the count below catches a stray one.
  size_t at = ActiveAt(table, true);
  FUZZ_CHECK(at == std::string::npos, input, table.substr(at == std::string::npos ? 0 : at, 40));
  FUZZ_CHECK(IsValidUTF8(table), input, table);
  // One line for the header and one for each row: three records need four newlines, and none needs
  // one. A newline copied from a name into a cell would raise the count.
  FUZZ_CHECK(static_cast<size_t>(std::count(table.begin(), table.end(), '\n')) == rows + 1, input, table);
}

void CheckJSONText(const std::string& text, std::string_view input) {
  size_t at = ActiveAt(text, true);
  FUZZ_CHECK(at == std::string::npos, input, text.substr(at == std::string::npos ? 0 : at, 40));
  FUZZ_CHECK(IsValidUTF8(text), input, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  FuzzedDataProvider fdp(data, size);

  std::vector<tervano::AssetInfo> assets;
  std::vector<json::Object> objects;
  // Empty input leaves both lists empty, so every format is also run without records. Otherwise
  // records are built until the bytes run out or there are 16.
  while (fdp.remaining_bytes() > 0 && assets.size() < 16) {
    tervano::AssetInfo a;
    // Names keep their raw bytes, so later comparisons put the expected side through ToValidUTF8.
    a.Name = fdp.ConsumeRandomLengthString(64);
    a.FriendlyName = fdp.ConsumeRandomLengthString(64);
    assets.push_back(a);
    // The key is made valid up front because it is looked up unchanged in the parsed output, where
    // an invalid one would have become U+FFFD and not be found.
    std::string key = ToValidUTF8(fdp.ConsumeRandomLengthString(16));
    // Keeps the two members apart: a random key "name" becomes "name2" instead of repeating the
    // fixed one.
    if (key == "name") key += "2";
    objects.push_back(json::Object{{"name", json::Value(a.Name)}, {key, json::Value(a.FriendlyName)}});
  }

  // Records.
  CheckTable(Written(assets, "table", input), assets.size(), input);
  std::string doc = Written(assets, "json", input);
  CheckJSONText(doc, input);
  std::vector<tervano::AssetInfo> back;
  Error e = json::UnmarshalExact(doc, back);
  FUZZ_CHECK(!e, input, e ? e.Message() + " in " + doc : "");
  // Must come before the loop, which indexes assets by positions in back.
  FUZZ_CHECK(back.size() == assets.size(), input, doc);
  for (size_t i = 0; i < back.size(); ++i) {
    FUZZ_CHECK(back[i].Name == ToValidUTF8(assets[i].Name), input, doc);
    FUZZ_CHECK(back[i].FriendlyName == ToValidUTF8(assets[i].FriendlyName), input, doc);
  }
  std::string lines = Written(assets, "jsonl", input);
  CheckJSONText(lines, input);
  std::istringstream in(lines);
  std::string line;
  size_t n = 0;
  // Each line must decode as a whole record, so a raw newline inside a string would split it and
  // fail here.
  while (std::getline(in, line)) {
    tervano::AssetInfo a;
    Error le = json::UnmarshalExact(line, a);
    // n is tested before assets[n] is read, so a surplus line fails the check instead of reading
    // past the end.
    FUZZ_CHECK(!le && n < assets.size() && a.Name == ToValidUTF8(assets[n].Name), input, line);
    ++n;
  }
  // Catches missing lines, which the loop alone would not notice.
  FUZZ_CHECK(n == assets.size(), input, lines);
  (void)Written(assets, "csv", input);

  // Free-form objects: member names become table headers.
  std::string otable = Written(objects, "table", input);
  size_t at = ActiveAt(otable, true);
  FUZZ_CHECK(at == std::string::npos, input, otable);
  std::string odoc = Written(objects, "json", input);
  CheckJSONText(odoc, input);
  auto parsed = json::Parse(odoc, json::Numbers::Literal);
  // Establishes the array and its length before the loop indexes it.
  FUZZ_CHECK(parsed.ok() && parsed->is_array() && parsed->as_array().size() == objects.size(), input, odoc);
  for (size_t i = 0; i < objects.size(); ++i) {
    const json::Value& got = parsed->as_array()[i];
    for (const auto& [k, v] : objects[i]) {
      const json::Value* m = got.as_object().find(k);
      FUZZ_CHECK(m && m->as_string() == ToValidUTF8(v.as_string()), input, odoc);
    }
  }
  CheckJSONText(Written(objects, "jsonl", input), input);
  (void)Written(objects, "csv", input);
  return 0;
}
