// refs: reference data. `refs symbols` shows the pattern for a command with
// flags of its own: an options struct, a function binding them, and a named
// run function taking the command and the options.
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "tervano/filters.h"

namespace tv::cmd {
namespace {

namespace ep = tervano::endpoints;

struct refsSymbolsOptions {
  std::string search;
  std::string assetClass;

  void bind(cli::Command& cmd) {
    cmd.Flags().String(&search, "search", "", "", "Match an identifier or instrument name");
    cmd.Flags().String(&assetClass, "asset-class", "", "", "Limit to stock or forex identifiers");
  }
};

Error runRefsSymbols(cli::Command& c, const refsSymbolsOptions& o) {
  auto client = clientFor(c);
  if (!client) return client.error();
  // The asset class is checked before anything is sent, dry runs included.
  if (auto check = tervano::FilterSymbols({}, o.assetClass, o.search); !check) return check.error();
  auto all = client->Symbols(c.context());
  if (!all) return handleResult(c, std::vector<tervano::AssetInfo>{}, all.error());
  auto filtered = tervano::FilterSymbols(std::move(*all), o.assetClass, o.search);
  if (!filtered) return handleResult(c, std::vector<tervano::AssetInfo>{}, filtered.error());
  return handleResult(c, std::move(*filtered), Error{});
}

std::unique_ptr<cli::Command> newRefsSymbolsCommand() {
  auto cmd = std::make_unique<cli::Command>("symbols", "List supported Tervano symbols");
  markRemoteQuery(*cmd, ep::Symbols);
  withOptions<refsSymbolsOptions>(*cmd, runRefsSymbols);
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newRefsCommand() {
  auto cmd = std::make_unique<cli::Command>("refs", "Reference data and enums");
  cmd->AddCommand(newRefsSymbolsCommand());
  cmd->AddCommand(remoteLeaf("intervals", "List supported time intervals", ep::Intervals,
                             [](const tervano::Client& c, const Context& ctx) { return c.Intervals(ctx); }));
  return cmd;
}

}  // namespace tv::cmd
