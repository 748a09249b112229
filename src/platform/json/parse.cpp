// Reading whole values: generic values, skipping, raw text, and the first
// value of a stream.
#include <algorithm>
#include <istream>

#include "platform/core/strings.h"
#include "platform/json/internal.h"
#include "platform/json/reader.h"
#include "platform/json/records.h"

namespace tv::json {

using namespace internal;

// The first byte picks the branch, and a successful read sets kind_ and data_ together so that
// they agree. Arrays and objects come back here through ReadArrayValue and ReadObjectValue; the
// depth limit in Open bounds that recursion. After an error out may be half written: a broken
// string leaves its kind and the part read so far.
Error Reader::ReadValue(Value& out) {
  SkipSpace();
  if (pos_ >= s_.size()) return EndOfInput();
  switch (s_[pos_]) {
    case '"': {
      // Straight into the value's own string.
      out.kind_ = Kind::String;
      return ReadStringInto(out.data_.emplace<std::string>());
    }
    case '{': return ReadObjectValue(out);
    case '[': return ReadArrayValue(out);
    case 't':
    case 'f': {
      bool b = false;
      if (Error e = ReadBool(b)) return e;
      out.kind_ = Kind::Bool;
      out.data_ = b;
      return {};
    }
    case 'n':
      if (Error e = ReadNull()) return e;
      out.kind_ = Kind::Null;
      out.data_ = std::monostate();
      return {};
    default: {
      if (Peek() != Kind::Number) return SyntaxError("looking for beginning of value");
      std::string_view text;
      if (Error e = ReadNumber(text)) return e;
      if (numbers_ == Numbers::Literal) {
        out.kind_ = Kind::Number;
        out.data_.emplace<std::string>(text);
      } else {
        double d = 0;
        // ReadNumber has checked the grammar, so only overflow fails here: 1e400 is an error,
        // while 1e-400 underflows to 0 and passes.
        if (!ParseDouble(text, d))
          return MakeError<DecodeError>("cannot decode number " + Shorten(text) + " into a float64");
        out.kind_ = Kind::Double;
        out.data_ = d;
      }
      return {};
    }
  }
}

namespace {
// Byte order of keys; most keys differ in their first byte.
inline bool KeyBefore(const std::string& a, const std::string& b) {
  // Compared as unsigned so that bytes from 0x80 up sort after ASCII, which is also how operator<
  // orders strings; with a signed char the two returns would disagree.
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

// pos is after white space.
bool OpensContainer(std::string_view s, size_t pos) { return pos < s.size() && (s[pos] == '[' || s[pos] == '{'); }
}  // namespace

Error Reader::ReadArrayValue(Value& out) {
  if (Error e = BeginArray()) return e;
  // Elements collect on value_stack_, which the arrays being read share; base marks where this
  // one's begin. In [3,[1,2]] the inner array has base 1, takes slots 1 and 2 away when it closes,
  // and leaves the 3 for the outer one.
  const size_t base = value_stack_.size();
  Error err;
  while (NextElement(err)) {
    SkipSpace();
    if (OpensContainer(s_, pos_)) {
      // Reading it may grow the stack, so not into a slot of it.
      Value v;
      if (Error e = ReadValue(v)) return e;
      value_stack_.push_back(std::move(v));
    } else {
      value_stack_.emplace_back();
      if (Error e = ReadValue(value_stack_.back())) return e;
    }
  }
  if (err) return err;
  Array a;
  // With nothing below, the whole vector is handed over without moving elements one by one. The
  // inner array of [[1,2],3] gets here too, as it is read before its own slot is pushed.
  if (base == 0) {
    a.swap(value_stack_);
  } else {
    a.assign(std::make_move_iterator(value_stack_.begin() + static_cast<std::ptrdiff_t>(base)),
             std::make_move_iterator(value_stack_.end()));
    value_stack_.resize(base);
  }
  out.kind_ = Kind::Array;
  out.data_.emplace<Array>(std::move(a));
  return {};
}

Error Reader::ReadObjectValue(Value& out) {
  if (Error e = BeginObject()) return e;
  const size_t base = member_stack_.size();
  Error err;
  for (;;) {
    // The slot comes first so that the key is read straight into it; it is taken back when no
    // member follows.
    member_stack_.emplace_back();
    if (!NextMember(member_stack_.back().first, err)) {
      member_stack_.pop_back();
      break;
    }
    SkipSpace();
    if (OpensContainer(s_, pos_)) {
      // An index, not a reference: a nested object pushes its members onto the same stack and may
      // reallocate it.
      size_t slot = member_stack_.size() - 1;
      Value v;
      if (Error e = ReadValue(v)) return e;
      member_stack_[slot].second = std::move(v);
    } else {
      if (Error e = ReadValue(member_stack_.back().second)) return e;
    }
  }
  if (err) return err;

  // Sorted by key, last duplicate kept. Sorting positions rather than the
  // members moves each member once.
  using Member = Object::Member;
  const size_t n = member_stack_.size() - base;
  Member* m = member_stack_.data() + base;
  std::vector<Member> members;
  bool ordered = true;
  // Strictly ascending keys need neither sorting nor removal of duplicates. Equal neighbours fail
  // the test, so {"a":1,"a":2} takes the longer path below.
  for (size_t i = 1; i < n && ordered; ++i) ordered = KeyBefore(m[i - 1].first, m[i].first);
  if (ordered) {
    if (base == 0) {
      members.swap(member_stack_);
    } else {
      members.assign(std::make_move_iterator(m), std::make_move_iterator(m + n));
    }
  } else {
    uint32_t small[32];
    std::vector<uint32_t> large;
    uint32_t* idx = small;
    if (n > 32) {
      large.resize(n);
      idx = large.data();
    }
    for (size_t i = 0; i < n; ++i) idx[i] = static_cast<uint32_t>(i);
    auto less = [m](uint32_t a, uint32_t b) { return KeyBefore(m[a].first, m[b].first); };
    // Both sorts are stable, and dropping duplicates relies on it: equal keys stay in reading
    // order, so the last of a run is the last one read.
    if (n <= 32) {
      for (size_t i = 1; i < n; ++i) {
        uint32_t v = idx[i];
        size_t j = i;
        for (; j > 0 && less(v, idx[j - 1]); --j) idx[j] = idx[j - 1];
        idx[j] = v;
      }
    } else {
      std::stable_sort(idx, idx + n, less);
    }
    members.reserve(n);
    for (size_t k = 0; k < n; ++k) {
      // {"b":1,"a":2,"b":3} sorts to positions 1, 0, 2; position 0 is dropped because the next key
      // is "b" as well, leaving a:2 and b:3. The test looks only ahead, at keys not yet moved
      // from.
      if (k + 1 < n && m[idx[k + 1]].first == m[idx[k]].first) continue;
      members.push_back(std::move(m[idx[k]]));
    }
  }
  if (member_stack_.size() > base) member_stack_.resize(base);
  out.kind_ = Kind::Object;
  out.data_.emplace<Object>().members_ = std::move(members);
  return {};
}

Error Reader::Skip() {
  switch (Peek()) {
    // Peek reports Null at the end of input as well; ReadNull then finds no byte and returns the
    // end error.
    case Kind::Null: return ReadNull();
    case Kind::Bool: {
      bool b;
      return ReadBool(b);
    }
    case Kind::Number: {
      std::string_view t;
      return ReadNumber(t);
    }
    case Kind::String: return SkipString();
    case Kind::Array: {
      if (Error e = BeginArray()) return e;
      Error err;
      while (NextElement(err))
        if (Error e = Skip()) return e;
      return err;
    }
    case Kind::Object: {
      if (Error e = BeginObject()) return e;
      std::string key;
      Error err;
      while (NextMember(key, err))
        if (Error e = Skip()) return e;
      return err;
    }
    default:
      if (AtEnd()) return MakeError<DecodeError>("unexpected end of JSON input");
      return SyntaxError("looking for beginning of value");
  }
}

Error Reader::ReadRaw(std::string_view& out) {
  SkipSpace();
  size_t start = pos_;
  // The value's text must stay while it is skipped over.
  size_t outer = pin_;
  pin_ = std::min(pin_, start);
  Error e = Skip();
  pin_ = outer;
  if (e) return e;
  out = s_.substr(start, pos_ - start);
  return {};
}

Result<Value> Parse(std::string_view text, Numbers numbers) {
  Reader r(text, numbers);
  if (r.AtEnd()) return MakeError<DecodeError>("unexpected end of JSON input");
  Value v;
  if (Error e = r.ReadValue(v)) return e;
  // Rejects a second value or stray text: "01" reads as 0 and fails here at the '1'.
  if (!r.AtEnd()) return r.SyntaxError("after top-level value");
  return v;
}

Result<Value> ParseFirst(std::string_view text, Numbers numbers, size_t* consumed) {
  Reader r(text, numbers);
  if (r.AtEnd()) return MakeError<DecodeError>("unexpected end of JSON input");
  Value v;
  if (Error e = r.ReadValue(v)) return e;
  // Counted from the start of text, so leading white space is included and white space after the
  // value is not: " 1 2" gives 2. On an error it is left unset.
  if (consumed) *consumed = r.offset();
  return v;
}

Result<std::string> ReadFirstValueText(std::istream& in) {
  std::string text;
  int c;
  while ((c = in.peek()) != EOF && IsSpace(static_cast<char>(c))) in.get();
  if (c == EOF) return EndOfInput();
  auto take = [&] { text += static_cast<char>(in.get()); };
  auto digit = [](int ch) { return ch >= '0' && ch <= '9'; };
  // A scalar ends where its grammar does, so the byte after it is only
  // peeked at. A byte that breaks the grammar is taken, so that the parser
  // names it.
  auto digits = [&] {
    if (!digit(in.peek())) {
      if (in.peek() != EOF) take();
      return false;
    }
    while (digit(in.peek())) take();
    return true;
  };
  if (c == '-' || digit(c)) {
    if (c == '-') take();
    // A leading zero is the whole integer part, so "012" comes back as "0" and "12" stays in the
    // stream, the same split that ReadNumber makes.
    if (in.peek() == '0') take();
    else if (!digits()) return text;
    if (in.peek() == '.') {
      take();
      if (!digits()) return text;
    }
    if (in.peek() == 'e' || in.peek() == 'E') {
      take();
      if (in.peek() == '+' || in.peek() == '-') take();
      digits();
    }
    return text;
  }
  if (c == 't' || c == 'f' || c == 'n') {
    std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
    for (char want : word) {
      int got = in.peek();
      if (got == EOF) break;
      // Taken before it is compared, so "nulx" comes back with its x and the parser can name that
      // byte.
      take();
      if (got != want) break;
    }
    return text;
  }
  if (c != '{' && c != '[' && c != '"') {
    take();
    return text;
  }
  // Containers and strings: for valid JSON the value ends where the brackets
  // outside strings balance. Broken text may stop early; the parser reports it.
  int64_t depth = 0;
  bool in_string = false, escape = false;
  while ((c = in.get()) != EOF) {
    text += static_cast<char>(c);
    if (in_string) {
      if (escape) escape = false;
      else if (c == '\\') escape = true;
      else if (c == '"') {
        in_string = false;
        if (depth == 0) return text;
      }
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '{' || c == '[') ++depth;
    else if (c == '}' || c == ']') {
      // The kinds of bracket are not matched up: "[}" ends here at depth 0, and the parser then
      // names the '}'.
      if (--depth == 0) return text;
    }
  }
  return text;  // truncated: the parser reports it
}

}  // namespace tv::json
