// Argument checks, payload shaping and redaction of the MCP-backed commands.
#include <gtest/gtest.h>

#include "cmd/calendar.h"
#include "cmd/mcp_results.h"
#include "cmd/portfolio.h"

namespace tv::cmd {
namespace {

json::Object obj(std::string_view text) {
  auto v = json::Parse(text, json::Numbers::Double);
  EXPECT_TRUE(v.ok()) << text;
  return v->as_object();
}

std::string enc(const json::Value& v) { return json::Encode(v); }

const char* kCategoryList =
    "RELEASE, BRANDING, TOKENOMICS, EXCHANGE, CONFERENCE, COMMUNITY, OTHER, AIRDROP, AMA, PARTNERSHIP, "
    "ROADMAP_UPDATE, FORK_SWAP, WHITEPAPER_UPDATE, DEV_UPDATE";

TEST(CalendarArgs, NormaliseAndValidate) {
  struct Case {
    const char* name;
    std::string args;
    std::string want;  // the arguments afterwards, or the error text
    bool fails;
  };
  const std::vector<Case> cases = {
      {"categories upper-cased, trimmed, joined", R"({"category":"airdrop, ama"})", R"({"category":"AIRDROP,AMA"})", false},
      {"empty pieces dropped", R"({"category":",ama,,"})", R"({"category":"AMA"})", false},
      {"unknown category", R"({"category":"airdrops"})",
       std::string("invalid --category value \"AIRDROPS\" (allowed: ") + kCategoryList + ")", true},
      {"first bad category reported", R"({"category":"ama,nope,worse"})",
       std::string("invalid --category value \"NOPE\" (allowed: ") + kCategoryList + ")", true},
      {"sort direction upper-cased", R"({"sortDirection":"desc"})", R"({"sortDirection":"DESC"})", false},
      {"bad sort direction", R"({"sortDirection":"down"})",
       "invalid --sort-direction value \"DOWN\" (allowed: ASC, DESC)", true},
      {"sort field exact", R"({"sortField":"createdDate"})", R"({"sortField":"createdDate"})", false},
      {"sort field is case-sensitive", R"({"sortField":"DateEvent"})",
       "invalid --sort-field value \"DateEvent\" (allowed: dateEvent, createdDate)", true},
      {"empty enum texts are not checked", R"({"category":"","sortField":"","sortDirection":""})",
       R"({"category":"","sortDirection":"","sortField":""})", false},
      {"a list is refused", R"({"assetSymbols":["BTC"]})",
       "calendar arg \"assetSymbols\" must be a string (got array); the MCP schema is string/CSV, not an array", true},
      {"a number is refused", R"({"quickSearch":5})",
       "calendar arg \"quickSearch\" must be a string (got number); the MCP schema is string/CSV, not an array", true},
      {"a boolean is refused", R"({"eventTo":true})",
       "calendar arg \"eventTo\" must be a string (got boolean); the MCP schema is string/CSV, not an array", true},
      {"an object is refused", R"({"category":{}})",
       "calendar arg \"category\" must be a string (got object); the MCP schema is string/CSV, not an array", true},
      {"null is refused", R"({"sortField":null})",
       "calendar arg \"sortField\" must be a string (got null); the MCP schema is string/CSV, not an array", true},
      {"type checks go in their order", R"({"sortDirection":1,"releaseFrom":2})",
       "calendar arg \"releaseFrom\" must be a string (got number); the MCP schema is string/CSV, not an array", true},
      {"vote flags and paging pass unchecked", R"({"voteIsHot":"yes","page":"x","size":-1})",
       R"({"page":"x","size":-1,"voteIsHot":"yes"})", false},
  };
  for (const auto& c : cases) {
    json::Object args = obj(c.args);
    Error e = normalizeAndValidateCalendarArgs(args);
    if (c.fails) {
      EXPECT_EQ(e.Message(), c.want) << c.name;
    } else {
      EXPECT_FALSE(e) << c.name << ": " << e.Message();
      EXPECT_EQ(enc(args), c.want) << c.name;
    }
  }
}

TEST(CalendarArgs, AllowedKeys) {
  EXPECT_EQ(allowedKeyList(),
            "assetSymbols, category, descriptionKeyword, eventFrom, eventTo, page, quickSearch, releaseFrom, "
            "releaseTo, size, sortDirection, sortField, titleKeyword, voteIsHot, voteIsSignificant, voteIsTrending");
  EXPECT_TRUE(IsAllowedCalendarKey("voteIsHot"));
  EXPECT_FALSE(IsAllowedCalendarKey("myData"));
  EXPECT_FALSE(IsAllowedCalendarKey("votei shot"));
  EXPECT_FALSE(IsAllowedCalendarKey("Category"));
}

TEST(MCPShaping, ListValue) {
  struct Case {
    const char* name;
    std::string payload;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"empty", "  ", "[]"},
      {"null", " null ", "[]"},
      {"a list of objects", R"([{"a":1},null,{"b":2}])", R"([{"a":1},null,{"b":2}])"},
      {"an envelope", R"({"total":3,"events":[{"title":"x"},"y"]})", R"([{"title":"x"},{"value":"y"}])"},
      {"envelope keys in their order", R"({"wallets":[1],"data":[[2],null]})", R"([{"value":[2]},{"value":null}])"},
      {"an envelope key without a list", R"({"data":{"a":1}})", R"({"data":{"a":1}})"},
      {"a scalar", "42.5", "42.5"},
      {"a list of scalars", R"([1,"a"])", R"([1,"a"])"},
      {"not JSON", "  no events today \n", R"("no events today")"},
      {"big numbers become doubles", R"([{"n":12345678901234567890}])", R"([{"n":12345678901234567000}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(enc(mcpListValue(c.payload)), c.want) << c.name;
}

TEST(MCPShaping, TableModeAndDefaultColumns) {
  using app::Format;
  for (auto [format, want] : {std::pair{Format::Table, true}, {Format::CSV, true}, {Format::JSON, false},
                              {Format::JSONL, false}})
    EXPECT_EQ(isTableMode(format), want) << static_cast<int>(format);

  const std::vector<std::string_view> cols = {"title", "hot"};
  const json::Value rows = mcpListValue(R"([{"title":"t","hot":true,"id":1},{"id":2,"description":"d"}])");
  EXPECT_EQ(enc(applyDefaultColumns(rows, Format::Table, {}, cols)), R"([{"hot":true,"title":"t"},{"description":"d","id":2}])");
  EXPECT_EQ(enc(applyDefaultColumns(rows, Format::CSV, {}, cols)), R"([{"hot":true,"title":"t"},{"description":"d","id":2}])");
  EXPECT_EQ(applyDefaultColumns(rows, Format::JSON, {}, cols), rows);
  EXPECT_EQ(applyDefaultColumns(rows, Format::Table, {"id"}, cols), rows);
  const json::Value scalars = mcpListValue("[1,2]");
  EXPECT_EQ(applyDefaultColumns(scalars, Format::Table, {}, cols), scalars);
}

TEST(MCPShaping, CategoryAlias) {
  const json::Value rows = mcpListValue(
      R"([{"coinMarketCalCategories":"AMA"},{"category":null,"coinMarketCalCategories":"X"},{"title":"t"}])");
  EXPECT_EQ(enc(aliasCalendarCategory(rows)),
            R"([{"category":"AMA","coinMarketCalCategories":"AMA"},{"category":null,"coinMarketCalCategories":"X"},{"title":"t"}])");
  const json::Value other = mcpListValue(R"({"coinMarketCalCategories":"AMA"})");
  EXPECT_EQ(aliasCalendarCategory(other), other);
}

TEST(PortfolioRedaction, KeyClasses) {
  struct Case {
    const char* key;
    bool secret, address, balance, safe;
  };
  const std::vector<Case> cases = {
      {"apikey", true, false, false, false},        {"exchangeapisecret", true, false, false, true},
      {"seed_phrase", true, false, false, false},   {"token", true, false, false, false},
      {"tokens", false, false, false, false},       {"key", true, false, false, false},
      {"walletaddress", false, true, false, false}, {"wallet", false, true, false, false},
      {"txhash", false, true, false, false},        {"availablebalance", false, false, true, false},
      {"qty", false, false, true, false},           {"exchangename", false, false, false, true},
      {"walletname", false, false, false, false},   {"name", false, false, false, true},
      {"note", false, false, false, false},         {"pricechange24h", false, false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isAlwaysSecretKey(c.key), c.secret) << c.key;
    EXPECT_EQ(isWalletAddressKey(c.key), c.address) << c.key;
    EXPECT_EQ(isBalanceKey(c.key), c.balance) << c.key;
    EXPECT_EQ(isPortfolioSafeLeafKey(c.key), c.safe) << c.key;
  }
}

TEST(PortfolioRedaction, Values) {
  struct Case {
    const char* name;
    std::string value;
    bool full, maskBalances;
    std::string want;
  };
  const std::string holding =
      R"({"symbol":"BTC","balance":1.5,"walletAddress":"0x1234567890abcdef","walletName":"Main","apiKey":"abcdefghijkl",)"
      R"("note":"cold","count":3,"seed_phrase":null})";
  const std::vector<Case> cases = {
      {"default", holding, false, false,
       R"({"apiKey":"abcd****ijkl","balance":1.5,"count":3,"note":"****","seed_phrase":"","symbol":"BTC",)"
       R"("walletAddress":"0x12**********cdef","walletName":"****"})"},
      {"full keeps secrets masked", holding, true, false,
       R"({"apiKey":"abcd****ijkl","balance":1.5,"count":3,"note":"cold","seed_phrase":"","symbol":"BTC",)"
       R"("walletAddress":"0x1234567890abcdef","walletName":"Main"})"},
      {"masked balances", R"({"balance":1.5,"amount":"2","quantity":null,"price":3})", false, true,
       R"({"amount":"***","balance":"***","price":3,"quantity":"***"})"},
      {"a list under an address key", R"({"addresses":["0xaaaabbbbcccc","short"]})", false, false,
       R"({"addresses":["0xaa******cccc","*****"]})"},
      {"the same list with full", R"({"addresses":["0xaaaabbbbcccc"]})", true, false, R"({"addresses":["0xaaaabbbbcccc"]})"},
      {"objects inside a secret key judged by their own keys", R"({"secret":{"symbol":"ETH","token":12345678}})", false,
       false, R"({"secret":{"symbol":"ETH","token":"********"}})"},
      {"a list under a secret key", R"({"privateKeys":["k1",7]})", true, false, R"({"privateKeys":["**","*"]})"},
      {"a bare scalar stays", R"("0xdeadbeefdeadbeef")", false, false, R"("0xdeadbeefdeadbeef")"},
      {"top-level list elements stay", R"(["secret text"])", false, false, R"(["secret text"])"},
      {"booleans under unknown keys stay", R"({"active":true,"password":false})", false, false,
       R"({"active":true,"password":"*****"})"},
  };
  for (const auto& c : cases) {
    auto v = json::Parse(c.value, json::Numbers::Double);
    ASSERT_TRUE(v.ok()) << c.name;
    EXPECT_EQ(enc(redactPortfolioValue("", *v, c.full, c.maskBalances)), c.want) << c.name;
  }
}

}  // namespace
}  // namespace tv::cmd
