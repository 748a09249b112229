/*
 * Trims, folds, splits, decodes and quotes byte strings without using the locale. DecodeRune is
 * the centre of the UTF-8 part: validation, repair and quoting step through the text by the length
 * it returns, which is at least 1, so their loops always advance. Shorten and QuoteShort cut at a
 * character boundary first and add the length note afterwards.
 */
#include "platform/core/strings.h"

#include <cstdio>

namespace tv {
namespace {
bool IsAsciiSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

// The result is a view into the caller's text, so it must not outlive that text. Each helper
// returns the byte length of one space at its end of the view, or 0, which ends the loop.
std::string_view TrimSpace(std::string_view s) {
  auto lead = [&](std::string_view v) -> size_t {
    if (v.empty()) return 0;
    unsigned char c = v[0];
    if (IsAsciiSpace(c)) return 1;
    if (v.size() >= 2 && c == 0xC2 && (static_cast<unsigned char>(v[1]) == 0x85 ||
                                       static_cast<unsigned char>(v[1]) == 0xA0))
      return 2;
    return 0;
  };
  auto trail = [&](std::string_view v) -> size_t {
    if (v.empty()) return 0;
    unsigned char c = v.back();
    if (IsAsciiSpace(c)) return 1;
    // The 0xC2 before it must be checked too: a last byte 0xA0 alone may belong to another
    // character, such as U+00E0, encoded C3 A0.
    if (v.size() >= 2 && static_cast<unsigned char>(v[v.size() - 2]) == 0xC2 && (c == 0x85 || c == 0xA0))
      return 2;
    return 0;
  };
  while (size_t n = lead(s)) s.remove_prefix(n);
  while (size_t n = trail(s)) s.remove_suffix(n);
  return s;
}

std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ToUpperASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  // Folding ASCII letters never changes the length, so texts of different lengths cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      // The remainder is added even when empty: "a,,b," gives "a", "", "b" and "", and an empty
      // text gives one empty piece.
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The index i must be below s.size(), as the first byte is read unchecked. For example, E2 82 AC
// gives 0x2000 | 0x80 | 0x2C = U+20AC with length 3.
Rune DecodeRune(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return {c, 1, true};
  size_t rem = s.size() - i;
  auto cont = [&](size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  // Lead bytes C0 and C1 are left out because they could only encode values below 0x80, which take
  // one byte.
  if (c >= 0xC2 && c <= 0xDF) {
    if (rem >= 2 && cont(i + 1)) return {static_cast<char32_t>(((c & 0x1F) << 6) | (b(i + 1) & 0x3F)), 2, true};
  } else if (c >= 0xE0 && c <= 0xEF) {
    if (rem >= 3 && cont(i + 1) && cont(i + 2)) {
      char32_t cp = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
      // Refuses overlong forms, such as E0 80 80, and the surrogates D800 to DFFF, which UTF-8 may
      // not carry.
      if (cp >= 0x800 && !(cp >= 0xD800 && cp <= 0xDFFF)) return {cp, 3, true};
    }
  } else if (c >= 0xF0 && c <= 0xF4) {
    if (rem >= 4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
      char32_t cp = ((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
      // The upper bound matters for lead byte F4: F4 90 80 80 would decode to 0x110000, past the
      // last code point.
      if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4, true};
    }
  }
  // Length 1 makes the caller retry at the next byte, so a valid character after a broken sequence
  // is not lost.
  return {0xFFFD, 1, false};
}

// Does no checking of its own: the caller must pass a code point that UTF-8 allows.
void AppendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Rune r = DecodeRune(s, i);
    if (!r.valid) return false;
    i += r.len;
  }
  return true;
}

std::string ToValidUTF8(std::string_view s) {
  if (IsValidUTF8(s)) return std::string(s);
  std::string out;
  // Each invalid byte becomes the three bytes of U+FFFD, so the 8 spare bytes cover four of them
  // before the string has to grow.
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    if (r.valid) out.append(s.substr(i, r.len));
    else AppendUTF8(out, 0xFFFD);
    i += r.len;
  }
  return out;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  char buf[16];
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    // Tests valid, not the code point: a genuine U+FFFD in the text is copied as it stands, while
    // a broken byte is shown by its value, such as \xff.
    if (!r.valid) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[i]));
      out += buf;
      i += 1;
      continue;
    }
    char32_t c = r.cp;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
          out += buf;
        } else if ((c >= 0x80 && c < 0xA0) || c == 0xAD || c == 0x2028 || c == 0x2029 || c == 0xFEFF) {
          // C1 controls, the soft hyphen, line and paragraph separators and the byte order mark
          // would be invisible or break the line. Four digits are enough, since the largest is
          // U+FEFF.
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(s.substr(i, r.len));
        }
    }
    i += r.len;
  }
  out += '"';
  return out;
}

namespace {

// The longest prefix of s no longer than max that does not split a UTF-8
// sequence.
std::string_view CutPrefix(std::string_view s, size_t max) {
  // Needs max < s.size(), which both callers check, because s[max] is read. With max 2, the bytes
  // 61 E2 82 AC step back from 82 to E2 and keep only 61. At most three steps are taken, so a long
  // run of stray continuation bytes is not eaten up.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80 && max - n < 3) --n;
  return s.substr(0, n);
}

}  // namespace

std::string Shorten(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  return std::string(CutPrefix(s, max)) + "...(" + std::to_string(s.size()) + " bytes)";
}

std::string QuoteShort(std::string_view s, size_t max) {
  if (s.size() <= max) return Quote(s);
  // The limit counts bytes before quoting; escapes can make the result longer.
  return Quote(CutPrefix(s, max)) + "...(" + std::to_string(s.size()) + " bytes)";
}

}  // namespace tv
