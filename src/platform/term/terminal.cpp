// The portable half of the terminal session; each system's half is in
// terminal_posix.cpp or terminal_windows.cpp.
#include "platform/term/terminal.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>

#include "platform/term/system.h"

namespace tv::term {
namespace {

// Set while a Terminal is in raw mode: the saved state has one slot.
std::atomic<bool> g_claimed{false};

std::terminate_handler g_prev_terminate = nullptr;

// Restores the terminal before the earlier handler runs, so that whatever it prints lands on the
// normal screen. The abort covers a handler that returns, which a terminate handler must not do.
void OnTerminate() {
  sys::RestoreSaved();
  if (g_prev_terminate) g_prev_terminate();
  std::abort();
}

void InstallExitHooks() {
  static bool done = false;
  // Installing twice would save OnTerminate as its own predecessor, and it would then call itself
  // without end.
  if (done) return;
  done = true;
  std::atexit(sys::RestoreSaved);
  g_prev_terminate = std::set_terminate(OnTerminate);
}

}  // namespace

Error Terminal::Enter(const TerminalOptions& opts) {
  if (active_) return Error();
  if (!IsTerminal(in_fd_)) return NewError("input is not a terminal");
  bool expected = false;
  // The claim comes before EnterRaw because that writes the single saved slot, which another
  // session may be using.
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
  // The alternate screen is entered first and left last. With every option set, undo is 6 + 8 + 8
  // = 22 bytes, which must fit the slot's 64-byte array.
  if (opts.alt_screen) undo += kAltScreenOff;
  // The undo bytes are stored before any of `on` is written, so an exit in between can already
  // take it back.
  if (Error err = EnterRaw(undo)) {
    g_claimed = false;
    return err;
  }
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
  // The claim is released last: until LeaveRaw has finished, the slot still belongs to this
  // session.
  sys::RestoreSaved();
  LeaveRaw();
  active_ = false;
  g_claimed = false;
}

Size Terminal::size() const { return TerminalSize(out_fd_ >= 0 && IsTerminal(out_fd_) ? out_fd_ : in_fd_); }

Event Terminal::Read(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so that wake-ups that yield no event use up the same allowance instead of
  // restarting it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    // Queued keys go out one per call, ahead of a pending resize and before any new wait.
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
    // A pending sequence shortens even an endless wait, because a lone Esc can only be told from
    // the start of a longer sequence by the silence after it.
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
      // Timeout is also the kind left when bytes completed no key or a signal cut the wait short,
      // so the clock decides whether to return.
      if (timeout_ms >= 0 && Clock::now() >= deadline) return ev;
    }
  }
}

PromptFds DefaultPromptFds() {
  // Descriptor 0 is not tested here; Terminal::Enter refuses an input that is not a terminal.
  if (IsTerminal(2)) return {0, 2};
  return {0, 1};
}

}  // namespace tv::term
