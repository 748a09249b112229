// A buffered output stream over a file descriptor that remembers why a write
// failed, so the entry point can tell a reader that went away (EPIPE) from
// other failures.
#pragma once

#include <ostream>
#include <streambuf>
#include <vector>

namespace tv {

class FdOStreamBuf : public std::streambuf {
 public:
  FdOStreamBuf(int fd, size_t capacity);
  ~FdOStreamBuf() override;
  int last_errno() const { return errno_; }
  int fd() const { return fd_; }

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool WriteAll(const char* p, size_t n);
  bool FlushBuffer();
  int fd_;
  std::vector<char> buf_;
  int errno_ = 0;
};

// A negative fd makes a stream whose every write fails with EBADF.
class FdOStream : public std::ostream {
 public:
  explicit FdOStream(int fd, size_t capacity = 64 * 1024) : std::ostream(nullptr), buf_(fd, capacity) {
    rdbuf(&buf_);
  }
  // errno of the first failed write, else 0.
  int last_errno() const { return buf_.last_errno(); }
  int fd() const { return buf_.fd(); }

 private:
  FdOStreamBuf buf_;
};

}  // namespace tv
