// markets: the screener's display fields, filtered searches and presets.
#include "cmd/body.h"
#include "cmd/helpers.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "cmd/values.h"

namespace tv::cmd {
namespace {

// The initial values cannot show whether a flag was typed: an empty symbol list, a look-back of 5
// and a market cap of 0 can all be asked for. RunMarketsSearch therefore asks the flag set with
// Changed for those three.
struct MarketsSearchOptions {
  pagingFlags paging;
  jsonBodyFlags body;
  std::string assetClass;
  std::string percentDownFromATH, tradingType, exchange, symbols, interval, displayType, coinType, categories;
  std::string athBefore, athAfter, supportResistance;
  int supportResistanceLookback = 5;
  std::string week52, rsiDivergence, newLow, newHigh, macd, macdHistogram;
  double minMarketCap = 0;
};

// Starts from the body given by --filter or standard input and adds the keys of the flags to it.
// All keys must be in place before handlePaged, because its callback sends this one body for each
// page it fetches.
Error RunMarketsSearch(cli::Command& c, const MarketsSearchOptions& o) {
  auto req = clientAndBody(c, o.body);
  if (!req) return req.error();
  // These names refer into req, and the callback below captures them by reference, so req has to
  // stay in scope until handlePaged returns.
  auto& [client, body] = *req;
  const cli::FlagSet& flags = c.Flags();
  // Given even as an empty text: an empty list asks for no symbols at all.
  if (flags.Changed("symbols")) body.set("symbols", TextList(csvValues(o.symbols)));
  SetText(body, "timeInterval", o.interval);
  SetList(body, "displayType", o.displayType);
  SetText(body, "coinTypeFilter", o.coinType);
  SetList(body, "coinCategoryFilter", o.categories);
  SetText(body, "tradingTypeFilter", o.tradingType);
  SetText(body, "exchangeFilter", o.exchange);
  SetText(body, "percentDownFromAthFilter", o.percentDownFromATH);
  // The last argument is true for the upper end of a date range and false for the lower, as in the
  // news and candle commands. An error from SetDate ends the command before a page is fetched.
  if (Error e = SetDate(body, "athDateBeforeFilter", o.athBefore, true)) return e;
  if (Error e = SetDate(body, "athDateAfterFilter", o.athAfter, false)) return e;
  SetText(body, "supportResistanceFilter", o.supportResistance);
  // The default look-back is the service's own; it is sent only when asked for.
  if (flags.Changed("support-resistance-lookback")) {
    body.set("supportResistanceLookBackIntervals", json::Value(o.supportResistanceLookback));
  }
  SetText(body, "weekAnalytics52Filter", o.week52);
  SetText(body, "rsiDivergenceFilter", o.rsiDivergence);
  SetText(body, "newLowInLastPeriodFilter", o.newLow);
  SetText(body, "newHighInLastPeriodFilter", o.newHigh);
  SetText(body, "macdFilter", o.macd);
  SetText(body, "macdHistogramFilter", o.macdHistogram);
  // A typed 0 is sent and the default 0 is not, so leaving the flag out adds no minimum to the
  // body.
  if (flags.Changed("min-market-cap")) body.set("minimumMarketCapValue", json::Value(o.minMarketCap));

  // The class is resolved into "symbols" once; later pages search with them.
  bool resolved = o.assetClass.empty();
  // The callback holds resolved and body by reference, so its state survives when handlePaged
  // moves it into a walk. With an asset class and three pages, page one goes through
  // MarketsByClass and the next two through MarketsSearch. Without a class, resolved starts as
  // true and MarketsSearch serves them all.
  return handlePaged(c, o.paging, [&](const tervano::Paging& p) {
    if (resolved) return client.MarketsSearch(c.context(), p, body);
    // Set before the call and not after it, so MarketsByClass runs at most once per command, even
    // when it fails.
    resolved = true;
    return client.MarketsByClass(c.context(), p, body, o.assetClass);
  });
}

std::unique_ptr<cli::Command> newMarketsSearchCommand() {
  auto cmd = std::make_unique<cli::Command>("search", "Run a screener market search");
  // Shared between the flag bindings, which hold plain addresses into it, and run, whose captured
  // pointer keeps it alive after this function returns.
  auto o = std::make_shared<MarketsSearchOptions>();
  o->paging.Bind(*cmd);
  o->body.Bind(*cmd);
  auto& f = cmd->Flags();
  f.String(&o->assetClass, "asset-class", "", "",
           "Rank the entire stock or forex catalogue (credits depend on symbol count)");
  f.String(&o->percentDownFromATH, "percent-down-from-ath", "", "", "Percent-down-from-ATH filter enum");
  f.String(&o->tradingType, "trading-type", "", "", "Single trading type");
  f.String(&o->exchange, "exchange", "", "", "Single exchange");
  f.String(&o->symbols, "symbols", "", "", "Comma-separated symbols");
  f.String(&o->interval, "interval", "", "", "Time interval, e.g. DAILY or HOURLY");
  f.String(&o->displayType, "display-type", "", "", "Comma-separated screener display fields");
  f.String(&o->coinType, "coin-type", "", "", "Coin type filter, e.g. REGULAR");
  f.String(&o->categories, "categories", "", "", "Comma-separated coin category filters");
  // The legacy spellings write the same variables.
  f.String(&o->tradingType, "trading-types", "", "", "Single trading type (legacy spelling)");
  f.String(&o->exchange, "exchanges", "", "", "Single exchange (legacy spelling)");
  f.String(&o->athBefore, "ath-before", "", "", "ATH date on or before this date/datetime");
  f.String(&o->athAfter, "ath-after", "", "", "ATH date on or after this date/datetime");
  f.String(&o->supportResistance, "support-resistance", "", "", "Support/resistance filter");
  // The 5 repeats the initial value in MarketsSearchOptions, and the two should stay equal. It
  // does not reach the request unless the flag is typed.
  f.Int(&o->supportResistanceLookback, "support-resistance-lookback", "", 5,
        "Support/resistance lookback intervals: 1-5");
  f.String(&o->week52, "week-52", "", "", "52-week analytics filter");
  f.String(&o->rsiDivergence, "rsi-divergence", "", "", "RSI divergence filter");
  f.String(&o->newLow, "new-low", "", "", "New low period filter, e.g. PERIODS_30");
  f.String(&o->newHigh, "new-high", "", "", "New high period filter, e.g. PERIODS_10");
  f.String(&o->macd, "macd", "", "", "MACD crossover filter: BUY or SELL");
  f.String(&o->macdHistogram, "macd-histogram", "", "", "MACD histogram filter");
  f.Float64(&o->minMarketCap, "min-market-cap", "", 0, "Minimum market cap value");
  // Both spellings write one string, so without this rule giving both would silently keep
  // whichever was parsed last. The same holds for the trading type pair below.
  cmd->MarkFlagsMutuallyExclusive({"exchange", "exchanges"});
  cmd->MarkFlagsMutuallyExclusive({"trading-type", "trading-types"});
  values::Complete(*cmd, "asset-class", values::kAssetClasses);
  values::Complete(*cmd, "interval", values::kIntervals);
  values::Complete(*cmd, "macd", values::kMacd);
  values::Complete(*cmd, "support-resistance-lookback", {"1", "2", "3", "4", "5"});
  markRemoteQuery(*cmd, tervano::endpoints::kMarketsSearch);
  cmd->run = [o](cli::Command& c) { return RunMarketsSearch(c, *o); };
  return cmd;
}

struct MarketsPresetOptions {
  std::string preset, interval, displayType;
  pagingFlags paging;
};

// A preset takes no --filter or standard input, so its body starts empty. It is built before
// clientFor, but no step in it returns an error, so a client failure is still the first one a user
// sees.
Error RunMarketsPreset(cli::Command& c, const MarketsPresetOptions& o) {
  json::Object body;
  // Set without a check because --preset is marked as required when the command is built.
  body.set("presetFilterType", json::Value(o.preset));
  SetText(body, "timeInterval", o.interval);
  // Unlike a search, a preset sends the field list whenever one was typed.
  if (!o.displayType.empty()) body.set("displayType", TextList(csvValues(o.displayType)));
  auto client = clientFor(c);
  if (!client) return client.error();
  // The callback only reads the body, so each page of a walk is asked for with the same preset,
  // interval and fields.
  return handlePaged(c, o.paging, [&](const tervano::Paging& p) { return client->MarketsPreset(c.context(), p, body); });
}

std::unique_ptr<cli::Command> newMarketsPresetCommand() {
  auto cmd = std::make_unique<cli::Command>("preset", "Run a provider-defined screener preset");
  auto o = std::make_shared<MarketsPresetOptions>();
  cmd->Flags().String(&o->preset, "preset", "", "", "Preset filter type");
  cmd->Flags().String(&o->interval, "interval", "", "", "Candle interval");
  cmd->Flags().String(&o->displayType, "display-type", "", "", "Comma-separated screener fields");
  o->paging.Bind(*cmd);
  (void)cmd->MarkFlagRequired("preset");
  values::Complete(*cmd, "interval", values::kIntervals);
  markRemoteQuery(*cmd, tervano::endpoints::kMarketsPreset);
  cmd->run = [o](cli::Command& c) { return RunMarketsPreset(c, *o); };
  return cmd;
}

}  // namespace

std::unique_ptr<cli::Command> newMarketsCommand() {
  auto cmd = std::make_unique<cli::Command>("markets", "Screener market data queries");
  // This command has no flags of its own, so RemoteLeaf builds it whole; the other two need an
  // options struct and a Run function.
  cmd->AddCommand(RemoteLeaf("fields", "List screener display field types", tervano::endpoints::kMarketsFields,
                             [](const tervano::Client& cl, const Context& ctx) { return cl.MarketsFields(ctx); }));
  cmd->AddCommand(newMarketsSearchCommand());
  cmd->AddCommand(newMarketsPresetCommand());
  return cmd;
}

}  // namespace tv::cmd
