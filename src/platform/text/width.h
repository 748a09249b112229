// Character counts and terminal display widths of UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace tv::text {

// Number of characters (code points); every byte of an invalid UTF-8
// sequence counts as one.
size_t RuneCount(std::string_view s);

// Columns one code point takes in a terminal: 2 for wide (CJK, most emoji),
// 0 for combining marks and other zero-width or control characters, else 1.
int RuneWidth(char32_t cp);

// Columns the text takes in a terminal; invalid UTF-8 counts one column per byte.
size_t DisplayWidth(std::string_view s);

// `s` if it fits in `width` columns; otherwise its longest prefix that fits
// together with `ellipsis`, followed by `ellipsis`. Zero-width characters
// right after the last kept character stay with it. When the ellipsis alone
// does not fit, the text is cut to `width` without it.
std::string TruncateToWidth(std::string_view s, size_t width, std::string_view ellipsis = "…");

}  // namespace tv::text
