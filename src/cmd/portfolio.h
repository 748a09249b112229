// The portfolio command's constants; the redaction itself is in
// app/portfolio_redact.h.
#pragma once

#include <string_view>
#include <vector>

#include "app/portfolio_redact.h"
#include "tervano/endpoints.h"

namespace tv::cmd {

inline constexpr std::string_view kPortfolioTool = tervano::endpoints::kPortfolioTool;
inline constexpr std::string_view kNoHoldings =
    "No connected exchanges or wallets. Connect an exchange in the Tervano web app to see your holdings.";

using app::isAlwaysSecretKey;
using app::isBalanceKey;
using app::isPortfolioSafeLeafKey;
using app::isWalletAddressKey;
using app::redactPortfolioValue;

}  // namespace tv::cmd
