// libFuzzer target for the JSON filter loader: the same text as an inline
// --filter, as an @file and on standard input. No crash; the inline and file
// forms agree; a loaded object encodes to JSON that loads back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "app/input.h"
#include "fuzz_check.h"
#include "platform/core/strings.h"
#include "platform/json/json.h"

using namespace tv;

namespace {

std::string Describe(const Result<std::optional<json::Object>>& r) {
  if (!r) return "error: " + r.error().Message();
  if (!*r) return "null";
  return json::Encode(json::Value(**r));
}

std::string FilePath() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/tv-fuzz-filter-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::istringstream none;
  auto inline_form = app::LoadJSONObject(text, false, none);

  // The file form reads exactly these bytes.
  const std::string path = FilePath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    auto file_form = app::LoadJSONObject("@" + path, false, none);
    bool blank = TrimSpace(text).empty();
    // Inline text that is blank or starts with "@" means something else.
    if (!blank && text.front() != '@' && inline_form.ok() == file_form.ok()) {
      if (inline_form.ok()) FUZZ_CHECK(Describe(inline_form) == Describe(file_form), text, Describe(file_form));
    } else if (!blank && text.front() != '@') {
      FUZZ_CHECK(false, text, Describe(inline_form) + " vs " + Describe(file_form));
    }
  }

  std::istringstream in{std::string(text)};
  auto stdin_form = app::LoadJSONObject("", true, in);

  for (const auto* r : {&inline_form, &stdin_form}) {
    if (!r->ok() || !**r) continue;
    std::string enc = json::Encode(json::Value(***r));
    std::istringstream none2;
    auto back = app::LoadJSONObject(enc, false, none2);
    FUZZ_CHECK(back.ok() && *back && json::Encode(json::Value(**back)) == enc, text, enc);
  }
  return 0;
}
