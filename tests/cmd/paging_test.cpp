// Whole result sets with --all and --limit against scripted services, honest
// and lying, and against the stand-in service; the reason line, the paging
// footer and --verbose as a person and a script see them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "market_fixture.h"
#include "mock_fixture.h"
#include "platform/json/json.h"
#include "pty_run.h"

namespace tv::cmd {
namespace {

using markettest::RunResult;

// A signal feed of `total` rows served in pages, with ways to lie.
struct Feed {
  // With the defaults the feed has five pages: four of 10 rows and a last one of 5. Many expected
  // counts below rest on these two numbers.
  int total = 45;
  int defaultSize = 10;
  int announcedPages = -1;   // totalPages sent; -1: the true count
  bool neverLast = false;    // "last" is always false and pages never run dry
  bool ignorePage = false;   // every request gets page 0
  int emptyFrom = -1;        // pages from here on are empty
  int failAt = -1;           // this page answers 400 with a reason
  // The page options use -1 for off, since requested pages count from 0 and so never match it.
  int slowAt = -1;           // this page takes 1.5 s
};

// The symbol carries the row's index in the whole feed, not in its page, so a test can tell a
// skipped, repeated or reordered row from the symbols alone.
std::string Row(int i) {
  return R"({"timestamp":"2026-01-01T00:00:00Z","symbol":"S)" + std::to_string(i) +
         R"(","direction":"BULLISH","signalKey":"k"})";
}

// One page of the feed as the paged searches answer it.
std::string PageBody(const Feed& f, int page, int size) {
  // Rounds up, so 45 rows at size 10 give (45 + 9) / 10 = 5 pages. The size must be above 0.
  const int pages = (f.total + size - 1) / size;
  std::string content;
  // An emptied page loses only its rows; the envelope around them still reports the same totals
  // and page count.
  const bool empty = f.emptyFrom >= 0 && page >= f.emptyFrom;
  // Past the end, first exceeds end and the loop adds nothing: page 99 at size 10 starts at 990
  // against an end of 45. With neverLast the end ignores the total, so rows go on being made up
  // beyond it.
  int first = page * size, end = f.neverLast ? first + size : std::min(f.total, first + size);
  for (int i = first; !empty && i < end; ++i) content += (content.empty() ? "" : ",") + Row(i);
  // Uses the true page count, not the announced one, and also holds for pages past the end, so an
  // honest feed asked for page 99 still says it is done.
  const bool last = !f.neverLast && page >= pages - 1;
  return R"({"content":[)" + content + R"(],"number":)" + std::to_string(page) + R"(,"size":)" +
         std::to_string(size) + R"(,"totalElements":)" + std::to_string(f.total) + R"(,"totalPages":)" +
         std::to_string(f.announcedPages >= 0 ? f.announcedPages : pages) + R"(,"last":)" +
         (last ? "true" : "false") + "}";
}

// The page a request asks for, after the feed's own ways to be slow or lie.
int Arrive(const Feed& f, int page) {
  // The page is replaced before the slow check here and before the callers compare it with failAt,
  // so with ignorePage on both settings see page 0 whatever was asked. The envelope's number then
  // says 0 as well.
  if (f.ignorePage) page = 0;
  if (page == f.slowAt) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return page;
}

// The calendar tool on the MCP endpoint, paging over the same feed.
void AnswerTool(const Feed& f, const httplib::Request& req, httplib::Response& res) {
  // A body that does not parse fails the test and leaves the function at once; ASSERT_TRUE can do
  // that only because the return type is void.
  auto message = json::Parse(req.body);
  ASSERT_TRUE(message.ok()) << req.body;
  const json::Object& m = message->as_object();
  const std::string method = m.find("method")->as_string();
  // A tool call is three posts: initialize, this notification and the call itself. The
  // notification gets a bare 202 with no JSON body, and Requests leaves the first two out of its
  // count.
  if (method == "notifications/initialized") {
    res.status = 202;
    return;
  }
  if (method == "initialize") {
    res.set_content(R"({"jsonrpc":"2.0","id":1,"result":{}})", "application/json");
    return;
  }
  // Whatever is neither of the two handshake methods is taken for a tool call, so it must carry
  // params with an arguments object, even an empty one.
  const json::Object& args = m.find("params")->as_object().find("arguments")->as_object();
  // An absent argument takes the default, which is how a first request without page or size gets
  // page 0 at the feed's own size.
  auto number = [&](std::string_view key, int def) {
    const json::Value* v = args.find(key);
    return v ? static_cast<int>(*v->ToDouble()) : def;
  };
  const int page = Arrive(f, number("page", 0)), size = number("size", f.defaultSize);
  // The tool reports failure as a JSON-RPC error in the body and leaves the HTTP status alone,
  // where the REST side below answers 400. The two paths therefore lead to different error lines
  // in the tests.
  if (page == f.failAt) {
    res.set_content(R"({"jsonrpc":"2.0","id":2,"error":{"code":-32602,"message":"page )" + std::to_string(page) +
                        R"( is not for you"}})",
                    "application/json");
    return;
  }
  res.set_content(R"({"jsonrpc":"2.0","id":2,"result":{"structuredContent":)" + PageBody(f, page, size) + "}}",
                  "application/json");
}

// Serves both kinds of command from one handler: /mcp goes to the tool, and any other path counts
// as a REST search with page and size in the query. Both end in Arrive and PageBody, so a lie set
// in the feed works the same on either side.
void Answer(const Feed& f, const httplib::Request& req, httplib::Response& res) {
  if (req.path == "/mcp") return AnswerTool(f, req, res);
  const int page = Arrive(f, req.has_param("page") ? std::stoi(req.get_param_value("page")) : 0);
  const int size = req.has_param("size") ? std::stoi(req.get_param_value("size")) : f.defaultSize;
  if (page == f.failAt) {
    res.status = 400;
    res.set_content(R"({"error":"Bad Request","message":"page )" + std::to_string(page) + R"( is not for you"})",
                    "application/json");
    return;
  }
  res.set_content(PageBody(f, page, size), "application/json");
}

// The paged command under test: a REST search, or the calendar's MCP tool.
enum class Via { REST, MCP };

// Runs the command in process against a scripted server whose handler reads feed_ anew for each
// request. A test can therefore change feed_ between runs without restarting anything, but the
// server's record of requests keeps growing for the whole test.
class PagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", dir_.path());
    env_.Set("TERVANO_API_KEY", "secret-key-4711");
    env_.Set("TERVANO_BASE_URL", server_.url());
    env_.Set("TERVANO_MCP_URL", server_.url() + "/mcp");
  }
  // TearDown runs before the members are destroyed, so the default transport lets go of its idle
  // connections while server_ still exists.
  void TearDown() override { http::DefaultTransport()->CloseIdleConnections(); }
  // The two commands accept the same paging flags, which lets one test body cover both.
  std::vector<std::string> Command() const {
    return via_ == Via::REST ? std::vector<std::string>{"signals", "list"}
                             : std::vector<std::string>{"calendar", "list"};
  }
  // Puts the chosen command in front of the flags and gives it empty input. Output and errors go
  // to string streams, so these runs see no terminal; tests that need one start the program
  // through PtyRun.
  RunResult Run(std::vector<std::string> args) {
    std::vector<std::string> full = Command();
    full.insert(full.end(), args.begin(), args.end());
    std::istringstream in;
    std::ostringstream out, err;
    int code = cmd::Run(full, in, out, err);
    return {code, out.str(), err.str()};
  }
  // The page requests sent, as their query (a tool call's page and size
  // written the same way).
  std::vector<std::string> Requests() {
    // Starts from everything the server has seen since the test began, so a test with several runs
    // must compare with an earlier size or count.
    std::vector<std::string> out;
    for (const auto& s : server_.seen()) {
      if (s.path != "/mcp") {
        // A target without a query yields an empty string, which stands for a request that names
        // neither page nor size.
        out.push_back(s.target.substr(s.target.find('?') == std::string::npos ? s.target.size() : s.target.find('?')));
        continue;
      }
      auto m = json::Parse(s.body);
      // Skips the handshake posts, so one page counts as one request for the tool as it does for
      // REST.
      if (!m.ok() || m->as_object().find("method")->as_string() != "tools/call") continue;
      const json::Object& args = m->as_object().find("params")->as_object().find("arguments")->as_object();
      std::string query;
      // The order is fixed here as page then size, whatever the order in the call, so a tool call
      // reads like "?page=1&size=20" and one list of expected requests serves both commands.
      for (const char* key : {"page", "size"}) {
        if (const json::Value* v = args.find(key)) {
          query += (query.empty() ? "?" : "&") + std::string(key) + "=" + json::Encode(*v);
        }
      }
      out.push_back(query);
    }
    return out;
  }
  int Calls() { return static_cast<int>(Requests().size()); }
  // The first column of the rows in a table or CSV.
  std::string FirstColumn() const { return via_ == Via::REST ? "timestamp" : "direction"; }

  // Read by Command and FirstColumn at each call. PagingBothTest sets it from its parameter, and a
  // plain PagingTest may switch it before calling Run.
  Via via_ = Via::REST;

  // Must stay above server_: members are destroyed in reverse order, so the feed outlives the
  // server whose handler reads it.
  Feed feed_;
  tvtest::ScriptServer server_{[this](const httplib::Request& q, httplib::Response& r, int) { Answer(feed_, q, r); }};
  testing::TempDir dir_;
  testing::EnvGuard env_;
};

// The paging tests that hold for the REST searches and the calendar tool alike.
class PagingBothTest : public PagingTest, public ::testing::WithParamInterface<Via> {
 protected:
  void SetUp() override {
    via_ = GetParam();
    PagingTest::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Commands, PagingBothTest, ::testing::Values(Via::REST, Via::MCP),
                         [](const ::testing::TestParamInfo<Via>& i) {
                           // Googletest needs these suffixes to be unique and made of letters,
                           // digits or underscores.
                           return std::string(i.param == Via::REST ? "signals" : "calendar");
                         });

// The symbols of JSON Lines output, in order.
std::vector<std::string> Symbols(const std::string& jsonl) {
  // A line that does not parse is reported and then left out, so the result is also shorter than
  // expected. Each parsed line must be an object with a symbol.
  std::vector<std::string> out;
  std::istringstream in(jsonl);
  for (std::string line; std::getline(in, line);) {
    auto v = json::Parse(line);
    EXPECT_TRUE(v.ok()) << line;
    if (v.ok()) out.push_back(v->as_object().find("symbol")->as_string());
  }
  return out;
}

// The end is exclusive: Range(30, 45) runs from S30 to S44, and equal bounds give an empty list.
std::vector<std::string> Range(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back("S" + std::to_string(i));
  return out;
}

// Counts line ends, so a last line without one is not counted. For a table or CSV the header adds
// one to the number of rows.
size_t Lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

// Each set of flags must give the same rows and send the same requests in all four formats, so the
// walk may not depend on how its rows are written.
TEST_P(PagingBothTest, EveryFormatWithAllAndLimit) {
  struct Case {
    std::vector<std::string> args;
    // The index of the first row in the whole feed and the number of rows: --page 3 at size 10
    // starts at 30 and leaves 45 - 30 = 15.
    int first, rows;
    std::vector<std::string> requests;
  };
  // An empty request string means the service picks the size. For --limit 25 two pages of 10 leave
  // 5 rows at offset 20, and 20 / 5 = 4, so page 4 of size 5 is exactly rows 20 to 24. For --limit
  // 37 the 7 rows left start at 30, where no page of 7 begins, so page 3 of size 10 is fetched and
  // cut.
  const Case cases[] = {
      {{"--all"}, 0, 45, {"", "?page=1", "?page=2", "?page=3", "?page=4"}},
      {{"--all", "--page", "3"}, 30, 15, {"?page=3", "?page=4"}},
      {{"--all", "--size", "20"}, 0, 45, {"?size=20", "?page=1&size=20", "?page=2&size=20"}},
      // A small limit without --size is one request of that many rows.
      {{"--limit", "7"}, 0, 7, {"?size=7"}},
      // The last request is no larger than needed where the offset allows.
      {{"--limit", "25", "--size", "10"}, 0, 25, {"?size=10", "?page=1&size=10", "?page=4&size=5"}},
      // 30 is not a multiple of 7: a whole page, cut.
      {{"--limit", "37", "--size", "10"}, 0, 37,
       {"?size=10", "?page=1&size=10", "?page=2&size=10", "?page=3&size=10"}},
      {{"--all", "--limit", "1000"}, 0, 45, {"", "?page=1", "?page=2", "?page=3", "?page=4"}},
  };
  for (const Case& c : cases) {
    for (const char* format : {"jsonl", "csv", "json", "table"}) {
      SCOPED_TRACE(markettest::Label(c.args) + " -o " + format);
      // The server remembers the earlier cases and formats too, so only requests after this mark
      // belong to this run.
      const size_t before = Requests().size();
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"-o", format});
      RunResult r = Run(args);
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      std::vector<std::string> sent = Requests();
      EXPECT_EQ(std::vector<std::string>(sent.begin() + before, sent.end()), c.requests);
      const int first = c.first;
      if (std::string(format) == "jsonl") {
        EXPECT_EQ(Symbols(r.out), Range(first, first + c.rows));
      } else if (std::string(format) == "json") {
        auto v = json::Parse(r.out);
        ASSERT_TRUE(v.ok()) << r.out;
        ASSERT_TRUE(v->is_array()) << "one array of the rows, not of the envelopes";
        ASSERT_EQ(v->as_array().size(), static_cast<size_t>(c.rows));
        EXPECT_EQ(v->as_array().back().as_object().find("symbol")->as_string(), "S" + std::to_string(first + c.rows - 1));
      } else {
        // One header, then the rows.
        EXPECT_EQ(Lines(r.out), static_cast<size_t>(c.rows) + 1);
        // The header must open the output and appear nowhere else; a header written again for each
        // page would be found by the second search.
        EXPECT_EQ(r.out.find(FirstColumn()), 0u) << r.out;
        EXPECT_EQ(r.out.find(FirstColumn(), 1), std::string::npos);
      }
    }
  }
}

// With 12 rows at size 10 the walk takes two pages, so row 11 shows whether layout and --fields
// reach beyond the first page.
TEST_P(PagingBothTest, TableIsAlignedOverAllPagesAndFieldsApplyToRows) {
  feed_.total = 12;
  RunResult table = Run({"--all", "--size", "10", "--fields", "symbol,direction"});
  ASSERT_EQ(table.code, 0) << table.err;
  // S0 on the first page and S11 on the second share one column width.
  EXPECT_NE(table.out.find("symbol  direction\nS0      BULLISH\n"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("S11     BULLISH\n"), std::string::npos) << table.out;
  RunResult json = Run({"--all", "--size", "10", "--fields", "symbol", "-o", "json"});
  ASSERT_EQ(json.code, 0) << json.err;
  auto v = json::Parse(json.out);
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(v->as_array().size(), 12u);
  // Row 11 comes from the second page and must be narrowed to the one chosen field as well.
  EXPECT_EQ(v->as_array()[11].as_object().size(), 1u);
  RunResult csv = Run({"--all", "--size", "10", "--fields", "symbol", "-o", "csv"});
  // The 14 characters are the 7 of the header line, 3 each for S0 and S1, and the start of the
  // next row.
  EXPECT_EQ(csv.out.substr(0, 14), "symbol\nS0\nS1\nS");
}

// The page count is known only from the first answer, so a refused walk costs one request. Here
// 2500 rows at 20 a page make 125 pages against a guard of 100, and that first page must not be
// written even in a streaming format.
TEST_P(PagingBothTest, GuardStopsLongWalksBeforeWritingAnything) {
  feed_.total = 2500;
  feed_.defaultSize = 20;
  for (const char* format : {"jsonl", "table"}) {
    RunResult r = Run({"--all", "-o", format});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: --all would send 125 requests (125 pages), more than 100; stop earlier with --limit N "
                     "or confirm with --yes\n");
  }
  EXPECT_EQ(Calls(), 2) << "one request per refused walk";
  // From page 30 on, 95 requests are within the guard.
  EXPECT_EQ(Symbols(Run({"--all", "--page", "30", "-o", "jsonl"}).out).size(), 2500u - 600u);
  // A limit bounds the walk by itself, so --all with 50 rows passes without --yes although the
  // feed has 125 pages.
  RunResult limited = Run({"--all", "--limit", "50", "-o", "jsonl"});
  EXPECT_EQ(limited.code, 0) << limited.err;
  EXPECT_EQ(Symbols(limited.out), Range(0, 50));
  // Confirming lifts the guard, and all 125 pages are walked.
  RunResult confirmed = Run({"--all", "--yes", "-o", "jsonl"});
  EXPECT_EQ(confirmed.code, 0) << confirmed.err;
  EXPECT_EQ(Symbols(confirmed.out), Range(0, 2500));
}

// Pages 0 to 19 succeed and give 200 rows before page 20 fails. JSON Lines and CSV have written
// them by then, CSV with one header line more, while JSON and tables wait for the whole set and so
// write nothing.
TEST_P(PagingBothTest, FailureMidWalkKeepsStreamedRowsOnly) {
  feed_.total = 300;
  feed_.failAt = 20;
  // The REST line ends at the status because the service's reason is shown only on a terminal; the
  // tool's message is part of the error itself and appears either way.
  const std::string line =
      via_ == Via::REST ? "Error: page 20: Tervano API error: POST " + server_.url() +
                              "/api/v2/public/signals-feed/search-requests?page=20 returned 400\n"
                        : "Error: page 20: Tervano MCP error: page 20 is not for you\n";
  struct Case {
    const char* format;
    size_t lines;
  };
  for (const Case& c : {Case{"jsonl", 200}, Case{"csv", 201}, Case{"json", 0}, Case{"table", 0}}) {
    SCOPED_TRACE(c.format);
    RunResult r = Run({"--all", "-o", c.format});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, line) << "no reason line when standard error is not a terminal";
    EXPECT_EQ(Lines(r.out), c.lines);
  }
}

// Whatever the service claims, the walk must end after a known number of requests: at the
// announced count, at an empty or repeated page, or at the guard.
TEST_P(PagingBothTest, LyingServicesGiveBoundedWalks) {
  struct Case {
    const char* name;
    Feed feed;
    std::vector<std::string> args;
    int code;
    size_t rows;
    int requests;
    std::string err;
  };
  // Fields not named keep their defaults, so the pages hold 10 rows. With 10^9 pages confirmed,
  // pages 0 to 2 give 30 rows and the empty page 3 ends the walk after 4 requests. With no page
  // count the guard can act only once 100 requests are spent, so 1000 rows are already out when
  // the walk fails with code 5.
  const Case cases[] = {
      {"more pages than announced", {.total = 45, .announcedPages = 2, .neverLast = true}, {"--all"}, 0, 20, 2, ""},
      {"a page that repeats the one before", {.total = 45, .ignorePage = true}, {"--all"}, 1, 10, 2,
       "Error: page 1 repeats the page before it; stopped the walk\n"},
      {"a page count of 10^9", {.total = 45, .announcedPages = 1000000000, .neverLast = true}, {"--all"}, 5, 0, 1,
       "Error: --all would send 1000000000 requests (1000000000 pages), more than 100; stop earlier with --limit N "
       "or confirm with --yes\n"},
      {"10^9 pages confirmed, the pages run dry",
       {.total = 45, .announcedPages = 1000000000, .neverLast = true, .emptyFrom = 3}, {"--all", "--yes"}, 0, 30, 4,
       ""},
      {"no page count, never last", {.total = 45, .announcedPages = 0, .neverLast = true}, {"--all"}, 5, 1000, 100,
       "Error: --all would send more than 100 requests (the service does not say how many pages); stop earlier with "
       "--limit N or confirm with --yes\n"},
      {"a limit beyond what exists", {.total = 45}, {"--limit", "1000000000"}, 0, 45, 5, ""},
      {"--page past the last page", {.total = 45}, {"--all", "--page", "99"}, 0, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces every setting, so no lie carries over from the case before.
    feed_ = c.feed;
    const int before = Calls();
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "jsonl"});
    RunResult r = Run(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Lines(r.out), c.rows);
    EXPECT_EQ(Calls() - before, c.requests);
  }
}

// The upper bound itself is allowed, as the walk with a limit of 1000000000 above shows; one more
// is refused.
TEST_P(PagingBothTest, BadLimitsAreRefusedBeforeAnyRequest) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--all", "--limit", "0"}, "Error: --limit must be a positive number of rows, not 0\n"},
      {{"--limit", "-3"}, "Error: --limit must be a positive number of rows, not -3\n"},
      {{"--all", "--limit", "1000000001"}, "Error: --limit must be at most 1000000000 rows, not 1000000001\n"},
  };
  for (const auto& [args, err] : cases) {
    RunResult r = Run(args);
    EXPECT_EQ(r.code, 1) << markettest::Label(args);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.out, "");
  }
  // Twenty nines do not fit in 64 bits, so this fails as a number before its range matters; only
  // the exit code is checked.
  EXPECT_EQ(Run({"--limit", "99999999999999999999"}).code, 1);
  // Covers all the runs above, so not even a tool handshake may go out before the limit is
  // checked.
  EXPECT_EQ(server_.count(), 0);
}

// A limit of 5 without --size becomes a first request of size 5, shown but not sent.
TEST_P(PagingBothTest, DryRunShowsTheFirstRequest) {
  RunResult r = Run({"--all", "--limit", "5", "--dry-run"});
  EXPECT_EQ(r.code, 0) << r.err;
  if (via_ == Via::REST) {
    EXPECT_NE(r.out.find(R"("size": [)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("5")"), std::string::npos) << r.out;
  } else {
    // The exact text also proves that size is the only argument and that no page is sent for the
    // first request.
    EXPECT_NE(r.out.find("\"arguments\": {\n        \"size\": 5\n      }"), std::string::npos) << r.out;
  }
  EXPECT_EQ(server_.count(), 0);
}

// Page 0 succeeds and page 1 fails, so standard error holds two exchange lines and then the error.
// With --verbose the service's reason is shown even without a terminal.
TEST_F(PagingTest, VerboseLinesNameEachExchangeWithoutTheKey) {
  feed_.failAt = 1;
  RunResult r = Run({"--all", "--verbose", "-o", "jsonl"});
  EXPECT_EQ(r.code, 4);
  std::istringstream lines(r.err);
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 3u) << r.err;
  const std::string url = server_.url() + "/api/v2/public/signals-feed/search-requests";
  // Only the start of the line is compared, because the time that follows differs from run to run.
  EXPECT_EQ(got[0].rfind("> POST " + url + " -> 200, ", 0), 0u) << got[0];
  EXPECT_NE(got[0].find(" ms"), std::string::npos);
  EXPECT_EQ(got[1].rfind("> POST " + url + "?page=1 -> 400, ", 0), 0u) << got[1];
  EXPECT_NE(got[1].find(", service said: page 1 is not for you"), std::string::npos) << got[1];
  EXPECT_EQ(got[2].rfind("Error: page 1: ", 0), 0u);
  // The key must not turn up anywhere in the output, error line included.
  EXPECT_EQ(r.err.find("secret-key-4711"), std::string::npos);
}

// The wait line counts pages from 1, so the delay on page index 1 shows as page 2 of 3, with the
// 10 rows of page 0 already counted.
TEST_P(PagingBothTest, SlowPagesShowTheWalkOnATerminal) {
  feed_.total = 30;
  feed_.slowAt = 1;
  std::vector<std::string> args = Command();
  args.insert(args.end(), {"--all", "-o", "jsonl"});
  PtyRun run(dir_.path(), args,
             {{"TERVANO_API_KEY", "secret-key-4711"},
              {"TERVANO_BASE_URL", server_.url()},
              {"TERVANO_MCP_URL", server_.url() + "/mcp"}});
  // A slow page and a sanitizer build on a busy machine: room to finish.
  EXPECT_EQ(run.Finish(30000), 0);
  EXPECT_NE(run.screen().find("waiting for the Tervano service (page 2 of 3, 10 rows so far)"), std::string::npos)
      << run.screen();
}

// The tool gives the same payload whatever page is asked. A bare list says nothing about further
// pages, so a second call is needed to notice the repeat, after its two rows have been written; a
// "last" of true ends the walk after one call.
TEST_F(PagingTest, CalendarAnswersOfOtherShapes) {
  struct Case {
    const char* name;
    std::string payload;  // the tool's answer to every page
    std::vector<std::string> args;
    int code;
    size_t rows;
    int calls;
    std::string err;
  };
  const Case cases[] = {
      {"no list of events", R"({"message":"x"})", {"--all"}, 4, 0, 1,
       "Error: page 0: Tervano MCP error: the tool's answer holds no list of events\n"},
      {"nothing", "{}", {"--all"}, 0, 0, 1, ""},
      {"a bare list, the same whatever the page", R"([{"id":1},{"id":2}])", {"--all"}, 1, 2, 2,
       "Error: page 1 repeats the page before it; stopped the walk\n"},
      {"items that are no objects", R"({"events":["a",{"id":1}],"last":true})", {"--all"}, 0, 2, 1, ""},
      {"a page in the filter that is no number", "{}", {"--all", "--filter", R"({"page":"2"})"}, 1, 0, 0,
       "Error: calendar arg \"page\" must be a whole number from 0 for --all or --limit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own server, which holds a reference to the case and goes away at the end
    // of the loop body.
    tvtest::ScriptServer tool([&c](const httplib::Request& req, httplib::Response& res, int) {
      if (req.body.find("tools/call") != std::string::npos) {
        res.set_content(R"({"jsonrpc":"2.0","id":2,"result":{"structuredContent":)" + c.payload + "}}",
                        "application/json");
      } else if (req.body.find("\"initialize\"") != std::string::npos) {
        res.set_content(R"({"jsonrpc":"2.0","id":1,"result":{}})", "application/json");
      } else {
        res.status = 202;
      }
    });
    // Overrides the address from SetUp for the runs that follow; server_ stays idle in this test.
    env_.Set("TERVANO_MCP_URL", tool.url() + "/mcp");
    via_ = Via::MCP;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "jsonl"});
    RunResult r = Run(args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Lines(r.out), c.rows) << r.out;
    int calls = 0;
    // Adds one for each body that is a tool call, leaving the handshake out.
    for (const auto& seen : tool.seen()) calls += seen.body.find("tools/call") != std::string::npos;
    EXPECT_EQ(calls, c.calls);
    // Done while this case's server still exists, as TearDown does for server_.
    http::DefaultTransport()->CloseIdleConnections();
  }
}

// ---- against the stand-in service

TEST_F(MockServiceTest, VerboseShowsTheThreePostsOfAToolCall) {
  auto r = Run({"calendar", "list", "--size", "1", "--verbose", "-o", "jsonl"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string mcp = "> POST " + mock_->base_url() + "/mcp -> ";
  std::istringstream lines(r.err);
  std::vector<std::string> status;
  for (std::string l; std::getline(lines, l);) {
    // Every line must be an exchange with the tool's endpoint, so a stray warning or error fails
    // here too.
    ASSERT_EQ(l.rfind(mcp, 0), 0u) << l;
    status.push_back(l.substr(mcp.size(), 3));
  }
  // The order is initialize, the notification with its 202, then the tool call.
  EXPECT_EQ(status, (std::vector<std::string>{"200", "202", "200"}));
  EXPECT_EQ(r.err.find("demo-key"), std::string::npos);
}

class PagingMockTest : public MockServiceTest {};

// Without a header, JSON Lines pages can simply be strung together and compared byte for byte with
// the walk.
TEST_F(PagingMockTest, AllEqualsThePagesFetchedOneByOne) {
  auto all = Run({"signals", "list", "--all", "-o", "jsonl"});
  ASSERT_EQ(all.code, 0) << all.err;
  std::string joined;
  for (int page = 0;; ++page) {
    auto one = Run({"signals", "list", "--page", std::to_string(page), "-o", "jsonl"});
    ASSERT_EQ(one.code, 0) << one.err;
    // The first empty page ends the count; the check on page below keeps the loop finite if none
    // ever comes.
    if (one.out.empty()) break;
    joined += one.out;
    ASSERT_LT(page, 100);
  }
  EXPECT_EQ(Lines(all.out), 600u);
  EXPECT_EQ(all.out, joined);
}

// A table or CSV line with its alignment taken out.
std::string Cells(const std::string& line) {
  // Splits at white space and rejoins with single spaces. A page's own table may be padded
  // differently from one laid out over all pages, so only the cells can be compared.
  std::string out;
  std::istringstream words(line);
  for (std::string w; words >> w;) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Builds the expected result by hand from single pages and compares it with the walk, for formats
// that stream and formats that wait.
TEST_F(PagingMockTest, CalendarAllEqualsThePagesFetchedOneByOneInEveryFormat) {
  for (const char* format : {"jsonl", "csv", "json", "table"}) {
    SCOPED_TRACE(format);
    auto all = Run({"calendar", "list", "--all", "--size", "50", "-o", format});
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(all.err, "");
    // The pages' rows joined: JSON arrays into one, tables and CSV under one header.
    json::Array rows;
    std::vector<std::string> lines;
    int page = 0;
    for (;; ++page) {
      ASSERT_LT(page, 20);
      auto one = Run({"calendar", "list", "--page", std::to_string(page), "--size", "50", "-o", format});
      ASSERT_EQ(one.code, 0) << one.err;
      if (std::string(format) == "json") {
        auto v = json::Parse(one.out);
        ASSERT_TRUE(v.ok() && v->is_array()) << one.out;
        if (v->as_array().empty()) break;
        for (auto& row : v->as_array()) rows.push_back(row);
        continue;
      }
      std::istringstream in(one.out);
      std::vector<std::string> got;
      for (std::string l; std::getline(in, l);) got.push_back(Cells(l));
      const size_t header = std::string(format) == "jsonl" ? 0 : 1;
      // An empty page shows as no lines in JSON Lines and at most a header in CSV and tables, so
      // either ends the loop.
      if (got.size() <= header) break;
      // Only the first page's header is kept; the later ones are dropped by starting the insert
      // after it.
      if (lines.empty() && header) lines.push_back(got[0]);
      lines.insert(lines.end(), got.begin() + static_cast<long>(header), got.end());
    }
    // Pages 0 to 8 hold the events, eight full pages and one of 20, so page 9 is the first empty
    // one.
    EXPECT_EQ(page, 9) << "420 events, 50 a page";
    if (std::string(format) == "json") {
      auto v = json::Parse(all.out);
      ASSERT_TRUE(v.ok()) << all.out;
      EXPECT_EQ(rows.size(), 420u);
      // Comparing the encoded text checks the order of the rows as well as their content.
      EXPECT_EQ(json::Encode(*v), json::Encode(json::Value(std::move(rows))));
      continue;
    }
    std::istringstream in(all.out);
    std::vector<std::string> got;
    for (std::string l; std::getline(in, l);) got.push_back(Cells(l));
    EXPECT_EQ(got, lines);
    if (std::string(format) == "jsonl" || std::string(format) == "csv") {
      // Streamed as fetched: byte for byte the pages' own lines.
      std::string joined;
      for (int p = 0; p < page; ++p) {
        auto one = Run({"calendar", "list", "--page", std::to_string(p), "--size", "50", "-o", format});
        // From the second page on the CSV header line is cut off, since the walk writes it once.
        joined += p == 0 || std::string(format) == "jsonl" ? one.out : one.out.substr(one.out.find('\n') + 1);
      }
      EXPECT_EQ(all.out, joined);
    }
  }
  // The tool's default page size, a limit across pages, and the guard.
  auto dflt = Run({"calendar", "list", "--all", "-o", "jsonl"});
  EXPECT_EQ(Lines(dflt.out), 420u);
  auto limited = Run({"calendar", "list", "--limit", "130", "--size", "50", "-o", "jsonl"});
  // One request of 130 rows is the yardstick: pages of 50 reach 130 only by cutting or shrinking
  // the third.
  auto whole = Run({"calendar", "list", "--size", "130", "-o", "jsonl"});
  EXPECT_EQ(Lines(limited.out), 130u);
  EXPECT_EQ(limited.out, whole.out);
  auto guarded = Run({"calendar", "list", "--all", "--size", "4"});
  EXPECT_EQ(guarded.code, 5);
  // The size decides the guard: 420 events at 4 a page are 105 requests, while at the tool's
  // default size the same walk passed.
  EXPECT_EQ(guarded.err, "Error: --all would send 105 requests (105 pages), more than 100; stop earlier with --limit N "
                         "or confirm with --yes\n");
}

// Seven rows fetched by twos cannot come from whole pages alone, so the end of the walk is tested
// against a single request of 7.
TEST_F(PagingMockTest, MarketsByAssetClassAndPresetsWalk) {
  auto fx = Run({"markets", "search", "--asset-class", "forex", "--limit", "7", "--size", "2", "-o", "jsonl"});
  ASSERT_EQ(fx.code, 0) << fx.err;
  auto one = Run({"markets", "search", "--asset-class", "forex", "--size", "7", "-o", "jsonl"});
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(Lines(fx.out), 7u);
  EXPECT_EQ(fx.out, one.out);
  auto preset = Run({"markets", "preset", "--preset", "TOP_GAINERS", "--all", "--size", "2", "-o", "jsonl"});
  EXPECT_EQ(preset.code, 0) << preset.err;
  auto whole = Run({"markets", "preset", "--preset", "TOP_GAINERS", "--size", "100", "-o", "jsonl"});
  EXPECT_EQ(preset.out, whole.out);
  // More than 3 rows at size 2 means at least two pages, so the comparison above did cover a walk.
  EXPECT_GT(Lines(preset.out), 3u);
  // Streamed CSV has the columns of the first page: a member first seen
  // later (totalSupplyRaw here) is left out, and every row is still there.
  auto csv = Run({"markets", "preset", "--preset", "TOP_GAINERS", "--all", "--size", "2", "-o", "csv"});
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "symbol,name,lastPrice,marketCap,priceChange24h,rsi,volume24h");
  EXPECT_EQ(Lines(csv.out), Lines(preset.out) + 1);
}

TEST_F(PagingMockTest, FourHourIntervalAndHelpPlaceholders) {
  auto h4 = Run({"ohlcv", "history", "--symbol", "BTC", "--interval", "HOURS4", "--size", "3", "-o", "jsonl"});
  EXPECT_EQ(h4.code, 0) << h4.err;
  EXPECT_EQ(Lines(h4.out), 3u);
  auto intervals = Run({"refs", "intervals", "-o", "jsonl"});
  EXPECT_NE(intervals.out.find("\"HOURS4\""), std::string::npos) << intervals.out;
  auto help = Run({"calendar", "list", "--help"});
  EXPECT_NE(help.out.find("--category string "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("(see `tv calendar categories`)"), std::string::npos) << help.out;
  for (const char* command : {"signals", "calendar"}) {
    auto walkHelp = Run({command, "list", "--help"});
    // The space after each flag keeps a longer flag with the same beginning from matching.
    for (const char* flag : {"--all ", "--limit int ", "--yes "})
      EXPECT_NE(walkHelp.out.find(flag), std::string::npos) << command << " " << flag;
  }
}

// ---- a person at a terminal, a script at a pipe

// The whole of what tv wrote through a pipe, both streams.
std::string Piped(const std::string& env, const std::string& args, int* code) {
  // The shell reads env as assignments before the command, unquoted, so its values must hold no
  // spaces. Both streams share the pipe, so neither is a terminal and anything on standard error
  // shows up in the result.
  std::string cmd = env + " " + TV_BINARY + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  // The buffer has no terminating zero, so exactly the n bytes read are appended; a read of 0 ends
  // the loop.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // pclose returns a wait status, from which the exit code still has to be taken.
  int status = pclose(p);
  *code = WEXITSTATUS(status);
  return out;
}

// Runs the same command through a terminal and through a pipe; what is meant for a person must
// appear only in the first.
TEST_F(PagingMockTest, ReasonLineAndFooterOnATerminalOnly) {
  const PtyRun::Env env = {{"TERVANO_API_KEY", "demo-key"}, {"TERVANO_BASE_URL", mock_->base_url()}};
  const std::string shell_env = "XDG_CONFIG_HOME=" + dir_.path() + " TERVANO_API_KEY=demo-key TERVANO_BASE_URL=" +
                                mock_->base_url();
  {
    PtyRun run(dir_.path(), {"signals", "list", "--direction", "UP"}, env);
    EXPECT_EQ(run.Finish(), 4);
    // The terminal turns each line end into a carriage return and line feed, hence the \r\n in the
    // expected screens.
    EXPECT_NE(run.screen().find("returned 400\r\n  service said: signalDirection must be BULLISH or BEARISH, "
                                "not \"UP\"\r\n"),
              std::string::npos)
        << run.screen();
    int code = 0;
    std::string piped = Piped(shell_env, "signals list --direction UP", &code);
    EXPECT_EQ(code, 4);
    // Compared whole, so any reason line reaching the pipe would fail the test.
    EXPECT_EQ(piped, "Error: Tervano API error: POST " + mock_->base_url() +
                         "/api/v2/public/signals-feed/search-requests returned 400\n");
  }
  {
    PtyRun run(dir_.path(), {"signals", "list"}, env);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_NE(run.screen().find("\r\n20 rows shown of 600; --page 1 for the next page, --all for every page\r\n"),
              std::string::npos)
        << run.screen();
    int code = 0;
    std::string piped = Piped(shell_env, "signals list", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(piped.find("rows shown"), std::string::npos);
    // The header and 20 rows; as standard error is in the pipe too, nothing else was written
    // there.
    EXPECT_EQ(Lines(piped), 21u);
  }
  {
    // The last page has nothing more to offer.
    PtyRun run(dir_.path(), {"signals", "list", "--page", "29"}, env);
    // At 20 rows a page the 600 rows fill pages 0 to 29.
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(run.screen().find("rows shown"), std::string::npos) << run.screen();
  }
  {
    PtyRun::Env mcp = env;
    // Only the calendar needs the tool's address, so it is added to a copy of the common
    // environment.
    mcp.push_back({"TERVANO_MCP_URL", mock_->base_url() + "/mcp"});
    PtyRun run(dir_.path(), {"calendar", "list", "--page", "2", "--size", "30"}, mcp);
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_NE(run.screen().find("\r\n30 rows shown of 420; --page 3 for the next page, --all for every page\r\n"),
              std::string::npos)
        << run.screen();
    // At 30 events a page, 420 make 14 pages, so page 13 is the last and the footer must be gone.
    PtyRun last(dir_.path(), {"calendar", "list", "--page", "13", "--size", "30"}, mcp);
    EXPECT_EQ(last.Finish(), 0);
    EXPECT_EQ(last.screen().find("rows shown"), std::string::npos) << last.screen();
    int code = 0;
    std::string piped =
        Piped(shell_env + " TERVANO_MCP_URL=" + mock_->base_url() + "/mcp", "calendar list --size 30", &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(piped.find("rows shown"), std::string::npos);
    EXPECT_EQ(Lines(piped), 31u);
  }
}

}  // namespace
}  // namespace tv::cmd
