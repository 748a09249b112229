/*
 * Runs small inline forms on a terminal: a masked text input and a yes/no choice. Both build a
 * first frame from Header and an input line, then hand RunForm a step function that changes their
 * local state for each key. RunForm owns the terminal session, the event loop and the abort keys;
 * a step only fills in a frame when the line must be redrawn, and returns a value when the form is
 * finished.
 */
#include "platform/term/prompt.h"

#include <optional>

#include "platform/core/strings.h"

namespace tv::term {
namespace {

constexpr std::string_view kBar = "\xe2\x94\x83 ";  // "┃ "
constexpr std::string_view kMask = "\xe2\x80\xa2";  // "•"
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kReverse = "\x1b[7m";
constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kClearLine = "\r\x1b[2K";

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  // Counts the bytes that are not UTF-8 continuation bytes, so é, two bytes long, counts as one.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

Error Aborted() { return MakeError<PromptAbortedError>(); }

// Appends the printable characters of `text` (line breaks and other control
// characters dropped, invalid bytes replaced).
void AppendPrintable(std::string& value, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    Rune r = DecodeRune(text, i);
    i += static_cast<size_t>(r.len);
    // Dropping control characters also keeps a pasted line break out of the value.
    if (r.cp < 0x20 || r.cp == 0x7f || (r.cp >= 0x80 && r.cp < 0xa0)) continue;
    AppendUTF8(value, r.cp);
  }
}

void DropLastRune(std::string& value) {
  if (value.empty()) return;
  size_t i = value.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(value[i]) & 0xc0) == 0x80) --i;
  // For aé the last byte is a continuation, so i steps back to the lead byte at 1 and the erase
  // leaves a.
  value.erase(i);
}

std::string Header(std::string_view title, std::string_view description) {
  std::string s;
  s += kBar;
  s += kBold;
  s += ToValidUTF8(title);
  s += kReset;
  // In raw mode a line feed alone would not return the cursor to the first column.
  s += "\r\n";
  if (!description.empty()) {
    s += kBar;
    s += ToValidUTF8(description);
    s += "\r\n";
  }
  return s;
}

// Runs `step` on every key until it returns a result; restores the terminal
// whatever happens.
template <class T, class Step>
Result<T> RunForm(Terminal& t, std::string first_frame, Step step) {
  // With bracketed paste on, a line break inside pasted text arrives within a Paste key and does
  // not submit the form as Enter.
  if (Error err = t.Enter({.alt_screen = false, .hide_cursor = false, .bracketed_paste = true})) {
    return Wrap("open prompt", err);
  }
  // Created only after Enter has succeeded; from here on each return path restores the terminal
  // through the destructor.
  struct Guard {
    Terminal& t;
    ~Guard() { t.Restore(); }
  } guard{t};
  if (Error err = t.Write(first_frame)) return err;
  for (;;) {
    Event ev = t.Read(-1);
    if (ev.kind == Event::Kind::Eof || ev.kind == Event::Kind::Interrupt) {
      (void)t.Write("\r\n");
      return Aborted();
    }
    if (ev.kind != Event::Kind::Key) continue;
    if (ev.key.type == KeyType::CtrlC || (ev.key.type == KeyType::Esc && !ev.key.alt)) {
      (void)t.Write("\r\n");
      return Aborted();
    }
    std::string frame;
    std::optional<T> done = step(ev.key, frame);
    // The frame goes out before the result is returned, so the final state, such as Yes after
    // pressing y, stays visible.
    if (!frame.empty()) {
      if (Error err = t.Write(frame)) return err;
    }
    if (done) {
      if (Error err = t.Write("\r\n")) return err;
      return std::move(*done);
    }
  }
}

}  // namespace

Result<std::string> PromptSecret(Terminal& t, std::string_view title, std::string_view description) {
  std::string value;
  size_t shown = 0;  // masks on screen
  // Redraws the whole line and records the mask count in shown, which the step compares to decide
  // whether a redraw is needed.
  auto input_line = [&] {
    std::string s(kClearLine);
    s += kBar;
    s += "> ";
    size_t n = RuneCount(value);
    for (size_t i = 0; i < n; ++i) s += kMask;
    shown = n;
    return s;
  };
  std::string first = Header(title, description) + input_line();
  return RunForm<std::string>(t, std::move(first), [&](const Key& k, std::string& frame) -> std::optional<std::string> {
    switch (k.type) {
      case KeyType::Enter: return value;
      case KeyType::Backspace: DropLastRune(value); break;
      case KeyType::Rune: AppendPrintable(value, k.text); break;
      case KeyType::Paste: AppendPrintable(value, k.text); break;
      case KeyType::Ctrl:
        if (k.text == "u") value.clear();
        break;
      default: return std::nullopt;
    }
    // Backspace on an empty value, or a paste with nothing printable in it, leaves the count alone
    // and writes nothing.
    if (RuneCount(value) != shown) frame = input_line();
    return std::nullopt;
  });
}

Result<bool> Confirm(Terminal& t, std::string_view title) {
  bool yes = false;
  // Reads yes by reference, so a step must set yes before it asks for the line.
  auto choice_line = [&] {
    std::string s(kClearLine);
    s += kBar;
    auto button = [&](std::string_view label, bool on) {
      if (on) {
        s += kReverse;
        s += kBold;
      }
      s += "  ";
      s += label;
      s += "  ";
      if (on) s += kReset;
    };
    button("Yes", yes);
    s += "  ";
    button("No", !yes);
    return s;
  };
  std::string first = Header(title, "") + choice_line();
  return RunForm<bool>(t, std::move(first), [&](const Key& k, std::string& frame) -> std::optional<bool> {
    bool before = yes;
    switch (k.type) {
      case KeyType::Enter: return yes;
      case KeyType::Left: yes = true; break;
      case KeyType::Right: yes = false; break;
      case KeyType::Tab:
      case KeyType::ShiftTab: yes = !yes; break;
      case KeyType::Rune:
        if (k.text == "y" || k.text == "Y") {
          yes = true;
          frame = choice_line();
          return true;
        }
        if (k.text == "n" || k.text == "N") {
          yes = false;
          frame = choice_line();
          return false;
        }
        if (k.text == "h") yes = true;
        if (k.text == "l") yes = false;
        break;
      default: break;
    }
    if (yes != before) frame = choice_line();
    return std::nullopt;
  });
}

}  // namespace tv::term
