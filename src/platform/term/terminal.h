// An interactive terminal session: raw mode, the alternate screen, a hidden
// cursor and bracketed paste, all undone on every way out (destructor,
// Restore, normal exit, std::terminate, SIGINT/SIGTERM/SIGHUP; on Windows
// console control events), plus reading keys and resize notifications.
//
// Only one Terminal may be in raw mode at a time in a process: the signal
// path restores it from a single saved slot.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"

namespace tv::term {

struct Event {
  enum class Kind {
    Key,        // `key` holds a key press
    Resize,     // `size` holds the new terminal size
    Timeout,    // nothing arrived in time
    Interrupt,  // Interrupt() was called
    Eof,        // input closed
  };
  Kind kind = Kind::Timeout;
  Key key;
  Size size{0, 0};
};

struct TerminalOptions {
  bool alt_screen = false;      // draw on the alternate screen; the old contents come back
  bool hide_cursor = false;
  bool bracketed_paste = true;  // pastes arrive as one Paste key
};

class Terminal {
 public:
  // Input from `in_fd`, drawing to `out_fd` (neither is closed).
  Terminal(int in_fd, int out_fd);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Raw mode (no echo, no line editing, no signals from keys, so ctrl+c
  // arrives as a key) plus what `opts` asks for. Fails when the input is not
  // a terminal or another Terminal is already active.
  Error Enter(const TerminalOptions& opts = {});
  // Puts everything back as it was before Enter. Safe to call twice.
  void Restore();
  bool active() const { return active_; }

  // Writes all of `bytes` to the output, in one call where the system allows.
  Error Write(std::string_view bytes);

  // The next key, resize or interruption; Timeout after `timeout_ms`
  // (negative: wait as long as it takes). A lone Esc is reported once the
  // input has been quiet for kEscTimeoutMs.
  Event Read(int timeout_ms = -1);
  // Wakes a Read blocked on another thread (it returns Interrupt).
  void Interrupt();

  Size size() const;
  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_fd_; }

 private:
  // The system's half of Enter and Restore: saves the terminal state with
  // `undo` (the bytes that take back what Enter writes), switches to raw
  // mode and installs the handlers that restore it; LeaveRaw removes them.
  Error EnterRaw(std::string_view undo);
  void LeaveRaw();
  // Reads what is available into the decoder; false on end of input.
  bool Fill(int timeout_ms, Event& ev);

  int in_fd_;
  int out_fd_;
  bool active_ = false;
  KeyDecoder decoder_;
  std::vector<Key> ready_;
  size_t ready_pos_ = 0;
  Size last_size_{0, 0};
  bool resize_pending_ = false;  // a resize seen together with keys
  // What only one system's half needs (how Interrupt and resizes wake a
  // blocked Read, and so on): defined in terminal_posix.cpp or
  // terminal_windows.cpp, which also make and free it.
  struct SystemState;
  std::unique_ptr<SystemState> sys_;
};

// The descriptor pair an interactive prompt should use: standard input, and
// standard error when it is a terminal (so the result on standard output
// stays clean), else standard output.
struct PromptFds {
  int in;
  int out;
};
PromptFds DefaultPromptFds();

// Sequences the session uses, exposed for tests.
inline constexpr std::string_view kAltScreenOn = "\x1b[?1049h";
inline constexpr std::string_view kAltScreenOff = "\x1b[?1049l";
inline constexpr std::string_view kCursorHide = "\x1b[?25l";
inline constexpr std::string_view kCursorShow = "\x1b[?25h";
inline constexpr std::string_view kPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteOff = "\x1b[?2004l";

}  // namespace tv::term
