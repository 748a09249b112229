#include "platform/term/terminal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "platform/core/strings.h"

namespace tv::term {
namespace {

// The one session that signal handlers and exit hooks restore. Written
// before `active` is set and read only while it is set.
struct Slot {
  volatile sig_atomic_t active = 0;
  char undo[64];
  size_t undo_len = 0;
#ifdef _WIN32
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  DWORD in_mode = 0;
  DWORD out_mode = 0;
  UINT out_cp = 0;
#else
  int in_fd = -1;
  int out_fd = -1;
  struct termios tio;
  int wake_fd = -1;
  struct sigaction old_int, old_term, old_hup, old_winch;
#endif
};
Slot g_slot;
std::atomic<bool> g_claimed{false};

// Undoes the terminal state with async-signal-safe calls only.
void RestoreSlot() {
  if (!g_slot.active) return;
  g_slot.active = 0;
#ifdef _WIN32
  DWORD n;
  if (g_slot.undo_len) WriteFile(g_slot.out, g_slot.undo, static_cast<DWORD>(g_slot.undo_len), &n, nullptr);
  SetConsoleMode(g_slot.in, g_slot.in_mode);
  if (g_slot.out_mode) SetConsoleMode(g_slot.out, g_slot.out_mode);
  if (g_slot.out_cp) SetConsoleOutputCP(g_slot.out_cp);
#else
  if (g_slot.undo_len) {
    ssize_t r = write(g_slot.out_fd, g_slot.undo, g_slot.undo_len);
    (void)r;
  }
  tcsetattr(g_slot.in_fd, TCSANOW, &g_slot.tio);
#endif
}

std::terminate_handler g_prev_terminate = nullptr;

void OnTerminate() {
  RestoreSlot();
  if (g_prev_terminate) g_prev_terminate();
  std::abort();
}

void InstallExitHooks() {
  static bool done = false;
  if (done) return;
  done = true;
  std::atexit(RestoreSlot);
  g_prev_terminate = std::set_terminate(OnTerminate);
}

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD) {
  RestoreSlot();
  return FALSE;  // let the default handling end the process
}

HANDLE HandleOf(int fd) {
  intptr_t h = _get_osfhandle(fd);
  if (h == -1 || h == -2) return nullptr;
  return reinterpret_cast<HANDLE>(h);
}
#else
void OnFatalSignal(int sig) {
  int saved = errno;
  RestoreSlot();
  // Hand the signal to whoever had it before (by default: end the process).
  struct sigaction* old = sig == SIGINT ? &g_slot.old_int : sig == SIGTERM ? &g_slot.old_term : &g_slot.old_hup;
  sigaction(sig, old, nullptr);
  raise(sig);
  errno = saved;
}

void OnWinch(int) {
  int saved = errno;
  if (g_slot.wake_fd >= 0) {
    ssize_t r = write(g_slot.wake_fd, "w", 1);
    (void)r;
  }
  errno = saved;
}
#endif

}  // namespace

Terminal::Terminal(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
#ifdef _WIN32
  wake_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
#else
  if (pipe(wake_) == 0) {
    for (int fd : wake_) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
#endif
}

Terminal::~Terminal() {
  Restore();
#ifdef _WIN32
  if (wake_event_) CloseHandle(static_cast<HANDLE>(wake_event_));
#else
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
#endif
}

Error Terminal::Enter(const TerminalOptions& opts) {
  if (active_) return Error();
  if (!IsTerminal(in_fd_)) return NewError("input is not a terminal");
  bool expected = false;
  if (!g_claimed.compare_exchange_strong(expected, true)) return NewError("terminal already in use");
  InstallExitHooks();

  std::string on, undo;
  if (opts.alt_screen) {
    on += kAltScreenOn;
  }
  if (opts.hide_cursor) {
    on += kCursorHide;
    undo += kCursorShow;
  }
  if (opts.bracketed_paste) {
    on += kPasteOn;
    undo += kPasteOff;
  }
  if (opts.alt_screen) undo += kAltScreenOff;
  std::memcpy(g_slot.undo, undo.data(), undo.size());
  g_slot.undo_len = undo.size();

#ifdef _WIN32
  HANDLE in = HandleOf(in_fd_);
  HANDLE out = HandleOf(out_fd_);
  DWORD in_mode = 0, out_mode = 0;
  if (!in || !GetConsoleMode(in, &in_mode)) {
    g_claimed = false;
    return NewError("input is not a console");
  }
  g_slot.in = in;
  g_slot.out = out;
  g_slot.in_mode = in_mode;
  g_slot.out_mode = (out && GetConsoleMode(out, &out_mode)) ? out_mode : 0;
  g_slot.out_cp = GetConsoleOutputCP();
  // Keys as VT sequences, no echo, no line editing, ctrl+c as a key.
  if (!SetConsoleMode(in, ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_WINDOW_INPUT)) {
    SetConsoleMode(in, ENABLE_WINDOW_INPUT);
  }
  if (g_slot.out_mode) {
    SetConsoleMode(out, out_mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
  SetConsoleOutputCP(CP_UTF8);
  g_slot.active = 1;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  struct termios tio;
  if (tcgetattr(in_fd_, &tio) != 0) {
    g_claimed = false;
    return NewError(std::string("read terminal mode: ") + std::strerror(errno));
  }
  g_slot.in_fd = in_fd_;
  g_slot.out_fd = out_fd_;
  g_slot.tio = tio;
  g_slot.wake_fd = wake_[1];
  struct termios raw = tio;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  struct sigaction sa{};
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  g_slot.active = 1;
  // A signal the process ignores (SIGHUP under nohup) stays ignored.
  auto install = [&](int sig, struct sigaction* old) {
    sigaction(sig, nullptr, old);
    if (old->sa_handler != SIG_IGN) sigaction(sig, &sa, nullptr);
  };
  install(SIGINT, &g_slot.old_int);
  install(SIGTERM, &g_slot.old_term);
  install(SIGHUP, &g_slot.old_hup);
  struct sigaction wa{};
  wa.sa_handler = OnWinch;
  sigemptyset(&wa.sa_mask);
  wa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &wa, &g_slot.old_winch);
  if (tcsetattr(in_fd_, TCSANOW, &raw) != 0) {
    int e = errno;
    active_ = true;
    Restore();
    return NewError(std::string("set terminal mode: ") + std::strerror(e));
  }
#endif
  active_ = true;
  last_size_ = size();
  if (!on.empty()) {
    if (Error err = Write(on)) {
      Restore();
      return err;
    }
  }
  return Error();
}

void Terminal::Restore() {
  if (!active_) return;
  RestoreSlot();
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
#else
  sigaction(SIGINT, &g_slot.old_int, nullptr);
  sigaction(SIGTERM, &g_slot.old_term, nullptr);
  sigaction(SIGHUP, &g_slot.old_hup, nullptr);
  sigaction(SIGWINCH, &g_slot.old_winch, nullptr);
  g_slot.wake_fd = -1;
#endif
  active_ = false;
  g_claimed = false;
}

Error Terminal::Write(std::string_view bytes) {
#ifdef _WIN32
  HANDLE h = HandleOf(out_fd_);
  if (!h) return NewError("write terminal: bad handle");
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) {
      return NewError("write terminal: error " + std::to_string(GetLastError()));
    }
    bytes.remove_prefix(n);
  }
#else
  while (!bytes.empty()) {
    ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return NewError(std::string("write terminal: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
#endif
  return Error();
}

Size Terminal::size() const { return TerminalSize(out_fd_ >= 0 && IsTerminal(out_fd_) ? out_fd_ : in_fd_); }

void Terminal::Interrupt() {
#ifdef _WIN32
  if (wake_event_) SetEvent(static_cast<HANDLE>(wake_event_));
#else
  if (wake_[1] >= 0) {
    ssize_t r = ::write(wake_[1], "i", 1);
    (void)r;
  }
#endif
}

Event Terminal::Read(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (ready_pos_ < ready_.size()) {
      Event ev;
      ev.kind = Event::Kind::Key;
      ev.key = std::move(ready_[ready_pos_++]);
      if (ready_pos_ == ready_.size()) {
        ready_.clear();
        ready_pos_ = 0;
      }
      return ev;
    }
    if (resize_pending_) {
      resize_pending_ = false;
      Event ev;
      ev.kind = Event::Kind::Resize;
      ev.size = size();
      return ev;
    }
    int wait = -1;
    if (timeout_ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left < 0 ? 0 : static_cast<int>(left);
    }
    bool esc_wait = decoder_.Pending() && !decoder_.InPaste();
    if (esc_wait && (wait < 0 || wait > kEscTimeoutMs)) wait = kEscTimeoutMs;
    Event ev;
    if (!Fill(wait, ev)) return ev;  // resize, interrupt or end of input
    if (ready_pos_ < ready_.size()) continue;
    if (ev.kind == Event::Kind::Timeout) {
      if (esc_wait) {
        ready_ = decoder_.Flush();
        ready_pos_ = 0;
        if (!ready_.empty()) continue;
      }
      if (timeout_ms >= 0 && Clock::now() >= deadline) return ev;
    }
  }
}

// Returns false with `ev` set when something other than bytes (or nothing
// within the wait) happened.
bool Terminal::Fill(int timeout_ms, Event& ev) {
  ev.kind = Event::Kind::Timeout;
#ifdef _WIN32
  HANDLE in = HandleOf(in_fd_);
  if (!in) {
    ev.kind = Event::Kind::Eof;
    return false;
  }
  HANDLE handles[2] = {in, static_cast<HANDLE>(wake_event_)};
  DWORD r = WaitForMultipleObjects(wake_event_ ? 2 : 1, handles, FALSE,
                                   timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  if (r == WAIT_TIMEOUT) return true;
  if (r == WAIT_OBJECT_0 + 1) {
    ev.kind = Event::Kind::Interrupt;
    return false;
  }
  if (r != WAIT_OBJECT_0) {
    ev.kind = Event::Kind::Eof;
    return false;
  }
  INPUT_RECORD recs[32];
  DWORD n = 0;
  if (!ReadConsoleInputW(in, recs, 32, &n)) {
    ev.kind = Event::Kind::Eof;
    return false;
  }
  std::string bytes;
  bool resized = false;
  for (DWORD k = 0; k < n; ++k) {
    if (recs[k].EventType == WINDOW_BUFFER_SIZE_EVENT) {
      resized = true;
      continue;
    }
    if (recs[k].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& ke = recs[k].Event.KeyEvent;
    if (!ke.bKeyDown) continue;
    std::string one;
    wchar_t wc = ke.uChar.UnicodeChar;
    if (wc != 0) {
      char32_t cp = wc;
      if (wc >= 0xD800 && wc <= 0xDBFF) {
        high_surrogate_ = wc;
        continue;
      }
      if (wc >= 0xDC00 && wc <= 0xDFFF && high_surrogate_) {
        cp = 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) + (wc - 0xDC00);
      }
      high_surrogate_ = 0;
      AppendUTF8(one, cp);
    } else {
      // Consoles without VT input report navigation keys by key code.
      switch (ke.wVirtualKeyCode) {
        case VK_UP: one = "\x1b[A"; break;
        case VK_DOWN: one = "\x1b[B"; break;
        case VK_RIGHT: one = "\x1b[C"; break;
        case VK_LEFT: one = "\x1b[D"; break;
        case VK_HOME: one = "\x1b[H"; break;
        case VK_END: one = "\x1b[F"; break;
        case VK_PRIOR: one = "\x1b[5~"; break;
        case VK_NEXT: one = "\x1b[6~"; break;
        case VK_DELETE: one = "\x1b[3~"; break;
        default: break;
      }
    }
    for (WORD rep = 0; rep < (ke.wRepeatCount ? ke.wRepeatCount : 1); ++rep) bytes += one;
  }
  if (!bytes.empty()) {
    for (Key& k : decoder_.Feed(bytes)) ready_.push_back(std::move(k));
  }
  if (resized) resize_pending_ = true;
  return true;
#else
  struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  int r = poll(fds, wake_[0] >= 0 ? 2 : 1, timeout_ms);
  if (r < 0) {
    if (errno == EINTR) return true;
    ev.kind = Event::Kind::Eof;
    return false;
  }
  if (r == 0) return true;
  if (wake_[0] >= 0 && (fds[1].revents & POLLIN)) {
    char buf[64];
    ssize_t n = ::read(wake_[0], buf, sizeof buf);
    bool interrupted = false, resized = false;
    for (ssize_t k = 0; k < n; ++k) {
      if (buf[k] == 'i') interrupted = true;
      if (buf[k] == 'w') resized = true;
    }
    if (interrupted) {
      ev.kind = Event::Kind::Interrupt;
      return false;
    }
    if (resized) {
      ev.kind = Event::Kind::Resize;
      ev.size = size();
      last_size_ = ev.size;
      return false;
    }
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[4096];
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
      ready_ = decoder_.Flush();
      ready_pos_ = 0;
      if (!ready_.empty()) return true;
      ev.kind = Event::Kind::Eof;
      return false;
    }
    for (Key& k : decoder_.Feed(std::string_view(buf, static_cast<size_t>(n)))) ready_.push_back(std::move(k));
  }
  return true;
#endif
}

PromptFds DefaultPromptFds() {
  if (IsTerminal(2)) return {0, 2};
  return {0, 1};
}

}  // namespace tv::term
