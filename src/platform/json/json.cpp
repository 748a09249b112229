#include "platform/json/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>

#include "platform/core/strings.h"

namespace tv::json {

// ---------------------------------------------------------------- Object

Object::Object(std::initializer_list<Member> members) {
  std::vector<Member> v(members);
  *this = FromUnsorted(std::move(v));
}

namespace {
struct KeyLess {
  bool operator()(const Object::Member& m, std::string_view k) const { return std::string_view(m.first) < k; }
};
}  // namespace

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

void Object::set(std::string key, Value value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), KeyLess{});
  if (it != members_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    members_.insert(it, Member(std::move(key), std::move(value)));
  }
}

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

bool Object::operator==(const Object& o) const { return members_ == o.members_; }

Object Object::FromUnsorted(std::vector<Member> members) {
  Object o;
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  // Keep the last of each run of equal keys.
  o.members_.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
    o.members_.push_back(std::move(members[i]));
  }
  return o;
}

// ---------------------------------------------------------------- Value

Value Value::Literal(std::string text) {
  Value v;
  v.kind_ = Kind::Number;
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
      if (!AppendDouble(s, as_double())) return "NaN";
      return s;
    }
    default: return {};
  }
}

std::optional<double> Value::ToDouble() const {
  switch (kind_) {
    case Kind::Number: {
      double d = 0;
      const std::string& s = as_string();
      auto res = std::from_chars(s.data(), s.data() + s.size(), d);
      if (res.ec != std::errc() && res.ec != std::errc::result_out_of_range) return std::nullopt;
      return d;
    }
    case Kind::Int: return static_cast<double>(as_int());
    case Kind::Double: return as_double();
    default: return std::nullopt;
  }
}

bool Value::operator==(const Value& o) const { return kind_ == o.kind_ && data_ == o.data_; }

// ---------------------------------------------------------------- writing

namespace {
constexpr char kHex[] = "0123456789abcdef";

// Bytes that need attention inside a string.
struct EscapeTable {
  bool special[256];
  constexpr EscapeTable() : special() {
    for (int i = 0; i < 0x20; ++i) special[i] = true;
    special[static_cast<unsigned char>('"')] = true;
    special[static_cast<unsigned char>('\\')] = true;
    special[static_cast<unsigned char>('<')] = true;
    special[static_cast<unsigned char>('>')] = true;
    special[static_cast<unsigned char>('&')] = true;
    for (int i = 0x80; i < 0x100; ++i) special[i] = true;
  }
};
constexpr EscapeTable kEscape;

void AppendU(std::string& out, unsigned c) {
  char b[6] = {'\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
  out.append(b, 6);
}
}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  size_t start = 0;
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!kEscape.special[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      Rune r = DecodeRune(s, i);
      if (r.valid && r.cp != 0x2028 && r.cp != 0x2029) {
        i += r.len;
        continue;
      }
      out.append(s.data() + start, i - start);
      if (!r.valid) out += "\xef\xbf\xbd";
      else AppendU(out, r.cp);
      i += r.len;
      start = i;
      continue;
    }
    out.append(s.data() + start, i - start);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: AppendU(out, c); break;
    }
    ++i;
    start = i;
  }
  out.append(s.data() + start, n - start);
  out += '"';
}

bool AppendDouble(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
    return true;
  }
  double a = std::fabs(d);
  char buf[64];
  if (a < 1e-6 || a >= 1e21) {
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view s(buf, res.ptr - buf);
    // Exponent with at least two digits and without leading zeros beyond that: e-07 -> e-7.
    size_t e = s.find('e');
    out.append(s.substr(0, e + 2));  // mantissa, 'e', sign
    std::string_view exp = s.substr(e + 2);
    while (exp.size() > 1 && exp[0] == '0') exp.remove_prefix(1);
    out.append(exp);
    return true;
  }
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  out.append(buf, res.ptr - buf);
  return true;
}

void Writer::Newline() {
  out_ += '\n';
  out_.append(static_cast<size_t>(depth_ * indent_), ' ');
}

void Writer::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_items_.empty()) {
    if (has_items_.back()) out_ += ',';
    has_items_.back() = true;
    if (indent_) Newline();
  }
}

void Writer::Null() {
  BeforeValue();
  out_ += "null";
}
void Writer::Bool(bool b) {
  BeforeValue();
  out_ += b ? "true" : "false";
}
void Writer::Int(int64_t i) {
  BeforeValue();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, res.ptr - buf);
}
void Writer::Double(double d) {
  BeforeValue();
  if (!AppendDouble(out_, d)) {
    out_ += "null";
    std::string txt = std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf");
    Fail(MakeError<DecodeError>("json: unsupported value: " + txt));
  }
}
void Writer::NumberLiteral(std::string_view text) {
  BeforeValue();
  out_.append(text);
}
void Writer::String(std::string_view s) {
  BeforeValue();
  AppendQuoted(out_, s);
}
void Writer::Raw(std::string_view json) {
  Reader r(json, Numbers::Literal);
  Value v;
  if (!json.empty() && !r.ReadValue(v) && r.AtEnd()) {
    Write(v);
  } else {
    String(json);
  }
}
void Writer::BeginObject() {
  BeforeValue();
  out_ += '{';
  has_items_.push_back(false);
  ++depth_;
}
void Writer::Key(std::string_view key) {
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (indent_) Newline();
  AppendQuoted(out_, key);
  out_ += indent_ ? ": " : ":";
  after_key_ = true;
}
void Writer::EndObject() {
  --depth_;
  bool items = has_items_.back();
  has_items_.pop_back();
  if (indent_ && items) Newline();
  out_ += '}';
}
void Writer::BeginArray() {
  BeforeValue();
  out_ += '[';
  has_items_.push_back(false);
  ++depth_;
}
void Writer::EndArray() {
  --depth_;
  bool items = has_items_.back();
  has_items_.pop_back();
  if (indent_ && items) Newline();
  out_ += ']';
}

void Writer::Write(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: Null(); break;
    case Kind::Bool: Bool(v.as_bool()); break;
    case Kind::Number: NumberLiteral(v.as_string()); break;
    case Kind::Double: Double(v.as_double()); break;
    case Kind::Int: Int(v.as_int()); break;
    case Kind::String: String(v.as_string()); break;
    case Kind::Raw: Raw(v.as_string()); break;
    case Kind::Array:
      BeginArray();
      for (const auto& e : v.as_array()) Write(e);
      EndArray();
      break;
    case Kind::Object:
      BeginObject();
      for (const auto& [k, e] : v.as_object()) {
        Key(k);
        Write(e);
      }
      EndObject();
      break;
  }
}

std::string Encode(const Value& v, int indent) {
  std::string out;
  Writer w(out, indent);
  w.Write(v);
  return out;
}

void Traits<Object>::Encode(Writer& w, const Object& v) {
  w.BeginObject();
  for (const auto& [k, e] : v) {
    w.Key(k);
    w.Write(e);
  }
  w.EndObject();
}

// ---------------------------------------------------------------- reading

namespace {
constexpr int kMaxDepth = 10000;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string DescribeChar(char c) {
  std::string q = "'";
  if (c == '\'') q += "\\'";
  else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
    char b[8];
    std::snprintf(b, sizeof b, "\\x%02x", static_cast<unsigned char>(c));
    q += b;
  } else q += c;
  return q + "'";
}

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

void Reader::SkipSpace() {
  while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
}

bool Reader::AtEnd() {
  SkipSpace();
  return pos_ >= s_.size();
}

Kind Reader::Peek() {
  SkipSpace();
  if (pos_ >= s_.size()) return Kind::Null;
  char c = s_[pos_];
  switch (c) {
    case '{': return Kind::Object;
    case '[': return Kind::Array;
    case '"': return Kind::String;
    case 't':
    case 'f': return Kind::Bool;
    case 'n': return Kind::Null;
    default:
      if (c == '-' || (c >= '0' && c <= '9')) return Kind::Number;
      return Kind::Raw;  // invalid; reads will report it
  }
}

std::string_view Reader::PeekName() {
  switch (Peek()) {
    case Kind::Object: return "object";
    case Kind::Array: return "array";
    case Kind::String: return "string";
    case Kind::Bool: return "bool";
    case Kind::Number: return "number";
    case Kind::Null: return AtEnd() ? "end of input" : "null";
    default: return "invalid value";
  }
}

Error Reader::SyntaxError(std::string_view what) const {
  if (pos_ >= s_.size()) return MakeError<DecodeError>("unexpected end of JSON input");
  return MakeError<DecodeError>("invalid character " + DescribeChar(s_[pos_]) + " " + std::string(what));
}

Error Reader::TypeError(std::string_view json_kind, std::string_view target) const {
  if (json_kind == "end of input") return MakeError<DecodeError>("unexpected end of JSON input");
  if (json_kind == "invalid value") return SyntaxError("looking for beginning of value");
  return MakeError<DecodeError>("cannot decode " + std::string(json_kind) + " into " + std::string(target));
}

Error Reader::ReadNull() {
  SkipSpace();
  if (s_.compare(pos_, 4, "null") == 0) {
    pos_ += 4;
    return {};
  }
  if (pos_ >= s_.size() || s_.size() - pos_ < 4) {
    if (s_.substr(pos_) == std::string_view("null").substr(0, s_.size() - pos_)) {
      pos_ = s_.size();
      return MakeError<DecodeError>("unexpected end of JSON input");
    }
  }
  return SyntaxError("looking for beginning of value");
}

Error Reader::ReadBool(bool& out) {
  SkipSpace();
  if (s_.compare(pos_, 4, "true") == 0) {
    pos_ += 4;
    out = true;
    return {};
  }
  if (s_.compare(pos_, 5, "false") == 0) {
    pos_ += 5;
    out = false;
    return {};
  }
  if (pos_ < s_.size()) {
    std::string_view rest = s_.substr(pos_);
    if (std::string_view("true").starts_with(rest) || std::string_view("false").starts_with(rest))
      return MakeError<DecodeError>("unexpected end of JSON input");
  }
  return SyntaxError("looking for beginning of value");
}

Error Reader::ReadNumber(std::string_view& out) {
  SkipSpace();
  size_t start = pos_;
  const size_t n = s_.size();
  auto digit = [&](size_t i) { return i < n && s_[i] >= '0' && s_[i] <= '9'; };
  size_t i = pos_;
  if (i < n && s_[i] == '-') ++i;
  if (!digit(i)) {
    pos_ = i;
    return SyntaxError(i == start ? "looking for beginning of value" : "in numeric literal");
  }
  if (s_[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < n && s_[i] == '.') {
    ++i;
    if (!digit(i)) {
      pos_ = i;
      return SyntaxError("after decimal point in numeric literal");
    }
    while (digit(i)) ++i;
  }
  if (i < n && (s_[i] == 'e' || s_[i] == 'E')) {
    ++i;
    if (i < n && (s_[i] == '+' || s_[i] == '-')) ++i;
    if (!digit(i)) {
      pos_ = i;
      return SyntaxError("in exponent of numeric literal");
    }
    while (digit(i)) ++i;
  }
  pos_ = i;
  out = s_.substr(start, i - start);
  return {};
}

Error Reader::ReadStringInto(std::string& out) {
  // pos_ is at the opening quote.
  ++pos_;
  const size_t n = s_.size();
  size_t start = pos_;
  for (;;) {
    // Fast scan of plain bytes.
    while (pos_ < n) {
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++pos_;
    }
    if (pos_ >= n) return MakeError<DecodeError>("unexpected end of JSON input");
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (c == '"') {
      out.append(s_.data() + start, pos_ - start);
      ++pos_;
      return {};
    }
    if (c < 0x20) return SyntaxError("in string literal");
    if (c >= 0x80) {
      Rune r = DecodeRune(s_, pos_);
      if (r.valid) {
        pos_ += r.len;
        continue;
      }
      out.append(s_.data() + start, pos_ - start);
      out += "\xef\xbf\xbd";
      ++pos_;
      start = pos_;
      continue;
    }
    // Backslash escape.
    out.append(s_.data() + start, pos_ - start);
    if (pos_ + 1 >= n) return MakeError<DecodeError>("unexpected end of JSON input");
    char e = s_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto hex4 = [&](size_t at, unsigned& v) {
          if (at + 4 > n) return false;
          v = 0;
          for (size_t k = 0; k < 4; ++k) {
            int h = HexVal(s_[at + k]);
            if (h < 0) return false;
            v = v * 16 + static_cast<unsigned>(h);
          }
          return true;
        };
        unsigned cp;
        if (!hex4(pos_, cp)) {
          if (pos_ + 4 > n) return MakeError<DecodeError>("unexpected end of JSON input");
          return SyntaxError("in \\u hexadecimal character escape");
        }
        pos_ += 4;
        if (cp >= 0xD800 && cp < 0xDC00) {
          unsigned lo;
          if (pos_ + 1 < n && s_[pos_] == '\\' && s_[pos_ + 1] == 'u' && hex4(pos_ + 2, lo) && lo >= 0xDC00 &&
              lo < 0xE000) {
            pos_ += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          } else {
            cp = 0xFFFD;
          }
        } else if (cp >= 0xDC00 && cp < 0xE000) {
          cp = 0xFFFD;
        }
        AppendUTF8(out, cp);
        break;
      }
      default:
        pos_ -= 1;
        return SyntaxError("in string escape code");
    }
    start = pos_;
  }
}

Error Reader::ReadString(std::string& out) {
  SkipSpace();
  if (pos_ >= s_.size()) return MakeError<DecodeError>("unexpected end of JSON input");
  if (s_[pos_] != '"') return SyntaxError("looking for beginning of value");
  out.clear();
  return ReadStringInto(out);
}

Error Reader::BeginObject() {
  SkipSpace();
  if (pos_ >= s_.size()) return MakeError<DecodeError>("unexpected end of JSON input");
  if (s_[pos_] != '{') return SyntaxError("looking for beginning of value");
  if (++depth_ > kMaxDepth) return MakeError<DecodeError>("exceeded max depth");
  ++pos_;
  first_.push_back(true);
  return {};
}

bool Reader::NextMember(std::string& key, Error& err) {
  SkipSpace();
  if (pos_ >= s_.size()) {
    err = MakeError<DecodeError>("unexpected end of JSON input");
    return false;
  }
  if (s_[pos_] == '}') {
    ++pos_;
    --depth_;
    first_.pop_back();
    return false;
  }
  if (!first_.back()) {
    if (s_[pos_] != ',') {
      err = SyntaxError("after object key:value pair");
      return false;
    }
    ++pos_;
    SkipSpace();
  }
  first_.back() = false;
  if (pos_ >= s_.size()) {
    err = MakeError<DecodeError>("unexpected end of JSON input");
    return false;
  }
  if (s_[pos_] != '"') {
    err = SyntaxError("looking for beginning of object key string");
    return false;
  }
  key.clear();
  if ((err = ReadStringInto(key))) return false;
  SkipSpace();
  if (pos_ >= s_.size()) {
    err = MakeError<DecodeError>("unexpected end of JSON input");
    return false;
  }
  if (s_[pos_] != ':') {
    err = SyntaxError("after object key");
    return false;
  }
  ++pos_;
  return true;
}

Error Reader::BeginArray() {
  SkipSpace();
  if (pos_ >= s_.size()) return MakeError<DecodeError>("unexpected end of JSON input");
  if (s_[pos_] != '[') return SyntaxError("looking for beginning of value");
  if (++depth_ > kMaxDepth) return MakeError<DecodeError>("exceeded max depth");
  ++pos_;
  first_.push_back(true);
  return {};
}

bool Reader::NextElement(Error& err) {
  SkipSpace();
  if (pos_ >= s_.size()) {
    err = MakeError<DecodeError>("unexpected end of JSON input");
    return false;
  }
  if (s_[pos_] == ']') {
    ++pos_;
    --depth_;
    first_.pop_back();
    return false;
  }
  if (!first_.back()) {
    if (s_[pos_] != ',') {
      err = SyntaxError("after array element");
      return false;
    }
    ++pos_;
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      err = SyntaxError("looking for beginning of value");
      return false;
    }
  }
  first_.back() = false;
  return true;
}

Error Reader::ReadValue(Value& out) {
  switch (Peek()) {
    case Kind::Null:
      out = Value();
      return ReadNull();
    case Kind::Bool: {
      bool b;
      if (Error e = ReadBool(b)) return e;
      out = Value(b);
      return {};
    }
    case Kind::Number: {
      std::string_view text;
      if (Error e = ReadNumber(text)) return e;
      if (numbers_ == Numbers::Literal) {
        out = Value::Literal(std::string(text));
      } else {
        double d = 0;
        auto res = std::from_chars(text.data(), text.data() + text.size(), d);
        if (res.ec == std::errc::result_out_of_range && std::fabs(d) > 1)
          return MakeError<DecodeError>("cannot decode number " + std::string(text) + " into a float64");
        out = Value(d);
      }
      return {};
    }
    case Kind::String: {
      std::string s;
      if (Error e = ReadString(s)) return e;
      out = Value(std::move(s));
      return {};
    }
    case Kind::Array: {
      if (Error e = BeginArray()) return e;
      Array a;
      Error err;
      while (NextElement(err)) {
        a.emplace_back();
        if (Error e = ReadValue(a.back())) return e;
      }
      if (err) return err;
      out = Value(std::move(a));
      return {};
    }
    case Kind::Object: {
      if (Error e = BeginObject()) return e;
      std::vector<Object::Member> members;
      std::string key;
      Error err;
      bool sorted = true;
      while (NextMember(key, err)) {
        Value v;
        if (Error e = ReadValue(v)) return e;
        if (!members.empty() && !(members.back().first < key)) sorted = false;
        members.emplace_back(std::move(key), std::move(v));
        key = std::string();
      }
      if (err) return err;
      if (sorted) {
        Object o;
        for (auto& m : members) o.set(std::move(m.first), std::move(m.second));
        out = Value(std::move(o));
      } else {
        out = Value(Object::FromUnsorted(std::move(members)));
      }
      return {};
    }
    default:
      if (AtEnd()) return MakeError<DecodeError>("unexpected end of JSON input");
      return SyntaxError("looking for beginning of value");
  }
}

Error Reader::Skip() {
  switch (Peek()) {
    case Kind::Null: return ReadNull();
    case Kind::Bool: {
      bool b;
      return ReadBool(b);
    }
    case Kind::Number: {
      std::string_view t;
      return ReadNumber(t);
    }
    case Kind::String: {
      std::string s;
      return ReadString(s);
    }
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
  if (Error e = Skip()) return e;
  out = s_.substr(start, pos_ - start);
  return {};
}

Result<Value> Parse(std::string_view text, Numbers numbers) {
  Reader r(text, numbers);
  if (r.AtEnd()) return MakeError<DecodeError>("unexpected end of JSON input");
  Value v;
  if (Error e = r.ReadValue(v)) return e;
  if (!r.AtEnd()) return r.SyntaxError("after top-level value");
  return v;
}

Result<Value> ParseFirst(std::string_view text, Numbers numbers, size_t* consumed) {
  Reader r(text, numbers);
  if (r.AtEnd()) return MakeError<DecodeError>("unexpected end of JSON input");
  Value v;
  if (Error e = r.ReadValue(v)) return e;
  if (consumed) *consumed = r.offset();
  return v;
}

Result<std::string> ReadFirstValueText(std::istream& in) {
  std::string text;
  int c;
  // Skip leading white space.
  while ((c = in.peek()) != EOF && IsSpace(static_cast<char>(c))) in.get();
  if (c == EOF) return MakeError<DecodeError>("unexpected end of JSON input");
  int depth = 0;
  bool in_string = false, escape = false;
  auto scalar_char = [](int ch) {
    return (ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.' || ch == 'e' || ch == 'E' ||
           (ch >= 'a' && ch <= 'z');
  };
  if (c != '{' && c != '[' && c != '"') {
    // A bare scalar ends at the first byte that cannot continue it.
    while ((c = in.peek()) != EOF && scalar_char(c)) text += static_cast<char>(in.get());
    if (text.empty()) text += static_cast<char>(in.get());
    return text;
  }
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
      if (--depth == 0) return text;
    }
  }
  return text;  // truncated: the parser reports it
}

// ---------------------------------------------------------------- traits

bool ParseInt64(std::string_view text, int64_t& out) {
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

Error Traits<std::string>::Decode(Reader& r, std::string& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::String) return r.TypeError(r.PeekName(), "string");
  return r.ReadString(v);
}

Error Traits<bool>::Decode(Reader& r, bool& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::Bool) return r.TypeError(r.PeekName(), "bool");
  return r.ReadBool(v);
}

Error Traits<double>::Decode(Reader& r, double& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::Number) return r.TypeError(r.PeekName(), "float64");
  std::string_view text;
  if (Error e = r.ReadNumber(text)) return e;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range && std::fabs(v) > 1)
    return MakeError<DecodeError>("cannot decode number " + std::string(text) + " into a float64");
  return {};
}

Error Traits<Time>::Decode(Reader& r, Time& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::String) return r.TypeError(r.PeekName(), "time");
  std::string s;
  if (Error e = r.ReadString(s)) return e;
  auto t = ParseRFC3339(s);
  if (!t) return MakeError<DecodeError>("parsing time " + Quote(s) + " as RFC 3339: invalid time");
  v = *t;
  return {};
}

bool Traits<Value>::IsEmpty(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return !v.as_bool();
    case Kind::String:
    case Kind::Raw: return v.as_string().empty();
    case Kind::Array: return v.as_array().empty();
    case Kind::Object: return v.as_object().empty();
    default: return false;
  }
}

Error Traits<Object>::Decode(Reader& r, Object& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::Object) return r.TypeError(r.PeekName(), "object");
  Value val;
  if (Error e = r.ReadValue(val)) return e;
  v = std::move(val.as_object());
  return {};
}

namespace detail {
bool KeyMatches(std::string_view field_key, std::string_view key) { return EqualFoldASCII(field_key, key); }
}  // namespace detail

}  // namespace tv::json
