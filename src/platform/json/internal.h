// Pieces shared by the reader, the writer and the number routines; not for
// other modules.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/core/error.h"

namespace tv::json::internal {

// Eight bytes at a time: does a word hold a byte equal to b, or below 0x20,
// or at or above 0x80? Exact as a yes/no answer, which is all it is used for.
inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighs = 0x8080808080808080ull;
inline uint64_t HasByte(uint64_t x, unsigned char b) {
  uint64_t v = x ^ (kOnes * b);
  return (v - kOnes) & ~v & kHighs;
}
inline uint64_t HasControlOrHigh(uint64_t x) { return ((x - kOnes * 0x20) & ~x & kHighs) | (x & kHighs); }
// A byte equal to b or to b with the bits of `ignore` flipped.
inline uint64_t HasBytePair(uint64_t x, unsigned char b, unsigned char ignore) {
  uint64_t v = (x ^ (kOnes * b)) & (kOnes * static_cast<unsigned char>(~ignore));
  return (v - kOnes) & ~v & kHighs;
}
// The eight bytes at p, the part past end read as zero bytes (which count as
// control characters, so a scan stops there).
inline uint64_t Load8(const char* p, const char* end) {
  uint64_t x = 0;
  if (end - p >= 8) std::memcpy(&x, p, 8);
  else std::memcpy(&x, p, static_cast<size_t>(end - p));
  return x;
}
// The lowest flagged byte of these masks is always a true match (borrows only
// run upwards), so on little-endian machines it is found without a byte loop.
inline constexpr bool kLittle = std::endian::native == std::endian::little;
inline size_t FirstFlagged(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)) / 8; }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The JSON number grammar, whole text.
inline bool IsNumberLiteral(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  if (i < n && s[i] == '-') ++i;
  if (i >= n || !IsDigit(s[i])) return false;
  if (s[i] == '0') ++i;
  else
    while (i < n && IsDigit(s[i])) ++i;
  if (i < n && s[i] == '.') {
    ++i;
    if (i >= n || !IsDigit(s[i])) return false;
    while (i < n && IsDigit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !IsDigit(s[i])) return false;
    while (i < n && IsDigit(s[i])) ++i;
  }
  return i == n;
}

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

Error EndOfInput();

}  // namespace tv::json::internal
