#include "platform/text/sink.h"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace tv::text {
namespace {

Error StreamFailure() {
  int e = errno;
  return MakeError<WriteError>(e ? std::strerror(e) : "output stream failed", e);
}

}  // namespace

Error Output::Write(std::string_view chunk) {
  if (!stream_) return sink_ ? sink_(chunk) : Error{};
  if (!*stream_) return MakeError<WriteError>("output stream is in a failed state", 0);
  // errno is only a hint (streams do not promise to set it): clear it so a
  // stale value is never reported.
  errno = 0;
  stream_->write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  return *stream_ ? Error{} : StreamFailure();
}

Error Output::Finish() {
  if (!stream_) return Error{};
  if (!*stream_) return MakeError<WriteError>("output stream is in a failed state", 0);
  errno = 0;
  stream_->flush();
  return *stream_ ? Error{} : StreamFailure();
}

}  // namespace tv::text
