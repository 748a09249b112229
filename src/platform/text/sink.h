// Where the text writers put their output: a stream or a function.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/core/error.h"

namespace tv::text {

// Receives one chunk of output; a non-empty Error stops the writer.
using Sink = std::function<Error(std::string_view)>;

// A failed write to the output.
class WriteError final : public ErrorNode {
 public:
  WriteError(std::string detail, int sys_errno) : detail_(std::move(detail)), errno_(sys_errno) {}
  std::string Message() const override { return "write: " + detail_; }
  // The errno seen when the stream failed, or 0 when unknown.
  int sys_errno() const { return errno_; }

 private:
  std::string detail_;
  int errno_;
};

// The destination of a writer. With a stream, Finish() also flushes the
// stream, so errors that the stream only meets when it empties its own
// buffer (a closed pipe, a full disk) are reported too.
class Output {
 public:
  explicit Output(std::ostream& out) : stream_(&out) {}
  explicit Output(Sink sink) : sink_(std::move(sink)) {}

  Error Write(std::string_view chunk);
  Error Finish();

 private:
  std::ostream* stream_ = nullptr;
  Sink sink_;
};

}  // namespace tv::text
