/*
 * Builds, copies, searches and compares maps held in one block, with a header of total size and
 * count followed by length-prefixed entries. A null block means absent, which differs from a
 * present map with no entries. The constructors sort and drop duplicates before packing, and
 * equality relies on that single order because it compares raw bytes.
 */
#include "platform/core/string_map.h"

#include <algorithm>
#include <cstring>

namespace tv {
namespace {

void Store32(char* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

PackedStringMap::PackedStringMap(std::initializer_list<std::pair<std::string, std::string>> entries)
    : PackedStringMap(std::vector<std::pair<std::string, std::string>>(entries)) {}

PackedStringMap::PackedStringMap(std::vector<std::pair<std::string, std::string>> entries) {
  // Sorted by key; of equal keys the later one stays.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The sort is stable, so equal keys stay in input order and overwriting the last kept entry
  // leaves the latest value.
  std::vector<std::pair<std::string, std::string>> unique;
  unique.reserve(entries.size());
  for (auto& e : entries) {
    if (!unique.empty() && unique.back().first == e.first) unique.back() = std::move(e);
    else unique.push_back(std::move(e));
  }
  // 8 bytes of header, then two 4-byte lengths per entry: {"a": "bc"} takes 8 + 8 + 1 + 2 = 19
  // bytes.
  size_t total = 8;
  for (const auto& [k, v] : unique) total += 8 + k.size() + v.size();
  block_ = std::make_unique_for_overwrite<char[]>(total);
  Store32(block_.get(), static_cast<uint32_t>(total));
  Store32(block_.get() + 4, static_cast<uint32_t>(unique.size()));
  char* p = block_.get() + 8;
  for (const auto& [k, v] : unique) {
    Store32(p, static_cast<uint32_t>(k.size()));
    std::memcpy(p + 4, k.data(), k.size());
    p += 4 + k.size();
    Store32(p, static_cast<uint32_t>(v.size()));
    std::memcpy(p + 4, v.data(), v.size());
    p += 4 + v.size();
  }
}

// Neither the order nor the count is checked: count must match the entries in packed, or each()
// would walk past the block.
PackedStringMap PackedStringMap::FromSortedPacked(std::string_view packed, uint32_t count) {
  PackedStringMap m;
  size_t total = 8 + packed.size();
  m.block_ = std::make_unique_for_overwrite<char[]>(total);
  Store32(m.block_.get(), static_cast<uint32_t>(total));
  Store32(m.block_.get() + 4, count);
  if (!packed.empty()) std::memcpy(m.block_.get() + 8, packed.data(), packed.size());
  return m;
}

PackedStringMap::PackedStringMap(const PackedStringMap& o) { *this = o; }

PackedStringMap& PackedStringMap::operator=(const PackedStringMap& o) {
  if (this == &o) return *this;
  if (!o.block_) {
    block_.reset();
    return *this;
  }
  uint32_t total = Load32(o.block_.get());
  // The copy is complete before block_ changes, so a failed allocation leaves the old map intact.
  auto copy = std::make_unique_for_overwrite<char[]>(total);
  std::memcpy(copy.get(), o.block_.get(), total);
  block_ = std::move(copy);
  return *this;
}

size_t PackedStringMap::size() const { return block_ ? Load32(block_.get() + 4) : 0; }

std::optional<std::string_view> PackedStringMap::find(std::string_view key) const {
  std::optional<std::string_view> found;
  // A linear scan: each() cannot stop early, so once a match is found the rest are only stepped
  // over. The view returned points into the block and ends with it.
  each([&](std::string_view k, std::string_view v) {
    if (!found && k == key) found = v;
  });
  return found;
}

std::vector<PackedStringMap::Entry> PackedStringMap::entries() const {
  std::vector<Entry> out;
  out.reserve(size());
  each([&](std::string_view k, std::string_view v) { out.emplace_back(k, v); });
  return out;
}

bool operator==(const PackedStringMap& a, const PackedStringMap& b) {
  if (!a.block_ || !b.block_) return !a.block_ && !b.block_;
  uint32_t total = PackedStringMap::Load32(a.block_.get());
  return total == PackedStringMap::Load32(b.block_.get()) && std::memcmp(a.block_.get(), b.block_.get(), total) == 0;
}

}  // namespace tv
