// Small text helpers shared by every layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Trims ASCII white space and the Unicode spaces U+0085 and U+00A0.
std::string_view TrimSpace(std::string_view s);
std::string ToLowerASCII(std::string_view s);
std::string ToUpperASCII(std::string_view s);
bool EqualFoldASCII(std::string_view a, std::string_view b);
std::vector<std::string> Split(std::string_view s, char sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);

// A double-quoted text with backslash escapes for quotes, backslashes,
// control characters and bytes that are not valid UTF-8 (the %q form).
std::string Quote(std::string_view s);

// Outside text shown in a message: at most max bytes of it (cut at a
// character boundary), followed by "...(N bytes)" with the full length when
// cut, so a huge value cannot make a huge message line.
std::string Shorten(std::string_view s, size_t max = 128);
// Quote of the Shorten form, the length note outside the quotes.
std::string QuoteShort(std::string_view s, size_t max = 128);

// Decodes one UTF-8 sequence at s[i]. Returns the code point and its length;
// an invalid sequence gives U+FFFD with length 1.
struct Rune {
  char32_t cp;
  int len;
  bool valid;
};
Rune DecodeRune(std::string_view s, size_t i);
void AppendUTF8(std::string& out, char32_t cp);
// s with every invalid UTF-8 sequence replaced by U+FFFD.
std::string ToValidUTF8(std::string_view s);
bool IsValidUTF8(std::string_view s);

}  // namespace tv
