// An optional map of text to text packed into one allocation: a pointer's
// size when absent, and no allocation per key or value. For maps that
// records hold by the hundred thousand (a catalogue's platform addresses).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv {

class PackedStringMap {
 public:
  using Entry = std::pair<std::string_view, std::string_view>;

  PackedStringMap() = default;  // absent
  PackedStringMap(std::nullopt_t) {}
  // Present; keys in order, a later duplicate wins.
  PackedStringMap(std::initializer_list<std::pair<std::string, std::string>> entries);
  explicit PackedStringMap(std::vector<std::pair<std::string, std::string>> entries);
  // Present, from count entries already in the packed form below, keys
  // strictly increasing (what a decoder builds as it reads).
  static PackedStringMap FromSortedPacked(std::string_view packed, uint32_t count);
  PackedStringMap(const PackedStringMap& o);
  PackedStringMap(PackedStringMap&&) noexcept = default;
  PackedStringMap& operator=(const PackedStringMap& o);
  PackedStringMap& operator=(PackedStringMap&&) noexcept = default;

  bool has_value() const { return block_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  void reset() { block_.reset(); }

  size_t size() const;
  bool empty() const { return size() == 0; }
  std::optional<std::string_view> find(std::string_view key) const;
  // Entries in key order.
  std::vector<Entry> entries() const;
  // fn(key, value) for each entry in key order, without a list.
  template <class F>
  void each(F&& fn) const {
    if (block_) EachPacked(block_.get() + 8, Load32(block_.get() + 4), fn);
  }
  // fn(key, value) for each of n entries in the packed form below, in the
  // order they are there.
  template <class F>
  static void EachPacked(const char* p, uint32_t n, F&& fn) {
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t kl = Load32(p);
      std::string_view k(p + 4, kl);
      p += 4 + kl;
      uint32_t vl = Load32(p);
      std::string_view v(p + 4, vl);
      p += 4 + vl;
      fn(k, v);
    }
  }

  friend bool operator==(const PackedStringMap& a, const PackedStringMap& b);

 private:
  static uint32_t Load32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  // [uint32 total bytes][uint32 count] then per entry
  // [uint32 key length][key][uint32 value length][value].
  std::unique_ptr<char[]> block_;
};

}  // namespace tv
