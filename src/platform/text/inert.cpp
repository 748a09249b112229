/*
 * Rewrites text so that control and bidi characters show as visible escapes. AppendInert first
 * asks IsInert, a scan over bytes, and copies the text whole when nothing has to change; otherwise
 * it decodes character by character and escapes what IsTerminalControl picks out. The byte
 * patterns in IsInert and the ranges in IsTerminalControl describe the same characters, so a
 * change to one has to be made in the other.
 */
#include "platform/text/inert.h"

#include <cstdio>

#include "platform/core/strings.h"
#include "platform/text/bytes.h"

namespace tv::text {
namespace {

bool IsBidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

bool IsTerminalControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || IsBidiControl(c); }

bool IsInert(std::string_view s) {
  // Plain words hold no sequence that starts before them and ends after.
  const size_t plain = bytes::PrintablePrefix(s);
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + plain;
  const auto* end = reinterpret_cast<const unsigned char*>(s.data()) + s.size();
  bool high = false;
  for (; p < end; ++p) {
    unsigned char c = *p;
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x80) continue;
    high = true;
    // C1 controls are C2 80..9F; the bidi controls E2 80 AA..AE and E2 81 A6..A9.
    if (c == 0xC2 && p + 1 < end && p[1] <= 0x9F) return false;
    if (c == 0xE2 && p + 2 < end &&
        ((p[1] == 0x80 && p[2] >= 0xAA && p[2] <= 0xAE) || (p[1] == 0x81 && p[2] >= 0xA6 && p[2] <= 0xA9)))
      return false;
  }
  // ASCII alone is valid UTF-8, so the full check runs only after a high byte. A stray FF passes
  // the loop and is caught here.
  return !high || IsValidUTF8(s);
}

void AppendInert(std::string& out, std::string_view s) {
  if (IsInert(s)) {
    out += s;
    return;
  }
  char buf[16];
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    if (!r.valid) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
      out += buf;
      // Skips one byte only, so decoding resumes right behind it: FF 41 becomes \xff followed by
      // A.
      i += 1;
      continue;
    }
    char32_t c = r.cp;
    if (!IsTerminalControl(c)) {
      out.append(s.substr(i, static_cast<size_t>(r.len)));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x80) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    }
    i += static_cast<size_t>(r.len);
  }
}

std::string Inert(std::string_view s) {
  std::string out;
  AppendInert(out, s);
  return out;
}

}  // namespace tv::text
