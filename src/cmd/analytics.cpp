// analytics: historical analytics series and the list of analytics types.
#include "cmd/body.h"
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "cmd/values.h"

namespace tv::cmd {
namespace {

// The flags write into one shared instance of this, and the run function reads it after parsing.
struct AnalyticsHistoryOptions {
  pagingFlags paging;
  jsonBodyFlags body;
  std::string symbol, type, interval, from, to;
};

// The body starts from the filter input and the flags are set over it, so a given --symbol
// replaces a "symbol" member from --filter, while an empty flag leaves that member as it was.
Error RunAnalyticsHistory(cli::Command& c, const AnalyticsHistoryOptions& o) {
  auto req = clientAndBody(c, o.body);
  if (!req) return req.error();
  auto& [client, body] = *req;
  SetText(body, "symbol", o.symbol);
  SetText(body, "analyticsType", o.type);
  SetText(body, "timeInterval", o.interval);
  // A bare date in --from is not moved to the end of its day but one in --to is, so the range
  // takes in the whole last day.
  if (Error e = SetDate(body, "from", o.from, false)) return e;
  if (Error e = SetDate(body, "to", o.to, true)) return e;
  // body is moved from here, so later members must be set above. Whatever page handlePaged asks
  // for, the lambda sends this same request and changes only the paging.
  tervano::RequestBody request(std::move(body));
  return handlePaged(c, o.paging,
                     [&](const tervano::Paging& p) { return client.AnalyticsHistory(c.context(), p, request); });
}

std::unique_ptr<cli::Command> newAnalyticsHistoryCommand() {
  auto cmd = std::make_unique<cli::Command>("history", "Fetch historical analytics data for a symbol and metric");
  // The flags hold plain pointers into this object. The copy of the shared pointer in cmd->run
  // keeps those pointers valid after this function returns.
  auto o = std::make_shared<AnalyticsHistoryOptions>();
  o->paging.Bind(*cmd);
  o->body.Bind(*cmd);
  auto& f = cmd->Flags();
  f.String(&o->symbol, "symbol", "", "", "Symbol, e.g. BTC");
  f.String(&o->type, "type", "", "", "Analytics type id, e.g. RSI14");
  f.String(&o->interval, "interval", "", "", "Time interval");
  f.String(&o->from, "from", "", "", "From date/datetime");
  f.String(&o->to, "to", "", "", "To date/datetime");
  values::Complete(*cmd, "interval", values::kIntervals);
  markRemoteQuery(*cmd, tervano::endpoints::kAnalyticsHistory);
  cmd->run = [o](cli::Command& c) { return RunAnalyticsHistory(c, *o); };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newAnalyticsCommand() {
  auto cmd = std::make_unique<cli::Command>("analytics", "Historical analytics and metric metadata");
  cmd->AddCommand(RemoteLeaf("types", "List supported analytics types", tervano::endpoints::kAnalyticsTypes,
                             [](const tervano::Client& cl, const Context& ctx) { return cl.AnalyticsTypes(ctx); }));
  cmd->AddCommand(newAnalyticsHistoryCommand());
  return cmd;
}

}  // namespace tv::cmd
