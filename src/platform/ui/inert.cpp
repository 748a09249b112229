/*
 * Rewrites text in one pass, deciding per character whether it is kept, becomes a blank or line
 * break, or is replaced; printable ASCII takes a short path and other characters are decoded as
 * UTF-8.
 */
#include "platform/ui/inert.h"

#include "platform/core/strings.h"
#include "platform/text/inert.h"

namespace tv::ui {
namespace {

constexpr std::string_view kReplacement = "\xef\xbf\xbd";

}  // namespace

std::string InertText(std::string_view s, bool keep_newlines) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c == '\t') {
      out += ' ';
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r') {
      bool crlf = c == '\r' && i + 1 < s.size() && s[i + 1] == '\n';
      if (keep_newlines && (c == '\n' || crlf)) {
        out += '\n';
      } else if (c == '\n' || crlf) {
        out += ' ';
      } else {
        out += kReplacement;  // a lone carriage return would move the cursor
      }
      i += crlf ? 2 : 1;
      continue;
    }
    Rune r = DecodeRune(s, i);
    i += static_cast<size_t>(r.len);
    // A failed decode gives one replacement for the r.len bytes it consumed, and the scan goes on
    // after them.
    if (!r.valid || text::IsTerminalControl(r.cp)) {
      out += kReplacement;
      continue;
    }
    AppendUTF8(out, r.cp);
  }
  return out;
}

}  // namespace tv::ui
