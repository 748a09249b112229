#include "platform/term/term.h"

#include "platform/core/fdostream.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // GetFileInformationByHandleEx
#endif
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#if defined(__GLIBCXX__)
#include <ext/stdio_filebuf.h>
#include <ext/stdio_sync_filebuf.h>
#endif

namespace tv::term {
namespace {

// std::cin's own buffer as set up at start-up, so that std::cin is only
// taken for fd 0 while nobody has swapped its buffer.
std::streambuf* const kStdinBuf = std::cin.rdbuf();

#ifdef _WIN32
HANDLE HandleOf(int fd) {
  intptr_t h = _get_osfhandle(fd);
  if (h == -1 || h == -2) return nullptr;
  return reinterpret_cast<HANDLE>(h);
}

bool IsCygwinPty(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_PIPE) return false;
  // FILE_NAME_INFO ends in a variable-length UTF-16 name.
  alignas(FILE_NAME_INFO) char buf[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR)];
  if (!GetFileInformationByHandleEx(h, FileNameInfo, buf, sizeof buf)) return false;
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buf);
  size_t len = info->FileNameLength / sizeof(WCHAR);
  std::string name;
  name.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    WCHAR c = info->FileName[i];
    name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return IsCygwinPtyPipeName(name);
}
#endif

}  // namespace

bool IsTerminal(int fd) {
  if (fd < 0) return false;
#ifdef _WIN32
  HANDLE h = HandleOf(fd);
  if (!h) return false;
  DWORD mode;
  if (GetConsoleMode(h, &mode)) return true;
  return IsCygwinPty(h);
#else
  return isatty(fd) == 1;
#endif
}

Size TerminalSize(int fd) {
  constexpr Size kFallback{80, 24};
  if (fd < 0) return kFallback;
#ifdef _WIN32
  HANDLE h = HandleOf(fd);
  if (!h) return kFallback;
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool got = GetConsoleScreenBufferInfo(h, &info);
  DWORD mode;
  if (!got && GetConsoleMode(h, &mode)) {
    // The console's input (output redirected): the window is the active
    // screen buffer's.
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
      got = GetConsoleScreenBufferInfo(out, &info);
      CloseHandle(out);
    }
  }
  if (!got) return kFallback;
  int cols = info.srWindow.Right - info.srWindow.Left + 1;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (cols <= 0 || rows <= 0) return kFallback;
  return {cols, rows};
#else
  struct winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return kFallback;
  return {ws.ws_col, ws.ws_row};
#endif
}

std::optional<int> StreamFd(const std::istream& in) {
  std::streambuf* buf = in.rdbuf();
  if (!buf) return std::nullopt;
  if (auto* fb = dynamic_cast<FdStreamBuf*>(buf)) return fb->fd();
#if defined(__GLIBCXX__)
  // The buffers std::cin uses with and without sync_with_stdio.
  if (auto* sb = dynamic_cast<__gnu_cxx::stdio_sync_filebuf<char>*>(buf)) {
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
    size_t pty = rest.find("-pty");
    // The installation key before "-pty" is never empty.
    return pty != std::string_view::npos && pty > 0;
  }
  return false;
}

FdStreamBuf::int_type FdStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
#ifdef _WIN32
    int n = _read(fd_, buf_, sizeof buf_);
#else
    ssize_t n = ::read(fd_, buf_, sizeof buf_);
#endif
    if (n > 0) {
      setg(buf_, buf_, buf_ + n);
      return traits_type::to_int_type(*gptr());
    }
    if (n < 0 && errno == EINTR) continue;
    return traits_type::eof();
  }
}

}  // namespace tv::term
