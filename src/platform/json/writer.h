// The JSON writer: compact or indented text, appended to a string and
// optionally handed on in pieces.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "platform/json/value.h"

namespace tv::json {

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
  // A key that needs no escaping, such as a record's member name: written
  // without looking at its bytes.
  void KnownKey(std::string_view key);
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

}  // namespace tv::json
