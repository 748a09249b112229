#include "platform/core/strings.h"
#include "platform/text/fold_system.h"

namespace tv::text::internal {

// No utf8proc for Windows: the fullwidth forms of ASCII and the common
// invisible characters are mapped by hand; anything else stays as it is, so
// callers that distrust what is left outside ASCII stay on the safe side.
std::string FoldValidUTF8(std::string_view valid) {
  std::string out;
  for (size_t i = 0; i < valid.size();) {
    Rune r = DecodeRune(valid, i);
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

}  // namespace tv::text::internal
