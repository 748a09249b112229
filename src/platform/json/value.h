// A generic JSON value: null, bools, numbers (binary or kept as their
// literal text), texts, lists and objects with members kept sorted by key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/memory.h"

namespace tv::json {
class Value;
class Object;
using Array = std::vector<Value>;

enum class Kind : uint8_t {
  Null,
  Bool,
  Number,  // a number kept as its literal text
  Double,
  Int,
  String,
  Array,
  Object,
  Raw,  // JSON text kept as it is
};

// Members sorted by key (byte order), keys unique.
class Object {
 public:
  using Member = std::pair<std::string, Value>;
  using iterator = std::vector<Member>::iterator;
  using const_iterator = std::vector<Member>::const_iterator;

  Object() = default;
  Object(std::initializer_list<Member> members);

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Inserts or replaces.
  void set(std::string key, Value value);
  // Inserts null when absent.
  Value& operator[](std::string_view key);
  bool erase(std::string_view key);

  // Defined after Value: their bodies need it complete (clang insists).
  size_t size() const;
  bool empty() const;
  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  bool operator==(const Object& o) const;

  // Builds from members in any order; for duplicate keys the last one wins.
  static Object FromUnsorted(std::vector<Member> members);

 private:
  friend class Reader;  // builds objects in place
  std::vector<Member> members_;
};

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : kind_(Kind::Bool), data_(b) {}
  Value(int i) : kind_(Kind::Int), data_(static_cast<int64_t>(i)) {}
  Value(int64_t i) : kind_(Kind::Int), data_(i) {}
  Value(double d) : kind_(Kind::Double), data_(d) {}
  Value(const char* s) : kind_(Kind::String), data_(std::string(s)) {}
  Value(std::string s) : kind_(Kind::String), data_(std::move(s)) {}
  Value(std::string_view s) : kind_(Kind::String), data_(std::string(s)) {}
  Value(Array a) : kind_(Kind::Array), data_(std::move(a)) {}
  Value(Object o) : kind_(Kind::Object), data_(std::move(o)) {}

  // A number kept as its literal text (the text must be a valid JSON number).
  static Value Literal(std::string text);
  // JSON text kept as it is.
  static Value Raw(std::string text);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_number() const { return kind_ == Kind::Number || kind_ == Kind::Double || kind_ == Kind::Int; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }

  bool as_bool() const { return std::get<bool>(data_); }
  // Text of a String, the literal of a Number, the JSON of a Raw.
  const std::string& as_string() const { return std::get<std::string>(data_); }
  double as_double() const { return std::get<double>(data_); }
  int64_t as_int() const { return std::get<int64_t>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // A number as decimal text: the literal, the integer, or the shortest float form.
  std::string NumberText() const;
  // A number as a double (literals parsed); nullopt for non-numbers.
  std::optional<double> ToDouble() const;

  bool operator==(const Value& o) const;

 private:
  friend class Reader;  // fills values in place
  Kind kind_ = Kind::Null;
  std::variant<std::monostate, bool, double, int64_t, std::string, Array, Object> data_;
};

inline size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline Object::iterator Object::begin() { return members_.begin(); }
inline Object::iterator Object::end() { return members_.end(); }
inline Object::const_iterator Object::begin() const { return members_.begin(); }
inline Object::const_iterator Object::end() const { return members_.end(); }

// ---------------------------------------------------------------- errors

// A syntax or type error while decoding.
class DecodeError final : public ErrorNode {
 public:
  explicit DecodeError(std::string msg) : msg_(std::move(msg)) {}
  std::string Message() const override { return msg_; }

 private:
  std::string msg_;
};

// A value that cannot be written (NaN, infinity, a bad number literal) or a
// writer used out of order.
class EncodeError final : public ErrorNode {
 public:
  explicit EncodeError(std::string msg) : msg_(std::move(msg)) {}
  std::string Message() const override { return msg_; }

 private:
  std::string msg_;
};

}  // namespace tv::json
