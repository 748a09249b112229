#include "cmd/portfolio.h"

#include <algorithm>
#include <memory>

#include "app/input.h"
#include "cmd/helpers.h"
#include "cmd/mcp_results.h"
#include "cmd/root.h"
#include "cmd/safety.h"
#include "platform/core/strings.h"

namespace tv::cmd {

namespace {

bool ContainsAny(std::string_view key, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return key.find(p) != key.npos; });
}
bool EqualsAny(std::string_view key, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), key) != words.end();
}

// A scalar's text: a string as it is, a number or boolean in its usual
// form, null as empty text.
std::string scalarString(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::String: return v.as_string();
    case json::Kind::Bool: return v.as_bool() ? "true" : "false";
    case json::Kind::Number:
    case json::Kind::Double:
    case json::Kind::Int: return v.NumberText();
    case json::Kind::Null: return "";
    default: return json::Encode(v);
  }
}

json::Value Masked(const json::Value& v) { return json::Value(app::MaskSecret(scalarString(v))); }

}  // namespace

bool isAlwaysSecretKey(std::string_view key) {
  return ContainsAny(key, {"private", "secret", "apikey", "api_key", "mnemonic", "seedphrase", "seed_phrase",
                           "password", "passphrase", "pwd"}) ||
         EqualsAny(key, {"key", "token", "pass"});
}

bool isWalletAddressKey(std::string_view key) {
  return ContainsAny(key, {"address", "addr", "account", "pubkey", "publickey", "iban", "hash"}) ||
         EqualsAny(key, {"wallet"});
}

bool isBalanceKey(std::string_view key) {
  return ContainsAny(key, {"balance", "amount", "quantity"}) || EqualsAny(key, {"qty"});
}

bool isPortfolioSafeLeafKey(std::string_view key) {
  return ContainsAny(key, {"symbol", "ticker", "asset", "currency", "exchange", "network", "chain", "market",
                           "price", "change", "percent", "volume", "marketcap"}) ||
         EqualsAny(key, {"id", "cap", "name", "rank", "type", "coinid", "source", "status", "coinname"});
}

namespace {

json::Value redactScalar(std::string_view key, const json::Value& v, bool full, bool maskBalances) {
  if (isAlwaysSecretKey(key)) return Masked(v);
  if (isWalletAddressKey(key)) return full ? v : Masked(v);
  if (isBalanceKey(key)) return maskBalances ? json::Value("***") : v;
  if (!v.is_string()) return v;
  if (full || isPortfolioSafeLeafKey(key)) return v;
  return Masked(v);
}

}  // namespace

json::Value redactPortfolioValue(std::string_view key, const json::Value& v, bool full, bool maskBalances) {
  if (v.is_object()) {
    json::Object out;
    for (const auto& [k, member] : v.as_object()) {
      out.set(k, redactPortfolioValue(ToLowerASCII(k), member, full, maskBalances));
    }
    return out;
  }
  if (v.is_array()) {
    // Objects are judged by their own keys; other elements by the list's key.
    json::Array out;
    out.reserve(v.as_array().size());
    for (const auto& e : v.as_array()) out.push_back(redactPortfolioValue(key, e, full, maskBalances));
    return out;
  }
  if (key.empty()) return v;
  return redactScalar(key, v, full, maskBalances);
}

namespace {

std::vector<std::string_view> PortfolioDefaultColumns(bool full) {
  std::vector<std::string_view> cols = {"exchange", "exchangeName", "wallet", "walletName", "source",
                                        "symbol",   "ticker",       "asset",  "currency",   "name",
                                        "balance",  "amount",       "quantity", "value"};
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
  json::Value v = redactPortfolioValue("", mcpListValue(payload), o.full, o.maskBalances);
  const auto& opts = (*f)->Options;
  if (isTableMode(opts.Output)) {
    if (isEmptyResult(v)) {
      *(*f)->Stdout << kNoHoldings << '\n';
      return {};
    }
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
  auto o = std::make_shared<PortfolioShowOptions>();
  show->Flags().Bool(&o->maskBalances, "mask-balances", "", false, "Mask balance figures in the output");
  show->Flags().Bool(&o->full, "full", "", false, "Reveal wallet addresses and unrecognized fields (secrets stay masked)");
  markMCPQuery(*show, kPortfolioTool);
  show->run = [o](cli::Command& c) { return RunPortfolioShow(c, *o); };
  cmd->AddCommand(std::move(show));
  return cmd;
}

}  // namespace tv::cmd
