// Interactive prompt forms drawn inline on a terminal: a masked text input
// and a yes/no confirmation. Each puts the terminal in raw mode for the
// time it is open and restores it on every way out, including a signal.
//
//   term::Terminal t(term::DefaultPromptFds().in, term::DefaultPromptFds().out);
//   Result<std::string> key = term::PromptSecret(t, "Title", "Description");
//   Result<bool> yes = term::Confirm(t, "Really?");
//
// Ctrl+C or Esc aborts a form with a PromptAbortedError ("user aborted",
// exit code 1); end of input aborts it too.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "platform/term/terminal.h"

namespace tv::term {

// The user left the form with ctrl+c or Esc, or the input ended.
class PromptAbortedError final : public ErrorNode {
 public:
  std::string Message() const override { return "user aborted"; }
};

// A text input whose typed characters are echoed as a mask ("•" each).
// Shows `title`, then `description` when not empty, then the input line.
// Backspace removes the last character; a paste is inserted as typed (line
// breaks and other control characters dropped); Enter finishes and returns
// the text as typed. `t` must not be active.
Result<std::string> PromptSecret(Terminal& t, std::string_view title, std::string_view description);

// A yes/no question starting at No. Left/right (also h/l, tab) move between
// "Yes" and "No", Enter answers with the one highlighted, y and n answer at
// once. `t` must not be active.
Result<bool> Confirm(Terminal& t, std::string_view title);

}  // namespace tv::term
