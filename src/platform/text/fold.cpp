/*
 * Folds a name by one of two routes: plain ASCII is only lower-cased, while other text is first
 * repaired, because FoldValidUTF8 requires valid UTF-8.
 */
#include "platform/text/fold.h"

#include "platform/core/strings.h"
#include "platform/text/fold_system.h"

namespace tv::text {

namespace {

bool IsASCII(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string FoldIdentifier(std::string_view s) {
  if (IsASCII(s)) return ToLowerASCII(s);
  return internal::FoldValidUTF8(ToValidUTF8(s));
}

}  // namespace tv::text
