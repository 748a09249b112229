// Redaction of the portfolio tool's free-form answer: what is a secret, an
// address, a balance or a harmless display field, judged by member names.
// Kept apart from the command so that a fuzz target can drive it.
#pragma once

#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace tv::app {

// What every always-secret value becomes: it tells neither a character
// nor the length.
inline constexpr std::string_view kSecretMask = "********";

// A member name in the form the classes below compare: compatibility form,
// case-folded, with invisible characters, blanks, "-", "_" and "." removed.
std::string FoldPortfolioKey(std::string_view key);

// The classes take folded keys. A key that still holds characters outside
// ASCII after folding is a disguise or a mistake, and counts as secret.
bool isAlwaysSecretKey(std::string_view folded);
bool isWalletAddressKey(std::string_view folded);
bool isBalanceKey(std::string_view folded);
bool isPortfolioSafeLeafKey(std::string_view folded);

// A redacted copy of v held under key (as received; empty at the top):
// everything under a secret key becomes kSecretMask, as does the "value" of
// an object whose "name", "key" or "field" names a secret; addresses and
// unknown texts are masked unless full, balances when maskBalances.
json::Value redactPortfolioValue(std::string_view key, const json::Value& v, bool full, bool maskBalances);

}  // namespace tv::app
