// Display widths from utf8proc.
#include <utf8proc.h>

#include "platform/text/width.h"

namespace tv::text {

int RuneWidth(char32_t cp) {
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
  return w < 0 ? 0 : w;
}

}  // namespace tv::text
