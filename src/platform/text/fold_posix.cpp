/*
 * Folds valid UTF-8 with a single utf8proc_map call and copies the result into a string.
 */
#include <utf8proc.h>

#include <cstdlib>

#include "platform/text/fold_system.h"

namespace tv::text::internal {

std::string FoldValidUTF8(std::string_view valid) {
  utf8proc_uint8_t* mapped = nullptr;
  auto options = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE |
                                                UTF8PROC_CASEFOLD | UTF8PROC_IGNORE);
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                                    static_cast<utf8proc_ssize_t>(valid.size()), &mapped, options);
  if (n < 0) {
    // Only a failed allocation gets here (the text is valid UTF-8).
    std::free(mapped);
    return std::string(valid);
  }
  std::string out(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
  // utf8proc_map allocates its result with malloc and leaves it to the caller, so it is released
  // once the copy is made.
  std::free(mapped);
  return out;
}

}  // namespace tv::text::internal
