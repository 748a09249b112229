// Each endpoint operation: what it sends and what it makes of the answer.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "fake_transport.h"
#include "script_server.h"
#include "tervano/client.h"
#include "tervano/internal.h"

namespace tv::tervano {
namespace {

using tvtest::ScriptServer;

// Turns any typed result into its JSON text, so that operations with different return types fit
// one table. Encoding the decoded value, instead of looking at the raw reply, also shows which
// members were filled in, defaulted or reordered. An error is passed through unchanged.
template <class T>
Result<std::string> Out(const Result<T>& r) {
  if (!r.ok()) return r.error();
  return json::Marshal(*r);
}

// Answers by path; unknown paths get 404.
ScriptServer::Script ByPath(std::map<std::string, std::string> answers) {
  // The map is captured by value because the server calls this handler after ByPath has returned.
  // The path excludes the query string, so paged and unpaged requests to one endpoint get the same
  // answer.
  return [answers](const httplib::Request& req, httplib::Response& res, int) {
    auto it = answers.find(req.path);
    if (it == answers.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "application/json");
  };
}

// Leaves out sort, totalPages and numberOfElements on purpose; kPageOut shows what they become.
const char* const kPage = R"({"content":[],"size":5,"number":2,"totalElements":1,"first":false,"last":true})";
// The members missing from kPage appear here as null for sort and 0 for the two counts. The order
// is that of the encoder, not of the reply, and the comparison is on exact text.
const char* const kPageOut =
    R"({"size":5,"number":2,"sort":null,"content":[],"totalElements":1,"totalPages":0,"numberOfElements":0,"first":false,"last":true})";

// Runs every case against one server and one client. A case passes when the result encodes to the
// expected text and the server saw exactly one request with the expected method, target, body and
// headers.
TEST(EndpointsTest, RequestsAndResults) {
  const std::string p = "/api/v2/public";
  ScriptServer srv(ByPath({
      {p + "/symbols", R"([{"name":"BTC","friendlyName":"Bitcoin","platforms":{"x":"y"}}])"},
      {p + "/intervals", R"(["DAILY","HOURLY"])"},
      {p + "/available-permits", "42"},
      {p + "/all-available-permits", R"({"availablePermits":12,"monthlyAvailablePermits":500})"},
      {p + "/screener-data/value-types", R"([{"id":"rsi","friendlyName":"RSI"}])"},
      {p + "/signals-feed/signal-keys", R"([{"signalKey":"k","trendSensitive":true}])"},
      {p + "/analytics/types", R"([{"id":"vol","friendlyName":"Volume","isNumerical":true}])"},
      {p + "/screener-data/search-requests", kPage},
      {p + "/screener-data/preset-filter", kPage},
      {p + "/patterns-data/search-requests", R"({"content":[{"n":1.10}]})"},
      {p + "/ohlcv/snapshot-requests", R"([{"symbol":"BTC","time":"2024-01-01T00:00:00Z","open":"1"}])"},
      {p + "/ohlcv/history-requests", kPage},
      {p + "/analytics/search-requests", kPage},
      {p + "/technical-analysis/data", kPage},
      {p + "/signals-feed/search-requests", kPage},
      {p + "/news-summary/search-requests", kPage},
      {p + "/news-summary/find-summary", R"({"messageId":5,"sourceId":6})"},
      {p + "/ai-trade-setup/search-requests", kPage},
      {p + "/ai-trade-setup/42/report", R"({"setupId":42,"entry":65000.00})"},
      {p + "/ai-trade-setup/generate", R"({"setupId":43,"status":"PENDING"})"},
  }));
  Client cl = NewClient(srv.url(), "key", "env", false);
  Context ctx;
  const Paging paged{2, 5, {"name,asc"}};
  // The encoded form of paged: the comma in "name,asc" must arrive as %2C. Cases that pass {} for
  // paging expect no paging parameters at all.
  const std::string pq = "?page=2&size=5&sort=name%2Casc";
  const json::Object filter{{"timeInterval", "DAILY"}};
  // The filter must reach the service as this exact body, with nothing added.
  const std::string filterText = R"({"timeInterval":"DAILY"})";

  struct Case {
    std::string name;
    // The lambdas hold references to the locals above, so the table must not outlive this
    // function.
    std::function<Result<std::string>()> call;
    std::string method, target, body, out;
  };
  // Some expectations carry a rule. AllAvailablePermits fills minuteAvailableRateLimitUnits with
  // the 12 from availablePermits. The symbol "  BTC " is trimmed, and a blank one sends no
  // parameter. Numbers such as 1.10 and 65000.00 keep their trailing zeros. The id
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it would change if it ever passed
  // through one.
  const Case cases[] = {
      {"Symbols", [&] { return Out(cl.Symbols(ctx)); }, "GET", p + "/symbols", "",
       R"([{"platforms":{"x":"y"},"name":"BTC","friendlyName":"Bitcoin"}])"},
      {"Intervals", [&] { return Out(cl.Intervals(ctx)); }, "GET", p + "/intervals", "", R"(["DAILY","HOURLY"])"},
      {"AvailablePermits", [&] { return Out(cl.AvailablePermits(ctx)); }, "GET", p + "/available-permits", "", "42"},
      {"AllAvailablePermits", [&] { return Out(cl.AllAvailablePermits(ctx)); }, "GET", p + "/all-available-permits",
       "", R"({"availablePermits":12,"minuteAvailableRateLimitUnits":12,"monthlyAvailablePermits":500})"},
      {"MarketsFields", [&] { return Out(cl.MarketsFields(ctx)); }, "GET", p + "/screener-data/value-types", "",
       R"([{"id":"rsi","friendlyName":"RSI"}])"},
      {"SignalKeys", [&] { return Out(cl.SignalKeys(ctx)); }, "GET", p + "/signals-feed/signal-keys", "",
       R"([{"trendSensitive":true,"signalKey":"k"}])"},
      {"AnalyticsTypes", [&] { return Out(cl.AnalyticsTypes(ctx)); }, "GET", p + "/analytics/types", "",
       R"([{"id":"vol","friendlyName":"Volume","isNumerical":true}])"},
      {"MarketsSearch",
       [&] {
         // The shared filter is const, so MarketsSearch gets a modifiable copy, and the later
         // cases still see the original.
         json::Object f = filter;
         return Out(cl.MarketsSearch(ctx, paged, f));
       },
       "POST", p + "/screener-data/search-requests" + pq, filterText, kPageOut},
      {"MarketsPreset", [&] { return Out(cl.MarketsPreset(ctx, paged, filter)); }, "POST",
       p + "/screener-data/preset-filter" + pq, filterText, kPageOut},
      {"Patterns", [&] { return Out(cl.Patterns(ctx, {}, filter)); }, "POST", p + "/patterns-data/search-requests",
       filterText,
       R"({"size":0,"number":0,"sort":null,"content":[{"n":1.10}],"totalElements":0,"totalPages":0,"numberOfElements":0,"first":false,"last":false})"},
      {"OHLCVSnapshot", [&] { return Out(cl.OHLCVSnapshot(ctx, filter)); }, "POST", p + "/ohlcv/snapshot-requests",
       filterText,
       R"([{"symbol":"BTC","time":"2024-01-01T00:00:00Z","open":"1","high":"","low":"","close":"","volume":""}])"},
      {"OHLCVHistory", [&] { return Out(cl.OHLCVHistory(ctx, paged, filter)); }, "POST",
       p + "/ohlcv/history-requests" + pq, filterText, kPageOut},
      {"AnalyticsHistory", [&] { return Out(cl.AnalyticsHistory(ctx, paged, filter)); }, "POST",
       p + "/analytics/search-requests" + pq, filterText, kPageOut},
      {"TechnicalAnalysis with symbol", [&] { return Out(cl.TechnicalAnalysis(ctx, paged, "  BTC ")); }, "GET",
       p + "/technical-analysis/data" + pq + "&symbol=BTC", "", kPageOut},
      {"TechnicalAnalysis blank symbol", [&] { return Out(cl.TechnicalAnalysis(ctx, {}, "  ")); }, "GET",
       p + "/technical-analysis/data", "", kPageOut},
      {"SignalsSearch", [&] { return Out(cl.SignalsSearch(ctx, paged, filter)); }, "POST",
       p + "/signals-feed/search-requests" + pq, filterText, kPageOut},
      {"NewsSearch", [&] { return Out(cl.NewsSearch(ctx, paged, filter)); }, "POST",
       p + "/news-summary/search-requests" + pq, filterText, kPageOut},
      {"NewsGet sends zeros", [&] { return Out(cl.NewsGet(ctx, 0, 0)); }, "POST",
       p + "/news-summary/find-summary?MessageId=0&SourceId=0", "",
       R"({"messageId":5,"sourceId":6,"timestamp":"0001-01-01T00:00:00Z"})"},
      {"NewsGet", [&] { return Out(cl.NewsGet(ctx, 9007199254740993, 12)); }, "POST",
       p + "/news-summary/find-summary?MessageId=9007199254740993&SourceId=12", "",
       R"({"messageId":5,"sourceId":6,"timestamp":"0001-01-01T00:00:00Z"})"},
      {"Setups",
       [&] {
         // Starts with symbol alone; Setups adds the paging to this same object. In the expected
         // target symbol comes last, after page, size and sort.
         http::Query q{{"symbol", {"BTC"}}};
         auto r = cl.Setups(ctx, paged, q);
         // Checked after the call, and reported as a failed result so that the loop below prints
         // it with the case name.
         if (q.count("page") != 1 || q.count("size") != 1 || q.count("sort") != 1)
           return Result<std::string>(NewError("paging not added to the caller's query"));
         return Out(r);
       },
       "GET", p + "/ai-trade-setup/search-requests" + pq + "&symbol=BTC", "", kPageOut},
      {"SetupReport", [&] { return Out(cl.SetupReport(ctx, 42)); }, "GET", p + "/ai-trade-setup/42/report", "",
       R"({"entry":65000.00,"setupId":42})"},
      {"GenerateSetup", [&] { return Out(cl.GenerateSetup(ctx, "BTC", "")); }, "GET",
       p + "/ai-trade-setup/generate?symbol=BTC&timeInterval=", "", R"({"setupId":43,"status":"PENDING"})"},
  };
  int before = 0;
  for (const auto& c : cases) {
    auto got = c.call();
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().Message();
    EXPECT_EQ(*got, c.out) << c.name;
    // An exact step of one rules out both a skipped request and a repeated one. It has to stop the
    // test on failure, since srv.last() would otherwise describe some other case's request.
    ASSERT_EQ(srv.count(), before + 1) << c.name;
    ++before;
    auto seen = srv.last();
    EXPECT_EQ(seen.method, c.method) << c.name;
    EXPECT_EQ(seen.target, c.target) << c.name;
    EXPECT_EQ(seen.body, c.body) << c.name;
    // The header must be there exactly when a body is. NewsGet is the telling case: it is a POST
    // without a body, so it must not send a Content-Type.
    EXPECT_EQ(seen.has_header("Content-Type"), !c.body.empty()) << c.name;
    EXPECT_EQ(seen.header("X-Api-Key"), "key") << c.name;
  }
}

// The endpoint may answer with a bare number or with an object holding the member, and both must
// give the same value. Null or a missing member is an error, while 0 is a proper quota and must
// not be mistaken for a missing one.
TEST(EndpointsTest, MonthlyAvailablePermits) {
  struct Case {
    std::string name, answer;
    int64_t want;    // when err is empty
    std::string err; // exact text, or a prefix ending in ": "
  };
  const std::string missing = "monthlyAvailablePermits missing in quota response";
  const Case cases[] = {
      {"bare number", "500", 500, ""},
      {"object", R"({"availablePermits":1,"monthlyAvailablePermits":500})", 500, ""},
      {"zero is a value", "0", 0, ""},
      {"null", "null", 0, missing},
      {"object without the member", R"({"availablePermits":1})", 0, missing},
      {"object with null member", R"({"monthlyAvailablePermits":null})", 0, missing},
      {"not JSON", "<html>", 0, "decode response: "},
  };
  for (const auto& c : cases) {
    // Each case needs its own server, because the script gives one fixed answer to every request.
    ScriptServer srv(tvtest::Always(200, c.answer));
    Client cl = NewClient(srv.url(), "k", "env", false);
    auto got = cl.MonthlyAvailablePermits(Context());
    // Checked before the outcome, so it holds for the failing answers too.
    EXPECT_EQ(srv.last().target, "/api/v2/public/monthly-available-permits");
    if (c.err.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want) << c.name;
    } else if (c.err.ends_with(": ")) {
      ASSERT_FALSE(got.ok()) << c.name;
      // rfind from position 0 can match only at the very start, so this is a prefix test. The rest
      // of the message is the parser's and is left open.
      EXPECT_EQ(got.error().Message().rfind(c.err, 0), 0u) << c.name << ": " << got.error().Message();
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().Message(), c.err) << c.name;
    }
  }
  // A value of the wrong kind is the decoder's own error, without a prefix.
  for (std::string answer : {R"("many")", R"({"monthlyAvailablePermits":"many"})"}) {
    ScriptServer srv(tvtest::Always(200, answer));
    Client cl = NewClient(srv.url(), "k", "env", false);
    auto got = cl.MonthlyAvailablePermits(Context());
    ASSERT_FALSE(got.ok()) << answer;
    // Unlike "<html>" above, both answers are well-formed JSON and fail only when the value is
    // converted, which is why the error type differs.
    EXPECT_NE(got.error().As<json::DecodeError>(), nullptr) << answer;
    EXPECT_EQ(got.error().Message().find("decode response"), std::string::npos) << got.error().Message();
    EXPECT_NE(got.error().Message(), missing);
  }
}

// An empty direction is filled in from bullish: true gives BULLISH and false gives BEARISH. Row C
// has neither and stays empty. Row D keeps its own NEUTRAL although bullish is true, so a
// direction sent by the service wins.
TEST(EndpointsTest, SignalDirectionsCompleted) {
  ScriptServer srv(tvtest::Always(200, R"({"content":[
      {"symbol":"A","bullish":true},
      {"symbol":"B","bullish":false},
      {"symbol":"C"},
      {"symbol":"D","direction":"NEUTRAL","bullish":true}]})"));
  Client cl = NewClient(srv.url(), "k", "env", false);
  auto page = cl.SignalsSearch(Context(), {}, json::Object{});
  ASSERT_TRUE(page.ok()) << page.error().Message();
  ASSERT_TRUE(page->Content.has_value());
  std::vector<std::string> got;
  for (const auto& item : *page->Content) got.push_back(item.Direction);
  EXPECT_EQ(got, (std::vector<std::string>{"BULLISH", "BEARISH", "", "NEUTRAL"}));
  // The filled-in direction is part of the encoded row, and bullish false is written because it
  // was present in the reply. Row C below leaves both members out instead of showing an empty text
  // or false.
  EXPECT_EQ(*json::Marshal((*page->Content)[1]),
            R"({"timestamp":"0001-01-01T00:00:00Z","direction":"BEARISH","symbol":"B","bullish":false})");
  EXPECT_EQ(*json::Marshal((*page->Content)[2]), R"({"timestamp":"0001-01-01T00:00:00Z","symbol":"C"})");
}

TEST(EndpointsTest, LargeCatalogueDecodes) {
  // Builds one large array by hand. Row 7, for example, reads
  // {"name":"CS_S7","friendlyName":"Stock 7","platforms":{"ex":"x"}}.
  std::string body = "[";
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    // The comma goes before every row but the first, so the array has no trailing one, which the
    // decoder would refuse.
    if (i) body += ',';
    body += R"({"name":"CS_S)" + std::to_string(i) + R"(","friendlyName":"Stock )" + std::to_string(i) +
            R"(","platforms":{"ex":"x"}})";
  }
  body += "]";
  ScriptServer srv(tvtest::Always(200, body));
  Client cl = NewClient(srv.url(), "k", "env", false);
  auto cat = cl.Symbols(Context());
  ASSERT_TRUE(cat.ok()) << cat.error().Message();
  // The count together with the last row, index n - 1, shows that the reply was read to its end.
  ASSERT_EQ(cat->size(), static_cast<size_t>(n));
  EXPECT_EQ(cat->back().Name, "CS_S199999");
  EXPECT_EQ(cat->back().FriendlyName, "Stock 199999");
}

// Rows handed on one at a time read as a kept list does: the same rows, or
// the same error. An error from the receiver ends the walk and comes back.
TEST(EndpointsTest, StreamedRowsReadAsAKeptList) {
  // ok states whether the answer is acceptable, and it applies to both ways of reading: they must
  // succeed together or fail together.
  struct Case {
    std::string name, answer;
    bool ok;
  } cases[] = {
      {"rows", R"([{"name":"A"},{"name":"B","friendlyName":"Bee"}])", true},
      {"no rows", "[]", true},
      {"null", "null", true},
      {"an object", R"({"name":"A"})", false},
      {"a text", R"("A")", false},
      {"a number as a row", R"([{"name":"A"},5])", false},
      {"a member of the wrong kind", R"([{"name":"A"},{"name":5}])", false},
      {"cut short", R"([{"name":"A"},)", false},
      {"no comma", R"([{"name":"A"} {"name":"B"}])", false},
      {"trailing comma", R"([{"name":"A"},])", false},
  };
  for (const auto& c : cases) {
    ScriptServer srv(tvtest::Always(200, c.answer));
    Client cl = NewClient(srv.url(), "k", "env", false);
    auto kept = cl.Symbols(Context());
    std::vector<AssetInfo> rows;
    // The receiver is handed each row as an rvalue and may move from it. Returning an unset Error
    // asks for the next row.
    Error streamed = cl.Symbols(Context(), [&](AssetInfo&& a) {
      rows.push_back(std::move(a));
      return Error{};
    });
    // error() is read only when the result failed, since a good result has no error to describe.
    ASSERT_EQ(kept.ok(), c.ok) << c.name << ": " << (kept.ok() ? "" : kept.error().Message());
    if (c.ok) {
      EXPECT_FALSE(streamed) << c.name << ": " << streamed.Message();
      // Compares the lists as text. The null answer counts as no rows, so the kept list must
      // encode just like the empty vector.
      EXPECT_EQ(*json::Marshal(rows), *json::Marshal(*kept)) << c.name;
    } else {
      ASSERT_TRUE(streamed) << c.name;
      // Only the messages are compared on failure. How many rows the receiver got before the fault
      // is left open, so callers must not treat rows already received as a complete list.
      EXPECT_EQ(streamed.Message(), kept.error().Message()) << c.name;
    }
  }

  ScriptServer srv(tvtest::Always(200, R"([{"name":"A"},{"name":"B"},{"name":"C"}])"));
  Client cl = NewClient(srv.url(), "k", "env", false);
  int seen = 0;
  Error err = cl.Symbols(Context(), [&](AssetInfo&& a) {
    ++seen;
    // Refuses the second of three rows. A count of 2 then proves that C was never handed over.
    return a.Name == "B" ? NewError("receiver full") : Error{};
  });
  ASSERT_TRUE(err);
  EXPECT_EQ(seen, 2);
  // Only the ending is fixed, so the client may put its own text in front of the receiver's
  // message.
  EXPECT_TRUE(err.Message().ends_with("receiver full")) << err.Message();
}

// A generate call must reach the service once and no more, whatever the answer. Each case checks
// that the first status comes back as an APIError and that the server counted a single request.
TEST(GenerateSetupTest, OneAttemptNoRedirects) {
  struct Case {
    std::string name;
    ScriptServer::Script script;
    int wantStatus;
  };
  const Case cases[] = {
      {"503 is not retried", tvtest::Always(503, "{}"), 503},
      {"429 is not retried", tvtest::Always(429, "{}"), 429},
      {"same-host redirect is not followed",
       [](const httplib::Request&, httplib::Response& res, int) {
         res.status = 302;
         res.set_header("Location", "/elsewhere");
       },
       302},
  };
  for (const auto& c : cases) {
    ScriptServer srv(c.script);
    Client cl = NewClient(srv.url(), "k", "env", false);
    auto got = cl.GenerateSetup(Context(), "BTC", "DAILY");
    ASSERT_FALSE(got.ok()) << c.name;
    const APIError* api = got.error().As<APIError>();
    ASSERT_NE(api, nullptr) << c.name << ": " << got.error().Message();
    EXPECT_EQ(api->StatusCode, c.wantStatus) << c.name;
    EXPECT_EQ(srv.count(), 1) << c.name;
  }
}

// Checks the client that GenerateSetupClient derives from a given one: its timeout, its transport
// and its redirect rule. The redirect hook is called directly, so no server is needed.
TEST(GenerateSetupTest, OwnHTTPClient) {
  using std::chrono::seconds;
  struct Case {
    std::chrono::milliseconds given, want;
  };
  auto fake = std::make_shared<tvtest::FakeTransport>(
      [](const http::Request&) -> Result<http::Response> { return tvtest::JSONResponse(200, "{}"); });
  // Anything under 60 seconds is raised to 65, and 60 or more is kept. The cases sit on both sides
  // of that limit: 59999 ms becomes 65 s while 60 s stays 60 s. Zero is raised like any other
  // short value.
  for (auto c : {Case{seconds(30), seconds(65)}, Case{std::chrono::milliseconds(59999), seconds(65)},
                 Case{seconds(0), seconds(65)}, Case{seconds(60), seconds(60)}, Case{seconds(90), seconds(90)}}) {
    http::Client base = tvtest::ClientOver(fake);
    base.timeout = c.given;
    SetupHTTPClient sc = GenerateSetupClient(base);
    EXPECT_EQ(sc.client.timeout, c.want) << c.given.count();
    // Any other transport is used unchanged.
    EXPECT_EQ(sc.client.transport, fake);
    // No clone was made for a transport the caller supplied, so there is nothing to own.
    EXPECT_EQ(sc.owned, nullptr);
    ASSERT_TRUE(static_cast<bool>(sc.client.redirect));
    http::Request first{"GET", "http://svc.test/a", {}, ""};
    // The redirect stays on the same host and is only the first hop, yet the verdict must still be
    // Stop.
    auto verdict = sc.client.redirect(http::Request{"GET", "http://svc.test/b", {}, ""}, {first});
    ASSERT_TRUE(verdict.ok());
    EXPECT_EQ(*verdict, http::RedirectVerdict::Stop);
  }

  // The standard transport, given or implied, is replaced by a clone of its own.
  for (auto given : {std::shared_ptr<http::Transport>(), http::DefaultTransport()}) {
    http::Client base;
    base.transport = given;
    SetupHTTPClient sc = GenerateSetupClient(base);
    ASSERT_NE(sc.owned, nullptr);
    EXPECT_EQ(sc.client.transport, sc.owned);
    // The clone has to be a separate object from the shared transport and still be of the standard
    // kind, which the next check confirms.
    EXPECT_NE(sc.owned, http::DefaultTransport());
    EXPECT_TRUE(http::IsDefaultTransportKind(*sc.owned));
  }
}

TEST(GenerateSetupTest, DryRunPreview) {
  // The true at the end turns on the dry run. No server is started, so the call can yield the
  // preview only by stopping before it sends.
  Client cl = NewClient("http://svc.test", "", "", true);
  auto got = cl.GenerateSetup(Context(), "ETH", "4 HOURS");
  const DryRunError* dry = IsDryRun(got.error());
  ASSERT_NE(dry, nullptr);
  EXPECT_EQ(*json::Marshal(dry->Preview),
            R"({"method":"GET","url":"http://svc.test/api/v2/public/ai-trade-setup/generate?symbol=ETH\u0026timeInterval=4+HOURS","query":{"symbol":["ETH"],"timeInterval":["4 HOURS"]},"headers":{"Accept":"application/json"}})");
}

}  // namespace
}  // namespace tv::tervano
