// Flags to requests: what each market command sends for a command line.
#include "market_fixture.h"

namespace tv::cmd::markettest {
namespace {

// Check and the dry-run test put this prefix before each target, so the tables hold only the part
// after it.
constexpr char kAPI[] = "/api/v2/public";

// Rows are filled in field order, and the last two fields may be left out. A row that gives input
// must therefore also give requests, even when it is 1.
struct RequestCase {
  std::vector<std::string> args;
  std::string method;
  // Compared as raw text, so parameter order and escaping count: the rows expect names in sorted
  // order, a comma as %2C, a colon as %3A and a space as +.
  std::string target;  // path and query as received
  std::string body;    // compact JSON, keys sorted; empty: no body
  // Set to 2 where the command first reads the symbol catalogue. That first request is only
  // counted; its content is not compared.
  int requests = 1;    // requests sent; the last one is checked
  std::string input = "";  // standard input
};

class MarketRequestsTest : public MarketCommandTest {
 protected:
  // Runs the rows one after another against the fixture's server. A failed ASSERT returns from
  // this helper and skips the remaining rows, while a failed EXPECT lets the row and those after
  // it go on.
  void Check(const std::vector<RequestCase>& cases) {
    for (const auto& c : cases) {
      // The server counts on across rows, so each row measures the difference from here. With 5
      // requests already seen and a catalogue search next, the count must reach 7.
      int before = server_.count();
      auto r = Run(c.args, c.input);
      std::string label = Label(c.args);
      ASSERT_EQ(r.code, 0) << label << ": " << r.err;
      EXPECT_EQ(r.err, "") << label;
      // Has to come before last() is read: if the command sent nothing, last() would not belong to
      // this row and the comparisons below would blame the wrong request.
      ASSERT_EQ(server_.count() - before, c.requests) << label;
      auto seen = server_.last();
      EXPECT_EQ(seen.method, c.method) << label;
      EXPECT_EQ(seen.target, std::string(kAPI) + c.target) << label;
      EXPECT_EQ(seen.body, c.body) << label;
      EXPECT_EQ(seen.header("X-Api-Key"), "test-key") << label;
      // A request without a body must not declare a content type. The body "{}" is not empty, so a
      // search without filters still declares JSON.
      EXPECT_EQ(seen.header("Content-Type"), c.body.empty() ? "" : "application/json") << label;
    }
  }
};

// Date flags widen to whole days: --ath-after takes the first second and --ath-before the last, so
// the same date in both covers 2024-01-31 from 00:00:00 to 23:59:59. Numbers are normalised too,
// with 1e9 sent as 1000000000. Paging and sorting go into the query, not the body, and a repeated
// --sort gives a repeated parameter in the order typed.
TEST_F(MarketRequestsTest, Screener) {
  // A list flag that holds only separators behaves differently by command: "markets search" drops
  // the key, while "markets preset" sends an empty list. In the Forex row three symbols are given,
  // but CS_AAPL belongs to the other class and NOPE is not in the catalogue, so only FX_GBPUSD is
  // left. The class name is accepted in either case, as "Forex" and "stock" show.
  Check({
      {{"markets", "fields"}, "GET", "/screener-data/value-types", ""},
      {{"markets", "search", "--symbols", "BTC, ETH", "--interval", "DAILY"},
       "POST",
       "/screener-data/search-requests",
       R"({"symbols":["BTC","ETH"],"timeInterval":"DAILY"})"},
      // The legacy spellings are exact synonyms; the client trims the single value.
      {{"markets", "search", "--exchanges", "Binance", "--trading-types", " SPOT "},
       "POST",
       "/screener-data/search-requests",
       R"({"exchangeFilter":"Binance","tradingTypeFilter":"SPOT"})"},
      {{"markets", "search", "--support-resistance-lookback", "5"},
       "POST",
       "/screener-data/search-requests",
       R"({"supportResistanceLookBackIntervals":5})"},
      {{"markets", "search", "--ath-before", "2024-01-31", "--ath-after", "2024-01-31"},
       "POST",
       "/screener-data/search-requests",
       R"({"athDateAfterFilter":"2024-01-31T00:00:00Z","athDateBeforeFilter":"2024-01-31T23:59:59Z"})"},
      {{"markets", "search", "--display-type", " , ", "--categories", "defi, ,meme", "--coin-type", "REGULAR"},
       "POST",
       "/screener-data/search-requests",
       R"({"coinCategoryFilter":["defi","meme"],"coinTypeFilter":"REGULAR"})"},
      {{"markets", "search", "--percent-down-from-ath", "PERCENT_50", "--support-resistance", "NEAR_SUPPORT",
        "--week-52", "NEAR_HIGH", "--rsi-divergence", "BULLISH", "--new-low", "PERIODS_30", "--new-high",
        "PERIODS_10", "--macd", "BUY", "--macd-histogram", "RISING", "--display-type", "price,volume"},
       "POST",
       "/screener-data/search-requests",
       R"({"displayType":["price","volume"],"macdFilter":"BUY","macdHistogramFilter":"RISING",)"
       R"("newHighInLastPeriodFilter":"PERIODS_10","newLowInLastPeriodFilter":"PERIODS_30",)"
       R"("percentDownFromAthFilter":"PERCENT_50","rsiDivergenceFilter":"BULLISH",)"
       R"("supportResistanceFilter":"NEAR_SUPPORT","weekAnalytics52Filter":"NEAR_HIGH"})"},
      // Flags replace the filter's keys; other keys pass through.
      {{"markets", "search", "--filter", R"({"timeInterval":"HOURLY","x":1})", "--interval", "DAILY"},
       "POST",
       "/screener-data/search-requests",
       R"({"timeInterval":"DAILY","x":1})"},
      {{"markets", "search", "--min-market-cap", "1e9", "--page", "2", "--size", "50", "--sort", "marketCap,desc",
        "--sort", "symbol"},
       "POST",
       "/screener-data/search-requests?page=2&size=50&sort=marketCap%2Cdesc&sort=symbol",
       R"({"minimumMarketCapValue":1000000000})"},
      // A ranking reads the catalogue, then searches the named members of the class.
      {{"markets", "search", "--asset-class", "Forex", "--symbols", "FX_GBPUSD,CS_AAPL,NOPE"},
       "POST",
       "/screener-data/search-requests",
       R"({"symbols":["FX_GBPUSD"]})",
       2},
      {{"markets", "search", "--asset-class", "stock"},
       "POST",
       "/screener-data/search-requests",
       R"({"symbols":["CS_AAPL"]})",
       2},
      {{"markets", "preset", "--preset", "TOP_GAINERS", "--interval", "DAILY", "--display-type", " , ", "--page",
        "1"},
       "POST",
       "/screener-data/preset-filter?page=1",
       R"({"displayType":[],"presetFilterType":"TOP_GAINERS","timeInterval":"DAILY"})"},
      {{"markets", "preset", "--preset", ""}, "POST", "/screener-data/preset-filter", R"({"presetFilterType":""})"},
      {{"patterns", "list", "--filter", R"({"symbol":"ETH"})", "--symbol", "BTC", "--interval", "HOURLY"},
       "POST",
       "/patterns-data/search-requests",
       R"({"symbol":"BTC","timeInterval":"HOURLY"})"},
      {{"patterns", "list", "--size", "5"}, "POST", "/patterns-data/search-requests?size=5", "{}"},
  });
}

// Times in flags end up in UTC. One without a zone is taken as UTC already, so "2024-02-01
// 10:00:00" only gains its T and Z; one with an offset is converted, so 10:00 at +02:00 becomes
// 08:00Z. A bare date in --to means the end of that day, and in --from the start.
TEST_F(MarketRequestsTest, FeedsAndHistories) {
  // The body on standard input is read up to the end of the first JSON value, and flags then
  // override its keys: DAILY from the input becomes HOURLY. "news get" is a POST that carries its
  // ids in the query and has no body, and -3 must be read as the value of --source-id, not as
  // another flag. "ta list" trims the symbol but keeps its case, and drops the parameter when
  // nothing is left.
  Check({
      {{"signals", "keys"}, "GET", "/signals-feed/signal-keys", ""},
      {{"signals", "list", "--symbols", "BTC,ETH", "--signals", "RSI_OVERSOLD", "--direction", "BULLISH", "--from",
        "2024-02-01 10:00:00", "--to", "2024-03-01"},
       "POST",
       "/signals-feed/search-requests",
       R"({"fromDate":"2024-02-01T10:00:00Z","signalDirection":"BULLISH","signals":["RSI_OVERSOLD"],)"
       R"("symbols":["BTC","ETH"],"toDate":"2024-03-01T23:59:59Z"})"},
      {{"signals", "list", "--page", "3"}, "POST", "/signals-feed/search-requests?page=3", "{}"},
      // A date from the filter is sent as written; one from a flag is normalised.
      {{"news", "list", "--filter", R"({"fromDate":"yesterday"})", "--to", "2024-03-01"},
       "POST",
       "/news-summary/search-requests",
       R"({"fromDate":"yesterday","toDate":"2024-03-01T23:59:59Z"})"},
      {{"news", "list", "--filter", "{}", "--from", "2024-03-01T10:00:00+02:00"},
       "POST",
       "/news-summary/search-requests",
       R"({"fromDate":"2024-03-01T08:00:00Z"})"},
      {{"news", "get", "--message-id", "7", "--source-id", "-3"},
       "POST",
       "/news-summary/find-summary?MessageId=7&SourceId=-3",
       ""},
      {{"ohlcv", "snapshot", "--symbols", "BTC, ETH,", "--interval", "DAILY"},
       "POST",
       "/ohlcv/snapshot-requests",
       R"({"symbols":["BTC","ETH"],"timeInterval":"DAILY"})"},
      {{"ohlcv", "history", "--symbol", "BTC", "--from", "2024-03-01 12:00:00", "--to", "2024-03-02", "--size",
        "100"},
       "POST",
       "/ohlcv/history-requests?size=100",
       R"({"from":"2024-03-01T12:00:00Z","symbol":"BTC","to":"2024-03-02T23:59:59Z"})"},
      {{"ohlcv", "snapshot", "--stdin-json", "--interval", "HOURLY"},
       "POST",
       "/ohlcv/snapshot-requests",
       R"({"symbols":["SOL"],"timeInterval":"HOURLY"})",
       1,
       R"({"symbols":["SOL"],"timeInterval":"DAILY"} trailing text is not read)"},
      {{"analytics", "types"}, "GET", "/analytics/types", ""},
      {{"analytics", "history", "--filter", R"({"analyticsType":"A","from":"x"})", "--type", "B", "--symbol",
        "ETH", "--interval", "DAILY"},
       "POST",
       "/analytics/search-requests",
       R"({"analyticsType":"B","from":"x","symbol":"ETH","timeInterval":"DAILY"})"},
      {{"ta", "list", "--symbol", " btc ", "--page", "1"}, "GET", "/technical-analysis/data?page=1&symbol=btc", ""},
      {{"ta", "list", "--symbol", "  "}, "GET", "/technical-analysis/data", ""},
  });
}

// Leaving out --created-by is not the same as giving it empty: without the flag the list is
// limited to TERVANO, and an empty value removes the parameter. The command has to tell an absent
// flag from an empty one to keep this.
TEST_F(MarketRequestsTest, TradeSetups) {
  // Unlike the searches above, "setups list" is a GET, so its filters travel in the query, with
  // several symbols joined by commas in one parameter. "setups generate" fills in DAILY when no
  // interval is given, and needs --yes here to reach the server at all.
  Check({
      {{"setups", "list"}, "GET", "/ai-trade-setup/search-requests?createdBy=TERVANO", ""},
      {{"setups", "list", "--created-by", ""}, "GET", "/ai-trade-setup/search-requests", ""},
      {{"setups", "list", "--symbols", "BTC,ETH", "--from", "2024-04-01", "--to", "2024-05-01", "--interval",
        "DAILY", "--direction", "LONG", "--confidence", "HIGH", "--created-by", "ME", "--generated-via", "REST",
        "--size", "10", "--sort", "createdAt,desc"},
       "GET",
       "/ai-trade-setup/search-requests?confidence=HIGH&createdBy=ME&from=2024-04-01T00%3A00%3A00Z&"
       "generatedVia=REST&size=10&sort=createdAt%2Cdesc&symbols=BTC%2CETH&timeInterval=DAILY&"
       "to=2024-05-01T23%3A59%3A59Z&tradingDirection=LONG",
       ""},
      {{"setups", "report", "--id", "42"}, "GET", "/ai-trade-setup/42/report", ""},
      {{"setups", "generate", "--symbol", "BTC", "--yes"},
       "GET",
       "/ai-trade-setup/generate?symbol=BTC&timeInterval=DAILY",
       ""},
      // The symbol goes out as typed.
      {{"setups", "generate", "--symbol", " eth ", "--interval", "HOURS4", "--yes"},
       "GET",
       "/ai-trade-setup/generate?symbol=+eth+&timeInterval=HOURS4",
       ""},
  });
}

}  // namespace
}  // namespace tv::cmd::markettest

namespace tv::cmd::markettest {
namespace {

// A dry run prints the request instead of sending it, key or no key.
TEST_F(MarketRequestsTest, DryRunPreviewsOfEveryGroup) {
  // Runs before the first command so that it holds for each preview below. The expected headers
  // accordingly have no X-Api-Key entry, not even a redacted one.
  WithoutKey();
  auto ranked = Run({"markets", "search", "--asset-class", "Stock", "--symbols", "CS_AAPL", "--dry-run"});
  ASSERT_EQ(ranked.code, 0) << ranked.err;
  // A ranking needs two requests, and the second depends on the answer to the first, which a dry
  // run does not fetch. The preview therefore describes the catalogue request under "discovery",
  // explains the selection in words, and shows the search body with the symbols as typed. The text
  // is compared whole, so key order and indentation matter.
  EXPECT_EQ(ranked.out, "{\n  \"discovery\": {\n    \"method\": \"GET\",\n    \"url\": \"" + server_.url() +
                            "/api/v2/public/symbols\",\n    \"headers\": {\n      \"Accept\": \"application/json\"\n"
                            "    }\n  },\n  \"selection\": \"Resolve Stock catalogue IDs, intersect any supplied "
                            "symbols, then search once with all matching IDs. Skip search on an empty selection.\",\n"
                            "  \"method\": \"POST\",\n  \"url\": \"" +
                            server_.url() +
                            "/api/v2/public/screener-data/search-requests\",\n  \"body\": {\n    \"symbols\": [\n"
                            "      \"CS_AAPL\"\n    ]\n  },\n  \"headers\": {\n    \"Accept\": \"application/json\",\n"
                            "    \"Content-Type\": \"application/json\"\n  }\n}\n");

  struct Case {
    std::vector<std::string> args;
    std::string method, target, body;  // body: compact JSON, empty for none
  } cases[] = {
      {{"markets", "preset", "--preset", "OVERSOLD", "--size", "3"}, "POST", "/screener-data/preset-filter?size=3",
       R"({"presetFilterType":"OVERSOLD"})"},
      {{"patterns", "list", "--symbol", "ETH"}, "POST", "/patterns-data/search-requests", R"({"symbol":"ETH"})"},
      {{"signals", "list", "--direction", "BEARISH"}, "POST", "/signals-feed/search-requests",
       R"({"signalDirection":"BEARISH"})"},
      {{"news", "get", "--message-id", "7", "--source-id", "3"}, "POST",
       "/news-summary/find-summary?MessageId=7&SourceId=3", ""},
      {{"ohlcv", "history", "--symbol", "BTC", "--from", "2024-03-01", "--size", "2"}, "POST",
       "/ohlcv/history-requests?size=2", R"({"from":"2024-03-01T00:00:00Z","symbol":"BTC"})"},
      {{"analytics", "types"}, "GET", "/analytics/types", ""},
      {{"ta", "list", "--symbol", "SOL"}, "GET", "/technical-analysis/data?symbol=SOL", ""},
      {{"setups", "report", "--id", "9"}, "GET", "/ai-trade-setup/9/report", ""},
  };
  for (const auto& c : cases) {
    // A copy, because the row is const and the label should show the command without the two
    // options added here.
    auto args = c.args;
    // The preview must stay JSON even though CSV is asked for; the parse below would fail on a
    // table.
    args.insert(args.end(), {"--dry-run", "-o", "csv"});
    auto r = Run(args);
    std::string label = Label(c.args);
    ASSERT_EQ(r.code, 0) << label << ": " << r.err;
    auto preview = json::Parse(r.out);
    // Stops before as_object() is called on something that is not an object.
    ASSERT_TRUE(preview.ok() && preview->is_object()) << label << ": " << r.out;
    const json::Object& p = preview->as_object();
    EXPECT_EQ(p.find("method")->as_string(), c.method) << label;
    EXPECT_EQ(p.find("url")->as_string(), server_.url() + std::string(kAPI) + c.target) << label;
    // A request without a body has no "body" member at all, so find returns null and the text to
    // compare is empty. A body that is there is encoded again in compact form, since the preview
    // itself is indented.
    const json::Value* body = p.find("body");
    EXPECT_EQ(body ? *json::Marshal(*body) : "", c.body) << label;
  }
  // Covers the ranking as well as the table: its catalogue lookup must not be sent either.
  EXPECT_EQ(server_.count(), 0);
}

}  // namespace
}  // namespace tv::cmd::markettest

namespace tv::cmd::markettest {
namespace {

// Completion offers the fixed value sets of the usage texts and never asks
// the service.
TEST_F(MarketRequestsTest, CompletionOfFixedFlagValues) {
  // The last word is the one being completed. An empty one brings the full set in its fixed order,
  // and a prefix narrows it: "HOUR" leaves HOURLY and HOURS4. In the --flag=value form the offer
  // repeats the flag, since it replaces the whole word. The set belongs to the command as well as
  // the flag: --direction offers BULLISH and BEARISH for signals, but LONG, SHORT and NONE for
  // setups.
  struct Case {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"signals", "list", "--direction", ""}, "BULLISH\nBEARISH\n:4\n"},
      {{"setups", "list", "--direction", ""}, "LONG\nSHORT\nNONE\n:4\n"},
      {{"setups", "list", "--confidence", "M"}, "MEDIUM\n:4\n"},
      {{"setups", "list", "--created-by", ""}, "TERVANO\nME\n:4\n"},
      {{"setups", "list", "--generated-via", ""}, "GUI\nREST\n:4\n"},
      {{"markets", "search", "--asset-class", ""}, "stock\nforex\n:4\n"},
      {{"markets", "search", "--macd", "S"}, "SELL\n:4\n"},
      {{"ohlcv", "history", "--interval", "HOUR"}, "HOURLY\nHOURS4\n:4\n"},
      {{"setups", "generate", "--interval=D"}, "--interval=DAILY\n:4\n"},
  };
  for (const auto& c : cases) {
    // The hidden command goes first and the words follow as separate arguments, so an empty last
    // word survives as an argument of its own.
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = Run(args);
    EXPECT_EQ(r.code, 0) << Label(c.words);
    EXPECT_EQ(r.out, c.out) << Label(c.words);
  }
  // The values come from the program itself, so completion works without waiting for the network.
  EXPECT_EQ(server_.count(), 0);
}

}  // namespace
}  // namespace tv::cmd::markettest
