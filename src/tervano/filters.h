// Screener filters and asset classes: the checks and rewrites made before
// a screener request is sent, and the symbol catalogue's filtering.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/json/value.h"
#include "tervano/request.h"
#include "tervano/types.h"

namespace tv::tervano {

// Catalogue entries of the asset class ("" for all, "stock", "forex") whose
// names match the search text, in catalogue order.
Result<std::vector<AssetInfo>> FilterSymbols(const std::vector<AssetInfo>& catalogue, std::string_view assetClass,
                                             std::string_view search);
// The same, filtering the catalogue in place.
Result<std::vector<AssetInfo>> FilterSymbols(std::vector<AssetInfo>&& catalogue, std::string_view assetClass,
                                             std::string_view search);
// The test FilterSymbols applies to each entry, for entries met one at a time.
Result<std::function<bool(const AssetInfo&)>> SymbolFilter(std::string_view assetClass, std::string_view search);
// A filter member that must hold exactly one value, as a trimmed string.
Result<std::string> scalarFilter(const json::Value& v);
// Checks and rewrites the members the service is strict about.
Error normalizeMarketFilter(json::Object& filter);
// The answer to a search over no symbols at all.
Page<ScreenerSearchResult> emptyMarketPage(const Paging& paging);

}  // namespace tv::tervano
