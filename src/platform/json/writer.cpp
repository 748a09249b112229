// The writer: escaping, layout, and re-encoding raw JSON text.
#include "platform/json/writer.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/core/strings.h"
#include "platform/json/internal.h"
#include "platform/json/reader.h"
#include "platform/json/records.h"

namespace tv::json {

using namespace internal;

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
    special[0x7F] = true;
    // Bytes of multi-byte characters stop the scan too: they must be decoded before AppendQuoted
    // can tell whether they may stay raw.
    for (int i = 0x80; i < 0x100; ++i) special[i] = true;
  }
};
constexpr EscapeTable kEscape;

// Length of the prefix of s that is written as it is inside quotes. Whole
// blocks are checked at once; the tail goes byte by byte through the table,
// which for the short strings of most records is cheaper than assembling a
// partial word.
size_t PlainPrefix(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
  size_t i = 0;
#ifdef TV_JSON_SSE2
  // These compares, the word checks below and kEscape must flag the same bytes. A byte added to
  // the table alone would be escaped in a short string but pass unnoticed inside a whole block.
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), lt = _mm_set1_epi8('<'),
                gt = _mm_set1_epi8('>'), amp = _mm_set1_epi8('&'), del = _mm_set1_epi8(0x7F),
                space = _mm_set1_epi8(0x20);
  for (; n - i >= 16; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // Signed: bytes from 0x80 on are negative, so below 0x20 as well.
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                     _mm_or_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(x, gt))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, del)), _mm_cmplt_epi8(x, space)));
    // Bit k of the mask stands for byte k, so the lowest set bit is the first special byte: a mask
    // of 0b1000 gives i + 3.
    if (int m = _mm_movemask_epi8(hit)) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(m)));
  }
#endif
  if constexpr (kLittle) {
    for (; n - i >= 8; i += 8) {
      uint64_t x;
      std::memcpy(&x, p + i, 8);
      // '"' 0x22 and '&' 0x26 differ in one bit, as do '<' 0x3c and '>' 0x3e.
      uint64_t m = HasControlOrHigh(x) | HasBytePair(x, '"', 0x04) | HasBytePair(x, '<', 0x02) | HasByte(x, '\\') |
                   HasByte(x, 0x7F);
      if (m) return i + FirstFlagged(m);
    }
  }
  while (i < n && !kEscape.special[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

void AppendU(std::string& out, unsigned c) {
  char b[6] = {'\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
  out.append(b, 6);
}

}  // namespace

// Valid characters written as \u escapes although JSON allows them raw: the
// line and paragraph separators, and what a terminal showing the text would
// act on (C1 controls, bidirectional embeddings, overrides and isolates).
static bool EscapedRune(char32_t c) {
  // c <= 0x9F would match ASCII as well, but the caller asks only about characters whose first
  // byte is 0x80 or above.
  return c == 0x2028 || c == 0x2029 || c <= 0x9F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendQuoted(std::string& out, std::string_view s) {
  const size_t n = s.size();
  size_t i = PlainPrefix(s);
  if (i == n) {
    // One append for the common case: quotes around plain text.
    size_t at = out.size();
    // Filling with quotes sets both ends at once; the copy then overwrites everything between
    // them.
    out.append(n + 2, '"');
    if (n) std::memcpy(out.data() + at + 1, s.data(), n);
    return;
  }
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
      // An allowed character joins the pending run, since start stays where it was.
      if (r.valid && !EscapedRune(r.cp)) {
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


// One append covers break and indentation: at depth 2 with indent 2 it adds five blanks and turns
// the first into the line break.
void Writer::Newline() {
  size_t at = out_.size();
  out_.append(1 + static_cast<size_t>(depth_ * indent_), ' ');
  out_[at] = '\n';
}

// Writes the separator a value needs in front of it. After a key there is none, because the key
// has already written the comma and the layout; at the top level has_items_ is empty and nothing
// is added either.
void Writer::BeforeValue() {
  // The threshold is tested only here, so out_ can grow past it within one long value, and the
  // last piece stays in out_ for the caller to pass on.
  if (spill_ && out_.size() >= spill_at_) spill_(out_);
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
  // The longest case, -9223372036854775808, has 20 characters, so to_chars cannot run out of room
  // and its error code needs no check.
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
    // AppendDouble has added nothing at this point, so null fills the value's place and the text
    // stays well-formed.
    out_ += "null";
    std::string txt = std::isnan(d) ? "NaN" : (d > 0 ? "+Inf" : "-Inf");
    Fail(MakeError<EncodeError>("json: unsupported value: " + txt));
  }
}
void Writer::NumberLiteral(std::string_view text) {
  BeforeValue();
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
  // Each call writes one value. Arrays and objects recurse, so stack use follows the nesting of
  // the text.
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
      // The number travels as text, so 1.50 stays 1.50 and no digits are lost in a double.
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
    // A value is written even here, or a key that is already out would be left without one.
    default: w.Null(); return;
  }
}
}  // namespace

void Writer::Raw(std::string_view json) {
  if (json.empty()) {
    Null();
    return;
  }
  // The first pass proves the text to be exactly one value before anything is written, because a
  // half-copied value could not be taken back. A syntax error or trailing text leads to String: 1
  // 2 comes out as a quoted string. Copying then starts over with a fresh reader.
  Reader check(json, Numbers::Literal);
  if (check.AtEnd() || check.Skip() || !check.AtEnd()) {
    String(json);
    return;
  }
  Reader r(json, Numbers::Literal);
  Transcode(r, *this);
}
void Writer::BeginObject() {
  // Must precede the push: it updates the item flag of the enclosing container, not of the new
  // one.
  BeforeValue();
  out_ += '{';
  has_items_.push_back(false);
  ++depth_;
}
void Writer::Key(std::string_view key) {
  // Plain keys take the single append in KnownKey. The rest builds the same layout piece by piece
  // around an escaped key, so the two must change together.
  if (PlainPrefix(key) == key.size()) {
    KnownKey(key);
    return;
  }
  if (has_items_.empty()) {
    Fail(MakeError<EncodeError>("json: object key outside an object"));
    return;
  }
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (indent_) Newline();
  AppendQuoted(out_, key);
  out_ += indent_ ? ": " : ":";
  // Tells BeforeValue that this member's comma and line break are already written.
  after_key_ = true;
}
void Writer::KnownKey(std::string_view key) {
  assert(PlainPrefix(key) == key.size());
  if (has_items_.empty()) {
    Fail(MakeError<EncodeError>("json: object key outside an object"));
    return;
  }
  // [,][\n indent]"key":[ ] in one append; the filling is blanks already.
  size_t comma = has_items_.back() ? 1 : 0;
  has_items_.back() = true;
  // For a second key id at depth 1 with indent 2, the size below is comma 1, pad 3, key 2, quotes
  // and colon 3, and the blank after the colon 1: 10 bytes.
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
}
void Writer::Close(char close, const char* what) {
  if (has_items_.empty()) {
    Fail(MakeError<EncodeError>(std::string("json: end of ") + what + " without a beginning"));
    return;
  }
  // The depth drops before Newline so that the bracket lines up with the line that opened the
  // container. An empty container gets no line break and stays {} or [].
  --depth_;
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
        // Only the compact layout comes here, as it has no blanks to place. Key and BeforeValue
        // are bypassed, so the comma and has_items_ are handled in place and after_key_ stays
        // false.
        if (!indent_ && (e.kind() == Kind::String || e.kind() == Kind::Number)) {
          // ,"key":"text" or ,"key":literal in one append when nothing needs escaping.
          const std::string& t = e.as_string();
          bool str = e.kind() == Kind::String;
          if (PlainPrefix(k) == k.size() && (str ? PlainPrefix(t) == t.size() : IsNumberLiteral(t))) {
            size_t comma = has_items_.back() ? 1 : 0;
            has_items_.back() = 1;
            size_t q = str ? 1 : 0;
            size_t at = out_.size();
            // The fill supplies the quotes. Key a with the string b takes 0 + 1 + 3 + 1 + 2 = 7
            // bytes; with the literal 12, q is 0 and the size is 6.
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

// The writer's error is dropped along with w; a caller who needs it has to use a Writer directly.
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

}  // namespace tv::json
