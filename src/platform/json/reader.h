// The pull reader over JSON text, whole or fed in pieces (feed.h), and
// parsing into generic values.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/json/value.h"

namespace tv::json {

class TextFeed;

// ---------------------------------------------------------------- reading

enum class Numbers { Literal, Double };

// Containers nested deeper than this are refused ("exceeded max depth"); it
// keeps every recursive walk (reading, writing, destruction) far from the
// stack's end, also in sanitizer builds and on worker threads.
inline constexpr int kMaxDepth = 1000;

class Reader {
 public:
  Reader(std::string_view text, Numbers numbers = Numbers::Literal) : s_(text), numbers_(numbers) {}
  // Reads text as it arrives; the feed must outlive the reader.
  Reader(TextFeed& feed, Numbers numbers = Numbers::Literal) : numbers_(numbers), feed_(&feed) {}

  // The kind of the next value, after white space; Null also at the end of input (check AtEnd).
  Kind Peek() {
    SkipSpace();
    return pos_ < s_.size() ? kKindOfByte[static_cast<unsigned char>(s_[pos_])] : Kind::Null;
  }
  bool AtEnd();
  // Position in the text (for a feed, in its current window).
  size_t offset() const { return pos_; }
  // Text left to read; for a feed, by its announced size where known.
  size_t remaining() const;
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
  // The kind a value starting with a byte has (Raw: none, reads report it).
  static constexpr auto kKindOfByte = [] {
    std::array<Kind, 256> t{};
    t.fill(Kind::Raw);
    t['{'] = Kind::Object;
    t['['] = Kind::Array;
    t['"'] = Kind::String;
    t['t'] = t['f'] = Kind::Bool;
    t['n'] = Kind::Null;
    t['-'] = Kind::Number;
    for (int c = '0'; c <= '9'; ++c) t[c] = Kind::Number;
    return t;
  }();
  Error Open(char open);
  bool NextEntry(char close, std::string_view after_entry, Error& err);
  // Compact text has no white space between tokens: one look decides.
  void SkipSpace() {
    if (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) > ' ') return;
    SkipSpaceSlow();
  }
  void SkipSpaceSlow();
  // Waits for more of the fed text; text from keep on stays, and keep, pos_
  // and pin_ follow the window. False once the text has ended.
  bool More(size_t& keep);
  // At least `ahead` bytes from pos_ on are in view, or the text ends sooner.
  void Ensure(size_t ahead);
  Error ReadStringInto(std::string& out);
  Error SkipString();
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
  std::vector<char> first_;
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

}  // namespace tv::json
