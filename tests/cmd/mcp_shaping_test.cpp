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

// Values are compared as text. Objects are written with their keys sorted, so an expected string
// must list them in that order whatever the order of the input.
std::string enc(const json::Value& v) { return json::Encode(v); }

// Shared by the two category errors below. The order is part of the message and is not
// alphabetical, so sorting it here would break both rows.
const char* kCategoryList =
    "RELEASE, BRANDING, TOKENOMICS, EXCHANGE, CONFERENCE, COMMUNITY, OTHER, AIRDROP, AMA, PARTNERSHIP, "
    "ROADMAP_UPDATE, FORK_SWAP, WHITEPAPER_UPDATE, DEV_UPDATE";

// Categories and the sort direction are upper-cased before they are checked, which is why the
// errors quote "AIRDROPS" and "DOWN" and not what was typed. The sort field is compared as it
// stands, so "DateEvent" is refused while "dateEvent" passes.
TEST(CalendarArgs, NormaliseAndValidate) {
  struct Case {
    const char* name;
    std::string args;
    std::string want;  // the arguments afterwards, or the error text
    bool fails;
  };
  // For the category, pieces are trimmed and empty ones dropped before joining: ",ama,," becomes
  // "AMA". Checking stops at the first fault, so of "nope" and "worse" only the first is named.
  // With two wrong types, releaseFrom is reported although sortDirection comes first in the input,
  // so the order is the check's own.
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
    // The arguments are changed in place. On success the same object, now normalised, is what the
    // row compares; on failure only the message counts.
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
  // The whole text is compared, so a new key has to be added here in its alphabetical place.
  EXPECT_EQ(allowedKeyList(),
            "assetSymbols, category, descriptionKeyword, eventFrom, eventTo, page, quickSearch, releaseFrom, "
            "releaseTo, size, sortDirection, sortField, titleKeyword, voteIsHot, voteIsSignificant, voteIsTrending");
  EXPECT_TRUE(IsAllowedCalendarKey("voteIsHot"));
  EXPECT_FALSE(IsAllowedCalendarKey("myData"));
  // Without the space and in lower case this equals an allowed key, so its refusal shows that keys
  // are not folded before the lookup; the line below shows the same for a capital letter alone.
  EXPECT_FALSE(IsAllowedCalendarKey("votei shot"));
  EXPECT_FALSE(IsAllowedCalendarKey("Category"));
}

// Turns whatever text a tool returned into something that can be listed. Blank text and null
// become an empty list, and text that is not JSON becomes a trimmed string instead of an error.
TEST(MCPShaping, ListValue) {
  struct Case {
    const char* name;
    std::string payload;
    std::string want;
  };
  // A list inside an envelope is taken out, and its elements that are not objects are wrapped, so
  // "y" becomes {"value":"y"}; a bare list keeps its elements as they are. When several envelope
  // keys are present their rank decides, not their place: "data" wins although "wallets" comes
  // first. If the key holds no list, the payload is returned whole. Numbers keep their spelling,
  // so 1.50 does not shrink to 1.5.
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
      {"big numbers keep every digit", R"([{"n":12345678901234567890,"f":1.50}])", R"([{"f":1.50,"n":12345678901234567890}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(enc(mcpListValue(c.payload)), c.want) << c.name;
}

// The list value drops the envelope, so the paging is read separately from the raw payload. A
// count that is not known is 0, while the page number and the last flag are optional, because 0
// and false are real answers for them.
TEST(MCPShaping, PagingBesideTheList) {
  struct Case {
    const char* name;
    std::string payload;
    int totalPages;
    int64_t totalElements;
    std::optional<int> number;
    std::optional<bool> last;
    bool described;
  };
  // "described" is true in the rows where a page count or the last flag is known; a page number or
  // a total alone is not enough. Where both spellings occur, number beats page and totalElements
  // beats total. A page count too large for an int is held at 2147483647 instead of wrapping
  // round.
  const std::vector<Case> cases = {
      {"a page envelope", R"({"content":[],"number":2,"totalPages":5,"totalElements":90,"last":false})", 5, 90, 2,
       false, true},
      {"other spellings", R"({"events":[],"page":1,"total":7})", 0, 7, 1, std::nullopt, false},
      {"the page envelope's names win", R"({"page":9,"number":1,"total":7,"totalElements":8})", 0, 8, 1,
       std::nullopt, false},
      {"only last", R"({"items":[],"last":true})", 0, 0, std::nullopt, true, true},
      {"a page count of 10^12 is held at the largest", R"({"totalPages":1000000000000})", 2147483647, 0,
       std::nullopt, std::nullopt, true},
      {"negative, fractional and text counts are unknown",
       R"({"totalPages":-1,"totalElements":2.5,"number":"3","last":"yes"})", 0, 0, std::nullopt, std::nullopt, false},
      {"a bare list says nothing", R"([{"totalPages":3}])", 0, 0, std::nullopt, std::nullopt, false},
      {"not JSON", "no events", 0, 0, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MCPPaging p = mcpPaging(c.payload);
    EXPECT_EQ(p.totalPages, c.totalPages);
    EXPECT_EQ(p.totalElements, c.totalElements);
    EXPECT_EQ(p.number, c.number);
    EXPECT_EQ(p.last, c.last);
    EXPECT_EQ(p.described(), c.described);
  }
}

TEST(MCPShaping, TableModeAndDefaultColumns) {
  using app::Format;
  // Only the first pair spells out its type; the braces after it take theirs from that one, so it
  // must stay in full form if the list is reordered.
  for (auto [format, want] : {std::pair{Format::Table, true}, {Format::CSV, true}, {Format::JSON, false},
                              {Format::JSONL, false}})
    EXPECT_EQ(isTableMode(format), want) << static_cast<int>(format);

  const std::vector<std::string_view> cols = {"title", "hot"};
  const json::Value rows = mcpListValue(R"([{"title":"t","hot":true,"id":1},{"id":2,"description":"d"}])");
  // The first row loses id because it has both default columns. The second has neither title nor
  // hot, so it is kept whole, since cutting it down would leave an empty row.
  EXPECT_EQ(enc(applyDefaultColumns(rows, Format::Table, {}, cols)), R"([{"hot":true,"title":"t"},{"description":"d","id":2}])");
  EXPECT_EQ(enc(applyDefaultColumns(rows, Format::CSV, {}, cols)), R"([{"hot":true,"title":"t"},{"description":"d","id":2}])");
  EXPECT_EQ(applyDefaultColumns(rows, Format::JSON, {}, cols), rows);
  // Fields named by the user switch the defaults off, even in a table.
  EXPECT_EQ(applyDefaultColumns(rows, Format::Table, {"id"}, cols), rows);
  const json::Value scalars = mcpListValue("[1,2]");
  // Scalars have no columns to choose from, so the list passes through unchanged.
  EXPECT_EQ(applyDefaultColumns(scalars, Format::Table, {}, cols), scalars);
}

TEST(MCPShaping, CategoryAlias) {
  const json::Value rows = mcpListValue(
      R"([{"coinMarketCalCategories":"AMA"},{"category":null,"coinMarketCalCategories":"X"},{"title":"t"}])");
  // The alias is added only when the category key is absent. In the second row it is present with
  // null, and that null is kept instead of being replaced by "X".
  EXPECT_EQ(enc(aliasCalendarCategory(rows)),
            R"([{"category":"AMA","coinMarketCalCategories":"AMA"},{"category":null,"coinMarketCalCategories":"X"},{"title":"t"}])");
  const json::Value other = mcpListValue(R"({"coinMarketCalCategories":"AMA"})");
  // A single object is not a list of rows, so it gets no alias although it has the source key.
  EXPECT_EQ(aliasCalendarCategory(other), other);
}

// The predicates are given keys in lower case here; elsewhere in these tests a key goes through
// FoldPortfolioKey first. The four answers are independent: "exchangeapisecret" is both secret and
// safe, so code that uses them has to ask for the secret class before the safe one. A single
// letter can matter too, as "token" is secret and "tokens" is not.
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
  // One member for each treatment: safe text, a balance, an address, text under unknown keys,
  // secrets, and a plain number. The null under seed_phrase shows that a secret key is masked even
  // when it holds nothing.
  const std::string holding =
      R"({"symbol":"BTC","balance":1.5,"walletAddress":"0x1234567890abcdef","walletName":"Main","apiKey":"abcdefghijkl",)"
      R"("note":"cold","count":3,"seed_phrase":null})";
  // An address keeps four characters at each end: the 18 of walletAddress become "0x12", ten stars
  // and "cdef", while the five of "short" are starred completely. Text under an unknown key is
  // hidden, but numbers and booleans there stay. The full flag reveals addresses and unknown text,
  // not secrets. Masking balances is a separate switch that covers numbers, text and null alike,
  // and leaves the price alone.
  const std::vector<Case> cases = {
      {"default", holding, false, false,
       R"({"apiKey":"********","balance":1.5,"count":3,"note":"****","seed_phrase":"********","symbol":"BTC",)"
       R"("walletAddress":"0x12**********cdef","walletName":"****"})"},
      {"full keeps secrets masked", holding, true, false,
       R"({"apiKey":"********","balance":1.5,"count":3,"note":"cold","seed_phrase":"********","symbol":"BTC",)"
       R"("walletAddress":"0x1234567890abcdef","walletName":"Main"})"},
      {"masked balances", R"({"balance":1.5,"amount":"2","quantity":null,"price":3})", false, true,
       R"({"amount":"***","balance":"***","price":3,"quantity":"***"})"},
      {"a list under an address key", R"({"addresses":["0xaaaabbbbcccc","short"]})", false, false,
       R"({"addresses":["0xaa******cccc","*****"]})"},
      {"the same list with full", R"({"addresses":["0xaaaabbbbcccc"]})", true, false, R"({"addresses":["0xaaaabbbbcccc"]})"},
      {"everything under a secret key is secret", R"({"secret":{"symbol":"ETH","token":12345678}})", true,
       false, R"({"secret":"********"})"},
      {"a list under a secret key", R"({"privateKeys":["k1",7]})", true, false, R"({"privateKeys":"********"})"},
      {"a bare scalar stays", R"("0xdeadbeefdeadbeef")", false, false, R"("0xdeadbeefdeadbeef")"},
      {"top-level list elements stay", R"(["secret text"])", false, false, R"(["secret text"])"},
      {"booleans under unknown keys stay", R"({"active":true,"password":false})", false, false,
       R"({"active":true,"password":"********"})"},
  };
  for (const auto& c : cases) {
    auto v = json::Parse(c.value, json::Numbers::Double);
    ASSERT_TRUE(v.ok()) << c.name;
    // The outermost value has no key to judge it by, so a bare text, or a text directly in a
    // top-level list, comes back unchanged. Below an address key the list elements do inherit the
    // key, which is why each of them is masked.
    EXPECT_EQ(enc(redactPortfolioValue("", *v, c.full, c.maskBalances)), c.want) << c.name;
  }
}

// Spellings of secrets and their disguises, each as a member holding a text
// and a number, with and without --full: every one comes out as the fixed
// mask. Plain words that only look near a secret keep their class.
TEST(PortfolioRedaction, SecretFamiliesAndLookAlikes) {
  // Two of the literals are split because a hex escape takes in every hex digit after it: without
  // the break, the "a" of "assword" and the "c" of "cret" would become part of the escape.
  const std::vector<std::string> secret = {
      "api-key", "api key", "API_KEY", "accessToken", "access_token", "refreshToken", "authToken", "sessionToken",
      "api_token", "bearer", "passwd", "pin", "PIN", "seed", "seed-phrase", "recoveryPhrase", "privkey", "priv_key",
      "wif", "xprv", "credentials", "auth", "jwt", "cookie", "otp", "totp", "walletSeed", "Password", "mnemonic",
      "secret", "token", "key", "pass",
      "\xef\xbd\x81\xef\xbd\x90\xef\xbd\x89\xef\xbc\xab\xef\xbd\x85\xef\xbd\x99",  // fullwidth "apiKey"
      "\xd0\xb0piKey",                                                              // Cyrillic a
      "api\xe2\x80\x8bKey",                                                         // zero-width space inside
      "AP\xc4\xb0KEY",                                                              // dotted capital I
      "p\xe2\x80\x8d" "assword",                                                    // zero-width joiner
      "s\xc3\xa9" "cret",                                                           // accented, stays non-ASCII
  };
  for (const auto& key : secret) {
    // Only the class is tested on the folded key. Both spellings go into the failure message,
    // since some disguises look like plain text when printed.
    const std::string folded = app::FoldPortfolioKey(key);
    EXPECT_TRUE(isAlwaysSecretKey(folded)) << key << " folded to " << folded;
    for (bool full : {false, true}) {
      // true and null are tried as well, so the mask may not depend on the type of the value.
      // Together with the two full settings this gives eight runs for each key.
      for (const char* value : {R"("orbit lamp fossil")", "123456", "true", "null"}) {
        json::Object o;
        o.set(key, *json::Parse(value));
        const json::Value out = redactPortfolioValue("", o, full, false);
        // Looked up under the original spelling: folding serves only to classify, and the output
        // must keep the key as it was written.
        EXPECT_EQ(enc(*out.as_object().find(key)), R"("********")") << key << " = " << value << " full=" << full;
      }
    }
  }
  struct Plain {
    std::string key;
    bool address, balance, safe;
  };
  // Several of these contain a secret word without being secret: "author" holds "auth",
  // "footprint" holds "otp", and "tokenSymbol" starts with "token". A plain substring search would
  // mask them. "publicKey" ends in "Key" but is classed as an address, so the full flag can still
  // reveal it.
  const std::vector<Plain> plain = {
      {"walletAddress", true, false, false},    {"availableBalance", false, true, false},
      {"exchangeName", false, false, true},     {"tokenSymbol", false, false, true},
      {"tokens", false, false, false},          {"publicKey", true, false, false},
      {"author", false, false, false},          {"exceeded", false, false, false},
      {"footprint", false, false, false},       {"\xef\xbd\x93\xef\xbd\x99\xef\xbd\x8d\xef\xbd\x82\xef\xbd\x8f\xef\xbd\x8c", false, false, true},
      {"coin-name", false, false, true},
  };
  for (const auto& c : plain) {
    const std::string folded = app::FoldPortfolioKey(c.key);
    EXPECT_FALSE(isAlwaysSecretKey(folded)) << c.key;
    EXPECT_EQ(isWalletAddressKey(folded), c.address) << c.key;
    EXPECT_EQ(isBalanceKey(folded), c.balance) << c.key;
    EXPECT_EQ(isPortfolioSafeLeafKey(folded), c.safe) << c.key;
  }
}

// A secret key hides its whole subtree behind one mask, so neither the shape of an object nor the
// length of a list shows through.
TEST(PortfolioRedaction, NestedAndPairedSecrets) {
  struct Case {
    const char* name;
    std::string value;
    bool full;
    std::string want;
  };
  // In a pair the telling word is a value, not a key: {"name":"apiKey","value":...} has two
  // harmless keys, yet the value must be masked because of what its neighbour says. The rows cover
  // name, key and field as the naming member. The name is folded before it is judged, so "Seed
  // Phrase" counts, and a list as the value is replaced whole. A pair that names "note" stays
  // readable with the full flag.
  const std::vector<Case> cases = {
      {"an object under a secret key", R"({"apiKey":{"value":"sk-live-123456789"}})", true, R"({"apiKey":"********"})"},
      {"objects in a list under a secret key", R"({"privateKey":[{"hex":"deadbeefdeadbeef"}]})", true,
       R"({"privateKey":"********"})"},
      {"a name/value pair naming a secret", R"([{"name":"apiKey","value":"sk-live-123456789"}])", true,
       R"([{"name":"apiKey","value":"********"}])"},
      // "key" is itself a secret's name, so the pair's name is masked too.
      {"a key/value pair with a number", R"([{"key":"pin","value":123456}])", false,
       R"([{"key":"********","value":"********"}])"},
      {"a field/value pair in disguise", R"([{"field":"Seed Phrase","value":["orbit","fossil"]}])", true,
       R"([{"field":"Seed Phrase","value":"********"}])"},
      {"a pair naming a harmless field", R"([{"name":"note","value":"cold storage"}])", true,
       R"([{"name":"note","value":"cold storage"}])"},
      {"a secret number without full", R"({"pin":123456,"count":3})", false, R"({"count":3,"pin":"********"})"},
      {"the mask keeps no length", R"({"password":"123456789","secret":"ab"})", false,
       R"({"password":"********","secret":"********"})"},
      {"a 20-digit balance keeps its digits", R"({"balance":12345678901234567890})", false,
       R"({"balance":12345678901234567890})"},
  };
  for (const auto& c : cases) {
    // Parsed without the Double option used in the Values test, because a double cannot hold the
    // 20 digits of the balance row exactly.
    auto v = json::Parse(c.value);
    ASSERT_TRUE(v.ok()) << c.name;
    // Balance masking is off in this table, so the long balance stays visible and its digits can
    // be compared.
    EXPECT_EQ(enc(redactPortfolioValue("", *v, c.full, false)), c.want) << c.name;
  }
}

}  // namespace
}  // namespace tv::cmd
