// A terminal the tests play the user on. On Linux a pseudo-terminal pair:
// the program reads and draws on the slave side, the test types into and
// reads from the master side. On Windows the program reads the process's
// console (key events written into its input buffer, as a console delivers
// them) and draws into a pipe the test reads; the suite must run with a
// console (scripts/test-windows.sh gives it one).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace tv::testing {

#ifdef _WIN32
// A named pipe the test reads; the write end as a descriptor. With a name
// like the ones MSYS and Cygwin terminals use, the program takes it for a
// terminal, as under mintty.
class ReadPipe {
 public:
  explicit ReadPipe(bool msys_pty = false) {
    static int serial = 0;
    std::wstring name = std::wstring(L"\\\\.\\pipe\\") + (msys_pty ? L"msys-dd50a72ab4668b33-pty9-to-master-" : L"tv-test-") +
                        std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
    read_ = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 1 << 20, 0, nullptr);
    if (read_ == INVALID_HANDLE_VALUE) return;
    HANDLE w = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (w != INVALID_HANDLE_VALUE) fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(w), _O_BINARY);
  }
  ~ReadPipe() {
    CloseWrite();
    if (read_ != INVALID_HANDLE_VALUE) CloseHandle(read_);
  }
  bool ok() const { return fd_ >= 0; }
  int write_fd() const { return fd_; }
  void CloseWrite() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
  }
  // What arrived, reading until `until` shows up or nothing came for `quiet_ms`.
  std::string Drain(std::string_view until = {}, int quiet_ms = 100) {
    std::string out;
    auto quiet_since = std::chrono::steady_clock::now();
    for (;;) {
      DWORD avail = 0;
      if (!PeekNamedPipe(read_, nullptr, 0, nullptr, &avail, nullptr)) break;
      if (avail == 0) {
        if (std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(quiet_ms)) break;
        Sleep(5);
        continue;
      }
      std::string buf(avail, '\0');
      DWORD n = 0;
      if (!ReadFile(read_, buf.data(), avail, &n, nullptr) || n == 0) break;
      out.append(buf.data(), n);
      quiet_since = std::chrono::steady_clock::now();
      if (!until.empty() && out.find(until) != std::string::npos) break;
    }
    return out;
  }

 private:
  HANDLE read_ = INVALID_HANDLE_VALUE;
  int fd_ = -1;
};

class TestTerminal {
 public:
  TestTerminal() {
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
      if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
      return;
    }
    in_ = in;
    FlushConsoleInputBuffer(in_);
    in_fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(in_), _O_RDONLY | _O_BINARY);
  }
  ~TestTerminal() {
    if (in_fd_ >= 0) _close(in_fd_);  // closes in_ too
  }
  bool ok() const { return in_fd_ >= 0 && out_.ok(); }
  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_.write_fd(); }

  // Key presses for each character of `bytes` (UTF-8), escape sequences
  // included, as a console in virtual-terminal input mode hands them on.
  void Type(std::string_view bytes) {
    std::wstring w(bytes.size(), L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(),
                                static_cast<int>(w.size()));
    ASSERT_EQ(n > 0 || bytes.empty(), true);
    w.resize(static_cast<size_t>(n > 0 ? n : 0));
    std::vector<INPUT_RECORD> recs;
    for (wchar_t c : w) {
      for (BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = down;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.uChar.UnicodeChar = c;
        recs.push_back(r);
      }
    }
    DWORD done = 0;
    ASSERT_TRUE(WriteConsoleInputW(in_, recs.data(), static_cast<DWORD>(recs.size()), &done));
  }
  // A resize notice, as the console sends when its window changes.
  void Resized() {
    INPUT_RECORD r{};
    r.EventType = WINDOW_BUFFER_SIZE_EVENT;
    DWORD done = 0;
    ASSERT_TRUE(WriteConsoleInputW(in_, &r, 1, &done));
  }
  // The console window's columns and rows.
  std::pair<int, int> WindowSize() const {
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    bool got = out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (!got) return {0, 0};
    return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
  }
  std::string Drain(std::string_view until = {}, int quiet_ms = 100) { return out_.Drain(until, quiet_ms); }
  // Line editing, echo and ctrl+c handling on: as before any program changed it.
  bool Cooked() const {
    DWORD mode = 0;
    const DWORD want = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
    return GetConsoleMode(in_, &mode) && (mode & want) == want;
  }

 private:
  HANDLE in_ = INVALID_HANDLE_VALUE;
  int in_fd_ = -1;
  ReadPipe out_;
};
#else
class TestTerminal {
 public:
  TestTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (name) slave_ = open(name, O_RDWR | O_NOCTTY);
  }
  ~TestTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int in_fd() const { return slave_; }
  int out_fd() const { return slave_; }
  int master() const { return master_; }

  void Type(std::string_view s) const {
    ASSERT_EQ(write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  std::string Drain(std::string_view until = {}, int quiet_ms = 100) const {
    std::string out;
    for (;;) {
      struct pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) <= 0) break;
      char buf[4096];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      if (!until.empty() && out.find(until) != std::string::npos) break;
    }
    return out;
  }
  bool Cooked() const {
    struct termios t;
    return tcgetattr(slave_, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON) && (t.c_lflag & ISIG);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};
#endif

}  // namespace tv::testing
