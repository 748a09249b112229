#include "cmd/root.h"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "app/errors.h"
#include "app/factory.h"
#include "app/input.h"
#include "app/output.h"
#include "platform/core/fdostream.h"
#include "platform/core/memory.h"
#include "platform/core/stdio.h"
#include "platform/core/process.h"
#include "platform/core/strings.h"
#include "platform/term/term.h"
#include "tervano/client.h"
#include "tv_version.h"

namespace tv::cmd {

const std::string version = TV_VERSION;

namespace {

struct rootOptions {
  std::string output = "table";
  bool dryRun = false;
  bool noColor = false;
  std::string fields;
  bool verbose = false;
};

std::string JoinFormatNames() {
  std::string out;
  for (std::string_view name : app::kFormatNames) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// A process exit code for a reader that went away, as a shell shows a
// writer ended by SIGPIPE.
constexpr int kBrokenPipeExit = 141;

// The exit code carried by err or anything it wraps, else 1.
int exitCode(const Error& err) { return ExitCodeOf(err); }

}  // namespace

std::unique_ptr<cli::Command> NewRootCommand(std::shared_ptr<Prompter> prompter) {
  auto root = std::make_unique<cli::Command>("tv", "Tervano CLI for market data, signals, analytics, and TUI workflows");
  root->version = version;
  auto opts = std::make_shared<rootOptions>();
  root->run = [](cli::Command& cmd) -> Error {
    cmd.Out() << cmd.HelpText();
    return {};
  };
  root->persistent_pre_run = [opts](cli::Command& cmd) -> Error {
    auto format = app::ParseFormat(opts->output);
    if (!format) return format.error();
    auto factory = app::NewFactory(*format, opts->dryRun, opts->noColor, app::ParseCSV(opts->fields), &cmd.Out(),
                                   &cmd.ErrOut(), opts->verbose);
    if (!factory) return factory.error();
    cmd.SetContext(app::WithFactory(cmd.context(), *factory));
    return {};
  };
  auto& pf = root->PersistentFlags();
  pf.String(&opts->output, "output", "o", "table", "Output format: " + JoinFormatNames());
  pf.Lookup("output")->completions.assign(app::kFormatNames.begin(), app::kFormatNames.end());
  pf.Bool(&opts->dryRun, "dry-run", "", false, "Show the API request without executing it");
  pf.Bool(&opts->noColor, "no-color", "", false, "Disable ANSI color output");
  pf.String(&opts->fields, "fields", "", "", "Comma-separated output field selection");
  pf.Bool(&opts->verbose, "verbose", "", false, "Show each HTTP exchange on standard error");

  root->AddCommand(newRefsCommand());
  root->AddCommand(newQuotaCommand());
  root->AddCommand(newMarketsCommand());
  root->AddCommand(newPatternsCommand());
  root->AddCommand(newSignalsCommand());
  root->AddCommand(newNewsCommand());
  root->AddCommand(newOhlcvCommand());
  root->AddCommand(newAnalyticsCommand());
  root->AddCommand(newTaCommand());
  root->AddCommand(newSetupsCommand());
  root->AddCommand(newTUICommand());
  root->AddCommand(newAuthCommand(std::move(prompter)));
  root->AddCommand(newCommandsCommand(*root));
  root->AddCommand(newCalendarCommand());
  root->AddCommand(newPortfolioCommand());
  root->AddCommand(newManPagesCommand());
  return root;
}

namespace {

// Runs args on root with the streams; the exit code.
int RunRoot(cli::Command* root, const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) {
  root->SetOut(&out);
  root->SetErr(&err);
  root->SetIn(&in);
  Error e = root->Execute(args);
  out.flush();
  auto* fd_out = dynamic_cast<FdOStream*>(&out);
  if (e.As<app::BrokenPipeError>() || (fd_out && fd_out->last_errno() == EPIPE)) return kBrokenPipeExit;
  if (!e && out.fail()) {
    std::string why = fd_out && fd_out->last_errno() ? std::strerror(fd_out->last_errno()) : "stream failure";
    if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
    e = NewError("write output: " + why);
  }
  if (!e) return 0;
  err << app::FormatError(e) << '\n';
  // A person reads why the service said no; a script parses the one line.
  if (term::IsTerminalOutput(err)) {
    if (std::string reason = app::ServiceReasonLine(e); !reason.empty()) err << reason << '\n';
  }
  err.flush();
  return exitCode(e);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
        std::shared_ptr<Prompter> prompter) {
  auto root = NewRootCommand(std::move(prompter));
  return RunRoot(root.get(), args, in, out, err);
}

int Execute(int argc, char** argv) {
  // Before anything is opened: a closed standard stream would otherwise lend
  // its number to the next file or socket, which would then get our output.
  ClosedStdStreams closed = AttachNullToClosedStdStreams();
  // A closed reader shows up as EPIPE on write instead of killing the process.
  PrepareStandardStreams();
  tervano::SetClientVersion(version);

  // Output for a closed standard output fails, as writing to it would have.
  FdOStream out(closed.out ? -1 : 1);
  FdOStream err(2, 4096);
  auto root = NewRootCommand();
  int code = RunRoot(root.get(), CommandLineArguments(argc, argv), std::cin, out, err);
  // The tree, and what the run kept in it (factory, configuration), goes
  // with the process; only what writes has effects, and that is done.
  if (!kFreeBeforeExit) (void)root.release();
  return code;
}

}  // namespace tv::cmd
