#include "platform/text/fold.h"

#include <cstdlib>

#ifndef _WIN32
#include <utf8proc.h>
#endif

#include "platform/core/strings.h"

namespace tv::text {

namespace {

bool IsASCII(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

#ifdef _WIN32
// No utf8proc for Windows: the fullwidth forms of ASCII and the common
// invisible characters are mapped by hand; anything else stays as it is, so
// callers that distrust what is left outside ASCII stay on the safe side.
std::string FoldFallback(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    i += static_cast<size_t>(r.len);
    char32_t cp = r.cp;
    if (cp == 0xAD || cp == 0x34F || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2060 && cp <= 0x2064) ||
        cp == 0xFEFF)
      continue;
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFF01 - 0x21;
    if (cp == 0x3000) cp = ' ';
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    AppendUTF8(out, cp);
  }
  return out;
}
#endif

}  // namespace

std::string FoldIdentifier(std::string_view s) {
  if (IsASCII(s)) return ToLowerASCII(s);
  std::string valid = ToValidUTF8(s);
#ifdef _WIN32
  return FoldFallback(valid);
#else
  utf8proc_uint8_t* mapped = nullptr;
  auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE |
                                                UTF8PROC_CASEFOLD | UTF8PROC_IGNORE);
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                                    static_cast<utf8proc_ssize_t>(valid.size()), &mapped, options);
  if (n < 0) {
    // Only a failed allocation gets here (the text is valid UTF-8).
    std::free(mapped);
    return valid;
  }
  std::string out(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
  std::free(mapped);
  return out;
#endif
}

}  // namespace tv::text
