// libFuzzer target for date and time normalisation: no crash, an accepted
// input gives "YYYY-MM-DDTHH:MM:SSZ" that is accepted again unchanged, and
// errors name the input in a bounded message.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/input.h"
#include "fuzz_check.h"
#include "platform/core/time.h"

using namespace tv;

namespace {

bool Digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool Shaped(const std::string& t) {
  return t.size() == 20 && Digits(t.substr(0, 4)) && t[4] == '-' && Digits(t.substr(5, 2)) && t[7] == '-' &&
         Digits(t.substr(8, 2)) && t[10] == 'T' && Digits(t.substr(11, 2)) && t[13] == ':' &&
         Digits(t.substr(14, 2)) && t[16] == ':' && Digits(t.substr(17, 2)) && t[19] == 'Z';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool eod : {false, true}) {
    auto r = app::NormalizeTimeInput(text, eod);
    if (!r) {
      // The value is cut at 128 bytes, each of which may be spelt as a
      // four-character escape.
      FUZZ_CHECK(r.error().Message().size() < 700, text, r.error().Message().substr(0, 700));
      continue;
    }
    if (r->empty()) continue;
    FUZZ_CHECK(Shaped(*r), text, *r);
    auto again = app::NormalizeTimeInput(*r, eod);
    FUZZ_CHECK(again.ok() && *again == *r, text, *r + " vs " + (again.ok() ? *again : again.error().Message()));
    auto t = ParseRFC3339(*r);
    FUZZ_CHECK(t.has_value() && t->FormatUTCSeconds() == *r, text, *r);
  }
  if (auto t = ParseRFC3339(text)) {
    std::string f = t->Format();
    auto back = ParseRFC3339(f);
    FUZZ_CHECK(back.has_value() && back->Format() == f, text, f);
  }
  return 0;
}
