// Making untrusted text safe to draw.
#pragma once

#include <string>
#include <string_view>

namespace tv::ui {

// `s` with everything that could steer the terminal replaced by U+FFFD:
// control characters (C0, DEL, C1; so every escape sequence loses its Esc
// and shows as plain text), bidirectional overrides and isolates
// (U+202A-U+202E, U+2066-U+2069), and invalid UTF-8. A tab becomes a blank.
// Line breaks become blanks unless `keep_newlines` is set, in which case
// "\r\n" and "\n" are kept as "\n".
std::string InertText(std::string_view s, bool keep_newlines = false);

}  // namespace tv::ui
