// Terminal detection and size.
#pragma once

#include <istream>
#include <ostream>
#include <optional>
#include <streambuf>
#include <string_view>

namespace tv::term {

// Whether the file descriptor is a terminal. On Windows a console, or the
// named pipe a Cygwin/MSYS terminal hands to native programs.
bool IsTerminal(int fd);

struct Size {
  int columns;
  int rows;
};
// The terminal's size; 80x24 when `fd` is not a terminal or does not say.
Size TerminalSize(int fd);

// The operating-system file behind a stream, when the stream reveals one:
// std::cin (fd 0), streams over an FdStreamBuf, and, with libstdc++, streams
// over its stdio buffers. String and file streams reveal nothing.
std::optional<int> StreamFd(const std::istream& in);

// The same for an output stream: streams over an FdOStreamBuf, and, with
// libstdc++, std::cout and std::cerr over their stdio buffers.
std::optional<int> StreamFd(const std::ostream& out);

// True only when `out` writes to an operating-system file that is a terminal.
bool IsTerminalOutput(const std::ostream& out);

// True only when `in` reads from an operating-system file that is a
// terminal; any other stream (a string, a pipe, a redirected file) is not
// interactive.
bool IsInteractiveInput(const std::istream& in);

// Whether a pipe name is that of a Cygwin or MSYS terminal
// ("\msys-<key>-pty<n>-...", "\cygwin-<key>-pty<n>-..."); such programs
// give native programs a named pipe instead of a console.
bool IsCygwinPtyPipeName(std::string_view name);

// An input buffer reading straight from a file descriptor, which it does not
// close.
class FdStreamBuf : public std::streambuf {
 public:
  explicit FdStreamBuf(int fd) : fd_(fd) {}
  int fd() const { return fd_; }

 protected:
  int_type underflow() override;

 private:
  int fd_;
  char buf_[4096];
};

// An input stream over a file descriptor (not closed by the stream).
class FdIStream : public std::istream {
 public:
  explicit FdIStream(int fd) : std::istream(nullptr), buf_(fd) { rdbuf(&buf_); }
  int fd() const { return buf_.fd(); }

 private:
  FdStreamBuf buf_;
};

}  // namespace tv::term
