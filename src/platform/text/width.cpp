/*
 * Measures UTF-8 text in characters and in terminal columns, and cuts it to a number of columns.
 * DisplayWidth and TruncateToWidth both walk the text with StepAt, so text is cut by the same
 * widths it was measured with.
 */
#include "platform/text/width.h"

#include "platform/core/strings.h"
#include "platform/text/bytes.h"

namespace tv::text {
namespace {

// Code point (or invalid byte) at s[i]: its width and byte length.
struct Step {
  size_t width;
  size_t len;
};

Step StepAt(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c >= 0x20 && c < 0x7f ? size_t{1} : size_t{0}, 1};
  Rune r = DecodeRune(s, i);
  if (!r.valid) return {1, 1};
  return {static_cast<size_t>(RuneWidth(r.cp)), static_cast<size_t>(r.len)};
}

}  // namespace

size_t RuneCount(std::string_view s) {
  size_t i = bytes::PrintablePrefix(s);
  size_t n = i;
  while (i < s.size()) {
    // Runs of ASCII are the common case.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      i += static_cast<size_t>(DecodeRune(s, i).len);
    }
    ++n;
  }
  return n;
}

size_t DisplayWidth(std::string_view s) {
  size_t w = 0;
  for (size_t i = 0; i < s.size();) {
    Step st = StepAt(s, i);
    w += st.width;
    i += st.len;
  }
  return w;
}

std::string TruncateToWidth(std::string_view s, size_t width, std::string_view ellipsis) {
  if (DisplayWidth(s) <= width) return std::string(s);
  size_t tail = DisplayWidth(ellipsis);
  bool with_tail = tail <= width;
  // With a width of 5 and a one-column ellipsis, room is 4 and "abcdefg" keeps "abcd".
  size_t room = with_tail ? width - tail : width;
  size_t used = 0;
  size_t i = 0;
  while (i < s.size()) {
    Step st = StepAt(s, i);
    // A two-column character with one column left is dropped whole, so the result can be narrower
    // than width.
    if (used + st.width > room) break;
    used += st.width;
    i += st.len;
  }
  std::string out(s.substr(0, i));
  if (with_tail) out.append(ellipsis);
  return out;
}

}  // namespace tv::text
