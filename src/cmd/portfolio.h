// Redaction of the portfolio tool's answer, shared with its tests. Keys are
// passed lower-cased.
#pragma once

#include <string_view>
#include <vector>

#include "platform/json/value.h"
#include "tervano/endpoints.h"

namespace tv::cmd {

inline constexpr std::string_view kPortfolioTool = tervano::endpoints::kPortfolioTool;
inline constexpr std::string_view kNoHoldings =
    "No connected exchanges or wallets. Connect an exchange in the Tervano web app to see your holdings.";

bool isAlwaysSecretKey(std::string_view key);
bool isWalletAddressKey(std::string_view key);
bool isBalanceKey(std::string_view key);
bool isPortfolioSafeLeafKey(std::string_view key);

// A redacted copy: secrets always masked, addresses and unknown texts unless
// full, balances when maskBalances.
json::Value redactPortfolioValue(std::string_view key, const json::Value& v, bool full, bool maskBalances);

}  // namespace tv::cmd
