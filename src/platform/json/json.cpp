/*
 * Holds JSON values in memory, writes them as text and reads text back. Objects are vectors of
 * members sorted by key without duplicates; lookup, equality and the reader's object building all
 * depend on that order. Writer appends to one string and keeps a flag per open container to place
 * commas, while Reader moves one position through its text, pulling more from a feed when it runs
 * out between tokens. Parse and the Traits specialisations drive Reader, Encode drives Writer.
 * Each container begun must be stepped through to its end, since that is what restores depth and
 * separator state.
 */
#include "platform/json/json.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>

#include "platform/core/strings.h"

namespace tv::json {

// ---------------------------------------------------------------- Object

Object::Object(std::initializer_list<Member> members) {
  // The elements of an initializer list are const, so they are copied here before they can be
  // sorted. A key given twice keeps its last value.
  std::vector<Member> v(members);
  *this = FromUnsorted(std::move(v));
}

namespace {
// Compares through string_view, so a lookup builds no temporary std::string.
struct KeyLess {
  bool operator()(const Object::Member& m, std::string_view k) const { return std::string_view(m.first) < k; }
};
}  // namespace

// Binary search over the sorted members. The pointer goes into the vector, so inserting or erasing
// a member can make it dangle.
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

// Inserts at the position the search found, which keeps the order without a new sort but shifts
// every later member. For many keys at once, FromUnsorted is the cheaper way.
void Object::set(std::string key, Value value) {
  auto it = std::lower_bound(members_.begin(), members_.end(), std::string_view(key), KeyLess{});
  if (it != members_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    members_.insert(it, Member(std::move(key), std::move(value)));
  }
}

// A missing key is added with a default-constructed Value. The reference lasts only until the next
// insertion or erasure, so two results of this operator should not be held together while keys may
// still be added.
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

// Because members are sorted and unique, comparing them pairwise is enough: two objects with the
// same content are equal whatever order their keys were added in.
bool Object::operator==(const Object& o) const { return members_ == o.members_; }

// Establishes the sorted, unique order that find, set and erase search by. Members b=1, a=2, a=3
// are sorted to a=2, a=3, b=1, and then the run of equal keys is reduced to its last, giving a=3,
// b=1.
Object Object::FromUnsorted(std::vector<Member> members) {
  Object o;
  const size_t n = members.size();
  bool ordered = true;
  // The comparison is strict, so two equal neighbours count as unordered too and reach the removal
  // of duplicates below. Input already in order skips both steps.
  for (size_t i = 1; i < n && ordered; ++i) ordered = members[i - 1].first < members[i].first;
  if (!ordered) {
    // Stable, so that of equal keys the last one given stays last.
    if (n <= 32) {
      for (size_t i = 1; i < n; ++i) {
        if (!(members[i].first < members[i - 1].first)) continue;
        Member m = std::move(members[i]);
        size_t j = i;
        // Strictly less: an equal key is not passed, which is what keeps this insertion sort
        // stable.
        for (; j > 0 && m.first < members[j - 1].first; --j) members[j] = std::move(members[j - 1]);
        members[j] = std::move(m);
      }
    } else {
      std::stable_sort(members.begin(), members.end(),
                       [](const Member& a, const Member& b) { return a.first < b.first; });
    }
    // Keep the last of each run of equal keys.
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
      // Looks ahead at a member that has not been moved yet; the write position never passes the
      // read position, so the comparison still sees intact keys.
      if (i + 1 < n && members[i + 1].first == members[i].first) continue;
      // Without this test a member already in its place would be moved onto itself, which for
      // strings and vectors may lose the content.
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
  v.data_ = std::move(text);
  return v;
}

Value Value::Raw(std::string text) {
  // Also stored unchecked; Writer::Raw examines the text when it is written.
  Value v;
  v.kind_ = Kind::Raw;
  v.data_ = std::move(text);
  return v;
}

// A literal comes back exactly as it was given, so digits beyond the precision of a double
// survive. Kinds that are not numbers give an empty string.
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
      // Out of range gives the infinity; only text that is no number fails.
      if (!ParseDouble(as_string(), d) && !std::isinf(d)) return std::nullopt;
      return d;
    }
    // Integers beyond 2^53 may be rounded here; callers that need them exact should use as_int.
    case Kind::Int: return static_cast<double>(as_int());
    case Kind::Double: return as_double();
    default: return std::nullopt;
  }
}

// Compares representation, not numeric value: an Int 1 differs from a Double 1.0, and the literals
// "1" and "1.0" differ from each other. The kind has to be compared as well because Number, String
// and Raw all keep a std::string in data_.
bool Value::operator==(const Value& o) const { return kind_ == o.kind_ && data_ == o.data_; }

// ---------------------------------------------------------------- writing

namespace {
constexpr char kHex[] = "0123456789abcdef";

// Bytes that need attention inside a string.
struct EscapeTable {
  // Indexed by the byte as unsigned char; a plain char may be negative and would index before the
  // table. Bytes from 0x80 on are marked only so that AppendQuoted decodes them; most valid
  // sequences are then kept as they are.
  bool special[256];
  constexpr EscapeTable() : special() {
    for (int i = 0; i < 0x20; ++i) special[i] = true;
    special[static_cast<unsigned char>('"')] = true;
    special[static_cast<unsigned char>('\\')] = true;
    special[static_cast<unsigned char>('<')] = true;
    special[static_cast<unsigned char>('>')] = true;
    special[static_cast<unsigned char>('&')] = true;
    special[0x7F] = true;
    for (int i = 0x80; i < 0x100; ++i) special[i] = true;
  }
};
constexpr EscapeTable kEscape;

// Eight bytes at a time: does a word hold a byte equal to b, or below 0x20,
// or at or above 0x80? Exact as a yes/no answer, which is all it is used for.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
inline uint64_t HasByte(uint64_t x, unsigned char b) {
  uint64_t v = x ^ (kOnes * b);
  return (v - kOnes) & ~v & kHighs;
}
inline uint64_t HasControlOrHigh(uint64_t x) { return ((x - kOnes * 0x20) & ~x & kHighs) | (x & kHighs); }
// A byte equal to b or to b with the bits of `ignore` flipped.
inline uint64_t HasBytePair(uint64_t x, unsigned char b, unsigned char ignore) {
  uint64_t v = (x ^ (kOnes * b)) & (kOnes * static_cast<unsigned char>(~ignore));
  return (v - kOnes) & ~v & kHighs;
}
// The eight bytes at p, the part past end read as zero bytes (which count as
// control characters, so a scan stops there).
inline uint64_t Load8(const char* p, const char* end) {
  // Bytes past the end must not be read, so a short tail is copied into the zeroed word. With 3
  // bytes left, bytes 3 to 7 stay zero and are flagged as control characters.
  uint64_t x = 0;
  if (end - p >= 8) std::memcpy(&x, p, 8);
  else std::memcpy(&x, p, static_cast<size_t>(end - p));
  return x;
}
// The lowest flagged byte of these masks is always a true match (borrows only
// run upwards), so on little-endian machines it is found without a byte loop.
constexpr bool kLittle = std::endian::native == std::endian::little;
inline size_t FirstFlagged(uint64_t mask) { return static_cast<size_t>(std::countr_zero(mask)) / 8; }

// Length of the prefix of s that is written as it is inside quotes.
size_t PlainPrefix(std::string_view s) {
  // The flagged byte may be one of the zero bytes Load8 added, hence the cap at s.size(). Those
  // zero bytes also guarantee that the loop ends. The set of bytes tested here has to match
  // kEscape, or the fast and slow paths of AppendQuoted would disagree.
  const char* p = s.data();
  const char* end = p + s.size();
  size_t i = 0;
  if constexpr (kLittle) {
    for (;;) {
      uint64_t x = Load8(p + i, end);
      // '"' 0x22 and '&' 0x26 differ in one bit, as do '<' 0x3c and '>' 0x3e.
      uint64_t m = HasControlOrHigh(x) | HasBytePair(x, '"', 0x04) | HasBytePair(x, '<', 0x02) | HasByte(x, '\\') |
                   HasByte(x, 0x7F);
      if (m) {
        i = std::min(i + FirstFlagged(m), s.size());
        break;
      }
      i += 8;
    }
  }
  while (i < s.size() && !kEscape.special[static_cast<unsigned char>(p[i])]) ++i;
  // On a little-endian machine the byte loop above stops at once, as the word scan has already
  // found the spot; elsewhere it does the whole scan.
  return i;
}

void AppendU(std::string& out, unsigned c) {
  // Four hex digits only, so c must be at most 0xFFFF. The code points passed in are bytes below
  // 0x80 or those EscapedRune accepts, the highest being 0x2069.
  char b[6] = {'\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
  out.append(b, 6);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The JSON number grammar, whole text.
bool IsNumberLiteral(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  if (i < n && s[i] == '-') ++i;
  if (i >= n || !IsDigit(s[i])) return false;
  // After a leading zero no further digit is taken, so "01" leaves i at 1 and fails the final
  // comparison with n.
  if (s[i] == '0') ++i;
  else
    while (i < n && IsDigit(s[i])) ++i;
  if (i < n && s[i] == '.') {
    ++i;
    if (i >= n || !IsDigit(s[i])) return false;
    while (i < n && IsDigit(s[i])) ++i;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= n || !IsDigit(s[i])) return false;
    while (i < n && IsDigit(s[i])) ++i;
  }
  return i == n;
}

// For a literal out of double range: does its magnitude lie above 1 (overflow)
// rather than below (underflow)?
bool MagnitudeAboveOne(std::string_view s) {
  // Expects text that has passed IsNumberLiteral. For "1e400" mag is 1 and the sum 401, so it
  // overflowed; for "1e-400" the sum is -399, so it underflowed.
  size_t i = s.empty() || s[0] != '-' ? 0 : 1;
  int64_t mag = 0;  // value = 0.d1d2... x 10^(mag + exponent)
  bool found = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    if (found) ++mag;
    else if (s[i] != '0') found = true, mag = 1;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      if (found) continue;
      // Each zero after the point lowers the magnitude by one, and the first other digit takes its
      // own step back: 0.001 goes -1, -2, -3, then -2, as 0.001 is 0.1 x 10^-2.
      --mag;
      if (s[i] != '0') found = true, ++mag;
    }
  }
  // All digits are zero, so the value is zero whatever the exponent says.
  if (!found) return false;
  int64_t exp = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    for (; i < s.size() && IsDigit(s[i]); ++i)
      if (exp < 1000000000) exp = exp * 10 + (s[i] - '0');
  }
  return mag + (neg ? -exp : exp) > 0;
}
}  // namespace

// False has two meanings that callers tell apart by out: text that is no number leaves 0, a number
// too large leaves an infinity with its sign. A number too small for a double is accepted as a
// signed zero.
bool ParseDouble(std::string_view text, double& out) {
  out = 0;
  // The grammar is checked first because from_chars is more lenient than JSON; it would accept
  // "inf", "nan" or "1.".
  if (!IsNumberLiteral(text)) return false;
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  if (res.ec == std::errc()) return true;
  bool neg = text[0] == '-';
  // from_chars reports overflow and underflow with the same error code, so the text itself has to
  // tell which it was.
  if (MagnitudeAboveOne(text)) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return false;
  }
  out = neg ? -0.0 : 0.0;
  return true;
}

// Valid characters written as \u escapes although JSON allows them raw: the
// line and paragraph separators, and what a terminal showing the text would
// act on (C1 controls, bidirectional embeddings, overrides and isolates).
static bool EscapedRune(char32_t c) {
  // The test for 0x9F and below has no lower bound because callers pass only code points from 0x80
  // up; ASCII is handled by the table and the switch.
  return c == 0x2028 || c == 0x2029 || c <= 0x9F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendQuoted(std::string& out, std::string_view s) {
  const size_t n = s.size();
  size_t i = PlainPrefix(s);
  if (i == n) {
    // One append for the common case: quotes around plain text.
    size_t at = out.size();
    out.append(n + 2, '"');
    if (n) std::memcpy(out.data() + at + 1, s.data(), n);
    return;
  }
  // From here on, [start, i) is text seen but not yet copied. It is flushed only when a byte needs
  // replacing, so valid multi-byte characters are copied along with their neighbours.
  out += '"';
  size_t start = 0;
  for (; i < n;) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!kEscape.special[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      Rune r = DecodeRune(s, i);
      if (r.valid && !EscapedRune(r.cp)) {
        i += r.len;
        continue;
      }
      out.append(s.data() + start, i - start);
      // Bytes that are not valid UTF-8 become U+FFFD, so the output is valid UTF-8 even when the
      // input is not.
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

// Returns false without touching out for NaN and the infinities, for which JSON has no text. The
// caller decides what to write instead.
bool AppendDouble(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  // Zero is handled apart so that its sign survives and the comparison with 1e-6 below does not
  // send it to the exponent form.
  if (d == 0) {
    out += std::signbit(d) ? "-0" : "0";
    return true;
  }
  // The shortest digits that read back exactly come from the scientific form;
  // the fixed form of to_chars would print every digit of large integers
  // (999999999999999868928 rather than 999999999999999900000).
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, res.ptr - buf);
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  size_t e = s.find('e');
  std::string_view mant = s.substr(0, e);
  int exp = 0;
  // from_chars accepts a minus sign but no plus, so a '+' after the 'e' is stepped over.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp);
  double a = std::fabs(d);
  // Plain notation is used from 1e-6 up to but not including 1e21. This also bounds the runs of
  // zeros added below: at most 5 after the point, and at most 20 at the end of an integer.
  if (a < 1e-6 || a >= 1e21) {
    // Exponent without leading zeros: 1e-07 -> 1e-7, 1e+21 stays.
    out.append(mant);
    out += exp < 0 ? "e-" : "e+";
    char eb[8];
    auto er = std::to_chars(eb, eb + sizeof eb, exp < 0 ? -exp : exp);
    out.append(eb, er.ptr - eb);
    return true;
  }
  char digits[24];
  size_t n = 0;
  for (char c : mant)
    if (c != '.') digits[n++] = c;
  // With d1.d2d3 x 10^exp, the digits without their point are placed by exp. 0.00012 is 1.2e-04:
  // three zeros, then "12".
  if (exp < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out.append(digits, n);
  } else if (static_cast<size_t>(exp) + 1 >= n) {
    out.append(digits, n);
    out.append(static_cast<size_t>(exp) + 1 - n, '0');
  } else {
    // The point falls among the digits: 123.45 is 1.2345e+02, so 3 of the 5 digits go before it.
    out.append(digits, static_cast<size_t>(exp) + 1);
    out += '.';
    out.append(digits + exp + 1, n - static_cast<size_t>(exp) - 1);
  }
  return true;
}

void Writer::Newline() {
  // Appends the line break and indentation as one run of blanks, then overwrites the first with
  // the break. The depth is the current one, so Close must lower it before calling this.
  size_t at = out_.size();
  out_.append(1 + static_cast<size_t>(depth_ * indent_), ' ');
  out_[at] = '\n';
}

void Writer::BeforeValue() {
  // The buffer is handed over only here, before a value has written anything. spill_ may change
  // out_, so positions in out_ must be taken after BeforeValue has returned.
  if (spill_ && out_.size() >= spill_at_) spill_(out_);
  // A value that follows a key needs no comma or new line, since Key has written them. The flag is
  // used up at once, so that the next value in an array gets its comma.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // The stack has one flag per open container, true once it holds an entry. At top level it is
  // empty, and nothing is put before the value.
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
  // The longest 64-bit integer takes 20 characters, sign included, so to_chars cannot run out of
  // room here.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, res.ptr - buf);
}
void Writer::Uint(uint64_t u) {
  BeforeValue();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, res.ptr - buf);
}
void Writer::Double(double d) {
  BeforeValue();
  if (!AppendDouble(out_, d)) {
    // The text stays well-formed with null in place of the number, and Fail records why.
    out_ += "null";
    std::string txt = std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf");
    Fail(MakeError<EncodeError>("json: unsupported value: " + txt));
  }
}
void Writer::NumberLiteral(std::string_view text) {
  BeforeValue();
  // Empty text counts as zero, so a Number value that was never given digits is written as 0
  // rather than as an error.
  if (text.empty()) {
    out_ += '0';
  } else if (IsNumberLiteral(text)) {
    out_.append(text);
  } else {
    // Keep the output well-formed; the error tells the caller.
    out_ += "null";
    Fail(MakeError<EncodeError>("json: invalid number literal " + QuoteShort(text)));
  }
}
void Writer::String(std::string_view s) {
  BeforeValue();
  AppendQuoted(out_, s);
}

namespace {
// Copies one value token by token; the text was checked beforehand.
void Transcode(Reader& r, Writer& w) {
  // Reading and writing again drops the original white space and applies this writer's own
  // indentation and escaping. Number text is passed on as it stands. Results of the read calls are
  // ignored on the strength of the check made in Writer::Raw.
  switch (r.Peek()) {
    case Kind::Null:
      (void)r.ReadNull();
      w.Null();
      return;
    case Kind::Bool: {
      bool b = false;
      (void)r.ReadBool(b);
      w.Bool(b);
      return;
    }
    case Kind::Number: {
      std::string_view t;
      (void)r.ReadNumber(t);
      w.NumberLiteral(t);
      return;
    }
    case Kind::String: {
      std::string s;
      (void)r.ReadString(s);
      w.String(s);
      return;
    }
    case Kind::Array: {
      (void)r.BeginArray();
      w.BeginArray();
      Error err;
      while (r.NextElement(err)) Transcode(r, w);
      w.EndArray();
      return;
    }
    case Kind::Object: {
      (void)r.BeginObject();
      w.BeginObject();
      std::string key;
      Error err;
      while (r.NextMember(key, err)) {
        w.Key(key);
        Transcode(r, w);
      }
      w.EndObject();
      return;
    }
    default: w.Null(); return;
  }
}
}  // namespace

void Writer::Raw(std::string_view json) {
  if (json.empty()) {
    Null();
    return;
  }
  // The whole text is walked once before anything is written, because output already appended
  // could not be taken back on an error halfway. Text that is not exactly one JSON value is
  // written as a string, so the document stays well-formed.
  Reader check(json, Numbers::Literal);
  if (check.AtEnd() || check.Skip() || !check.AtEnd()) {
    String(json);
    return;
  }
  Reader r(json, Numbers::Literal);
  Transcode(r, *this);
}
void Writer::BeginObject() {
  BeforeValue();
  out_ += '{';
  // The flag and the depth are pushed together here and removed together in Close; Newline and
  // BeforeValue rely on both.
  has_items_.push_back(false);
  ++depth_;
}
void Writer::Key(std::string_view key) {
  if (has_items_.empty()) {
    Fail(MakeError<EncodeError>("json: object key outside an object"));
    return;
  }
  // Same output as the slow path below, for keys without escapes. With an indent of 2 at depth 1,
  // a second key "ab" takes 10 bytes: comma, line break, two blanks, four for the quoted key,
  // colon and blank.
  if (PlainPrefix(key) == key.size()) {
    // [,][\n indent]"key":[ ] in one append; the filling is blanks already.
    size_t comma = has_items_.back() ? 1 : 0;
    has_items_.back() = true;
    size_t pad = indent_ ? 1 + static_cast<size_t>(depth_ * indent_) : 0;
    size_t at = out_.size();
    out_.append(comma + pad + key.size() + 3 + (indent_ ? 1 : 0), ' ');
    char* p = out_.data() + at;
    if (comma) *p++ = ',';
    if (pad) {
      *p = '\n';
      p += pad;
    }
    *p++ = '"';
    if (!key.empty()) std::memcpy(p, key.data(), key.size());
    p += key.size();
    *p++ = '"';
    *p = ':';
    after_key_ = true;
    return;
  }
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (indent_) Newline();
  AppendQuoted(out_, key);
  out_ += indent_ ? ": " : ":";
  after_key_ = true;
}
void Writer::Close(char close, const char* what) {
  if (has_items_.empty()) {
    Fail(MakeError<EncodeError>(std::string("json: end of ") + what + " without a beginning"));
    return;
  }
  --depth_;
  // An empty container is closed on the same line, as {} or [], so whether it had items is saved
  // before its flag is removed.
  bool items = has_items_.back();
  has_items_.pop_back();
  if (indent_ && items) Newline();
  out_ += close;
}
void Writer::EndObject() { Close('}', "object"); }
void Writer::BeginArray() {
  BeforeValue();
  out_ += '[';
  has_items_.push_back(false);
  ++depth_;
}
void Writer::EndArray() { Close(']', "array"); }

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
        // With indentation the separators differ, so only compact output takes this path. It
        // writes key and value itself, without Key or BeforeValue, and therefore has to keep the
        // comma flag up to date on its own.
        if (!indent_ && (e.kind() == Kind::String || e.kind() == Kind::Number)) {
          // ,"key":"text" or ,"key":literal in one append when nothing needs escaping.
          const std::string& t = e.as_string();
          bool str = e.kind() == Kind::String;
          // An empty number literal fails this test and takes the normal path, where NumberLiteral
          // turns it into 0.
          if (PlainPrefix(k) == k.size() && (str ? PlainPrefix(t) == t.size() : IsNumberLiteral(t))) {
            size_t comma = has_items_.back() ? 1 : 0;
            has_items_.back() = 1;
            size_t q = str ? 1 : 0;
            size_t at = out_.size();
            // The filling is quotes, so only comma, colon and the two texts are written over it.
            // The 3 covers the key's quotes and the colon: for "a":"b" that is 1 + 3 + 1 + 2 = 7
            // bytes.
            out_.append(comma + k.size() + 3 + t.size() + 2 * q, '"');
            char* p = out_.data() + at;
            if (comma) *p++ = ',';
            ++p;
            if (!k.empty()) std::memcpy(p, k.data(), k.size());
            p += k.size() + 1;
            *p++ = ':';
            p += q;
            if (!t.empty()) std::memcpy(p, t.data(), t.size());
            continue;
          }
        }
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
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

Error EndOfInput() { return MakeError<DecodeError>("unexpected end of JSON input"); }

// A byte as it is shown in messages: 'x', '\n', '\x01'.
std::string DescribeChar(char c) {
  std::string q = "'";
  switch (c) {
    case '\'': q += "\\'"; break;
    case '\n': q += "\\n"; break;
    case '\r': q += "\\r"; break;
    case '\t': q += "\\t"; break;
    default:
      // Bytes from 0x7f up are shown in hex, so a message never contains half of a multi-byte
      // character.
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02x", static_cast<unsigned char>(c));
        q += b;
      } else {
        q += c;
      }
  }
  return q + "'";
}

// Returns -1 for a byte that is no hex digit, which callers test before using the result.
int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

void Reader::SkipSpace() {
  while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  // Every token is read after this, so this is where a feed is waited for:
  // shown text ends between tokens, so a token that starts in it ends in it.
  while (feed_ && pos_ == s_.size()) {
    size_t shift = 0;
    // Hands back everything before the position, or before pin_ if that is earlier, so the feed
    // may move the rest to the front. From here on, views into the old window may no longer be
    // used, such as the one ReadNumber returns.
    std::string_view more = feed_->WaitBeyond(s_.size(), std::min(pos_, pin_), &shift);
    // The feed returns without new bytes only when it is closed. If 100 bytes were shown and 40
    // moved out, a window of 60 or less means nothing came.
    bool closed = more.size() <= s_.size() - shift;
    // Position and pin are relative to the window, so they move back by what was dropped, while
    // base_ takes it up; base_ + pos_ stays the place in the whole text.
    base_ += shift;
    pos_ -= shift;
    // SIZE_MAX stands for "nothing pinned" and must not be shifted, or it would turn into an
    // ordinary position.
    if (pin_ != SIZE_MAX) pin_ -= shift;
    s_ = more;
    // Dropping the feed ends the loop; from then on the end of s_ is the real end of the input.
    if (closed) feed_ = nullptr;
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  }
}

bool Reader::AtEnd() {
  SkipSpace();
  return pos_ >= s_.size();
}

// Looks only at the first byte and consumes nothing but white space. The end of the input is
// reported as Null, so a caller that accepts null must also ask AtEnd, as the Traits decoders do.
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

// Names the byte at pos_, so callers move pos_ to the offending byte before calling this.
Error Reader::SyntaxError(std::string_view what) const {
  if (pos_ >= s_.size()) return MakeError<DecodeError>("unexpected end of JSON input");
  return MakeError<DecodeError>("invalid character " + DescribeChar(s_[pos_]) + " " + std::string(what));
}

Error Reader::TypeError(std::string_view json_kind, std::string_view target) const {
  // These two strings are answers of PeekName that are no JSON kinds; they become plain syntax
  // errors instead of a mismatch of types.
  if (json_kind == "end of input") return MakeError<DecodeError>("unexpected end of JSON input");
  if (json_kind == "invalid value") return SyntaxError("looking for beginning of value");
  return MakeError<DecodeError>("cannot decode " + std::string(json_kind) + " into " + std::string(target));
}

// pos_ is at the literal's first letter, which matches.
Error Reader::ReadLiteral(std::string_view word) {
  // For "trux" the loop stops at k = 3 with pos_ on the 'x', and the message says that 'e' was
  // expected. What follows a complete word is not looked at: in "truex" the 'x' is left for the
  // next separator check.
  for (size_t k = 1; k < word.size(); ++k) {
    size_t at = pos_ + k;
    if (at >= s_.size()) {
      pos_ = s_.size();
      return EndOfInput();
    }
    if (s_[at] != word[k]) {
      pos_ = at;
      return SyntaxError("in literal " + std::string(word) + " (expecting " + DescribeChar(word[k]) + ")");
    }
  }
  pos_ += word.size();
  return {};
}

Error Reader::ReadNull() {
  SkipSpace();
  if (pos_ >= s_.size()) return EndOfInput();
  if (s_[pos_] != 'n') return SyntaxError("looking for beginning of value");
  return ReadLiteral("null");
}

Error Reader::ReadBool(bool& out) {
  SkipSpace();
  if (pos_ >= s_.size()) return EndOfInput();
  if (s_[pos_] == 't') {
    if (Error e = ReadLiteral("true")) return e;
    out = true;
    return {};
  }
  if (s_[pos_] == 'f') {
    if (Error e = ReadLiteral("false")) return e;
    out = false;
    return {};
  }
  return SyntaxError("looking for beginning of value");
}

// Follows the grammar byte by byte and puts pos_ on the first byte that breaks it, so the message
// can name it. The result is a view into the reader's text, not a copy; use it before reading on.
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
  // A leading zero ends the integer part: of "01" only "0" is read, and the "1" is reported by
  // whoever expects a separator next.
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
  // Bytes from start to pos_ are plain text not yet copied. Each branch that replaces something
  // first appends that run and then sets start behind what it replaced. The result is added to
  // out, so callers pass an empty string.
  size_t start = pos_;
  for (;;) {
    // Fast scan of plain bytes, a word at a time.
    if constexpr (kLittle) {
      const char* end = s_.data() + n;
      for (;;) {
        uint64_t x = Load8(s_.data() + pos_, end);
        uint64_t m = HasControlOrHigh(x) | HasByte(x, '"') | HasByte(x, '\\');
        if (m) {
          // Load8 flags the bytes past the end as well, so the position is capped at n and the
          // check after the scan reports the unfinished string.
          pos_ = std::min(pos_ + FirstFlagged(m), n);
          break;
        }
        pos_ += 8;
      }
    }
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
        // A valid character stays part of the pending run and is copied with it later.
        pos_ += r.len;
        continue;
      }
      out.append(s_.data() + start, pos_ - start);
      out += "\xef\xbf\xbd";
      // Only one byte is skipped, so each invalid byte yields its own U+FFFD and a valid character
      // right after it is still recognised.
      ++pos_;
      start = pos_;
      continue;
    }
    // Backslash escape.
    out.append(s_.data() + start, pos_ - start);
    if (pos_ + 1 >= n) return MakeError<DecodeError>("unexpected end of JSON input");
    char e = s_[pos_ + 1];
    // Steps over the backslash and its letter; for 'u', pos_ is now at the first hex digit.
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
          while (pos_ < n && HexVal(s_[pos_]) >= 0) ++pos_;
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
            // The next escape, if there is one, has not been consumed and is read on its own in
            // the next round.
            cp = 0xFFFD;
          }
        } else if (cp >= 0xDC00 && cp < 0xE000) {
          cp = 0xFFFD;
        }
        AppendUTF8(out, cp);
        break;
      }
      default:
        // Back to the letter after the backslash, which is the byte the message should name.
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

// Enters a container that starts with `open`.
Error Reader::Open(char open) {
  SkipSpace();
  if (pos_ >= s_.size()) return MakeError<DecodeError>("unexpected end of JSON input");
  if (s_[pos_] != open) return SyntaxError("looking for beginning of value");
  // The limit bounds the recursion of ReadValue and Skip, which call themselves once per level, so
  // deeply nested input gives an error instead of exhausting the stack.
  if (++depth_ > kMaxDepth) return MakeError<DecodeError>("exceeded max depth");
  ++pos_;
  // One flag per open container, true until its first entry; NextEntry uses it to decide whether a
  // comma is due.
  first_.push_back(true);
  return {};
}

// Steps over the separator before the next entry of the open container;
// false at its closing `close` (which is consumed) or on an error.
bool Reader::NextEntry(char close, std::string_view after_entry, Error& err) {
  SkipSpace();
  if (pos_ >= s_.size()) {
    err = MakeError<DecodeError>("unexpected end of JSON input");
    return false;
  }
  if (s_[pos_] == close) {
    ++pos_;
    --depth_;
    first_.pop_back();
    return false;
  }
  // No comma is expected before the first entry. After a comma the position may be at the end of
  // the input or at a closing bracket; NextMember, NextElement and the value read that follows
  // deal with that.
  if (!first_.back()) {
    if (s_[pos_] != ',') {
      err = SyntaxError(after_entry);
      return false;
    }
    ++pos_;
    SkipSpace();
  }
  first_.back() = false;
  return true;
}

Error Reader::BeginObject() { return Open('{'); }

bool Reader::NextMember(std::string& key, Error& err) {
  // False stands for both the end of the object and an error, so callers have to look at err after
  // their loop.
  if (!NextEntry('}', "after object key:value pair", err)) return false;
  if (pos_ >= s_.size()) {
    err = MakeError<DecodeError>("unexpected end of JSON input");
    return false;
  }
  // This also catches a comma before the closing brace: in {"a":1,} the '}' stands where a key
  // must start.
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

Error Reader::BeginArray() { return Open('['); }

bool Reader::NextElement(Error& err) {
  // Has to be taken before NextEntry, which clears the flag. In [1,] the second call finds ']'
  // after the comma and reports it, while [] ends inside NextEntry.
  bool later = !first_.empty() && !first_.back();
  if (!NextEntry(']', "after array element", err)) return false;
  if (later) {
    if (pos_ < s_.size() && s_[pos_] == ']') {
      err = SyntaxError("looking for beginning of value");
      return false;
    }
  }
  return true;
}

Error Reader::ReadValue(Value& out) {
  SkipSpace();
  // On an error out may be left partly filled, so its content counts only when no error is
  // returned.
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
        // The literal is copied, because text is a view into the reader's window and the value has
        // to outlive it.
        out.data_.emplace<std::string>(text);
      } else {
        double d = 0;
        // In this mode a number too large for a double is an error, not an infinity; one too small
        // becomes zero.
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
  // Must give the same order as std::string's own comparison, since Object::find searches by that.
  // Hence the casts: with a signed char, a key starting with byte 0xC3 would sort before "a".
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

// pos is after white space.
bool OpensContainer(std::string_view s, size_t pos) { return pos < s.size() && (s[pos] == '[' || s[pos] == '{'); }
}  // namespace

Error Reader::ReadArrayValue(Value& out) {
  if (Error e = BeginArray()) return e;
  // Arrays under construction share one stack, and the elements from base on belong to this one.
  // For [1,[2,3]] the inner array starts at base 1, takes 2 and 3 off again, and is then pushed as
  // the second element of the outer one.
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
      // Reading into the slot directly is possible because a scalar never touches the stack, so
      // the reference stays valid.
      if (Error e = ReadValue(value_stack_.back())) return e;
    }
  }
  if (err) return err;
  Array a;
  if (base == 0) {
    // The outermost array takes over the stack's storage and leaves it empty. An inner one must
    // leave the elements below base, so it moves its own out and cuts the stack back.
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
    // The slot is made before the key is known, so that the key is read straight into it; it is
    // removed again when there is no further member.
    member_stack_.emplace_back();
    if (!NextMember(member_stack_.back().first, err)) {
      member_stack_.pop_back();
      break;
    }
    SkipSpace();
    if (OpensContainer(s_, pos_)) {
      // An index, not a reference: a nested object pushes onto the same stack and may reallocate
      // it.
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
  // Strict, as in Object::FromUnsorted, so that duplicates next to each other also take the
  // sorting path.
  for (size_t i = 1; i < n && ordered; ++i) ordered = KeyBefore(m[i - 1].first, m[i].first);
  if (ordered) {
    if (base == 0) {
      members.swap(member_stack_);
    } else {
      members.assign(std::make_move_iterator(m), std::make_move_iterator(m + n));
    }
  } else {
    // Up to 32 members are sorted without an extra allocation, by a stable insertion sort on their
    // positions.
    uint32_t small[32];
    std::vector<uint32_t> large;
    uint32_t* idx = small;
    if (n > 32) {
      large.resize(n);
      idx = large.data();
    }
    for (size_t i = 0; i < n; ++i) idx[i] = static_cast<uint32_t>(i);
    auto less = [m](uint32_t a, uint32_t b) { return KeyBefore(m[a].first, m[b].first); };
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
      // For {"b":1,"a":2,"b":3} the sorted positions are 1, 0, 2. Position 0 is skipped because
      // position 2 has the same key, leaving a=2, b=3. The keys compared have not been moved from
      // yet.
      if (k + 1 < n && m[idx[k + 1]].first == m[idx[k]].first) continue;
      members.push_back(std::move(m[idx[k]]));
    }
  }
  // Removes the members that were moved from. After the swap above the stack is already empty and
  // nothing is left to do.
  if (member_stack_.size() > base) member_stack_.resize(base);
  out.kind_ = Kind::Object;
  // Set without going through FromUnsorted, so the code above has to deliver members that are
  // sorted and unique.
  out.data_.emplace<Object>().members_ = std::move(members);
  return {};
}

// Reads every token in full, decoding strings only to discard them, so skipped text is checked as
// strictly as text that is kept. Writer::Raw uses this as its validity check.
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
  // Only white space may follow the value; use ParseFirst when more text is expected.
  if (!r.AtEnd()) return r.SyntaxError("after top-level value");
  return v;
}

Result<Value> ParseFirst(std::string_view text, Numbers numbers, size_t* consumed) {
  Reader r(text, numbers);
  if (r.AtEnd()) return MakeError<DecodeError>("unexpected end of JSON input");
  Value v;
  if (Error e = r.ReadValue(v)) return e;
  // Written on success only, and taken before any white space after the value is skipped.
  if (consumed) *consumed = r.offset();
  return v;
}

Result<std::string> ReadFirstValueText(std::istream& in) {
  std::string text;
  int c;
  while ((c = in.peek()) != EOF && IsSpace(static_cast<char>(c))) in.get();
  // Takes exactly one value's text from the stream, so that a following value can still be read
  // from it. The text is only delimited here, not validated; the caller has to parse it.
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
    // As in ReadNumber, a leading zero stands alone: for "01" the "0" is returned and the "1"
    // stays in the stream.
    if (in.peek() == '0') take();
    else if (!digits()) return text;
    if (in.peek() == '.') {
      take();
      if (!digits()) return text;
    }
    if (in.peek() == 'e' || in.peek() == 'E') {
      take();
      if (in.peek() == '+' || in.peek() == '-') take();
      // The result does not matter, as the text is returned either way; a missing digit shows up
      // when it is parsed.
      digits();
    }
    return text;
  }
  if (c == 't' || c == 'f' || c == 'n') {
    std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
    for (char want : word) {
      int got = in.peek();
      if (got == EOF) break;
      take();
      // The wrong byte has been taken already, so "trux" is returned up to the 'x' and the parser
      // can point at it.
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
    // Brackets inside strings must not count: in {"a":"}"} the first '}' is text. An escaped
    // character is passed over, so \" does not end the string.
    if (in_string) {
      if (escape) escape = false;
      else if (c == '\\') escape = true;
      else if (c == '"') {
        in_string = false;
        // At depth 0 the string itself was the value; otherwise it is part of a container that is
        // still open.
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
  // The whole text has to be used up: "12x", "1.0", "1e3" and values out of range all fail. After
  // a failure out may still have changed, as "12x" stores 12, so use it only on true.
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

bool ParseUint64(std::string_view text, uint64_t& out) {
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

Error Traits<std::string>::Decode(Reader& r, std::string& v) {
  Kind k = r.Peek();
  // A null leaves v as it was. AtEnd is asked too because Peek answers Null at the end of the
  // input, which then goes on to TypeError and is reported as such. The decoders below follow the
  // same pattern.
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
  double d;
  if (!ParseDouble(text, d))
    return MakeError<DecodeError>("cannot decode number " + Shorten(text) + " into a float64");
  // Assigned only after the conversion succeeded, so an error leaves v unchanged.
  v = d;
  return {};
}

void Traits<Time>::Encode(Writer& w, const Time& v) {
  static const int64_t kFirst = DaysFromCivil(0, 1, 1) * 86400;
  static const int64_t kEnd = DaysFromCivil(10000, 1, 1) * 86400;
  // The year is checked in the time's own offset, as that is the year that gets printed: 23:30 UTC
  // on the last day of 9999 with an offset of one hour already falls in the year 10000.
  int64_t local = v.unix_seconds + v.offset_seconds;
  if (local < kFirst || local >= kEnd) {
    // A value must be written even on failure, or the key before it would be left without one.
    w.Null();
    w.Fail(MakeError<EncodeError>("json: time year outside of range [0,9999]"));
    return;
  }
  w.String(v.Format());
}

Error Traits<Time>::Decode(Reader& r, Time& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) return r.ReadNull();
  if (k != Kind::String) return r.TypeError(r.PeekName(), "time");
  std::string s;
  if (Error e = r.ReadString(s)) return e;
  auto t = ParseRFC3339(s);
  if (!t) return MakeError<DecodeError>("parsing time " + QuoteShort(s) + " as RFC 3339: invalid time");
  v = *t;
  return {};
}

bool Traits<Value>::IsEmpty(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return !v.as_bool();
    case Kind::Int: return v.as_int() == 0;
    case Kind::Double: return v.as_double() == 0;
    // Decided by numeric value, so "0.0" and "-0" are empty, as is "1e-400", which becomes zero.
    // Text that is no number gives nullopt, which equals no number, so it is not empty.
    case Kind::Number: return v.ToDouble() == 0.0;
    case Kind::String:
    case Kind::Raw: return v.as_string().empty();
    case Kind::Array: return v.as_array().empty();
    case Kind::Object: return v.as_object().empty();
    default: return false;
  }
}

Error Traits<Object>::Decode(Reader& r, Object& v) {
  Kind k = r.Peek();
  if (k == Kind::Null && !r.AtEnd()) {
    // Unlike the scalar decoders, null here clears what v held.
    v = Object();
    return r.ReadNull();
  }
  if (k != Kind::Object) return r.TypeError(r.PeekName(), "object");
  Value val;
  if (Error e = r.ReadValue(val)) return e;
  // v is replaced as a whole, not merged, and only after the object has been read without an
  // error.
  v = std::move(val.as_object());
  return {};
}

namespace detail {
// ASCII letters match in either case, so a key "Name" finds the field "name".
bool KeyMatches(std::string_view field_key, std::string_view key) { return EqualFoldASCII(field_key, key); }
}  // namespace detail

}  // namespace tv::json

namespace tv::json {

void Traits<PackedStringMap>::Encode(Writer& w, const PackedStringMap& m) {
  if (!m) {
    w.Null();
    return;
  }
  w.BeginObject();
  for (const auto& [k, v] : m.entries()) {
    w.Key(k);
    w.String(v);
  }
  w.EndObject();
}

// Like std::optional<std::map<std::string, std::string>>: null makes it
// absent, an object is merged into what is there.
Error Traits<PackedStringMap>::Decode(Reader& r, PackedStringMap& m) {
  if (r.Peek() == Kind::Null && !r.AtEnd()) {
    m.reset();
    return r.ReadNull();
  }
  if (r.Peek() != Kind::Object) return r.TypeError(r.PeekName(), "object");
  std::vector<std::pair<std::string, std::string>> entries;
  // Existing entries go in first and those read are added behind them. Everything is collected in
  // this separate list, so m stays unchanged if reading fails.
  for (const auto& [k, v] : m.entries()) entries.emplace_back(k, v);
  if (Error e = r.BeginObject()) return e;
  std::string key;
  Error err;
  size_t bytes = 0;
  while (r.NextMember(key, err)) {
    std::string v;
    // A null value leaves the new string empty, so the key is still added, with empty text.
    if (Error e = Traits<std::string>::Decode(r, v)) return e;
    // Counts 8 bytes per entry on top of its text: a 3-byte key with a 5-byte value adds 16. The
    // sum is kept in size_t and compared with the 32-bit limit before the map is built.
    bytes += 8 + key.size() + v.size();
    entries.emplace_back(key, std::move(v));
  }
  if (err) return err;
  if (bytes > UINT32_MAX / 2) return MakeError<DecodeError>("object too large");
  m = PackedStringMap(std::move(entries));
  return {};
}

}  // namespace tv::json
