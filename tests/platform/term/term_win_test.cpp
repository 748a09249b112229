// What counts as a terminal on Windows: a console, or the named pipe an
// MSYS or Cygwin terminal (mintty) hands a native program.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "platform/term/term.h"

namespace tv::term {
namespace {

int FdOf(HANDLE h, int flags) {
  if (h == INVALID_HANDLE_VALUE) return -1;
  return _open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
}

// A named pipe with both ends open; the client end as a descriptor, as a
// program started by mintty sees its standard input.
class NamedPipe {
 public:
  explicit NamedPipe(const std::wstring& name) {
    std::wstring path = L"\\\\.\\pipe\\" + name;
    server_ = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                               nullptr);
    if (server_ == INVALID_HANDLE_VALUE) return;
    fd_ = FdOf(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), _O_RDONLY);
  }
  ~NamedPipe() {
    if (fd_ >= 0) _close(fd_);
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
  }
  int fd() const { return fd_; }

 private:
  HANDLE server_ = INVALID_HANDLE_VALUE;
  int fd_ = -1;
};

// The console's input buffer.
class Console {
 public:
  Console() {
    fd_ = FdOf(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr),
               _O_RDONLY);
  }
  ~Console() {
    if (fd_ >= 0) _close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

std::wstring Unique(const std::wstring& pattern) {
  return pattern + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
}

TEST(TermWindows, MsysAndCygwinPipesAreTerminals) {
  struct Case {
    const char* name;
    std::wstring pipe;
    bool want;
  } cases[] = {
      {"msys pty", Unique(L"msys-dd50a72ab4668b33-pty0-from-master"), true},
      {"cygwin pty", Unique(L"cygwin-e022582115c10879-pty4-from-master"), true},
      {"other named pipe", Unique(L"tv-test-pipe"), false},
      {"msys pipe that is no pty", Unique(L"msys-dd50a72ab4668b33-pipe"), false},
  };
  for (const auto& c : cases) {
    NamedPipe p(c.pipe);
    ASSERT_GE(p.fd(), 0) << c.name;
    EXPECT_EQ(IsTerminal(p.fd()), c.want) << c.name;
    FdIStream in(p.fd());
    EXPECT_EQ(IsInteractiveInput(in), c.want) << c.name;
    // A pipe has no window: the usual size.
    EXPECT_EQ(TerminalSize(p.fd()).columns, 80) << c.name;
  }
}

TEST(TermWindows, ConsoleIsATerminal) {
  Console con;
  if (con.fd() < 0) {
    // wine gives programs without a terminal no console to open.
    if (AllocConsole()) {
      Console again;
      ASSERT_GE(again.fd(), 0);
      EXPECT_TRUE(IsTerminal(again.fd()));
      FdIStream in(again.fd());
      EXPECT_TRUE(IsInteractiveInput(in));
      FreeConsole();
      return;
    }
    GTEST_SKIP() << "no console available: " << GetLastError();
  }
  EXPECT_TRUE(IsTerminal(con.fd()));
  FdIStream in(con.fd());
  EXPECT_TRUE(IsInteractiveInput(in));
}

TEST(TermWindows, AnonymousPipeAndNulAreNot) {
  int fds[2];
  ASSERT_EQ(_pipe(fds, 4096, _O_BINARY), 0);
  int nul = _open("NUL", _O_RDONLY);
  ASSERT_GE(nul, 0);
  EXPECT_FALSE(IsTerminal(fds[0]));
  EXPECT_FALSE(IsTerminal(fds[1]));
  EXPECT_FALSE(IsTerminal(nul));
  FdIStream over_pipe(fds[0]);
  EXPECT_FALSE(IsInteractiveInput(over_pipe));
  _close(fds[0]);
  _close(fds[1]);
  _close(nul);
}

}  // namespace
}  // namespace tv::term
#endif
