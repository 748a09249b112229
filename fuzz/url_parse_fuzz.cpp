// libFuzzer target for URL parsing: no crash, a parsed URL reassembles to a
// text that parses to the same URL and reassembles to itself, and resolving
// against a base gives a URL that reassembles stably.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/http/http.h"

using namespace tv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto u = http::ParseURL(text);
  if (!u) return 0;
  const std::string once = u->String();
  auto again = http::ParseURL(once);
  FUZZ_CHECK(again.ok(), text, once + ": " + (again.ok() ? "" : again.error().Message()));
  FUZZ_CHECK(again->String() == once, text, once + " vs " + again->String());
  // Control characters never survive into the reassembled text.
  for (unsigned char c : once) FUZZ_CHECK(c >= 0x20 && c != 0x7f, text, once);
  (void)u->Hostname();
  (void)u->Port();

  static const http::URL base = *http::ParseURL("https://api.example.com/api/v2/public/a/b?x=1");
  http::URL resolved = http::ResolveReference(base, *u);
  std::string r = resolved.String();
  auto reparsed = http::ParseURL(r);
  FUZZ_CHECK(reparsed.ok(), text, r);
  FUZZ_CHECK(reparsed->String() == r, text, r + " vs " + reparsed->String());

  std::string q = http::QueryEscape(text);
  for (unsigned char c : q) FUZZ_CHECK(c > 0x20 && c < 0x7f, text, q);
  return 0;
}
