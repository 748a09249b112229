// The reader's tokens: white space, literals, numbers, strings and the
// steps into and out of containers.
#include "platform/json/reader.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/strings.h"
#include "platform/json/feed.h"
#include "platform/json/internal.h"

namespace tv::json {

using namespace internal;

namespace internal {
Error EndOfInput() { return MakeError<DecodeError>("unexpected end of JSON input"); }
}  // namespace internal

namespace {
// A byte as it is shown in messages: 'x', '\n', '\x01'.
std::string DescribeChar(char c) {
  std::string q = "'";
  switch (c) {
    case '\'': q += "\\'"; break;
    case '\n': q += "\\n"; break;
    case '\r': q += "\\r"; break;
    case '\t': q += "\\t"; break;
    default:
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
    std::string_view more = feed_->WaitBeyond(s_.size(), std::min(pos_, pin_), &shift);
    bool closed = more.size() <= s_.size() - shift;
    base_ += shift;
    pos_ -= shift;
    if (pin_ != SIZE_MAX) pin_ -= shift;
    s_ = more;
    if (closed) feed_ = nullptr;
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  }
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

// pos_ is at the literal's first letter, which matches.
Error Reader::ReadLiteral(std::string_view word) {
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
    // Fast scan of plain bytes, a word at a time.
    if constexpr (kLittle) {
      const char* end = s_.data() + n;
      for (;;) {
        uint64_t x = Load8(s_.data() + pos_, end);
        uint64_t m = HasControlOrHigh(x) | HasByte(x, '"') | HasByte(x, '\\');
        if (m) {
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

// Enters a container that starts with `open`.
Error Reader::Open(char open) {
  SkipSpace();
  if (pos_ >= s_.size()) return MakeError<DecodeError>("unexpected end of JSON input");
  if (s_[pos_] != open) return SyntaxError("looking for beginning of value");
  if (++depth_ > kMaxDepth) return MakeError<DecodeError>("exceeded max depth");
  ++pos_;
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
  if (!NextEntry('}', "after object key:value pair", err)) return false;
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

Error Reader::BeginArray() { return Open('['); }

bool Reader::NextElement(Error& err) {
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

}  // namespace tv::json
