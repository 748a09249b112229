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
      // Shown in hex, as in '\xe9'. The casts matter: where char is signed, a byte from 0x80 up
      // would be negative and print as more than two digits.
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

void Reader::SkipSpaceSlow() {
  for (;;) {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    // The loop goes round again because a fed piece may itself be all white space. Keeping from
    // pos_ on lets the feed drop what was read before, unless it is pinned.
    if (pos_ < s_.size() || !feed_) return;
    size_t keep = pos_;
    if (!More(keep)) return;
  }
}

// A token that runs to the end of the fed text so far is read again once
// more has come, from where it started: pieces split text anywhere.
bool Reader::More(size_t& keep) {
  if (!feed_) return false;
  const size_t had = s_.size();
  size_t shift = 0;
  // Text is kept from the earlier of keep and pin_; shift is how far the front of the window has
  // moved, and the positions are lowered by it. With 10 bytes in view and a shift of 8, pos_ 10
  // becomes 2, and a returned window of 5 bytes holds 3 new ones.
  std::string_view more = feed_->WaitBeyond(had, std::min(keep, pin_), &shift);
  bool closed = more.size() <= had - shift;
  base_ += shift;
  pos_ -= shift;
  keep -= shift;
  // SIZE_MAX means that nothing is pinned; shifting it would turn it into a position.
  if (pin_ != SIZE_MAX) pin_ -= shift;
  s_ = more;
  // No growth means the text is over. From here on the reader works as it does on whole text, and
  // loops that wait while feed_ is set come to an end.
  if (closed) feed_ = nullptr;
  return s_.size() > had - shift;
}

// Callers still check bounds afterwards, since the text may end early. The call can also move the
// window and pos_ with it, so positions and sizes taken before it are stale.
void Reader::Ensure(size_t ahead) {
  size_t keep = pos_;
  while (feed_ && s_.size() - pos_ < ahead) More(keep);
}

bool Reader::AtEnd() {
  SkipSpace();
  return pos_ >= s_.size();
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

// Names the byte at pos_, so callers move pos_ onto the offending byte first.
Error Reader::SyntaxError(std::string_view what) const {
  if (pos_ >= s_.size()) return MakeError<DecodeError>("unexpected end of JSON input");
  return MakeError<DecodeError>("invalid character " + DescribeChar(s_[pos_]) + " " + std::string(what));
}

// json_kind takes the names PeekName gives. Two of those stand for no value at all, and they
// become end or syntax errors rather than a type mismatch.
Error Reader::TypeError(std::string_view json_kind, std::string_view target) const {
  if (json_kind == "end of input") return MakeError<DecodeError>("unexpected end of JSON input");
  if (json_kind == "invalid value") return SyntaxError("looking for beginning of value");
  return MakeError<DecodeError>("cannot decode " + std::string(json_kind) + " into " + std::string(target));
}

// pos_ is at the literal's first letter, which matches.
Error Reader::ReadLiteral(std::string_view word) {
  // Has to come before any position is worked out, since waiting can shift the window. What
  // follows the word is not checked: "nullx" reads as null and leaves the x for the caller's next
  // step to reject.
  Ensure(word.size());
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

namespace {
bool NumberByte(char c) { return IsDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }
}  // namespace

Error Reader::ReadNumber(std::string_view& out) {
  SkipSpace();
  size_t start = pos_;
  // A number has no end mark: on a feed, the byte after it must be in view
  // (or the text over) before it is known where it ends.
  if (feed_) {
    size_t i = start;
    for (;;) {
      while (i < s_.size() && NumberByte(s_[i])) ++i;
      if (i < s_.size() || !feed_) break;
      size_t keep = start;
      // During the wait i is held as an offset from the number's start, because More may shift the
      // window; adding the new start turns it back into a position.
      i -= start;
      More(keep);
      start = keep;
      i += start;
    }
    pos_ = start;
  }
  const size_t n = s_.size();
  auto digit = [&](size_t i) { return i < n && s_[i] >= '0' && s_[i] <= '9'; };
  size_t i = pos_;
  if (i < n && s_[i] == '-') ++i;
  if (!digit(i)) {
    pos_ = i;
    return SyntaxError(i == start ? "looking for beginning of value" : "in numeric literal");
  }
  // A leading zero ends the integer part: "012" yields "0" and leaves "12", which the caller then
  // meets where a separator or the end should be.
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

namespace {
// The longest a special part of a string can be: an escaped surrogate pair.
constexpr size_t kLongestEscape = 12;
constexpr size_t kLongestRune = 4;
}  // namespace

// Appends to out without clearing it, so callers hand in an empty string. Plain stretches are
// copied in one go; the loop stops only for quotes, control bytes, non-ASCII bytes and escapes.
Error Reader::ReadStringInto(std::string& out) {
  // pos_ is at the opening quote.
  ++pos_;
  size_t start = pos_;  // text from here to pos_ is plain and not yet in out
  for (;;) {
    pos_ += PlainLength(s_.data() + pos_, s_.data() + s_.size());
    if (pos_ >= s_.size()) {
      // Copied out before More, which may drop everything up to pos_; start then serves as the
      // keep position and follows the window.
      out.append(s_.data() + start, pos_ - start);
      start = pos_;
      if (More(start)) continue;
      return EndOfInput();
    }
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (c == '"') {
      out.append(s_.data() + start, pos_ - start);
      ++pos_;
      return {};
    }
    if (c < 0x20) return SyntaxError("in string literal");
    // A character or escape cut by the end of a piece would look broken: half a two-byte character
    // would become U+FFFD, and the first half of a surrogate pair would seem to stand alone. The
    // plain text is copied out first because Ensure may shift the window away from under start.
    if (feed_ && s_.size() - pos_ < (c == '\\' ? kLongestEscape : kLongestRune)) {
      out.append(s_.data() + start, pos_ - start);
      Ensure(c == '\\' ? kLongestEscape : kLongestRune);
      start = pos_;
    }
    const size_t n = s_.size();
    if (c >= 0x80) {
      Rune r = DecodeRune(s_, pos_);
      if (r.valid) {
        pos_ += r.len;
        continue;
      }
      out.append(s_.data() + start, pos_ - start);
      out += "\xef\xbf\xbd";
      // Only one byte is replaced, so decoding resumes at the very next one and a good character
      // after it is not swallowed.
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

// As ReadStringInto, with the same errors, keeping nothing: escapes are only
// checked, and invalid UTF-8 is no error.
Error Reader::SkipString() {
  ++pos_;
  for (;;) {
    pos_ += PlainLength(s_.data() + pos_, s_.data() + s_.size());
    if (pos_ >= s_.size()) {
      size_t keep = pos_;
      if (More(keep)) continue;
      return EndOfInput();
    }
    unsigned char c = static_cast<unsigned char>(s_[pos_]);
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c < 0x20) return SyntaxError("in string literal");
    if (c >= 0x80) {
      ++pos_;
      continue;
    }
    Ensure(kLongestEscape);
    const size_t n = s_.size();
    if (pos_ + 1 >= n) return EndOfInput();
    char e = s_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': {
        size_t k = 0;
        while (k < 4 && pos_ + k < n && HexVal(s_[pos_ + k]) >= 0) ++k;
        pos_ += k;
        if (k < 4) {
          while (pos_ < n && HexVal(s_[pos_]) >= 0) ++pos_;
          return SyntaxError("in \\u hexadecimal character escape");
        }
        // A surrogate pair's second half is an escape of its own here.
        break;
      }
      default:
        pos_ -= 1;
        return SyntaxError("in string escape code");
    }
  }
}

Error Reader::ReadString(std::string& out) {
  SkipSpace();
  if (pos_ >= s_.size()) return MakeError<DecodeError>("unexpected end of JSON input");
  if (s_[pos_] != '"') return SyntaxError("looking for beginning of value");
  // Cleared only once a string is sure to start; on another kind of value out keeps its content.
  out.clear();
  return ReadStringInto(out);
}

// Enters a container that starts with `open`.
Error Reader::Open(char open) {
  SkipSpace();
  if (pos_ >= s_.size()) return MakeError<DecodeError>("unexpected end of JSON input");
  if (s_[pos_] != open) return SyntaxError("looking for beginning of value");
  // depth_ and first_ grow together here and shrink together in NextEntry. 1000 open containers
  // pass, the next one is refused.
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
  // Tested before the comma, so [] and [1] both end here. A true result below does not promise an
  // entry: after a comma the text may end or close, and callers check for that.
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
  // Catches a trailing comma too: in {"a":1,} NextEntry has stepped over the comma and the '}'
  // stands here.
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
  // The caller must read or skip the value before the next call, or NextEntry finds it where the
  // comma belongs.
  ++pos_;
  return true;
}

Error Reader::BeginArray() { return Open('['); }

bool Reader::NextElement(Error& err) {
  // Taken before NextEntry clears the flag. It tells that a comma was stepped over, so a ']' in
  // view afterwards is a trailing comma, as in [1,], and not the end of the array.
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
