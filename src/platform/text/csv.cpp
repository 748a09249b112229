/*
 * Turns records into CSV text and hands it on in chunks. Each Write passes its fields through
 * Field, which adds quotes where needed and feeds Put and PutByte; these fill one shared buffer
 * that Drain empties whenever it is full. The first error is kept in err_ and stops further
 * output. The tail of the data stays in the buffer until Flush, so the caller has to end with that
 * call.
 */
#include "platform/text/csv.h"

#include <algorithm>

#include "platform/core/strings.h"
#include "platform/text/bytes.h"

namespace tv::text {
namespace {

bool IsUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// A ',', '"', '\r' or '\n' anywhere in s.
bool HasSeparator(std::string_view s) {
  // Tests eight bytes at a time while a whole word is left: a 20-byte field takes two words, then
  // four single bytes.
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x = bytes::Load(s.data() + i);
    if (bytes::Has(x, ',') | bytes::Has(x, '"') | bytes::Has(x, '\r') | bytes::Has(x, '\n')) return true;
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

}  // namespace

bool CsvFieldNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (HasSeparator(field)) return true;
  unsigned char c0 = static_cast<unsigned char>(field[0]);
  if (c0 < 0x80) return c0 == ' ' || (c0 >= '\t' && c0 <= '\r');
  Rune r = DecodeRune(field, 0);
  return r.valid && IsUnicodeSpace(r.cp);
}

CsvWriter::CsvWriter(std::ostream& out) : out_(out) { buf_.reserve(kBufferSize); }
CsvWriter::CsvWriter(Sink sink) : out_(std::move(sink)) { buf_.reserve(kBufferSize); }

void CsvWriter::Drain() {
  if (!err_ && !buf_.empty()) err_ = out_.Write(buf_);
  buf_.clear();
}

void CsvWriter::Put(std::string_view s) {
  while (!s.empty()) {
    if (err_) return;
    // Drain runs the moment the buffer reaches kBufferSize, so there is room for at least one byte
    // here and the loop advances.
    size_t n = std::min(s.size(), kBufferSize - buf_.size());
    buf_.append(s.data(), n);
    s.remove_prefix(n);
    if (buf_.size() == kBufferSize) Drain();
  }
}

void CsvWriter::PutByte(char c) {
  if (err_) return;
  buf_.push_back(c);
  if (buf_.size() == kBufferSize) Drain();
}

void CsvWriter::Field(std::string_view f) {
  if (!CsvFieldNeedsQuotes(f)) {
    Put(f);
    return;
  }
  PutByte('"');
  size_t start = 0;
  // For a"b the pieces are a", then the second quote, then b, all between the outer quotes.
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '"') continue;
    Put(f.substr(start, i + 1 - start));  // through the quote
    PutByte('"');                         // and its double
    start = i + 1;
  }
  Put(f.substr(start));
  PutByte('"');
}

Error CsvWriter::Write(std::span<const std::string> record) {
  for (size_t i = 0; i < record.size() && !err_; ++i) {
    if (i) PutByte(',');
    Field(record[i]);
  }
  PutByte('\n');
  return err_;
}

Error CsvWriter::Write(std::span<const std::string_view> record) {
  for (size_t i = 0; i < record.size() && !err_; ++i) {
    if (i) PutByte(',');
    Field(record[i]);
  }
  PutByte('\n');
  return err_;
}

Error CsvWriter::Flush() {
  Drain();
  if (!err_) err_ = out_.Finish();
  return err_;
}

}  // namespace tv::text
