// JSON for the whole program: a generic value, a pull reader, a writer, and
// encoding/decoding of records declared once with their keys and omit rules.
//
// Rules that hold everywhere: "<", ">", "&", U+2028 and U+2029 are written as
// \u escapes and "/" is not; invalid UTF-8 becomes U+FFFD both ways; object
// members of generic values are written sorted by key in byte order; record
// members in declaration order; numbers read in literal mode keep their text.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/string_map.h"
#include "platform/core/memory.h"
#include "platform/core/strings.h"
#include "platform/core/time.h"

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

// ---------------------------------------------------------------- writing

// s as a JSON string: "<", ">", "&", U+2028 and U+2029 as \u escapes, quote,
// backslash, \n, \r and \t as two-character escapes, other control characters
// as \u00XX, and every byte that is not valid UTF-8 as U+FFFD.
void AppendQuoted(std::string& out, std::string_view s);
// Shortest round-trip form: plain notation from 1e-6 up to but excluding 1e21,
// exponent notation outside ("1e-7", "1e+21"). False for NaN and infinities
// (nothing appended).
bool AppendDouble(std::string& out, double d);

class Writer {
 public:
  // indent 0: compact; otherwise that many spaces per level.
  explicit Writer(std::string& out, int indent = 0) : out_(out), indent_(indent) {}

  void Null();
  void Bool(bool b);
  void Int(int64_t i);
  void Uint(uint64_t u);
  void Double(double d);  // NaN/Inf set the error
  // Written as given; text that is not a JSON number sets the error (empty text is 0).
  void NumberLiteral(std::string_view text);
  void String(std::string_view s);
  // Exactly one JSON value: re-encoded token by token (member order, duplicates
  // and number literals kept; blanks follow this writer's layout). Any other
  // text is written as a string; empty text as null.
  void Raw(std::string_view json);
  void BeginObject();
  void Key(std::string_view key);
  void EndObject();
  void BeginArray();
  void EndArray();
  void Write(const Value& v);

  // Hands the text written so far to spill (which takes it and clears it)
  // whenever it reaches threshold bytes, so large documents stream out.
  void SpillTo(std::function<void(std::string&)> spill, size_t threshold) {
    spill_ = std::move(spill);
    spill_at_ = threshold;
  }

  // The first failure (NaN/Inf, a bad literal, a misplaced key or end).
  const Error& error() const { return err_; }
  void Fail(Error e) {
    if (!err_) err_ = std::move(e);
  }

 private:
  void Close(char close, const char* what);
  void BeforeValue();
  void Newline();
  std::string& out_;
  int indent_;
  int depth_ = 0;
  // Per open container: has a first element been written?
  std::vector<uint8_t> has_items_;
  bool after_key_ = false;
  Error err_;
  std::function<void(std::string&)> spill_;
  size_t spill_at_ = 0;
};

// Never fails: values that cannot be written (NaN, bad literals) come out as
// null. Marshal reports them instead.
std::string Encode(const Value& v, int indent = 0);

// ---------------------------------------------------------------- reading

enum class Numbers { Literal, Double };

// Containers nested deeper than this are refused ("exceeded max depth"); it
// keeps every recursive walk (reading, writing, destruction) far from the
// stack's end, also in sanitizer builds and on worker threads.
inline constexpr int kMaxDepth = 1000;

// JSON text that arrives in pieces while it is read: one thread appends, a
// Reader on another thread reads. The reader is only shown text that ends
// between two tokens and waits when it gets to its end. The text is kept in
// a window that slides along: what the reader has passed makes room for what
// comes next, so a large document is never held whole.
class TextFeed {
 public:
  // expected: the announced size of the text, 0 when unknown. A waiting
  // reader is woken once at least wake_after more bytes can be read (or the
  // window is full, or the text ends): waking it for every small piece
  // costs more than the reading.
  explicit TextFeed(size_t expected, size_t wake_after = size_t{256} << 10);
  ~TextFeed();
  TextFeed(const TextFeed&) = delete;
  TextFeed& operator=(const TextFeed&) = delete;

  // Writer side. Waits while the window is full and the reader is busy.
  // Once the reader has stopped, text is dropped.
  void Append(std::string_view piece);
  // No more text will come (also after a failed transfer).
  void Close();

  // Reader side. Waits until more than `have` bytes of the window can be
  // read or the text is closed, and returns the readable window. Text before
  // `keep` is no longer needed; the window may then start later in the text,
  // by *shift bytes, which the reader subtracts from its positions.
  std::string_view WaitBeyond(size_t have, size_t keep, size_t* shift);
  // The reader needs no more text.
  void Stop();
  size_t expected() const { return expected_; }
  // Bytes the window can hold now; it grows only for a token that does not fit.
  size_t window_capacity() const;

 private:
  struct State;
  std::unique_ptr<State> st_;
  size_t expected_;
  size_t wake_after_;
};

class Reader {
 public:
  Reader(std::string_view text, Numbers numbers = Numbers::Literal) : s_(text), numbers_(numbers) {}
  // Reads text as it arrives; the feed must outlive the reader.
  Reader(TextFeed& feed, Numbers numbers = Numbers::Literal) : numbers_(numbers), feed_(&feed) {}

  // The kind of the next value, after white space; Null also at the end of input (check AtEnd).
  Kind Peek();
  bool AtEnd();
  // Position in the text (for a feed, in its current window).
  size_t offset() const { return pos_; }
  // Text left to read; for a feed, by its announced size where known.
  size_t remaining() const {
    size_t at = base_ + pos_, total = base_ + s_.size();
    if (feed_ && feed_->expected() > total) total = feed_->expected();
    return total > at ? total - at : 0;
  }
  int depth() const { return depth_; }
  Numbers numbers() const { return numbers_; }

  Error ReadNull();
  Error ReadBool(bool& out);
  Error ReadString(std::string& out);
  // The literal text of a number.
  Error ReadNumber(std::string_view& out);
  Error ReadValue(Value& out);
  // The exact text of the next value; on a feed it stays readable only
  // until the next call.
  Error ReadRaw(std::string_view& out);
  Error Skip();

  Error BeginObject();
  // Reads the next key and its ':'; false at the closing '}'.
  bool NextMember(std::string& key, Error& err);
  Error BeginArray();
  // Positions before the next element; false at the closing ']'.
  bool NextElement(Error& err);

  Error SyntaxError(std::string_view what) const;
  Error TypeError(std::string_view json_kind, std::string_view target) const;
  // Name of the next value's kind for messages ("string", "number", ...).
  std::string_view PeekName();

 private:
  Error Open(char open);
  bool NextEntry(char close, std::string_view after_entry, Error& err);
  void SkipSpace();
  Error ReadStringInto(std::string& out);
  Error ReadLiteral(std::string_view word);
  Error ReadArrayValue(Value& out);
  Error ReadObjectValue(Value& out);
  std::string_view s_;
  size_t pos_ = 0;
  Numbers numbers_;
  int depth_ = 0;
  TextFeed* feed_ = nullptr;  // while more text may come
  size_t base_ = 0;            // where s_ starts in the fed text
  size_t pin_ = SIZE_MAX;      // text from here on is still referred to
  // Per open container: expecting the first element?
  std::vector<bool> first_;
  // Elements and members of the containers being read, innermost last; each
  // container takes its own off the top once complete, sized exactly.
  std::vector<Value> value_stack_;
  std::vector<Object::Member> member_stack_;
};

// Exactly one value with only white space around it.
Result<Value> Parse(std::string_view text, Numbers numbers = Numbers::Literal);
// The first value; the rest of the text is not looked at.
Result<Value> ParseFirst(std::string_view text, Numbers numbers = Numbers::Literal, size_t* consumed = nullptr);
// Reads exactly the bytes of the first JSON value from a stream (leading white
// space skipped), leaving everything after it unread. Only the end of the value
// is looked for: a broken value comes back up to its first bad byte, for the
// parser to report. An empty stream is an error.
Result<std::string> ReadFirstValueText(std::istream& in);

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
  static bool IsEmpty(const Value& v);
  static bool IsZero(const Value& v) { return v.is_null(); }
};
template <>
struct Traits<Object> {
  static void Encode(Writer& w, const Object& v);
  static Error Decode(Reader& r, Object& v);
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

template <class T>
struct Traits<std::vector<T>> {
  static void Encode(Writer& w, const std::vector<T>& v) {
    w.BeginArray();
    for (const auto& e : v) Traits<T>::Encode(w, e);
    w.EndArray();
  }
  static Error Decode(Reader& r, std::vector<T>& v) {
    Kind k = r.Peek();
    if (k == Kind::Null && !r.AtEnd()) {
      v.clear();
      return r.ReadNull();
    }
    if (k != Kind::Array) return r.TypeError(r.PeekName(), "array");
    // A large list near the top (a catalogue, a page's content) gets room up
    // front from the text left to read: growing it step by step would copy
    // and fault in every element several times. Untouched room costs no memory.
    // An announced size is only a hint, so the room is capped.
    if (r.depth() <= 1 && r.remaining() > (64u << 10) && v.capacity() == 0) {
      v.reserve(std::min<size_t>(r.remaining(), size_t{1} << 30) / 48);
      AdviseHugePages(v.data(), v.capacity() * sizeof(T));
    }
    if (Error e = r.BeginArray()) return e;
    v.clear();
    Error err;
    while (r.NextElement(err)) {
      v.emplace_back();
      if (Error e = Traits<T>::Decode(r, v.back())) return e;
    }
    return err;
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
              w.Key(f.key);
              EncodeTo(w, obj.*(f.member));
            }(),
            ...);
      },
      T::JsonFields());
  w.EndObject();
}

template <class T>
Error DecodeRecord(Reader& r, T& obj) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::Object) return r.TypeError(r.PeekName(), "object");
  if (Error e = r.BeginObject()) return e;
  static constexpr auto fields = T::JsonFields();
  std::string key;
  Error err;
  while (r.NextMember(key, err)) {
    bool matched = false;
    Error ferr;
    // Exact key first, then a case-insensitive match.
    auto try_match = [&](bool exact) {
      std::apply(
          [&](const auto&... f) {
            (
                [&] {
                  if (matched) return;
                  if (exact ? f.key == key : detail::KeyMatches(f.key, key)) {
                    matched = true;
                    ferr = DecodeFrom(r, obj.*(f.member));
                  }
                }(),
                ...);
          },
          fields);
    };
    try_match(true);
    if (!matched) try_match(false);
    if (ferr) return ferr;
    if (!matched) {
      if (Error e = r.Skip()) return e;
    }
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
