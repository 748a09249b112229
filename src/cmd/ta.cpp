// ta: curated technical-analysis summaries.
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"

namespace tv::cmd {
namespace {

struct TaListOptions {
  pagingFlags paging;
  std::string symbol;
};

// A client that cannot be built ends the command before any paging. The lambda supplies one page
// per call with the same symbol, and borrows client and o, so it is valid only during this call.
Error RunTaList(cli::Command& c, const TaListOptions& o) {
  auto client = clientFor(c);
  if (!client) return client.error();
  return handlePaged(c, o.paging,
                     [&](const tervano::Paging& p) { return client->TechnicalAnalysis(c.context(), p, o.symbol); });
}

std::unique_ptr<cli::Command> newTaListCommand() {
  auto cmd = std::make_unique<cli::Command>("list", "List curated technical analysis entries");
  // Shared with the run handler because --symbol and the paging flags write into it through
  // pointers taken here.
  auto o = std::make_shared<TaListOptions>();
  o->paging.Bind(*cmd);
  cmd->Flags().String(&o->symbol, "symbol", "", "", "Symbol filter");
  markRemoteQuery(*cmd, tervano::endpoints::kTechnicalAnalysis);
  cmd->run = [o](cli::Command& c) { return RunTaList(c, *o); };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newTaCommand() {
  auto cmd = std::make_unique<cli::Command>("ta", "Curated technical analysis summaries");
  cmd->AddCommand(newTaListCommand());
  return cmd;
}

}  // namespace tv::cmd
