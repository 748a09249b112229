// Encoding and decoding of typed values: scalars, containers, and records
// declared once with their keys and omit rules (JsonFields()).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/error.h"
#include "platform/core/string_map.h"
#include "platform/core/strings.h"
#include "platform/core/time.h"
#include "platform/json/reader.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"

namespace tv::json {

// ---------------------------------------------------------------- records

enum class Omit { Never, Empty, Zero };

template <class C, class M>
struct Field {
  std::string_view key;
  M C::*member;
  Omit omit;
};

template <class C, class M>
constexpr Field<C, M> F(std::string_view key, M C::*member, Omit omit = Omit::Never) {
  return {key, member, omit};
}

// Traits<T>: static void Encode(Writer&, const T&); static Error Decode(Reader&, T&);
// static bool IsEmpty(const T&); static bool IsZero(const T&).
// Records get them from `static constexpr auto JsonFields()` returning a tuple of F(...).
template <class T, class = void>
struct Traits;

template <class T, class = void>
struct IsRecord : std::false_type {};
template <class T>
struct IsRecord<T, std::void_t<decltype(T::JsonFields())>> : std::true_type {};

template <class T>
void EncodeTo(Writer& w, const T& v) {
  Traits<T>::Encode(w, v);
}
template <class T>
Error DecodeFrom(Reader& r, T& v) {
  return Traits<T>::Decode(r, v);
}
template <class T>
Error CheckFrom(Reader& r);

// Encodes any value with Traits; fails only for NaN/Inf.
template <class T>
Result<std::string> Marshal(const T& v, int indent = 0) {
  std::string out;
  Writer w(out, indent);
  EncodeTo(w, v);
  if (w.error()) return w.error();
  return out;
}

// Decodes the first value the reader meets into v (the rest is not read).
template <class T>
Error UnmarshalFrom(Reader& r, T& v) {
  if (r.AtEnd()) return MakeError<DecodeError>("unexpected end of JSON input");
  return DecodeFrom(r, v);
}
// Decodes the first value of text into v (the rest is ignored).
template <class T>
Error Unmarshal(std::string_view text, T& v, Numbers numbers = Numbers::Literal) {
  Reader r(text, numbers);
  return UnmarshalFrom(r, v);
}
// Decodes exactly one value (only white space may follow).
template <class T>
Error UnmarshalExact(std::string_view text, T& v, Numbers numbers = Numbers::Literal) {
  Reader r(text, numbers);
  if (r.AtEnd()) return MakeError<DecodeError>("unexpected end of JSON input");
  if (Error e = DecodeFrom(r, v)) return e;
  if (!r.AtEnd()) return r.SyntaxError("after top-level value");
  return {};
}

// ---- scalar traits

template <>
struct Traits<std::string> {
  static void Encode(Writer& w, const std::string& v) { w.String(v); }
  static Error Decode(Reader& r, std::string& v);
  static Error Check(Reader& r);
  static bool IsEmpty(const std::string& v) { return v.empty(); }
  static bool IsZero(const std::string& v) { return v.empty(); }
};
template <>
struct Traits<bool> {
  static void Encode(Writer& w, bool v) { w.Bool(v); }
  static Error Decode(Reader& r, bool& v);
  static bool IsEmpty(bool v) { return !v; }
  static bool IsZero(bool v) { return !v; }
};
template <class T>
struct Traits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Encode(Writer& w, T v) {
    if constexpr (std::is_unsigned_v<T>) w.Uint(static_cast<uint64_t>(v));
    else w.Int(static_cast<int64_t>(v));
  }
  static Error Decode(Reader& r, T& v);
  static bool IsEmpty(T v) { return v == 0; }
  static bool IsZero(T v) { return v == 0; }
};
template <>
struct Traits<double> {
  static void Encode(Writer& w, double v) { w.Double(v); }
  static Error Decode(Reader& r, double& v);
  static bool IsEmpty(double v) { return v == 0; }
  static bool IsZero(double v) { return v == 0; }
};
template <>
struct Traits<Time> {
  // Years outside 0000..9999 have no RFC 3339 form: an error, not a text
  // that would not read back.
  static void Encode(Writer& w, const Time& v);
  static Error Decode(Reader& r, Time& v);
  static bool IsEmpty(const Time&) { return false; }
  static bool IsZero(const Time& v) { return v.IsZero(); }
};
template <>
struct Traits<Value> {
  static void Encode(Writer& w, const Value& v) { w.Write(v); }
  static Error Decode(Reader& r, Value& v) { return r.ReadValue(v); }
  static Error Check(Reader& r) { return r.Skip(); }
  static bool IsEmpty(const Value& v);
  static bool IsZero(const Value& v) { return v.is_null(); }
};
template <>
struct Traits<Object> {
  static void Encode(Writer& w, const Object& v);
  static Error Decode(Reader& r, Object& v);
  static Error Check(Reader& r);
  static bool IsEmpty(const Object& v) { return v.empty(); }
  static bool IsZero(const Object&) { return false; }
};

// Parses a whole literal as a 64-bit integer (no fraction, no exponent).
bool ParseInt64(std::string_view text, int64_t& out);
bool ParseUint64(std::string_view text, uint64_t& out);
// Parses a JSON number literal, correctly rounded. Too small a magnitude gives
// a signed zero and true; too large gives a signed infinity and false, as does
// text that is not a JSON number.
bool ParseDouble(std::string_view text, double& out);

template <class T>
Error Traits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>::Decode(Reader& r, T& v) {
  Kind k = r.Peek();
  if (k == Kind::Null) return r.ReadNull();
  if (k != Kind::Number) return r.TypeError(r.PeekName(), "integer");
  std::string_view text;
  if (Error e = r.ReadNumber(text)) return e;
  bool fits;
  if constexpr (std::is_unsigned_v<T>) {
    uint64_t u;
    fits = ParseUint64(text, u) && u <= static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (fits) v = static_cast<T>(u);
  } else {
    int64_t i;
    fits = ParseInt64(text, i) && i >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
           i <= static_cast<int64_t>(std::numeric_limits<T>::max());
    if (fits) v = static_cast<T>(i);
  }
  if (!fits)
    return MakeError<DecodeError>("cannot decode number " + Shorten(text) + " into an integer");
  return {};
}

// ---- containers

template <class T>
struct Traits<std::optional<T>> {
  static void Encode(Writer& w, const std::optional<T>& v) {
    if (v) Traits<T>::Encode(w, *v);
    else w.Null();
  }
  static Error Decode(Reader& r, std::optional<T>& v) {
    if (r.Peek() == Kind::Null && !r.AtEnd()) {
      v.reset();
      return r.ReadNull();
    }
    T t{};
    if (v) t = std::move(*v);
    if (Error e = Traits<T>::Decode(r, t)) return e;
    v = std::move(t);
    return {};
  }
  static Error Check(Reader& r) {
    if (r.Peek() == Kind::Null && !r.AtEnd()) return r.ReadNull();
    return CheckFrom<T>(r);
  }
  // Absent, or a present list or map without elements; a present text or
  // scalar counts as set even when it is "" or 0.
  static bool IsEmpty(const std::optional<T>& v) {
    if (!v) return true;
    if constexpr (requires { v->empty(); } && !std::is_same_v<T, std::string>)
      return v->empty();
    return false;
  }
  static bool IsZero(const std::optional<T>& v) { return !v.has_value(); }
};

// The walk of a JSON list, for everything decoded from one: null (a value,
// not the end of the text) is a list of no elements, anything else but an
// array is a type error. `open(null)` runs once the value is known to be a
// list, before any of it is read; then `each()` reads one element from `r`
// per call, and the first error it returns ends the walk.
template <class Open, class Each>
Error DecodeElements(Reader& r, Open&& open, Each&& each) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) {
    open(true);
    return r.ReadNull();
  }
  if (k != Kind::Array) return r.TypeError(r.PeekName(), "array");
  open(false);
  if (Error e = r.BeginArray()) return e;
  Error err;
  while (r.NextElement(err)) {
    if (Error e = each()) return e;
  }
  return err;
}

template <class T>
struct Traits<std::vector<T>> {
  static void Encode(Writer& w, const std::vector<T>& v) {
    w.BeginArray();
    for (const auto& e : v) Traits<T>::Encode(w, e);
    w.EndArray();
  }
  static Error Decode(Reader& r, std::vector<T>& v) {
    auto open = [&](bool null) {
      v.clear();
      // A large list near the top (a catalogue, a page's content) gets room
      // up front from the text left to read: growing it step by step would
      // copy and fault in every element several times. Untouched room costs
      // no memory. An announced size is only a hint, so the room is capped.
      if (!null && r.depth() <= 1 && r.remaining() > (64u << 10) && v.capacity() == 0) {
        v.reserve(std::min<size_t>(r.remaining(), size_t{1} << 30) / 48);
        AdviseHugePages(v.data(), v.capacity() * sizeof(T));
      }
    };
    return DecodeElements(r, open, [&] {
      v.emplace_back();
      return Traits<T>::Decode(r, v.back());
    });
  }
  static bool IsEmpty(const std::vector<T>& v) { return v.empty(); }
  static bool IsZero(const std::vector<T>&) { return false; }
};

template <class V>
struct Traits<std::map<std::string, V>> {
  static void Encode(Writer& w, const std::map<std::string, V>& m) {
    w.BeginObject();
    for (const auto& [k, v] : m) {
      w.Key(k);
      Traits<V>::Encode(w, v);
    }
    w.EndObject();
  }
  static Error Decode(Reader& r, std::map<std::string, V>& m) {
    Kind k = r.Peek();
    if (k == Kind::Null && !r.AtEnd()) {
      m.clear();
      return r.ReadNull();
    }
    if (k != Kind::Object) return r.TypeError(r.PeekName(), "object");
    if (Error e = r.BeginObject()) return e;
    std::string key;
    Error err;
    while (r.NextMember(key, err)) {
      V v{};
      if (Error e = Traits<V>::Decode(r, v)) return e;
      m[key] = std::move(v);
    }
    return err;
  }
  static bool IsEmpty(const std::map<std::string, V>& m) { return m.empty(); }
  static bool IsZero(const std::map<std::string, V>&) { return false; }
};

// An object of texts, or null when absent.
template <>
struct Traits<PackedStringMap> {
  static void Encode(Writer& w, const PackedStringMap& m);
  static Error Decode(Reader& r, PackedStringMap& m);
  static Error Check(Reader& r);
  static bool IsEmpty(const PackedStringMap& m) { return m.empty(); }
  static bool IsZero(const PackedStringMap& m) { return !m.has_value(); }
};

// ---- records

namespace detail {
template <class T, class M>
bool Omitted(const Field<T, M>& f, const T& obj) {
  switch (f.omit) {
    case Omit::Never: return false;
    case Omit::Empty: return Traits<M>::IsEmpty(obj.*(f.member));
    case Omit::Zero: return Traits<M>::IsZero(obj.*(f.member));
  }
  return false;
}
bool KeyMatches(std::string_view field_key, std::string_view key);  // case-insensitive
}  // namespace detail

template <class T>
void EncodeRecord(Writer& w, const T& obj) {
  w.BeginObject();
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              if (detail::Omitted(f, obj)) return;
              w.KnownKey(f.key);
              EncodeTo(w, obj.*(f.member));
            }(),
            ...);
      },
      T::JsonFields());
  w.EndObject();
}

// ---- decoding only some members

// Which members of which record kinds a decode keeps, when the caller will
// use only some of them (a table without a long column, a selection of
// fields). Bit i stands for the i-th member of the kind's JsonFields().
// A member left out is still read through and checked for its kind, so an
// answer fails or passes exactly as it would decoded whole; it is only not
// built. Kinds not named are decoded whole.
class DecodePlan {
 public:
  template <class T>
  void Keep(uint64_t members) {
    masks_.push_back({&kTag<T>, members});
  }
  template <class T>
  const uint64_t* Find() const {
    for (const auto& [tag, mask] : masks_)
      if (tag == &kTag<T>) return &mask;
    return nullptr;
  }
  bool empty() const { return masks_.empty(); }

 private:
  template <class T>
  static constexpr char kTag = 0;
  std::vector<std::pair<const void*, uint64_t>> masks_;
};

namespace detail {
const DecodePlan*& ActivePlan();
}  // namespace detail

// A plan travels to the decoder in the request's context; an empty plan
// leaves the context as it is.
Context WithDecodePlan(const Context& ctx, DecodePlan plan);
const DecodePlan* DecodePlanOf(const Context& ctx);

// Applies plan (may be null) to every decode on this thread while it lives.
class ScopedDecodePlan {
 public:
  explicit ScopedDecodePlan(const DecodePlan* plan) : prev_(detail::ActivePlan()) { detail::ActivePlan() = plan; }
  ~ScopedDecodePlan() { detail::ActivePlan() = prev_; }
  ScopedDecodePlan(const ScopedDecodePlan&) = delete;
  ScopedDecodePlan& operator=(const ScopedDecodePlan&) = delete;

 private:
  const DecodePlan* prev_;
};

// Reads a value of kind T without keeping it, failing where decoding it
// would. Kinds with Traits<T>::Check do that without building anything.
template <class T>
Error CheckFrom(Reader& r) {
  if constexpr (requires { Traits<T>::Check(r); }) {
    return Traits<T>::Check(r);
  } else {
    T v{};
    return Traits<T>::Decode(r, v);
  }
}

template <class T>
Error DecodeRecord(Reader& r, T& obj) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::Object) return r.TypeError(r.PeekName(), "object");
  if (Error e = r.BeginObject()) return e;
  static constexpr auto fields = T::JsonFields();
  constexpr size_t kCount = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
  static_assert(kCount <= 64, "a decode plan has one bit per member");
  const DecodePlan* plan = detail::ActivePlan();
  const uint64_t* keep = plan ? plan->Find<T>() : nullptr;
  // Answers list a kind's members in the same order record after record:
  // the member seen at each position of the last record is tried first, so
  // most keys are matched with one comparison.
  static constexpr auto keys = std::apply(
      [](const auto&... f) { return std::array<std::string_view, kCount>{std::string_view(f.key)...}; }, fields);
  static_assert(
      [] {
        for (size_t i = 0; i < kCount; ++i)
          for (size_t j = i + 1; j < kCount; ++j)
            if (keys[i] == keys[j]) return false;
        return true;
      }(),
      "a member name stands for one member");
  thread_local std::array<uint8_t, 32> seen{};
  std::string key;
  Error err;
  size_t at = 0;
  while (r.NextMember(key, err)) {
    size_t idx = kCount;
    if (at < seen.size() && seen[at] < kCount && keys[seen[at]] == key) {
      idx = seen[at];
    } else {
      // Exact key first, then a case-insensitive match.
      for (size_t i = 0; i < kCount && idx == kCount; ++i)
        if (keys[i] == key) idx = i;
      for (size_t i = 0; i < kCount && idx == kCount; ++i)
        if (detail::KeyMatches(keys[i], key)) idx = i;
      if (at < seen.size() && idx < kCount) seen[at] = static_cast<uint8_t>(idx);
    }
    ++at;
    if (idx == kCount) {
      if (Error e = r.Skip()) return e;
      continue;
    }
    Error ferr;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if (idx != I) return;
            const auto& f = std::get<I>(fields);
            using M = std::remove_cvref_t<decltype(obj.*(f.member))>;
            if (keep && !((*keep >> I) & 1)) ferr = CheckFrom<M>(r);
            else ferr = DecodeFrom(r, obj.*(f.member));
          }(),
          ...);
    }(std::make_index_sequence<kCount>{});
    if (ferr) return ferr;
  }
  return err;
}

template <class T>
struct Traits<T, std::enable_if_t<IsRecord<T>::value>> {
  static void Encode(Writer& w, const T& v) { EncodeRecord(w, v); }
  static Error Decode(Reader& r, T& v) { return DecodeRecord(r, v); }
  static bool IsEmpty(const T&) { return false; }
  static bool IsZero(const T&) { return false; }
};

}  // namespace tv::json
