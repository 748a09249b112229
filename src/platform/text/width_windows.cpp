// No utf8proc for Windows: display widths from the table generated from it.
#include "platform/text/width.h"
#include "platform/text/width_table.h"

namespace tv::text {

int RuneWidth(char32_t cp) { return internal::TableWidth(cp); }

}  // namespace tv::text
