#include "cmd/prompt.h"

#include "cmd/helpers.h"

namespace tv::cmd {
namespace {

class terminalPrompter final : public Prompter {
 public:
  bool Interactive(cli::Command& cmd) override { return isInteractiveStdin(cmd); }
  Result<std::string> Secret(cli::Command&, std::string_view, std::string_view) override {
    return NewError("interactive prompts are not available yet");
  }
  Result<bool> Confirm(cli::Command&, std::string_view) override {
    return NewError("interactive prompts are not available yet");
  }
};

}  // namespace

std::shared_ptr<Prompter> TerminalPrompter() { return std::make_shared<terminalPrompter>(); }

}  // namespace tv::cmd
