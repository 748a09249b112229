// ohlcv: the latest candles and candle history.
#include "cmd/body.h"
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "cmd/values.h"

namespace tv::cmd {
namespace {

struct OhlcvSnapshotOptions {
  jsonBodyFlags body;
  std::string symbols, interval;
};

// Makes a single call without paging, so the result goes straight to handleResult and no walk
// flags are bound for it.
Error RunOhlcvSnapshot(cli::Command& c, const OhlcvSnapshotOptions& o) {
  auto req = clientAndBody(c, o.body);
  if (!req) return req.error();
  auto& [client, body] = *req;
  SetList(body, "symbols", o.symbols);
  SetText(body, "timeInterval", o.interval);
  // The body can be moved because this is its last use; the history command has to keep its own
  // for further pages.
  return handleResult(c, client.OHLCVSnapshot(c.context(), std::move(body)));
}

std::unique_ptr<cli::Command> newOhlcvSnapshotCommand() {
  auto cmd = std::make_unique<cli::Command>("snapshot", "Get latest OHLCV snapshot");
  auto o = std::make_shared<OhlcvSnapshotOptions>();
  o->body.Bind(*cmd);
  cmd->Flags().String(&o->symbols, "symbols", "", "", "Comma-separated symbols");
  cmd->Flags().String(&o->interval, "interval", "", "", "Time interval, e.g. DAILY");
  values::Complete(*cmd, "interval", values::kIntervals);
  markRemoteQuery(*cmd, tervano::endpoints::kOHLCVSnapshot);
  cmd->run = [o](cli::Command& c) { return RunOhlcvSnapshot(c, *o); };
  return cmd;
}

struct OhlcvHistoryOptions {
  pagingFlags paging;
  jsonBodyFlags body;
  std::string symbol, interval, from, to;
};

// Builds one request and lets handlePaged choose how to fetch it: a single page, a walk, or rows
// written as they are decoded. A failed plan is passed over in the decode step below, because
// handlePaged makes the plan again and returns that error.
Error RunOhlcvHistory(cli::Command& c, const OhlcvHistoryOptions& o) {
  auto req = clientAndBody(c, o.body);
  if (!req) return req.error();
  auto& [client, body] = *req;
  SetText(body, "symbol", o.symbol);
  SetText(body, "timeInterval", o.interval);
  if (Error e = SetDate(body, "from", o.from, false)) return e;
  if (Error e = SetDate(body, "to", o.to, true)) return e;
  // This moves the body away, so keys must be set above this line to reach the request. Both
  // callbacks below use request by reference, for each page they fetch.
  tervano::RequestBody request(std::move(body));
  // A walk tells a repeated page by all of its members: only one page is decoded in part.
  if (auto walk = o.paging.plan(c); walk && !walk->Walks()) planDecode<tervano::Page<tervano::OHLCVData>>(c);
  // The first callback returns a whole page and serves walks and the formats that do not stream;
  // the second hands over rows for csv and jsonl. Both read c.context() only when called, so they
  // pick up the decode plan that planDecode has put there.
  return handlePaged(
      c, o.paging, [&](const tervano::Paging& p) { return client.OHLCVHistory(c.context(), p, request); },
      [&](const tervano::Paging& p, const tervano::RowFn<tervano::OHLCVData>& row) {
        return client.OHLCVHistory(c.context(), p, request, row);
      });
}

std::unique_ptr<cli::Command> newOhlcvHistoryCommand() {
  auto cmd = std::make_unique<cli::Command>("history", "Get historical OHLCV candles");
  // Held by run through the captured pointer, since the flags bound below keep only addresses into
  // it.
  auto o = std::make_shared<OhlcvHistoryOptions>();
  o->paging.Bind(*cmd);
  o->body.Bind(*cmd);
  auto& f = cmd->Flags();
  f.String(&o->symbol, "symbol", "", "", "Symbol, e.g. BTC");
  f.String(&o->interval, "interval", "", "", "Time interval, e.g. DAILY");
  f.String(&o->from, "from", "", "", "From date/datetime");
  f.String(&o->to, "to", "", "", "To date/datetime");
  values::Complete(*cmd, "interval", values::kIntervals);
  markRemoteQuery(*cmd, tervano::endpoints::kOHLCVHistory);
  cmd->run = [o](cli::Command& c) { return RunOhlcvHistory(c, *o); };
  return cmd;
}

}  // namespace

// Only groups its two subcommands: it has no run function of its own, and each subcommand binds
// its own flags.
std::unique_ptr<cli::Command> newOhlcvCommand() {
  auto cmd = std::make_unique<cli::Command>("ohlcv", "Snapshot and historical OHLCV data");
  cmd->AddCommand(newOhlcvSnapshotCommand());
  cmd->AddCommand(newOhlcvHistoryCommand());
  return cmd;
}

}  // namespace tv::cmd
