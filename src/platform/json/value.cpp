// Generic values: objects kept sorted by key, numbers kept as their text.
#include "platform/json/value.h"

#include <algorithm>
#include <cmath>

#include "platform/json/records.h"
#include "platform/json/writer.h"

namespace tv::json {

// ---------------------------------------------------------------- Object

Object::Object(std::initializer_list<Member> members) {
  // An initializer list gives only const access, so the members are copied here before they can be
  // sorted and moved.
  std::vector<Member> v(members);
  *this = FromUnsorted(std::move(v));
}

namespace {
// Compares bytes as std::string's own < does. The searches rely on this matching the order
// FromUnsorted produces.
struct KeyLess {
  bool operator()(const Object::Member& m, std::string_view k) const { return std::string_view(m.first) < k; }
};
}  // namespace

// Binary search over the sorted members. The pointer leads into the vector, so adding or erasing
// members can invalidate it.
const Value* Object::find(std::string_view key) const {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
  if (it != members_.end() && it->first == key) return &it->second;
  return nullptr;
}

Value* Object::find(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
  if (it != members_.end() && it->first == key) return &it->second;
  return nullptr;
}

// The lower bound is both where an equal key would be and where a new one keeps the order.
// Inserting shifts all later members, so FromUnsorted suits bulk building better.
void Object::set(std::string key, Value value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), KeyLess{});
  if (it != members_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    members_.insert(it, Member(std::move(key), std::move(value)));
  }
}

// The reference is good only until members are next added or erased.
Value& Object::operator[](std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
  if (it != members_.end() && it->first == key) return it->second;
  return members_.insert(it, Member(std::string(key), Value()))->second;
}

bool Object::erase(std::string_view key) {
  auto it = std::lower_bound(members_.begin(), members_.end(), key, KeyLess{});
  if (it != members_.end() && it->first == key) {
    members_.erase(it);
    return true;
  }
  return false;
}

// Sorted, unique keys make this independent of the order in which members were given.
bool Object::operator==(const Object& o) const { return members_ == o.members_; }

Object Object::FromUnsorted(std::vector<Member> members) {
  Object o;
  const size_t n = members.size();
  bool ordered = true;
  // Strictly rising keys rule out duplicates as well, so such input is taken over without sorting.
  for (size_t i = 1; i < n && ordered; ++i) ordered = members[i - 1].first < members[i].first;
  if (!ordered) {
    // Stable, so that of equal keys the last one given stays last.
    if (n <= 32) {
      for (size_t i = 1; i < n; ++i) {
        if (!(members[i].first < members[i - 1].first)) continue;
        Member m = std::move(members[i]);
        size_t j = i;
        // Stops at an equal key, which keeps the later of two equal members behind the earlier
        // one.
        for (; j > 0 && m.first < members[j - 1].first; --j) members[j] = std::move(members[j - 1]);
        members[j] = std::move(m);
      }
    } else {
      std::stable_sort(members.begin(), members.end(),
                       [](const Member& a, const Member& b) { return a.first < b.first; });
    }
    // Keep the last of each run of equal keys.
    size_t out = 0;
    // With sorted keys a, a, b, index 0 is skipped, index 1 moves to slot 0 and index 2 to slot 1;
    // the tail from slot 2 is then erased.
    for (size_t i = 0; i < n; ++i) {
      if (i + 1 < n && members[i + 1].first == members[i].first) continue;
      // Skips moving a member onto itself, which could lose its contents.
      if (out != i) members[out] = std::move(members[i]);
      ++out;
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(out), members.end());
  }
  o.members_ = std::move(members);
  return o;
}

// ---------------------------------------------------------------- Value

Value Value::Literal(std::string text) {
  Value v;
  v.kind_ = Kind::Number;
  // Number, String and Raw all hold a std::string, so kind_ alone tells them apart and must be set
  // with the text.
  v.data_ = std::move(text);
  return v;
}

Value Value::Raw(std::string text) {
  Value v;
  v.kind_ = Kind::Raw;
  v.data_ = std::move(text);
  return v;
}

std::string Value::NumberText() const {
  switch (kind_) {
    case Kind::Number: return as_string();
    case Kind::Int: return std::to_string(as_int());
    case Kind::Double: {
      std::string s;
      // A double that AppendDouble refuses comes back as NaN, which is not a JSON number.
      if (!AppendDouble(s, as_double())) return "NaN";
      return s;
    }
    default: return {};
  }
}

// Unlike decoding into a double, which refuses 1e999, this returns infinity for it.
std::optional<double> Value::ToDouble() const {
  switch (kind_) {
    case Kind::Number: {
      double d = 0;
      // Out of range gives the infinity; only text that is no number fails.
      if (!ParseDouble(as_string(), d) && !std::isinf(d)) return std::nullopt;
      return d;
    }
    // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
    case Kind::Int: return static_cast<double>(as_int());
    case Kind::Double: return as_double();
    default: return std::nullopt;
  }
}

// Equality is by representation, not numeric value: the literal 1 differs from the literal 1.0 and
// from the Int 1. A Double holding NaN is unequal even to itself.
bool Value::operator==(const Value& o) const { return kind_ == o.kind_ && data_ == o.data_; }

}  // namespace tv::json
