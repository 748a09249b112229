// The endpoint table itself; that commands name only its entries is
// checked over the live command tree (tests/cmd/commands_test.cpp).
#include <gtest/gtest.h>

#include "tervano/endpoints.h"

namespace tv::tervano {
namespace {

TEST(EndpointTable, EachEndpointOnceAndUnderThePublicAPI) {
  const auto& all = endpoints::kAll;
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].path);
    EXPECT_TRUE(all[i].method == "GET" || all[i].method == "POST");
    EXPECT_EQ(all[i].path.rfind("/api/v2/public/", 0), 0u);
    for (size_t j = i + 1; j < all.size(); ++j) EXPECT_FALSE(all[i] == all[j]);
  }
}

TEST(EndpointTable, KnownMatchesMethodAndPathTogether) {
  EXPECT_TRUE(endpoints::Known(endpoints::kSymbols));
  EXPECT_TRUE(endpoints::Known({"POST", "/api/v2/public/screener-data/search-requests"}));
  EXPECT_FALSE(endpoints::Known({"GET", "/api/v2/public/screener-data/search-requests"}));
  EXPECT_FALSE(endpoints::Known({"GET", "/api/v2/public/symbols/"}));
  EXPECT_TRUE(endpoints::KnownTool(endpoints::kCalendarTool));
  EXPECT_FALSE(endpoints::KnownTool("tools/call:getUserPortfolio"));
}

}  // namespace
}  // namespace tv::tervano
