// CSV records: fields separated by ',', each record ended by '\n'.
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "platform/text/sink.h"

namespace tv::text {

// A field is quoted when it contains ',', '"', '\r' or '\n', when it starts
// with white space, or when it is exactly "\." (which some importers read
// as end of data). Inside quotes '"' is doubled; line breaks are kept.
// An empty field is never quoted.
bool CsvFieldNeedsQuotes(std::string_view field);

class CsvWriter {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  explicit CsvWriter(std::ostream& out);
  explicit CsvWriter(Sink sink);
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  // Buffers one record. Returns the first write error met so far; after an
  // error nothing more is written.
  Error Write(std::span<const std::string> record);
  Error Write(std::span<const std::string_view> record);
  Error Write(std::initializer_list<std::string_view> record) {
    return Write(std::span<const std::string_view>(record.begin(), record.size()));
  }

  // Writes out the buffer; returns the first write error, if any.
  Error Flush();
  const Error& error() const { return err_; }

 private:
  void Field(std::string_view f);
  void Put(std::string_view s);
  void PutByte(char c);
  void Drain();

  Output out_;
  std::string buf_;
  Error err_;
};

}  // namespace tv::text
