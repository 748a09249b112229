// patterns: chart-pattern searches.
#include "cmd/body.h"
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "cmd/values.h"

namespace tv::cmd {
namespace {

// Builds the patterns command with its list leaf. Flag parsing fills the options struct through
// the pointers bound in newPatternsListCommand, and the run callback hands it to RunPatternsList.
// That function combines the body flags with symbol and interval, then lets handlePaged ask for
// each page with the same body.
struct PatternsListOptions {
  std::string symbol, interval;
  pagingFlags paging;
  jsonBodyFlags body;
};

// The body comes first here: a bad filter is reported before a missing API key.
Error RunPatternsList(cli::Command& c, const PatternsListOptions& o) {
  auto body = loadBodyFlags(c, o.body.filter, o.body.stdinJSON);
  if (!body) return body.error();
  SetText(*body, "symbol", o.symbol);
  SetText(*body, "timeInterval", o.interval);
  auto client = clientFor(c);
  if (!client) return client.error();
  // The lambda holds client and body by reference; both are locals, so it may be called only while
  // handlePaged runs.
  return handlePaged(c, o.paging, [&](const tervano::Paging& p) { return client->Patterns(c.context(), p, *body); });
}

std::unique_ptr<cli::Command> newPatternsListCommand() {
  auto cmd = std::make_unique<cli::Command>("list", "Find crypto chart patterns (plan-dependent coverage)");
  // The flags keep raw pointers into this object, so the run lambda's copy of the pointer must
  // keep it alive after this function returns.
  auto o = std::make_shared<PatternsListOptions>();
  cmd->Flags().String(&o->symbol, "symbol", "", "", "Crypto identifier, e.g. BTC");
  cmd->Flags().String(&o->interval, "interval", "", "", "Candle interval");
  o->paging.Bind(*cmd);
  o->body.Bind(*cmd);
  values::Complete(*cmd, "interval", values::kIntervals);
  markRemoteQuery(*cmd, tervano::endpoints::kPatterns);
  cmd->run = [o](cli::Command& c) { return RunPatternsList(c, *o); };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newPatternsCommand() {
  auto cmd = std::make_unique<cli::Command>("patterns", "Chart-pattern queries");
  cmd->AddCommand(newPatternsListCommand());
  return cmd;
}

}  // namespace tv::cmd
