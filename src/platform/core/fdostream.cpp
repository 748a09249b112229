/*
 * Collects output in one fixed buffer and passes it to the descriptor when the buffer is full, on
 * a flush, and at destruction. Every route ends in WriteAll, which stores the first failure; from
 * then on each write fails at once without reaching the system.
 */
#include "platform/core/fdostream.h"

#include <cerrno>
#include <cstring>

#include "platform/core/fdostream_system.h"

namespace tv {

FdOStreamBuf::FdOStreamBuf(int fd, size_t capacity) : fd_(fd), buf_(capacity) {
  setp(buf_.data(), buf_.data() + buf_.size());
}

FdOStreamBuf::~FdOStreamBuf() { FlushBuffer(); }

bool FdOStreamBuf::WriteAll(const char* p, size_t n) {
  if (errno_) return false;
  if (fd_ < 0) {
    // A stream over no descriptor: standard output was closed at start-up.
    errno_ = EBADF;
    return false;
  }
  // One call may take only part of the data: if 4 of 10 bytes are accepted, p moves on by 4 and 6
  // remain.
  while (n > 0) {
    long w = sys::WriteSome(fd_, p, n);
    if (w < 0) {
      errno_ = errno;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool FdOStreamBuf::FlushBuffer() {
  size_t n = static_cast<size_t>(pptr() - pbase());
  bool ok = WriteAll(pbase(), n);
  // The buffer is emptied even after a failure: the unwritten bytes are dropped, since WriteAll
  // would refuse a retry anyway.
  setp(buf_.data(), buf_.data() + buf_.size());
  return ok;
}

FdOStreamBuf::int_type FdOStreamBuf::overflow(int_type ch) {
  if (!FlushBuffer()) return traits_type::eof();
  // An eof argument only asks for a flush, so nothing is stored and not_eof turns it into a
  // success value.
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

std::streamsize FdOStreamBuf::xsputn(const char* s, std::streamsize n) {
  size_t room = static_cast<size_t>(epptr() - pptr());
  if (static_cast<size_t>(n) <= room) {
    std::memcpy(pptr(), s, static_cast<size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  // Large writes go straight through after what is buffered.
  if (!FlushBuffer() || !WriteAll(s, static_cast<size_t>(n))) return 0;
  return n;
}

int FdOStreamBuf::sync() { return FlushBuffer() ? 0 : -1; }

}  // namespace tv
