// The `tui` commands: each builds the browser's dependencies from the command
// line and opens one screen on the terminal.
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "platform/term/term.h"
#include "tervano/news_filter.h"
#include "tui/browser.h"

namespace tv::cmd {
namespace {

using ScreenFn = Result<std::unique_ptr<tui::Runner>> (*)(tui::Dependencies);

// The browser takes over the terminal: both ends must be one.
Error RequireTerminal(cli::Command& cmd) {
  if (!term::IsInteractiveInput(cmd.In())) {
    return NewError("the terminal UI needs an interactive terminal: standard input is not a terminal");
  }
  if (!term::IsTerminalOutput(cmd.Out())) {
    return NewError("the terminal UI needs an interactive terminal: standard output is not a terminal");
  }
  return {};
}

// Filled in two steps: newTUIBrowserCommand sets news and screen once, and flag parsing writes
// body and symbol. screen must be set before the command runs, since RunTUIBrowser calls it
// unchecked.
struct TUIBrowserOptions {
  jsonBodyFlags body;
  std::string symbol;
  bool news = false;  // the news browser takes no symbol
  ScreenFn screen = nullptr;
};

// Checks run before the screen is built, so configuration and filter mistakes come back as
// ordinary errors. The terminal check comes last among them, which means a bad filter is reported
// even when output is piped.
Error RunTUIBrowser(cli::Command& c, const TUIBrowserOptions& o) {
  auto f = factoryFor(c);
  if (!f) return f.error();
  // Refused before a client is created or the configuration is resolved.
  if ((*f)->Options.DryRun) return NewError("--dry-run is not supported for TUI commands");
  auto client = (*f)->NewClient();
  if (!client) return client.error();
  auto resolved = (*f)->ResolveConfig();
  if (!resolved) return resolved.error();
  auto filter = loadBodyFlags(c, o.body.filter, o.body.stdinJSON);
  if (!filter) return filter.error();
  if (o.news) {
    // Only the news filter is validated here; the other screens receive theirs without this check.
    if (Error e = tervano::validateNewsFilter(*filter)) return e;
  }
  // An empty symbol leaves the filter as loaded, and on the news command it is always empty
  // because no flag is bound to it.
  if (!o.symbol.empty()) filter->set("symbol", json::Value(o.symbol));
  if (Error e = RequireTerminal(c)) return e;
  tui::Dependencies deps;
  // No slow-request spinner and no --verbose lines: they would draw over the full screen.
  deps.Client =
      std::make_shared<const tervano::Client>(client->WithRequestWatch(nullptr).WithExchangeObserver(nullptr));
  deps.AuthSource = resolved->authSource;
  // The text form has to be taken before the next line moves the filter away.
  deps.FilterJSON = mustJSON(*filter);
  deps.Filter = std::move(*filter);
  deps.NoColor = (*f)->Options.NoColor;
  auto runner = o.screen(std::move(deps));
  if (!runner) return runner.error();
  return (*runner)->Run();
}

std::unique_ptr<cli::Command> newTUIBrowserCommand(std::string name, std::string short_text, tervano::Endpoint endpoint,
                                                   ScreenFn screen) {
  // name is copied rather than moved because the comparison with "news" below still reads it.
  auto cmd = std::make_unique<cli::Command>(name, std::move(short_text));
  markInteractive(*cmd, endpoint);
  // Held by the run handler as well, since the bound flags write into this object after this
  // function has returned.
  auto o = std::make_shared<TUIBrowserOptions>();
  o->body.Bind(*cmd);
  o->news = name == "news";
  o->screen = screen;
  if (!o->news) cmd->Flags().String(&o->symbol, "symbol", "", "", "Optional symbol seed filter");
  cmd->run = [o](cli::Command& c) { return RunTUIBrowser(c, *o); };
  return cmd;
}

}  // namespace

// The group itself has no run handler, so calling it without a subcommand prints its help.
std::unique_ptr<cli::Command> newTUICommand() {
  auto cmd = std::make_unique<cli::Command>("tui", "Interactive terminal UI");
  cmd->AddCommand(newTUIBrowserCommand("markets", "Markets TUI", tervano::endpoints::kMarketsSearch,
                                       tui::NewMarketsScreen));
  cmd->AddCommand(newTUIBrowserCommand("signals", "Signals TUI", tervano::endpoints::kSignalsSearch,
                                       tui::NewSignalsScreen));
  cmd->AddCommand(newTUIBrowserCommand("ta", "Technical analysis TUI", tervano::endpoints::kTechnicalAnalysis,
                                       tui::NewTechnicalAnalysisScreen));
  cmd->AddCommand(newTUIBrowserCommand("news", "News TUI", tervano::endpoints::kNewsSearch,
                                       tui::NewNewsScreen));
  return cmd;
}

}  // namespace tv::cmd
