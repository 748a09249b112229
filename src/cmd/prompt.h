// The questions a command may ask the person at the terminal. Commands see
// only this interface; the terminal forms behind it live in the platform
// layer, and tests answer in the user's place.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/cli/cli.h"
#include "platform/core/error.h"

namespace tv::cmd {

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Whether a form can be shown to whoever sits behind the command's input.
  virtual bool Interactive(cli::Command& cmd) = 0;
  // One line typed with masked echo. Aborting (Ctrl+C, Esc) is an error.
  virtual Result<std::string> Secret(cli::Command& cmd, std::string_view title, std::string_view description) = 0;
  // Yes or No, starting at No. Aborting is an error.
  virtual Result<bool> Confirm(cli::Command& cmd, std::string_view title) = 0;
};

// The forms on the process's terminal.
std::shared_ptr<Prompter> TerminalPrompter();

}  // namespace tv::cmd
