// An optional map of text to text packed into one allocation: a pointer's
// size when absent, and no allocation per key or value. For maps that
// records hold by the hundred thousand (a catalogue's platform addresses).
#pragma once

#include <cstdint>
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

  friend bool operator==(const PackedStringMap& a, const PackedStringMap& b);

 private:
  // [uint32 total bytes][uint32 count] then per entry
  // [uint32 key length][key][uint32 value length][value].
  std::unique_ptr<char[]> block_;
};

}  // namespace tv
