// Screener filter normalisation, the symbol catalogue filter and the
// asset-class ranking.
#include <gtest/gtest.h>

#include "script_server.h"
#include "tervano/client.h"
#include "tervano/filters.h"

namespace tv::tervano {
namespace {

using tvtest::ScriptServer;

// The class is told by the prefix, "CS_" for stock and "FX_" for forex. "cs_lower" is there to
// show that the prefix is case-sensitive, and "BTC" and "ETH" belong to neither class.
std::vector<AssetInfo> Catalogue() {
  return {
      {std::nullopt, "BTC", "Bitcoin"},
      {std::nullopt, "CS_AAPL", "Apple Inc."},
      {std::nullopt, "FX_EURUSD", "Euro / US Dollar"},
      {std::nullopt, "ETH", "Ethereum"},
      {std::nullopt, "CS_MSFT", "Microsoft"},
      {std::nullopt, "FX_GBPUSD", "British Pound / US Dollar"},
      {std::nullopt, "cs_lower", "Lower-case prefix"},
  };
}

// Joins the names with commas, so one string comparison checks both the selection and its order;
// an empty list gives an empty string.
std::string Names(const std::vector<AssetInfo>& v) {
  std::string out;
  for (const auto& a : v) out += (out.empty() ? "" : ",") + a.Name;
  return out;
}

TEST(FilterSymbolsTest, ClassesAndSearch) {
  struct Case {
    std::string assetClass, search, want, err;
  };
  // The class is accepted in any case, and the search ignores case and outer spaces and looks at
  // both names: "pound" is found in the friendly name of FX_GBPUSD. "eur/usd" finds FX_EURUSD,
  // which has no slash, but "e/th" does not find ETH, so a slash is not simply ignored everywhere.
  // A search without a match is an empty success, while an unknown class is an error.
  const Case cases[] = {
      {"", "", "BTC,CS_AAPL,FX_EURUSD,ETH,CS_MSFT,FX_GBPUSD,cs_lower", ""},
      {"stock", "", "CS_AAPL,CS_MSFT", ""},
      {"STOCK", "", "CS_AAPL,CS_MSFT", ""},
      {"Forex", "", "FX_EURUSD,FX_GBPUSD", ""},
      {"forex", "eur/usd", "FX_EURUSD", ""},
      {"forex", " usd ", "FX_EURUSD,FX_GBPUSD", ""},
      {"forex", "pound", "FX_GBPUSD", ""},
      {"", "bit", "BTC", ""},
      {"", "  apple ", "CS_AAPL", ""},
      {"", "EUR/USD", "FX_EURUSD", ""},
      {"stock", "eur/usd", "", ""},
      {"", "e/th", "", ""},
      {"crypto", "", "", R"(unknown asset class "crypto" (use stock or forex))"},
      {"st\"ock", "", "", R"(unknown asset class "st\"ock" (use stock or forex))"},
  };
  for (const auto& c : cases) {
    auto got = FilterSymbols(Catalogue(), c.assetClass, c.search);
    if (!c.err.empty()) {
      ASSERT_FALSE(got.ok()) << c.assetClass;
      // The message repeats the class as typed, with a quote inside it escaped.
      EXPECT_EQ(got.error().Message(), c.err);
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.assetClass << ": " << got.error().Message();
    EXPECT_EQ(Names(*got), c.want) << c.assetClass << " / " << c.search;
  }
}

TEST(ScalarFilterTest, ExactlyOneValue) {
  struct Case {
    std::string input, want;  // want empty: fails
  };
  // Accepts a string or a list with exactly one string, and trims the outer spaces while keeping
  // inner ones. A comma is refused because it would pack several values into one, and blank text
  // counts as no value.
  const Case cases[] = {
      {R"(" SPOT ")", "SPOT"},  {R"([" PERP "])", "PERP"}, {R"("a b")", "a b"},    {R"("")", ""},
      {R"("  ")", ""},          {R"("A,B")", ""},          {R"(["A,B"])", ""},    {R"([])", ""},
      {R"(["A","B"])", ""},     {R"([1])", ""},            {R"([["A"]])", ""},    {"1", ""},
      {"true", ""},             {"null", ""},              {R"({"a":"b"})", ""},
  };
  for (const auto& c : cases) {
    auto v = json::Parse(c.input, json::Numbers::Double);
    ASSERT_TRUE(v.ok()) << c.input;
    auto got = scalarFilter(*v);
    // Empty can stand for failure here because a blank value is refused, so a success does not
    // produce an empty string.
    if (c.want.empty()) {
      ASSERT_FALSE(got.ok()) << c.input;
      EXPECT_EQ(got.error().Message(), "expected exactly one value");
    } else {
      ASSERT_TRUE(got.ok()) << c.input;
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(NormalizeMarketFilterTest, Table) {
  const std::string lookBack = "supportResistanceLookBackIntervals must be an integer from 1 to 5";
  struct Case {
    std::string input, want, err;
  };
  // The two filters are trimmed and turned from a list into a plain string, while other members
  // stay as they are, so " x " keeps its spaces. When both filters are bad, tradingTypeFilter is
  // reported even if exchangeFilter comes first in the input. A look-back number may be written 3,
  // 3.0 or 3e0, but as text it must be a whole number with at most one sign: "+5" passes, " 3",
  // "3.0" and "+-3" do not.
  const Case cases[] = {
      {R"({"tradingTypeFilter":[" SPOT "],"exchangeFilter":"  binance","other":[" x "]})",
       R"({"exchangeFilter":"binance","other":[" x "],"tradingTypeFilter":"SPOT"})", ""},
      {R"({"tradingTypeFilter":"SPOT,PERP"})", "", "tradingTypeFilter: expected exactly one value"},
      {R"({"exchangeFilter":5})", "", "exchangeFilter: expected exactly one value"},
      {R"({"exchangeFilter":[],"tradingTypeFilter":null})", "", "tradingTypeFilter: expected exactly one value"},
      {R"({"supportResistanceLookBackIntervals":3})", R"({"supportResistanceLookBackIntervals":3})", ""},
      {R"({"supportResistanceLookBackIntervals":"3"})", R"({"supportResistanceLookBackIntervals":3})", ""},
      {R"({"supportResistanceLookBackIntervals":3.0})", R"({"supportResistanceLookBackIntervals":3})", ""},
      {R"({"supportResistanceLookBackIntervals":1})", R"({"supportResistanceLookBackIntervals":1})", ""},
      {R"({"supportResistanceLookBackIntervals":"+5"})", R"({"supportResistanceLookBackIntervals":5})", ""},
      {R"({"supportResistanceLookBackIntervals":0})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":6})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":2.5})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":"three"})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":" 3"})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":"3.0"})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":"+-3"})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":-3})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":true})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":null})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":[3]})", "", lookBack},
      {R"({"supportResistanceLookBackIntervals":3e0})", R"({"supportResistanceLookBackIntervals":3})", ""},
      {R"({"symbols":"not looked at"})", R"({"symbols":"not looked at"})", ""},
  };
  for (const auto& c : cases) {
    auto parsed = json::Parse(c.input, json::Numbers::Double);
    ASSERT_TRUE(parsed.ok()) << c.input;
    // A copy the test can change, because the normalisation rewrites the object in place.
    json::Object filter = parsed->as_object();
    Error err = normalizeMarketFilter(filter);
    if (!c.err.empty()) {
      ASSERT_TRUE(err) << c.input;
      EXPECT_EQ(err.Message(), c.err) << c.input;
      continue;
    }
    ASSERT_FALSE(err) << c.input << ": " << err.Message();
    // Marshal writes the members in key order, so the expected text need not follow the order of
    // the input.
    EXPECT_EQ(*json::Marshal(filter), c.want) << c.input;
  }
  // A look-back held as a literal or an integer reads the same way.
  for (json::Value v : {json::Value::Literal("4"), json::Value(int64_t{4}), json::Value::Literal("4.0")}) {
    // A literal "4.0" is number text, not a JSON string, so it is accepted although the string
    // "3.0" is refused above.
    json::Object filter{{"supportResistanceLookBackIntervals", v}};
    ASSERT_FALSE(normalizeMarketFilter(filter));
    EXPECT_EQ(*json::Marshal(filter), R"({"supportResistanceLookBackIntervals":4})");
  }
}

TEST(EmptyMarketPageTest, Shape) {
  // The page repeats the requested size and number, and the rest describes an empty result. Page 0
  // is marked as the first and page 3 is not, both are marked as the last, and the requested sort
  // is not repeated.
  EXPECT_EQ(*json::Marshal(emptyMarketPage(Paging{0, 20, {}})),
            R"({"size":20,"number":0,"sort":[],"content":[],"totalElements":0,"totalPages":0,"numberOfElements":0,"first":true,"last":true})");
  EXPECT_EQ(*json::Marshal(emptyMarketPage(Paging{3, 0, {"x"}})),
            R"({"size":0,"number":3,"sort":[],"content":[],"totalElements":0,"totalPages":0,"numberOfElements":0,"first":false,"last":true})");
}

// "S" is not in the test catalogue, so a page that contains it must have come from the search.
const char* const kSearchPage = R"({"content":[{"symbol":"S"}],"size":1,"number":0,"first":true,"last":true})";

// A service with the test catalogue and a search that answers one row.
ScriptServer::Script Service() {
  // A request to another path gets a 404, so a wrongly built address shows up as a failed call.
  return [](const httplib::Request& req, httplib::Response& res, int) {
    if (req.path == "/api/v2/public/symbols") {
      res.set_content(*json::Marshal(Catalogue()), "application/json");
    } else if (req.path == "/api/v2/public/screener-data/search-requests") {
      res.set_content(kSearchPage, "application/json");
    } else {
      res.status = 404;
    }
  };
}

TEST(MarketsSearchTest, SymbolsMember) {
  struct Case {
    std::string name, filter;
    int wantRequests;
    std::string err;
    bool wantEmpty;
  };
  // An empty symbols list selects nothing and is answered without a request, while a missing
  // member puts no limit on the search and is sent. Anything but a list is refused, but the values
  // inside the list are not checked here. The filters are checked before the empty list gets its
  // short answer, so the last case fails instead of returning an empty page.
  const Case cases[] = {
      {"empty list: no request", R"({"symbols":[]})", 0, "", true},
      {"identifiers are sent", R"({"symbols":["BTC"]})", 1, "", false},
      {"any values are sent", R"({"symbols":[1,"x"]})", 1, "", false},
      {"no symbols member", R"({})", 1, "", false},
      {"a string", R"({"symbols":"BTC"})", 0, "symbols must be an array of identifiers", false},
      {"null", R"({"symbols":null})", 0, "symbols must be an array of identifiers", false},
      {"filter error first", R"({"symbols":[],"exchangeFilter":"a,b"})", 0,
       "exchangeFilter: expected exactly one value", false},
  };
  // A dry run sends nothing but must give the same errors and the same empty page as a real one.
  for (bool dry : {false, true}) {
    for (const auto& c : cases) {
      // A new server for each case starts the request count at zero.
      ScriptServer srv(Service());
      Client cl = NewClient(srv.url(), "k", "env", dry);
      json::Object filter = json::Parse(c.filter, json::Numbers::Double)->as_object();
      auto page = cl.MarketsSearch(Context(), Paging{0, 10, {}}, filter);
      std::string label = c.name + (dry ? " (dry run)" : "");
      EXPECT_EQ(srv.count(), dry ? 0 : c.wantRequests) << label;
      if (!c.err.empty()) {
        ASSERT_FALSE(page.ok()) << label;
        EXPECT_EQ(page.error().Message(), c.err) << label;
        EXPECT_EQ(ExitCodeOf(page.error()), 1);
      } else if (c.wantEmpty) {
        ASSERT_TRUE(page.ok()) << label << ": " << page.error().Message();
        EXPECT_EQ(*json::Marshal(*page), *json::Marshal(emptyMarketPage(Paging{0, 10, {}}))) << label;
      } else if (dry) {
        // A dry run comes back as an error that carries the preview, so the page has no value to
        // read.
        ASSERT_NE(IsDryRun(page.error()), nullptr) << label;
      } else {
        ASSERT_TRUE(page.ok()) << label << ": " << page.error().Message();
        EXPECT_EQ((*page->Content)[0].Symbol, "S");
        // The body sent is the filter as the caller holds it after the call, with nothing added.
        EXPECT_EQ(srv.last().body, *json::Marshal(filter)) << label;
      }
    }
  }
}

TEST(MarketsByClassTest, Ranking) {
  struct Case {
    std::string name, assetClass, filter;
    int wantRequests;
    std::string wantSearched;  // "symbols" of the search body; empty: no search
    std::string err;
  };
  // Two requests are the catalogue and then the search. One means the run stopped after the
  // catalogue, and none means it was settled beforehand: an unknown class, a malformed symbols
  // member and an empty list need no catalogue, but a bad tradingTypeFilter is found after it. The
  // supplied symbols are intersected with the class in catalogue order, so FX_GBPUSD, FX_EURUSD is
  // searched as FX_EURUSD, FX_GBPUSD, and the unknown FX_NOPE drops out.
  const Case cases[] = {
      {"forex in any case, unknown name dropped", "FoReX", R"({"symbols":["FX_EURUSD","FX_NOPE"]})", 2,
       R"(["FX_EURUSD"])", ""},
      {"whole class without symbols", "stock", R"({"timeInterval":"DAILY"})", 2, R"(["CS_AAPL","CS_MSFT"])", ""},
      {"catalogue order kept", "forex", R"({"symbols":["FX_GBPUSD","FX_EURUSD"]})", 2,
       R"(["FX_EURUSD","FX_GBPUSD"])", ""},
      {"nothing of the class named: no search", "forex", R"({"symbols":["BTC","CS_AAPL"]})", 1, "", ""},
      {"empty symbols: nothing sent", "stock", R"({"symbols":[]})", 0, "", ""},
      {"unknown class", "crypto", R"({})", 0, "", R"(unknown asset class "crypto" (use stock or forex))"},
      {"non-string symbol", "stock", R"({"symbols":["CS_AAPL",1]})", 0, "", "symbols must be an array of identifiers"},
      {"symbols not a list", "stock", R"({"symbols":"CS_AAPL"})", 0, "", "symbols must be an array of identifiers"},
      {"filter error after the catalogue", "stock", R"({"tradingTypeFilter":"a,b"})", 1, "",
       "tradingTypeFilter: expected exactly one value"},
  };
  for (const auto& c : cases) {
    ScriptServer srv(Service());
    Client cl = NewClient(srv.url(), "k", "env", false);
    json::Object filter = json::Parse(c.filter, json::Numbers::Double)->as_object();
    auto page = cl.MarketsByClass(Context(), Paging{1, 10, {}}, filter, c.assetClass);
    EXPECT_EQ(srv.count(), c.wantRequests) << c.name;
    if (!c.err.empty()) {
      ASSERT_FALSE(page.ok()) << c.name;
      EXPECT_EQ(page.error().Message(), c.err) << c.name;
      continue;
    }
    ASSERT_TRUE(page.ok()) << c.name << ": " << page.error().Message();
    if (c.wantSearched.empty()) {
      // Finding nothing to search for is a success: the caller gets an empty page that keeps the
      // requested number 1 and size 10.
      EXPECT_EQ(*json::Marshal(*page), *json::Marshal(emptyMarketPage(Paging{1, 10, {}}))) << c.name;
      continue;
    }
    auto seen = srv.seen();
    EXPECT_EQ(seen[0].target, "/api/v2/public/symbols") << c.name;
    // The paging travels in the address and the filter in the body.
    EXPECT_EQ(seen[1].target, "/api/v2/public/screener-data/search-requests?page=1&size=10") << c.name;
    auto body = json::Parse(seen[1].body);
    ASSERT_TRUE(body.ok()) << c.name;
    EXPECT_EQ(json::Encode(*body->as_object().find("symbols")), c.wantSearched) << c.name;
    // The call also replaces symbols in the caller's own filter with the resolved list, so code
    // that needs the original selection has to keep a copy.
    EXPECT_EQ(json::Encode(*filter.find("symbols")), c.wantSearched) << c.name;
    EXPECT_EQ((*page->Content)[0].Symbol, "S") << c.name;
  }
}

TEST(MarketsByClassTest, CatalogueFailureReturned) {
  ScriptServer srv([](const httplib::Request&, httplib::Response& res, int) { res.status = 404; });
  Client cl = NewClient(srv.url(), "k", "env", false);
  json::Object filter;
  auto page = cl.MarketsByClass(Context(), {}, filter, "stock");
  ASSERT_FALSE(page.ok());
  const APIError* api = page.error().As<APIError>();
  ASSERT_NE(api, nullptr) << page.error().Message();
  EXPECT_EQ(api->URL, srv.url() + "/api/v2/public/symbols");
  // The failed catalogue request is not repeated, and no search follows it.
  EXPECT_EQ(srv.count(), 1);
}

TEST(MarketsByClassTest, DryRunPreviewNestsTheCatalogueRequest) {
  // The last argument turns on the dry run, so the made-up host is not contacted. The key must
  // appear redacted in the preview, and "config" comes back as its source.
  Client cl = NewClient("http://svc.test", "k", "config", true);
  // No catalogue is fetched in a dry run, so the body below shows the supplied symbols unresolved,
  // but the trading filter is already normalised from a list with " SPOT " to "SPOT". Page 0 is
  // left out of the address, which carries just the size.
  json::Object filter{{"symbols", json::Array{"FX_EURUSD"}}, {"tradingTypeFilter", json::Array{" SPOT "}}};
  auto page = cl.MarketsByClass(Context(), Paging{0, 5, {}}, filter, "FoReX");
  const DryRunError* dry = IsDryRun(page.error());
  ASSERT_NE(dry, nullptr) << page.error().Message();
  EXPECT_EQ(
      *json::Marshal(dry->Preview, 2),
      R"({
  "discovery": {
    "method": "GET",
    "url": "http://svc.test/api/v2/public/symbols",
    "headers": {
      "Accept": "application/json",
      "X-Api-Key": "redacted"
    },
    "authSource": "config"
  },
  "selection": "Resolve FoReX catalogue IDs, intersect any supplied symbols, then search once with all matching IDs. Skip search on an empty selection.",
  "method": "POST",
  "url": "http://svc.test/api/v2/public/screener-data/search-requests?size=5",
  "query": {
    "size": [
      "5"
    ]
  },
  "body": {
    "symbols": [
      "FX_EURUSD"
    ],
    "tradingTypeFilter": "SPOT"
  },
  "headers": {
    "Accept": "application/json",
    "Content-Type": "application/json",
    "X-Api-Key": "redacted"
  },
  "authSource": "config"
})");

  // A filter error is returned instead of the preview.
  json::Object bad{{"exchangeFilter", "a,b"}};
  auto failed = cl.MarketsByClass(Context(), {}, bad, "stock");
  ASSERT_FALSE(failed.ok());
  // A null result means the error is a real failure and holds no preview.
  EXPECT_EQ(IsDryRun(failed.error()), nullptr);
  EXPECT_EQ(failed.error().Message(), "exchangeFilter: expected exactly one value");

  // An empty selection sends nothing and previews nothing.
  json::Object none{{"symbols", json::Array{}}};
  auto empty = cl.MarketsByClass(Context(), {}, none, "stock");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->Last);
}

}  // namespace
}  // namespace tv::tervano

namespace tv::tervano {
namespace {

// The form is chosen by the argument: a named catalogue is left intact, while a temporary one may
// be consumed. Both must pick the same rows in the same order.
TEST(FilterSymbolsInPlace, SameResultAsTheCopyingForm) {
  std::vector<AssetInfo> catalogue;
  for (const char* name : {"BTC", "CS_AAPL", "FX_EURUSD", "ETH", "CS_EURN", "FX_USDJPY"}) {
    AssetInfo a;
    a.Name = name;
    a.FriendlyName = std::string(name) + " name";
    catalogue.push_back(a);
  }
  struct Case {
    std::string cls, search;
  } cases[] = {{"", ""}, {"stock", ""}, {"FOREX", "eur/usd"}, {"", "eur"}, {"", "zzz"}, {"stock", "aap"}};
  // "eur" is searched without a class and finds FX_EURUSD and CS_EURN, rows of two classes; "zzz"
  // covers the empty result.
  for (const auto& c : cases) {
    auto copied = FilterSymbols(catalogue, c.cls, c.search);
    // The explicit copy gives the consuming form a temporary to use up, because the catalogue is
    // needed again in the next round.
    auto moved = FilterSymbols(std::vector<AssetInfo>(catalogue), c.cls, c.search);
    ASSERT_TRUE(copied.ok() && moved.ok());
    // Stops the test when the sizes differ, since the loop below indexes both lists by the size of
    // the first.
    ASSERT_EQ(copied->size(), moved->size()) << c.cls << "/" << c.search;
    for (size_t i = 0; i < copied->size(); ++i) EXPECT_EQ((*copied)[i].Name, (*moved)[i].Name);
  }
  // The consuming form must refuse an unknown class too.
  EXPECT_FALSE(FilterSymbols(std::vector<AssetInfo>(catalogue), "crypto", "").ok());
}

}  // namespace
}  // namespace tv::tervano
