#include "cmd/prompt.h"

#include "cmd/helpers.h"
#include "platform/term/prompt.h"

namespace tv::cmd {
namespace {

class TerminalFormPrompter final : public Prompter {
 public:
  bool Interactive(cli::Command& cmd) override { return isInteractiveStdin(cmd); }
  Result<std::string> Secret(cli::Command& cmd, std::string_view title, std::string_view description) override {
    term::Terminal t = Open(cmd);
    return term::PromptSecret(t, title, description);
  }
  Result<bool> Confirm(cli::Command& cmd, std::string_view title) override {
    term::Terminal t = Open(cmd);
    return term::Confirm(t, title);
  }

 private:
  // Keys come from the command's own input; the form is drawn where it
  // does not mix with the result (standard error when that is a terminal).
  static term::Terminal Open(cli::Command& cmd) {
    term::PromptFds fds = term::DefaultPromptFds();
    return term::Terminal(term::StreamFd(cmd.In()).value_or(fds.in), fds.out);
  }
};

}  // namespace

std::shared_ptr<Prompter> TerminalPrompter() { return std::make_shared<TerminalFormPrompter>(); }

}  // namespace tv::cmd
