// signals: the trading-signal feed and its signal keys.
#include "cmd/body.h"
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "cmd/values.h"

namespace tv::cmd {
namespace {

struct SignalsListOptions {
  pagingFlags paging;
  jsonBodyFlags body;
  std::string symbols, signals, direction, from, to;
};

// The filter starts as the body that clientAndBody returns, and the dedicated flags are applied on
// top of it. A bad date returns here, before handlePaged has issued any search.
Error RunSignalsList(cli::Command& c, const SignalsListOptions& o) {
  auto req = clientAndBody(c, o.body);
  if (!req) return req.error();
  auto& [client, body] = *req;
  SetList(body, "symbols", o.symbols);
  SetList(body, "signals", o.signals);
  SetText(body, "signalDirection", o.direction);
  if (Error e = SetDate(body, "fromDate", o.from, false)) return e;
  if (Error e = SetDate(body, "toDate", o.to, true)) return e;
  // The lambda borrows client and body from this stack frame, so it must not be kept or called
  // after RunSignalsList returns.
  return handlePaged(c, o.paging, [&](const tervano::Paging& p) { return client.SignalsSearch(c.context(), p, body); });
}

std::unique_ptr<cli::Command> newSignalsListCommand() {
  auto cmd = std::make_unique<cli::Command>("list", "Query the trading signal feed");
  // The flags hold raw pointers into this object, so it must outlive their parsing. The run
  // handler's copy of the shared pointer keeps it alive as long as the command.
  auto o = std::make_shared<SignalsListOptions>();
  o->paging.Bind(*cmd);
  o->body.Bind(*cmd);
  auto& f = cmd->Flags();
  f.String(&o->symbols, "symbols", "", "", "Comma-separated symbol list");
  f.String(&o->signals, "signals", "", "", "Comma-separated signal keys");
  f.String(&o->direction, "direction", "", "", "Signal direction: BULLISH or BEARISH");
  f.String(&o->from, "from", "", "", "From date/datetime");
  f.String(&o->to, "to", "", "", "To date/datetime");
  // Must follow the registration of --direction: Complete looks the flag up by name and silently
  // does nothing when it is absent. It only feeds shell completion and rejects no other value.
  values::Complete(*cmd, "direction", values::kSignalDirections);
  markRemoteQuery(*cmd, tervano::endpoints::kSignalsSearch);
  cmd->run = [o](cli::Command& c) { return RunSignalsList(c, *o); };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newSignalsCommand() {
  auto cmd = std::make_unique<cli::Command>("signals", "Trading signal feed and metadata");
  cmd->AddCommand(RemoteLeaf("keys", "List all signal keys", tervano::endpoints::kSignalKeys,
                             [](const tervano::Client& cl, const Context& ctx) { return cl.SignalKeys(ctx); }));
  cmd->AddCommand(newSignalsListCommand());
  return cmd;
}

}  // namespace tv::cmd
