// Terminal detection and size on Windows: a console, or the named pipe a
// Cygwin/MSYS terminal hands to native programs.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // GetFileInformationByHandleEx
#endif
#include "platform/term/term.h"

#include <io.h>
#include <windows.h>

#include <string>

#include "platform/term/system.h"

namespace tv::term {
namespace {

using sys::HandleOf;

// Checks the handle type first, so that the name is only asked of a pipe, then narrows the name to
// bytes for IsCygwinPtyPipeName.
bool IsCygwinPty(HANDLE h) {
  if (GetFileType(h) != FILE_TYPE_PIPE) return false;
  // FILE_NAME_INFO ends in a variable-length UTF-16 name.
  alignas(FILE_NAME_INFO) char buf[sizeof(FILE_NAME_INFO) + MAX_PATH * sizeof(WCHAR)];
  if (!GetFileInformationByHandleEx(h, FileNameInfo, buf, sizeof buf)) return false;
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buf);
  // FileNameLength counts bytes and the name has no terminator: a length of 40 means 20
  // characters.
  size_t len = info->FileNameLength / sizeof(WCHAR);
  std::string name;
  name.reserve(len);
  for (size_t i = 0; i < len; ++i) {
    WCHAR c = info->FileName[i];
    // Replacing non-ASCII characters cannot spoil the match, since the parts looked for are plain
    // ASCII.
    name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return IsCygwinPtyPipeName(name);
}

}  // namespace

bool IsTerminal(int fd) {
  if (fd < 0) return false;
  HANDLE h = HandleOf(fd);
  if (!h) return false;
  DWORD mode;
  // GetConsoleMode succeeds only on console handles, so it doubles as the console test; a pipe
  // falls through to the name check.
  if (GetConsoleMode(h, &mode)) return true;
  return IsCygwinPty(h);
}

Size TerminalSize(int fd) {
  constexpr Size kFallback{80, 24};
  if (fd < 0) return kFallback;
  HANDLE h = HandleOf(fd);
  if (!h) return kFallback;
  CONSOLE_SCREEN_BUFFER_INFO info;
  // This query needs a screen buffer handle and fails on a console's input handle, which
  // GetConsoleMode below still accepts.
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
  // The window's edges are inclusive, hence the + 1: Left 0 and Right 119 make 120 columns. The
  // window is measured rather than the buffer, which may hold many more rows of scrollback.
  int cols = info.srWindow.Right - info.srWindow.Left + 1;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (cols <= 0 || rows <= 0) return kFallback;
  return {cols, rows};
}

void* sys::HandleOf(int fd) {
  intptr_t h = _get_osfhandle(fd);
  // The runtime returns -1 for a bad descriptor and -2 for a standard one with no stream attached;
  // both become null, so callers have one value to test.
  if (h == -1 || h == -2) return nullptr;
  return reinterpret_cast<HANDLE>(h);
}

long sys::ReadFd(int fd, char* buf, size_t n) { return _read(fd, buf, static_cast<unsigned>(n)); }
long sys::WriteFd(int fd, const char* buf, size_t n) { return _write(fd, buf, static_cast<unsigned>(n)); }

}  // namespace tv::term
