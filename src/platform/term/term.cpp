/*
 * Finds the file descriptor under a C++ stream from the dynamic type of its buffer, so that a
 * terminal test can be asked of a stream. A stream whose buffer is of no recognised type yields no
 * descriptor and so counts as not a terminal. The matching of Cygwin and MSYS pipe names here is
 * plain string work, and FdStreamBuf is refilled through the system half's ReadFd.
 */
#include "platform/term/term.h"

#include "platform/core/fdostream.h"
#include "platform/term/system.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#if defined(__GLIBCXX__)
#include <ext/stdio_filebuf.h>
#include <ext/stdio_sync_filebuf.h>
#endif

namespace tv::term {
namespace {

// std::cin's own buffer as set up at start-up, so that std::cin is only
// taken for fd 0 while nobody has swapped its buffer.
std::streambuf* const kStdinBuf = std::cin.rdbuf();

}  // namespace

std::optional<int> StreamFd(const std::istream& in) {
  std::streambuf* buf = in.rdbuf();
  if (!buf) return std::nullopt;
  if (auto* fb = dynamic_cast<FdStreamBuf*>(buf)) return fb->fd();
#if defined(__GLIBCXX__)
  // The buffers std::cin uses with and without sync_with_stdio.
  if (auto* sb = dynamic_cast<__gnu_cxx::stdio_sync_filebuf<char>*>(buf)) {
    // The FILE pointer may be null, and fileno must not be given a null one.
    int fd = sb->file() ? fileno(sb->file()) : -1;
    if (fd >= 0) return fd;
    return std::nullopt;
  }
  if (auto* sb = dynamic_cast<__gnu_cxx::stdio_filebuf<char>*>(buf)) {
    int fd = sb->fd();
    if (fd >= 0) return fd;
    return std::nullopt;
  }
#endif
  // Both tests are needed: the same stream object with a swapped buffer no longer reads descriptor
  // 0.
  if (&in == &std::cin && buf == kStdinBuf) return 0;
  return std::nullopt;
}

std::optional<int> StreamFd(const std::ostream& out) {
  std::streambuf* buf = out.rdbuf();
  if (!buf) return std::nullopt;
  if (auto* fb = dynamic_cast<FdOStreamBuf*>(buf)) return fb->fd();
#if defined(__GLIBCXX__)
  if (auto* sb = dynamic_cast<__gnu_cxx::stdio_sync_filebuf<char>*>(buf)) {
    int fd = sb->file() ? fileno(sb->file()) : -1;
    if (fd >= 0) return fd;
  }
#endif
  // Output has no fallback by stream object as input has, so without libstdc++ std::cout yields
  // nothing here.
  return std::nullopt;
}

bool IsTerminalOutput(const std::ostream& out) {
  std::optional<int> fd = StreamFd(out);
  return fd && IsTerminal(*fd);
}

bool IsInteractiveInput(const std::istream& in) {
  std::optional<int> fd = StreamFd(in);
  return fd && IsTerminal(*fd);
}

bool IsCygwinPtyPipeName(std::string_view name) {
  // Some APIs report the pipe with its device path.
  constexpr std::string_view kDevice = "\\Device\\NamedPipe";
  if (name.substr(0, kDevice.size()) == kDevice) name.remove_prefix(kDevice.size());
  for (std::string_view prefix : {std::string_view("\\msys-"), std::string_view("\\cygwin-")}) {
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = name.substr(prefix.size());
    // For "\msys-1a2b-pty0-x" the rest is "1a2b-pty0-x" and the match is at 4, so it passes;
    // "\msys--pty0" matches at 0 and is refused.
    size_t pty = rest.find("-pty");
    // The installation key before "-pty" is never empty.
    return pty != std::string_view::npos && pty > 0;
  }
  return false;
}

FdStreamBuf::int_type FdStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    // One read per refill, however short, so a typed line is handed on without waiting for a full
    // buffer.
    long n = sys::ReadFd(fd_, buf_, sizeof buf_);
    if (n > 0) {
      setg(buf_, buf_, buf_ + n);
      return traits_type::to_int_type(*gptr());
    }
    // Only a read broken off by a signal is retried; other errors end the input just as a count of
    // 0 does.
    if (n < 0 && errno == EINTR) continue;
    return traits_type::eof();
  }
}

}  // namespace tv::term
