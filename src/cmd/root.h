// The root command `tv`, its global options and the process entry.
#pragma once

#include <memory>
#include <iosfwd>
#include <string>
#include <vector>

#include "cmd/prompt.h"
#include "platform/cli/cli.h"
#include "platform/core/error.h"

namespace tv::cmd {

// The build's version text ("1.2.1" in a release build).
extern const std::string version;

// Runs one command line and returns the process exit code.
int Execute(int argc, char** argv);
// Runs args (without the program name) on the given streams; the exit code.
// A prompter answers the interactive questions (the terminal forms when null).
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
        std::shared_ptr<Prompter> prompter = nullptr);
// A fully built, independent command tree.
std::unique_ptr<cli::Command> NewRootCommand(std::shared_ptr<Prompter> prompter = nullptr);

// Top-level command constructors.
std::unique_ptr<cli::Command> newRefsCommand();
std::unique_ptr<cli::Command> newQuotaCommand();
std::unique_ptr<cli::Command> newMarketsCommand();
std::unique_ptr<cli::Command> newPatternsCommand();
std::unique_ptr<cli::Command> newSignalsCommand();
std::unique_ptr<cli::Command> newNewsCommand();
std::unique_ptr<cli::Command> newOhlcvCommand();
std::unique_ptr<cli::Command> newAnalyticsCommand();
std::unique_ptr<cli::Command> newTaCommand();
std::unique_ptr<cli::Command> newSetupsCommand();
std::unique_ptr<cli::Command> newTUICommand();
std::unique_ptr<cli::Command> newAuthCommand(std::shared_ptr<Prompter> prompter);
// Keeps root to list the tree it belongs to when it runs.
std::unique_ptr<cli::Command> newCommandsCommand(cli::Command& root);
std::unique_ptr<cli::Command> newCalendarCommand();
std::unique_ptr<cli::Command> newPortfolioCommand();
// Hidden: writes the manual pages of the tree it is added to.
std::unique_ptr<cli::Command> newManPagesCommand();
// What the manual pages say beyond the command tree: exit status,
// environment, files. date goes in the footer.
cli::ManInfo tvManInfo(std::string date);

}  // namespace tv::cmd
