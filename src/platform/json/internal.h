// Pieces shared by the reader, the writer and the number routines; not for
// other modules.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/core/error.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TV_JSON_SSE2 1
#endif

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
// The lowest flagged byte of these masks is always a true match (borrows only
// run upwards), so on little-endian machines it is found without a byte loop.
inline constexpr bool kLittle = std::endian::native == std::endian::little;
inline size_t FirstFlagged(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)) / 8; }

// Where the plain part of a string's text ends: the offset of the first quote,
// backslash, control byte or byte of a multi-byte sequence from p on, or
// end - p. Sixteen bytes at a time where the machine has SSE2 (every x86-64),
// else eight.
inline size_t PlainLength(const char* p, const char* end) {
  const char* q = p;
#ifdef TV_JSON_SSE2
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
  while (end - q >= 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // Signed: bytes from 0x80 on are negative, so below 0x20 as well.
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                               _mm_cmplt_epi8(x, space));
    if (int m = _mm_movemask_epi8(hit)) return static_cast<size_t>(q - p) + static_cast<size_t>(std::countr_zero(
                                                                                    static_cast<unsigned>(m)));
    q += 16;
  }
#endif
  if constexpr (kLittle) {
    while (end - q >= 8) {
      uint64_t x;
      std::memcpy(&x, q, 8);
      if (uint64_t m = HasControlOrHigh(x) | HasByte(x, '"') | HasByte(x, '\\'))
        return static_cast<size_t>(q - p) + FirstFlagged(m);
      q += 8;
    }
  }
  // The tail byte by byte: cheaper than assembling a partial word.
  while (q < end) {
    unsigned char c = static_cast<unsigned char>(*q);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
    ++q;
  }
  return static_cast<size_t>(q - p);
}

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
