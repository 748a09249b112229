// Bad input to the market commands: which error a user sees first, its exit
// code, and that nothing was sent.
#include "market_fixture.h"

namespace tv::cmd::markettest {
namespace {

// The whole error stream of a run without a key. The cases below pair it with exit code 3, which
// tells it apart from bad input, code 1.
constexpr char kNoKey[] = "Error: Tervano API key not configured. Run `tv auth set` or export TERVANO_API_KEY.\n";

// One run and its expected failure. A row lists the members in this order and may leave out the
// last one.
struct ErrorCase {
  std::vector<std::string> args;
  bool key;           // an API key is configured
  int code;
  std::string err;    // the whole error stream; a trailing "*" matches any rest of the line
  std::string input = "";  // standard input
};

// Adds a table-driven check to the market fixture. The scripted server is there so that a request
// sent by mistake would be answered and counted, not lost.
class MarketErrorsTest : public MarketCommandTest {
 protected:
  // Runs the rows in order against one server. The checks are non-fatal, so a failing row does not
  // stop the later ones; the label in each message tells which row it was.
  void Check(const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) {
      // Set for each row, because the row before may have removed the key. EnvGuard keeps only the
      // value it saw first, so repeated calls do not disturb what is restored at the end.
      env_.Set("TERVANO_API_KEY", c.key ? std::optional<std::string>("test-key") : std::nullopt);
      // The server's count runs on through the whole test, so the check at the end compares
      // against this value and not against zero.
      int before = server_.count();
      auto r = Run(c.args, c.input);
      std::string label = Label(c.args) + (c.key ? "" : " (no key)");
      EXPECT_EQ(r.code, c.code) << label << ": " << r.err;
      EXPECT_EQ(r.out, "") << label;
      // The test for empty comes first because back() on an empty string is undefined. A row with
      // an empty err would demand an empty error stream.
      if (!c.err.empty() && c.err.back() == '*') {
        std::string prefix = c.err.substr(0, c.err.size() - 1);
        EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << label;
        // The first newline must be the last character, so the error is exactly one line: for
        // "abc\n" the newline is at 3 and the size is 4. On an empty stream both sides wrap to
        // npos and agree, but the prefix check before has then already failed.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << label << ": " << r.err;
      } else {
        EXPECT_EQ(r.err, c.err) << label;
      }
      EXPECT_EQ(server_.count(), before) << label << ": a request was sent";
    }
  }
};

// The same flag value appears with and without a key to fix the order of the checks: a lookback of
// 7 gives the key error with code 3 when no key is set, and the range error with code 1 when there
// is one. Group conflicts name the flags in the group's own order, whichever came first on the
// command line. A lookback of 2.5 in a filter is a valid JSON number but is still refused, because
// the value must be an integer.
TEST_F(MarketErrorsTest, MarketsSearch) {
  Check({
      {{"markets", "search", "--exchange", "A", "--exchanges", "B"}, true, 1,
       "Error: if any flags in the group [exchange exchanges] are set none of the others can be; "
       "[exchange exchanges] were all set\n"},
      {{"markets", "search", "--trading-types", "A", "--trading-type", "B"}, true, 1,
       "Error: if any flags in the group [trading-type trading-types] are set none of the others can be; "
       "[trading-type trading-types] were all set\n"},
      {{"markets", "search", "--support-resistance-lookback", "x"}, true, 1,
       "Error: invalid argument \"x\" for \"--support-resistance-lookback\" flag: *"},
      {{"markets", "search", "--min-market-cap", "lots"}, true, 1,
       "Error: invalid argument \"lots\" for \"--min-market-cap\" flag: *"},
      // The key is looked up before any flag value is judged.
      {{"markets", "search", "--support-resistance-lookback", "7"}, false, 3, kNoKey},
      {{"markets", "search", "--ath-before", "soon"}, false, 3, kNoKey},
      {{"markets", "search", "--filter", "null"}, false, 3, kNoKey},
      {{"markets", "search", "--ath-before", "01/31/2024"}, true, 1,
       "Error: unsupported datetime value \"01/31/2024\"\n"},
      {{"markets", "search", "--ath-after", "2024-02-30x"}, true, 1,
       "Error: unsupported datetime value \"2024-02-30x\"\n"},
      {{"markets", "search", "--filter", "null"}, true, 1, "Error: expected a JSON object\n"},
      {{"markets", "search", "--filter", "[1]"}, true, 1, "Error: decode filter json: *"},
      {{"markets", "search", "--filter", "@/nonexistent/filter.json"}, true, 1, "Error: read filter file: *"},
      {{"markets", "search", "--stdin-json"}, true, 1, "Error: expected a JSON object\n", "null"},
      {{"markets", "search", "--support-resistance-lookback", "7"}, true, 1,
       "Error: supportResistanceLookBackIntervals must be an integer from 1 to 5\n"},
      {{"markets", "search", "--filter", R"({"supportResistanceLookBackIntervals":2.5})"}, true, 1,
       "Error: supportResistanceLookBackIntervals must be an integer from 1 to 5\n"},
      {{"markets", "search", "--filter", R"({"exchangeFilter":"A,B"})"}, true, 1,
       "Error: exchangeFilter: expected exactly one value\n"},
      {{"markets", "search", "--filter", R"({"symbols":"BTC"})"}, true, 1,
       "Error: symbols must be an array of identifiers\n"},
      {{"markets", "search", "--asset-class", "crypto"}, true, 1,
       "Error: unknown asset class \"crypto\" (use stock or forex)\n"},
      {{"markets", "search", "--asset-class", "stock", "--filter", R"({"symbols":[1]})"}, true, 1,
       "Error: symbols must be an array of identifiers\n"},
  });
}

// Commands differ in what they judge first, and these rows pin it down. "markets preset" without a
// key reports the key, while "patterns list" without a key still reports a bad filter with code 1
// and reaches the key error only when there is nothing wrong with the filter.
TEST_F(MarketErrorsTest, PresetAndPatterns) {
  Check({
      {{"markets", "preset"}, true, 1, "Error: required flag(s) \"preset\" not set\n"},
      {{"markets", "preset", "--preset", "X", "--page", "two"}, true, 1,
       "Error: invalid argument \"two\" for \"--page\" flag: *"},
      {{"markets", "preset", "--preset", "X"}, false, 3, kNoKey},
      {{"markets", "fields"}, false, 3, kNoKey},
      // A bad filter is reported before a missing key.
      {{"patterns", "list", "--filter", "null"}, false, 1, "Error: expected a JSON object\n"},
      {{"patterns", "list", "--filter", "{"}, false, 1, "Error: decode filter json: *"},
      {{"patterns", "list"}, false, 3, kNoKey},
  });
}

// For the feeds a missing key hides a bad date or filter, and with a key a bad filter is reported
// before a bad date. "news get" with --dry-run is different: without a key it reports the missing
// ID. An ID of 0 counts as not given, so "--source-id 3 --message-id 0" is refused like a missing
// flag. The date " 2024-3-1 " is quoted in the error without its spaces, so it is trimmed before
// it is judged. In the news body with "page", the unsupported member is reported although the
// fromDate "x" is no date either.
TEST_F(MarketErrorsTest, FeedsAndHistories) {
  Check({
      {{"signals", "keys"}, false, 3, kNoKey},
      {{"signals", "list", "--from", "soon"}, false, 3, kNoKey},
      {{"signals", "list", "--from", "soon"}, true, 1, "Error: unsupported datetime value \"soon\"\n"},
      {{"signals", "list", "--to", " 2024-3-1 "}, true, 1, "Error: unsupported datetime value \"2024-3-1\"\n"},
      {{"signals", "list", "--filter", "null", "--from", "soon"}, true, 1, "Error: expected a JSON object\n"},
      {{"news", "list", "--filter", R"({"symbols":["BTC"]})"}, false, 3, kNoKey},
      {{"news", "list", "--filter", R"({"symbols":["BTC"]})", "--from", "soon"}, true, 1,
       "Error: unsupported REST news filter \"symbols\"; use fromDate or toDate\n"},
      {{"news", "list", "--stdin-json"}, true, 1,
       "Error: unsupported REST news filter \"page\"; use fromDate or toDate\n", R"({"fromDate":"x","page":2})"},
      {{"news", "list", "--from", "yesterday"}, true, 1, "Error: unsupported datetime value \"yesterday\"\n"},
      {{"news", "list", "--stdin-json"}, true, 1, "Error: decode stdin json: *", "[]"},
      {{"news", "get", "--message-id", "7"}, false, 3, kNoKey},
      {{"news", "get", "--message-id", "7"}, true, 1, "Error: both --message-id and --source-id are required\n"},
      {{"news", "get", "--message-id", "7", "--dry-run"}, false, 1,
       "Error: both --message-id and --source-id are required\n"},
      {{"news", "get", "--source-id", "3", "--message-id", "0"}, true, 1,
       "Error: both --message-id and --source-id are required\n"},
      {{"news", "get", "--message-id", "7x", "--source-id", "3"}, true, 1,
       "Error: invalid argument \"7x\" for \"--message-id\" flag: *"},
      {{"ohlcv", "snapshot", "--stdin-json"}, true, 1, "Error: expected a JSON object\n", "null"},
      {{"ohlcv", "snapshot"}, false, 3, kNoKey},
      // Where the client comes first, the missing key wins over a bad body.
      {{"ohlcv", "snapshot", "--filter", "null"}, false, 3, kNoKey},
      {{"ohlcv", "history", "--filter", "{"}, false, 3, kNoKey},
      {{"signals", "list", "--filter", "null"}, false, 3, kNoKey},
      {{"analytics", "history", "--filter", "null"}, false, 3, kNoKey},
      {{"news", "list", "--filter", "{"}, false, 3, kNoKey},
      {{"ohlcv", "history", "--to", "2024-03-01T10:00"}, true, 1,
       "Error: unsupported datetime value \"2024-03-01T10:00\"\n"},
      {{"ohlcv", "history", "--size", "many"}, true, 1, "Error: invalid argument \"many\" for \"--size\" flag: *"},
      {{"analytics", "types"}, false, 3, kNoKey},
      {{"analytics", "history", "--from", "x"}, true, 1, "Error: unsupported datetime value \"x\"\n"},
      {{"analytics", "history", "--filter", "@"}, true, 1, "Error: read filter file: *"},
      {{"ta", "list"}, false, 3, kNoKey},
      {{"ta", "list", "--page", "1.5"}, true, 1, "Error: invalid argument \"1.5\" for \"--page\" flag: *"},
  });
}

// Here most input is judged before the key, so rows without a key still end in code 1. A missing
// --yes has its own code, 5, and is also reported ahead of the key. A symbol of two spaces passes
// the required-flag check, since the flag was given, and is then refused for its blank value even
// with --yes. Lower-case "me" does not count as ME, and a bad date wins over the --generated-via
// rule.
TEST_F(MarketErrorsTest, TradeSetups) {
  Check({
      // Dates and the created-by rule are judged before the key is looked up.
      {{"setups", "list", "--generated-via", "REST"}, false, 1, "Error: --generated-via requires --created-by ME\n"},
      {{"setups", "list", "--generated-via", "REST", "--created-by", "me"}, true, 1,
       "Error: --generated-via requires --created-by ME\n"},
      {{"setups", "list", "--from", "soon"}, false, 1, "Error: unsupported datetime value \"soon\"\n"},
      {{"setups", "list", "--to", "later", "--generated-via", "GUI"}, true, 1,
       "Error: unsupported datetime value \"later\"\n"},
      {{"setups", "list"}, false, 3, kNoKey},
      {{"setups", "report"}, true, 1, "Error: required flag(s) \"id\" not set\n"},
      {{"setups", "report", "--id", "-3"}, false, 1, "Error: --id must be a positive setup ID\n"},
      {{"setups", "report", "--id", "0"}, true, 1, "Error: --id must be a positive setup ID\n"},
      {{"setups", "report", "--id", "abc"}, true, 1, "Error: invalid argument \"abc\" for \"--id\" flag: *"},
      {{"setups", "report", "--id", "5"}, false, 3, kNoKey},
      {{"setups", "generate"}, true, 1, "Error: required flag(s) \"symbol\" not set\n"},
      {{"setups", "generate", "--symbol", "  ", "--yes"}, true, 1, "Error: --symbol is required\n"},
      {{"setups", "generate", "--symbol", "BTC"}, true, 5,
       "Error: generation consumes one monthly AI prompt, including reused results. Confirm with --yes\n"},
      // The confirmation comes before the key.
      {{"setups", "generate", "--symbol", "BTC"}, false, 5,
       "Error: generation consumes one monthly AI prompt, including reused results. Confirm with --yes\n"},
      {{"setups", "generate", "--symbol", "BTC", "--yes"}, false, 3, kNoKey},
  });
}

// An empty symbol list is answered locally: an empty page, nothing sent,
// in a dry run too.
TEST_F(MarketErrorsTest, EmptySymbolListSendsNothing) {
  // The flag is given with an empty value, which is not the same as leaving it out. Both passes
  // must print the same page, so the dry run has no output of its own here.
  for (bool dry : {false, true}) {
    std::vector<std::string> args{"markets", "search", "--symbols", "", "--size", "25", "-o", "json"};
    if (dry) args.push_back("--dry-run");
    auto r = Run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    // The size is the 25 from the command line; the other numbers are zero. The page is both first
    // and last, so a caller that pages until "last" stops at once.
    EXPECT_EQ(r.out,
              "{\n  \"size\": 25,\n  \"number\": 0,\n  \"sort\": [],\n  \"content\": [],\n  \"totalElements\": 0,\n"
              "  \"totalPages\": 0,\n  \"numberOfElements\": 0,\n  \"first\": true,\n  \"last\": true\n}\n");
  }
  // With an asset class the symbols have to be compared with the server's catalogue, so this run
  // needs one request. Asking for forex with only CS_AAPL leaves no symbol to search for, and no
  // search follows.
  auto ranked = Run({"markets", "search", "--asset-class", "forex", "--symbols", "CS_AAPL", "-o", "jsonl"});
  EXPECT_EQ(ranked.code, 0) << ranked.err;
  // The count covers the whole test, so 1 also proves that the two runs in the loop sent nothing.
  EXPECT_EQ(server_.count(), 1) << "only the catalogue is read";
}

}  // namespace
}  // namespace tv::cmd::markettest
