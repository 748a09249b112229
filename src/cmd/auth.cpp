// `tv auth`: store, show and remove the API key in the configuration file.
// None of these commands talks to the service.
#include <istream>

#include "app/errors.h"
#include "app/input.h"
#include "cmd/helpers.h"
#include "cmd/prompt.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "config/config.h"

namespace tv::cmd {
namespace {

constexpr std::string_view kKeyTitle = "Tervano API Key";
constexpr std::string_view kKeyDescription = "Saved as plaintext in your user configuration directory.";
constexpr std::string_view kClearTitle = "Clear the stored Tervano API key?";

app::OutputValue ObjectOutput(json::Object o) { return app::OutputValue(std::move(o)); }

// The first line of a non-terminal input, so a key can come from a pipe
// instead of the process list or the shell history. No line at all gives
// an empty key, which saving refuses. Reading stops past the longest key
// that is stored, so an endless input cannot fill the memory.
Result<std::string> ReadKeyLine(std::istream& in) {
  std::string line;
  // A key of exactly kMaxAPIKey bytes followed by "\r\n" reads kMaxAPIKey + 1 bytes, loses the
  // "\r" and passes. A line that fills the limit still has at least kMaxAPIKey + 1 bytes after
  // losing a "\r", so it is refused.
  const size_t limit = config::kMaxAPIKey + 2;  // room for "\r" and one byte too many
  // The size test comes before get(), so no further byte is taken once the limit is reached. c is
  // an int because end of file must stay distinct from each byte value.
  for (int c; line.size() < limit && (c = in.get()) != std::char_traits<char>::eof();) {
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  // Must run before the length check, or a longest key sent with a Windows line ending would be
  // refused.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > config::kMaxAPIKey) {
    return NewError("read API key from standard input: line longer than " + std::to_string(config::kMaxAPIKey) +
                    " bytes");
  }
  return line;
}

struct AuthSetOptions {
  std::string apiKey;
  bool force = false;
};

// The order matters: look up the stored key, answer a dry run, demand --force, and only then
// obtain and save the new key. Each early return leaves the configuration as it was.
Error RunAuthSet(cli::Command& c, const AuthSetOptions& o, Prompter& prompter) {
  auto f = factoryFor(c);
  if (!f) return f.error();
  const config::Manager& cfg = *(*f)->Config;
  auto stored = cfg.StoredAPIKey();
  if (!stored) return stored.error();
  bool hasStored = !stored->empty();

  // Comes before the --force check, so a preview over an existing key succeeds and reports
  // forceRequired as true instead of failing. It also returns before any key is asked for or read.
  if ((*f)->Options.DryRun) {
    return handleResult(c,
                        ObjectOutput({{"dryRun", true},
                                {"action", "auth set"},
                                {"path", cfg.Path()},
                                {"executed", false},
                                {"wouldReplaceKey", hasStored},
                                {"forceRequired", hasStored && !o.force}}),
                        Error{});
  }
  // Refusing here, before the prompt, spares the user typing a key that could not be saved.
  if (hasStored && !o.force) {
    return MakeError<app::ConfirmationRequiredError>(
        "auth set", std::vector<std::string>{"--force"},
        "an API key is already stored in config; pass --force to replace it");
  }

  // The key comes from --api-key first, then from a hidden prompt on a terminal, then from the
  // first line of standard input. An empty --api-key counts as not given.
  std::string key = o.apiKey;
  if (key.empty()) {
    if (prompter.Interactive(c)) {
      auto typed = prompter.Secret(c, kKeyTitle, kKeyDescription);
      if (!typed) return typed.error();
      key = std::move(*typed);
    } else {
      auto line = ReadKeyLine(c.In());
      if (!line) return line.error();
      key = std::move(*line);
    }
  }
  // Saving comes before the result is written, so "saved" is reported only after SaveAPIKey
  // succeeded. The result holds a masked preview, not the key itself.
  if (Error e = cfg.SaveAPIKey(key)) return e;
  return handleResult(c,
                      ObjectOutput({{"status", "saved"},
                              {"path", cfg.Path()},
                              {"apiKeyPreview", app::MaskSecret(key)},
                              {"replaced", hasStored}}),
                      Error{});
}

std::unique_ptr<cli::Command> newAuthSetCommand(std::shared_ptr<Prompter> prompter) {
  auto cmd = std::make_unique<cli::Command>("set", "Save an Tervano API key into local config");
  auto o = std::make_shared<AuthSetOptions>();
  cmd->Flags().String(&o->apiKey, "api-key", "", "", "API key to save");
  cmd->Flags().Bool(&o->force, "force", "", false, "Replace an existing stored API key instead of failing");

  // This record describes the command to callers, while RunAuthSet itself carries out the dry-run
  // and --force checks. Change the two together, or the listing of commands will promise other
  // behaviour.
  safetyMeta meta;
  meta.OperationType = OperationType::LocalWrite;
  meta.MutatesLocalState = true;
  meta.DryRunSupported = true;
  meta.ForceSupported = true;
  meta.ForceRequiredToReplace = true;
  meta.ConfirmationExitCode = 5;
  annotateSafety(*cmd, meta);

  cmd->run = [o, prompter](cli::Command& c) { return RunAuthSet(c, *o, *prompter); };
  return cmd;
}

std::unique_ptr<cli::Command> newAuthStatusCommand() {
  auto cmd = std::make_unique<cli::Command>("status", "Show current auth configuration");
  markLocalRead(*cmd);
  cmd->run = [](cli::Command& c) -> Error {
    auto f = factoryFor(c);
    if (!f) return f.error();
    // Reports the resolved settings, not just the stored key, so authSource tells where the key in
    // use came from. The path is that of the configuration file even when the key has another
    // source.
    auto resolved = (*f)->ResolveConfig();
    if (!resolved) return resolved.error();
    // Without a key the preview is an empty text, so the output has the same members in both
    // cases.
    std::string preview = resolved->hasKey ? app::MaskSecret(resolved->settings.APIKey) : std::string();
    return handleResult(c,
                        ObjectOutput({{"path", (*f)->Config->Path()},
                                {"authSource", resolved->authSource},
                                {"hasApiKey", resolved->hasKey},
                                {"apiKeyPreview", preview},
                                {"baseURL", resolved->settings.BaseURL}}),
                        Error{});
  };
  return cmd;
}

std::unique_ptr<cli::Command> newAuthClearCommand(std::shared_ptr<Prompter> prompter) {
  auto cmd = std::make_unique<cli::Command>("clear", "Remove locally stored API key from config");
  // A single heap bool is enough state for this command. The run lambda shares its ownership,
  // which keeps the address given to the flag valid.
  auto yes = std::make_shared<bool>(false);
  cmd->Flags().Bool(yes.get(), "yes", "y", false, "Confirm removal without an interactive prompt");

  safetyMeta meta;
  meta.OperationType = OperationType::LocalWrite;
  meta.MutatesLocalState = true;
  meta.DryRunSupported = true;
  meta.ConfirmationRequired = true;
  // Both spellings are listed here and again in the error raised below, so a renamed flag must be
  // changed in each place.
  meta.ConfirmationFlags = {"--yes", "-y"};
  meta.ConfirmationExitCode = 5;
  annotateSafety(*cmd, meta);

  cmd->run = [yes, prompter](cli::Command& c) -> Error {
    auto f = factoryFor(c);
    if (!f) return f.error();
    const config::Manager& cfg = *(*f)->Config;
    // A dry run needs no --yes, since it returns before the confirmation and before anything is
    // removed.
    if ((*f)->Options.DryRun) {
      return handleResult(
          c, ObjectOutput({{"dryRun", true}, {"action", "auth clear"}, {"path", cfg.Path()}, {"executed", false}}),
          Error{});
    }
    if (!*yes) {
      // With nobody to answer, the command fails with an error that names the flags rather than
      // waiting on a prompt.
      if (!prompter->Interactive(c)) {
        return MakeError<app::ConfirmationRequiredError>(
            "auth clear", std::vector<std::string>{"--yes", "-y"},
            "auth clear permanently removes the stored API key; pass --yes/-y to confirm in non-interactive mode");
      }
      auto answer = prompter->Confirm(c, kClearTitle);
      if (!answer) return answer.error();
      // Declining is a normal outcome: the status is "aborted", the key stays stored and no error
      // is raised for it.
      if (!*answer) return handleResult(c, ObjectOutput({{"status", "aborted"}, {"path", cfg.Path()}}), Error{});
    }
    if (Error e = cfg.ClearAPIKey()) return e;
    return handleResult(c, ObjectOutput({{"status", "cleared"}, {"path", cfg.Path()}}), Error{});
  };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newAuthCommand(std::shared_ptr<Prompter> prompter) {
  // A caller may pass null to get the terminal prompter. The commands dereference the pointer
  // without a check, so the default must be in place before they are built.
  if (!prompter) prompter = TerminalPrompter();
  auto cmd = std::make_unique<cli::Command>("auth", "Manage Tervano API key configuration");
  cmd->AddCommand(newAuthSetCommand(prompter));
  cmd->AddCommand(newAuthStatusCommand());
  // The last use of prompter, so it can be moved; the set command above has already taken its own
  // copy.
  cmd->AddCommand(newAuthClearCommand(std::move(prompter)));
  return cmd;
}

}  // namespace tv::cmd
