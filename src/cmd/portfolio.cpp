/*
 * Builds the portfolio command, whose show leaf calls an MCP tool and prints the holdings it
 * returns. The payload text becomes a JSON value, passes through redaction, and only then reaches
 * the formatting steps, so every output format gets the masked value. Table mode adds two steps: a
 * plain sentence for an empty result and a default choice of columns.
 */
#include "cmd/portfolio.h"

#include <algorithm>
#include <memory>

#include "cmd/helpers.h"
#include "cmd/mcp_results.h"
#include "cmd/root.h"
#include "cmd/safety.h"

namespace tv::cmd {

namespace {

// Candidate columns for table mode, with several names for one idea, such as symbol, ticker and
// asset. The views point to string literals, so they outlive the call.
std::vector<std::string_view> PortfolioDefaultColumns(bool full) {
  std::vector<std::string_view> cols = {"exchange", "exchangeName", "wallet", "walletName", "source",
                                        "symbol",   "ticker",       "asset",  "currency",   "name",
                                        "balance",  "amount",       "quantity", "value"};
  // The address columns join the list only with --full.
  if (full) cols.insert(cols.end(), {"address", "walletAddress", "account"});
  return cols;
}

struct PortfolioShowOptions {
  bool maskBalances = false, full = false;
};

Error RunPortfolioShow(cli::Command& c, const PortfolioShowOptions& o) {
  auto client = mcpClientFor(c);
  if (!client) return client.error();
  json::Object none;
  std::string payload;
  if (Error e = client->CallTool(c.context(), kPortfolioTool, &none, &payload)) {
    return handleResult(c, app::OutputValue{}, e);
  }
  auto f = factoryFor(c);
  if (!f) return f.error();
  // Redaction has to stay ahead of the branches below, since both the table path and the plain
  // path print v.
  json::Value v = redactPortfolioValue("", mcpListValue(payload), o.full, o.maskBalances);
  const auto& opts = (*f)->Options;
  if (isTableMode(opts.Output)) {
    // Only table mode swaps an empty result for the sentence; other formats go on to handleResult
    // with the empty value, so a script still gets its format.
    if (isEmptyResult(v)) {
      *(*f)->Stdout << kNoHoldings << '\n';
      return {};
    }
    // The user's --fields choice is passed along with the defaults, and --full must match the flag
    // used for redaction above.
    v = applyDefaultColumns(std::move(v), opts.Output, opts.Fields, PortfolioDefaultColumns(o.full));
  }
  return handleResult(c, MCPOutput(std::move(v)), Error{});
}

}  // namespace

std::unique_ptr<cli::Command> newPortfolioCommand() {
  auto cmd = std::make_unique<cli::Command>("portfolio", "Authenticated user's crypto portfolio");
  auto show = std::make_unique<cli::Command>("show", "Show the authenticated user's portfolio holdings");
  show->long_help =
      "Show the authenticated user's crypto portfolio (holdings across connected exchanges and wallets).\n\n"
      "This is account-private data. By default only known-safe display fields are shown; any\n"
      "unrecognized field (and wallet addresses) is masked because the response shape is not pinned.\n"
      "Use --full to reveal addresses and unrecognized fields (secrets such as API keys, private keys,\n"
      "and mnemonics are ALWAYS masked, even with --full). Pass --mask-balances to hide balance figures,\n"
      "or `--fields symbol` to project to symbols only.";
  // Shared with the run lambda because the two flags write through pointers into it after this
  // function has returned.
  auto o = std::make_shared<PortfolioShowOptions>();
  show->Flags().Bool(&o->maskBalances, "mask-balances", "", false, "Mask balance figures in the output");
  show->Flags().Bool(&o->full, "full", "", false, "Reveal wallet addresses and unrecognized fields (secrets stay masked)");
  markMCPQuery(*show, kPortfolioTool);
  show->run = [o](cli::Command& c) { return RunPortfolioShow(c, *o); };
  cmd->AddCommand(std::move(show));
  return cmd;
}

}  // namespace tv::cmd
