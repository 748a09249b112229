// Tests of eight bytes at a time for the scans of cell texts, which are
// mostly plain ASCII.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace tv::text::bytes {

inline constexpr uint64_t kOnes = 0x0101010101010101ull;
inline constexpr uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t Load(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}
// Nonzero when some byte of x is b.
inline uint64_t Has(uint64_t x, unsigned char b) {
  uint64_t v = x ^ (kOnes * b);
  return (v - kOnes) & ~v & kHighs;
}
// Nonzero when some byte of x is not printable ASCII (below 0x20, 0x7F or
// above).
inline uint64_t HasUnprintable(uint64_t x) {
  return ((x - kOnes * 0x20) & ~x & kHighs) | (x & kHighs) | Has(x, 0x7F);
}

// Length of the prefix of s, in whole words, that is printable ASCII.
inline size_t PrintablePrefix(std::string_view s) {
  size_t i = 0;
  while (i + 8 <= s.size() && !HasUnprintable(Load(s.data() + i))) i += 8;
  return i;
}

}  // namespace tv::text::bytes
