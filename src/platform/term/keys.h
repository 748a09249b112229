// Key presses decoded from the bytes a terminal sends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tv::term {

enum class KeyType {
  Rune,  // one printable character, in `text`
  Enter,
  Esc,
  Backspace,
  Tab,
  ShiftTab,
  Delete,
  CtrlC,
  Ctrl,  // another control letter; `text` holds the letter ("a" for ctrl+a)
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Home,
  End,
  Paste,    // bracketed paste; `text` holds the pasted bytes as sent
  Unknown,  // a sequence we do not use (function keys, mouse reports...)
};

struct Key {
  KeyType type = KeyType::Unknown;
  std::string text;
  bool alt = false;  // sent with an Esc prefix (alt/meta held)

  // The key's name as bindings spell it: the character itself for runes
  // ("q", "/", "é"), "space", "enter", "esc", "backspace", "tab", "shift+tab",
  // "delete", "ctrl+c", "ctrl+a", "up", "down", "left", "right", "pgup",
  // "pgdown", "home", "end", "paste", "unknown"; "alt+" in front when `alt`.
  std::string Name() const;

  bool operator==(const Key&) const = default;
};

// Turns a byte stream into keys. Bytes that may still begin a longer
// sequence (a lone Esc, half a UTF-8 character, an open paste) stay pending
// until more bytes arrive or the reader decides that no more are coming and
// calls Flush: a lone Esc is only known to be the Esc key once the terminal
// has stayed quiet for a moment.
class KeyDecoder {
 public:
  // Appends the bytes and returns every key they complete.
  std::vector<Key> Feed(std::string_view bytes);
  // Decodes what is pending as if no more bytes would follow: a lone Esc
  // becomes the Esc key, a cut sequence its parts. An open paste stays open.
  std::vector<Key> Flush();
  // Whether bytes are waiting for more (the reader should time out soon).
  bool Pending() const { return !buf_.empty(); }
  // Whether a bracketed paste has begun and not ended.
  bool InPaste() const { return in_paste_; }

 private:
  std::vector<Key> Decode(bool final);

  std::string buf_;
  bool in_paste_ = false;
  std::string paste_;
};

// How long the reader waits for the rest of a sequence before a pending Esc
// counts as the Esc key.
inline constexpr int kEscTimeoutMs = 50;

}  // namespace tv::term
