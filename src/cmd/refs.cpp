// refs: the symbols and time intervals other commands accept.
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "tervano/filters.h"

namespace tv::cmd {
namespace {

struct RefsSymbolsOptions {
  std::string search, assetClass;
};

Error RunRefsSymbols(cli::Command& c, const RefsSymbolsOptions& o) {
  auto client = clientFor(c);
  if (!client) return client.error();
  // The asset class is checked before anything is sent, dry runs included.
  auto keep = tervano::SymbolFilter(o.assetClass, o.search);
  if (!keep) return keep.error();
  // The search reads the names; the platform maps are often not shown.
  planDecode<std::vector<tervano::AssetInfo>>(c, {"name", "friendlyName"});
  // Formats that write rows as they come never hold the catalogue; json
  // encodes it while it arrives.
  auto f = factoryFor(c);
  if (!f) return f.error();
  const app::Format format = (*f)->Options.Output;
  if (app::StreamsRows(format) || app::GathersRows(format, (*f)->Options.Fields)) {
    // A CSV row of the catalogue is two short cells: cheaper to write where
    // it was decoded than to hand to another thread.
    return app::StreamRows<tervano::AssetInfo>(
        **f,
        [&](const tervano::RowFn<tervano::AssetInfo>& row) {
          return client->Symbols(c.context(), [&](tervano::AssetInfo&& a) {
            return (*keep)(a) ? row(std::move(a)) : Error{};
          });
        },
        format != app::Format::CSV);
  }
  auto all = client->Symbols(c.context());
  if (!all) return handleResult(c, std::vector<tervano::AssetInfo>{}, all.error());
  auto filtered = tervano::FilterSymbols(std::move(*all), o.assetClass, o.search);
  if (!filtered) return handleResult(c, std::vector<tervano::AssetInfo>{}, filtered.error());
  return handleResult(c, std::move(*filtered), Error{});
}

std::unique_ptr<cli::Command> newRefsSymbolsCommand() {
  auto cmd = std::make_unique<cli::Command>("symbols", "List supported Tervano symbols");
  auto o = std::make_shared<RefsSymbolsOptions>();
  cmd->Flags().String(&o->search, "search", "", "", "Match an identifier or instrument name");
  cmd->Flags().String(&o->assetClass, "asset-class", "", "", "Limit to stock or forex identifiers");
  cmd->Flags().Lookup("asset-class")->completions = {"stock", "forex"};
  markRemoteQuery(*cmd, tervano::endpoints::kSymbols);
  cmd->run = [o](cli::Command& c) { return RunRefsSymbols(c, *o); };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newRefsCommand() {
  auto cmd = std::make_unique<cli::Command>("refs", "Reference data and enums");
  cmd->AddCommand(newRefsSymbolsCommand());
  cmd->AddCommand(RemoteLeaf("intervals", "List supported time intervals", tervano::endpoints::kIntervals,
                             [](const tervano::Client& cl, const Context& ctx) { return cl.Intervals(ctx); }));
  return cmd;
}

}  // namespace tv::cmd
