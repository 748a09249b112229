// The terminal session on Windows: console modes with VT input and output,
// a console control handler that restores them, an event for wake-ups.
#include "platform/term/terminal.h"

#include <windows.h>

#include <csignal>
#include <cstring>

#include "platform/core/strings.h"
#include "platform/term/system.h"

namespace tv::term {
namespace {

// The one session that the control handler and exit hooks restore.
// Written before `active` is set and read only while it is set.
struct Slot {
  volatile std::sig_atomic_t active = 0;
  char undo[64];
  size_t undo_len = 0;
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  DWORD in_mode = 0;
  DWORD out_mode = 0;
  UINT out_cp = 0;
};
Slot g_slot;

BOOL WINAPI OnConsoleControl(DWORD) {
  sys::RestoreSaved();
  return FALSE;  // let the default handling end the process
}

HANDLE HandleOf(int fd) { return static_cast<HANDLE>(sys::HandleOf(fd)); }

}  // namespace

struct Terminal::SystemState {
  HANDLE wake = nullptr;       // set by Interrupt, wakes Fill
  wchar_t high_surrogate = 0;  // the first half of a pair split across key events
};

void sys::RestoreSaved() {
  if (!g_slot.active) return;
  g_slot.active = 0;
  DWORD n;
  if (g_slot.undo_len) WriteFile(g_slot.out, g_slot.undo, static_cast<DWORD>(g_slot.undo_len), &n, nullptr);
  SetConsoleMode(g_slot.in, g_slot.in_mode);
  if (g_slot.out_mode) SetConsoleMode(g_slot.out, g_slot.out_mode);
  if (g_slot.out_cp) SetConsoleOutputCP(g_slot.out_cp);
}

Terminal::Terminal(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), sys_(std::make_unique<SystemState>()) {
  sys_->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

Terminal::~Terminal() {
  Restore();
  if (sys_->wake) CloseHandle(sys_->wake);
}

Error Terminal::EnterRaw(std::string_view undo) {
  std::memcpy(g_slot.undo, undo.data(), undo.size());
  g_slot.undo_len = undo.size();
  HANDLE in = HandleOf(in_fd_);
  HANDLE out = HandleOf(out_fd_);
  DWORD in_mode = 0, out_mode = 0;
  if (!in || !GetConsoleMode(in, &in_mode)) return NewError("input is not a console");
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
  return Error();
}

void Terminal::LeaveRaw() { SetConsoleCtrlHandler(OnConsoleControl, FALSE); }

Error Terminal::Write(std::string_view bytes) {
  HANDLE h = HandleOf(out_fd_);
  if (!h) return NewError("write terminal: bad handle");
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) {
      return NewError("write terminal: error " + std::to_string(GetLastError()));
    }
    bytes.remove_prefix(n);
  }
  return Error();
}

void Terminal::Interrupt() {
  if (sys_->wake) SetEvent(sys_->wake);
}

// Returns false with `ev` set when something other than bytes (or nothing
// within the wait) happened.
bool Terminal::Fill(int timeout_ms, Event& ev) {
  ev.kind = Event::Kind::Timeout;
  HANDLE in = HandleOf(in_fd_);
  if (!in) {
    ev.kind = Event::Kind::Eof;
    return false;
  }
  HANDLE handles[2] = {in, sys_->wake};
  DWORD r = WaitForMultipleObjects(sys_->wake ? 2 : 1, handles, FALSE,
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
        sys_->high_surrogate = wc;
        continue;
      }
      if (wc >= 0xDC00 && wc <= 0xDFFF && sys_->high_surrogate) {
        cp = 0x10000 + ((static_cast<char32_t>(sys_->high_surrogate) - 0xD800) << 10) + (wc - 0xDC00);
      }
      sys_->high_surrogate = 0;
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
}

}  // namespace tv::term
