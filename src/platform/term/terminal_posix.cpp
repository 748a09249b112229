// The terminal session on POSIX systems: termios raw mode, signal handlers
// that restore the terminal, a self-pipe for wake-ups and resizes.
#include "platform/term/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/term/system.h"

namespace tv::term {
namespace {

// The one session that signal handlers and exit hooks restore. Written
// before `active` is set and read only while it is set.
struct Slot {
  volatile sig_atomic_t active = 0;
  char undo[64];
  size_t undo_len = 0;
  int in_fd = -1;
  int out_fd = -1;
  struct termios tio;
  int wake_fd = -1;
  struct sigaction old_int, old_term, old_hup, old_winch;
};
Slot g_slot;

void OnFatalSignal(int sig) {
  int saved = errno;
  sys::RestoreSaved();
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

}  // namespace

struct Terminal::SystemState {
  // Self-pipe: the read end wakes Fill, the write end takes 'i' from
  // Interrupt and 'w' from the SIGWINCH handler.
  int wake[2] = {-1, -1};
};

void sys::RestoreSaved() {
  if (!g_slot.active) return;
  g_slot.active = 0;
  if (g_slot.undo_len) {
    ssize_t r = write(g_slot.out_fd, g_slot.undo, g_slot.undo_len);
    (void)r;
  }
  tcsetattr(g_slot.in_fd, TCSANOW, &g_slot.tio);
}

Terminal::Terminal(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), sys_(std::make_unique<SystemState>()) {
  if (pipe(sys_->wake) == 0) {
    for (int fd : sys_->wake) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
}

Terminal::~Terminal() {
  Restore();
  for (int fd : sys_->wake) {
    if (fd >= 0) close(fd);
  }
}

Error Terminal::EnterRaw(std::string_view undo) {
  std::memcpy(g_slot.undo, undo.data(), undo.size());
  g_slot.undo_len = undo.size();
  struct termios tio;
  if (tcgetattr(in_fd_, &tio) != 0) return NewError(std::string("read terminal mode: ") + std::strerror(errno));
  g_slot.in_fd = in_fd_;
  g_slot.out_fd = out_fd_;
  g_slot.tio = tio;
  g_slot.wake_fd = sys_->wake[1];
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
    sys::RestoreSaved();
    LeaveRaw();
    return NewError(std::string("set terminal mode: ") + std::strerror(e));
  }
  return Error();
}

void Terminal::LeaveRaw() {
  sigaction(SIGINT, &g_slot.old_int, nullptr);
  sigaction(SIGTERM, &g_slot.old_term, nullptr);
  sigaction(SIGHUP, &g_slot.old_hup, nullptr);
  sigaction(SIGWINCH, &g_slot.old_winch, nullptr);
  g_slot.wake_fd = -1;
}

Error Terminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return NewError(std::string("write terminal: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

void Terminal::Interrupt() {
  if (sys_->wake[1] >= 0) {
    ssize_t r = ::write(sys_->wake[1], "i", 1);
    (void)r;
  }
}

// Returns false with `ev` set when something other than bytes (or nothing
// within the wait) happened.
bool Terminal::Fill(int timeout_ms, Event& ev) {
  ev.kind = Event::Kind::Timeout;
  struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {sys_->wake[0], POLLIN, 0}};
  int r = poll(fds, sys_->wake[0] >= 0 ? 2 : 1, timeout_ms);
  if (r < 0) {
    if (errno == EINTR) return true;
    ev.kind = Event::Kind::Eof;
    return false;
  }
  if (r == 0) return true;
  if (sys_->wake[0] >= 0 && (fds[1].revents & POLLIN)) {
    char buf[64];
    ssize_t n = ::read(sys_->wake[0], buf, sizeof buf);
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
}

}  // namespace tv::term
