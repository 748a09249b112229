#include "platform/core/fdostream.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace tv {

#ifdef _WIN32
namespace {

// errno for a failed WriteFile. A reader that went away shows up as one of
// three pipe errors, which are EPIPE to everything above.
int ErrnoOfWrite(DWORD code) {
  switch (code) {
    case ERROR_BROKEN_PIPE:         // 109
    case ERROR_NO_DATA:             // 232: the pipe is being closed
    case ERROR_PIPE_NOT_CONNECTED:  // 233
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

}  // namespace
#endif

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
  while (n > 0) {
#ifdef _WIN32
    // Straight to the handle: the C runtime's text mode would add CRs and
    // its error mapping hides which pipe error it was.
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    DWORD w = 0;
    DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (h == INVALID_HANDLE_VALUE || !WriteFile(h, p, chunk, &w, nullptr)) {
      errno_ = h == INVALID_HANDLE_VALUE ? EBADF : ErrnoOfWrite(GetLastError());
      errno = errno_;
      return false;
    }
#else
    ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      errno_ = errno;
      return false;
    }
#endif
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool FdOStreamBuf::FlushBuffer() {
  size_t n = static_cast<size_t>(pptr() - pbase());
  bool ok = WriteAll(pbase(), n);
  setp(buf_.data(), buf_.data() + buf_.size());
  return ok;
}

FdOStreamBuf::int_type FdOStreamBuf::overflow(int_type ch) {
  if (!FlushBuffer()) return traits_type::eof();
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
