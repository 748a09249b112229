// Every endpoint operation against the local stand-in service, in-process.
#include <gtest/gtest.h>

#include "tervano/client.h"
#include "tervano/filters.h"
#include "tv-mock/lib/mock_server.h"

namespace tv::tervano {
namespace {

// One server serves the whole suite, while gtest builds a new fixture, and so a new ctx_, for each
// test. Whatever a test changes inside the server is still there for the tests after it.
class MockServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mock::Options opts;
    opts.api_key = "test-key";
    // The pointer is stored before Start, so TearDownTestSuite can still stop and delete the
    // server when Start reports an error.
    server_ = new mock::Server(opts);
    Error err = server_->Start();
    ASSERT_FALSE(err) << err.Message();
  }
  static void TearDownTestSuite() {
    // Pooled connections would keep the server's workers waiting.
    http::DefaultTransport()->CloseIdleConnections();
    server_->Stop();
    delete server_;
    server_ = nullptr;
  }
  // The default key equals opts.api_key above, so a plain client() is let in; another key leads to
  // the 401 path. The address is read from the running server, so call this only from inside a
  // test. The last argument is false so that requests are really sent.
  Client client(std::string key = "test-key") const { return NewClient(server_->base_url(), key, "env", false); }

  static mock::Server* server_;
  Context ctx_;
};
mock::Server* MockServiceTest::server_ = nullptr;

// ASSERT leaves the enclosing function on failure, so the dereferences after it run only on a
// result that holds a value. The argument appears twice in the expansion and is evaluated again on
// failure, so pass a variable, not a call.
#define ASSERT_RESULT(r) ASSERT_TRUE((r).ok()) << (r).error().Message()

TEST_F(MockServiceTest, ReferenceAndQuota) {
  Client cl = client();
  auto symbols = cl.Symbols(ctx_);
  ASSERT_RESULT(symbols);
  EXPECT_FALSE(symbols->empty());
  // Runs the client-side filter over the catalogue just fetched: both class names must match at
  // least one symbol the service lists.
  for (const char* cls : {"stock", "forex"}) {
    auto members = FilterSymbols(*symbols, cls, "");
    ASSERT_RESULT(members);
    EXPECT_FALSE(members->empty()) << cls;
  }

  auto intervals = cl.Intervals(ctx_);
  ASSERT_RESULT(intervals);
  EXPECT_NE(std::find(intervals->begin(), intervals->end(), "DAILY"), intervals->end());

  auto minute = cl.AvailablePermits(ctx_);
  ASSERT_RESULT(minute);
  auto monthly = cl.MonthlyAvailablePermits(ctx_);
  ASSERT_RESULT(monthly);
  EXPECT_GT(*monthly, 0);
  auto all = cl.AllAvailablePermits(ctx_);
  ASSERT_RESULT(all);
  // Demands a value first, so that the comparison below cannot pass on an absent figure.
  ASSERT_TRUE(all->AvailablePermits.has_value());
  EXPECT_EQ(all->AvailablePermits, all->MinuteAvailableRateLimitUnits);
  // Two endpoints must report the same monthly figure, which holds only while the calls in between
  // do not use it up.
  EXPECT_EQ(all->MonthlyAvailablePermits, *monthly);

  auto fields = cl.MarketsFields(ctx_);
  ASSERT_RESULT(fields);
  EXPECT_FALSE(fields->empty());
  auto keys = cl.SignalKeys(ctx_);
  ASSERT_RESULT(keys);
  EXPECT_FALSE(keys->empty());
  auto types = cl.AnalyticsTypes(ctx_);
  ASSERT_RESULT(types);
  EXPECT_FALSE(types->empty());
}

TEST_F(MockServiceTest, Screener) {
  Client cl = client();
  json::Object filter{{"symbols", json::Array{"BTC", "ETH"}}, {"timeInterval", "DAILY"}};
  auto page = cl.MarketsSearch(ctx_, Paging{0, 10, {}}, filter);
  ASSERT_RESULT(page);
  ASSERT_TRUE(page->Content.has_value());
  // The page has room for 10 rows, so a count of exactly 2 shows that the symbols member narrowed
  // the search.
  EXPECT_EQ(page->Content->size(), 2u);
  for (const auto& row : *page->Content) EXPECT_FALSE(row.LastPrice.empty()) << row.Symbol;

  json::Object stocks{{"timeInterval", "DAILY"}};
  auto ranked = cl.MarketsByClass(ctx_, Paging{0, 5, {}}, stocks, "stock");
  ASSERT_RESULT(ranked);
  ASSERT_TRUE(ranked->Content.has_value());
  EXPECT_FALSE(ranked->Content->empty());
  // The filter names no class; only the "stock" argument does, so the CS_ prefix on each row shows
  // that the argument took effect.
  for (const auto& row : *ranked->Content) EXPECT_TRUE(row.Symbol.starts_with("CS_")) << row.Symbol;

  auto preset = cl.MarketsPreset(ctx_, Paging{0, 5, {}}, json::Object{{"presetFilterType", "HIGH_VOLUME"}});
  ASSERT_RESULT(preset);
  // Presence is enough here: a preset that matches nothing still passes with an empty list.
  EXPECT_TRUE(preset->Content.has_value());

  auto patterns = cl.Patterns(ctx_, Paging{0, 5, {}}, json::Object{});
  ASSERT_RESULT(patterns);
  ASSERT_TRUE(patterns->Content.has_value());
  EXPECT_FALSE(patterns->Content->empty());
}

TEST_F(MockServiceTest, MarketDataAndFeeds) {
  Client cl = client();
  auto snapshot = cl.OHLCVSnapshot(ctx_, json::Object{{"symbols", json::Array{"BTC", "ETH"}}});
  ASSERT_RESULT(snapshot);
  ASSERT_EQ(snapshot->size(), 2u);
  EXPECT_FALSE((*snapshot)[0].Time.IsZero());

  auto history = cl.OHLCVHistory(ctx_, Paging{0, 50, {}}, json::Object{{"symbol", "BTC"}, {"timeInterval", "DAILY"}});
  ASSERT_RESULT(history);
  ASSERT_TRUE(history->Content.has_value());
  // Exactly 50 rows means a full page, so the service must hold at least 50 daily rows for BTC.
  EXPECT_EQ(history->Content->size(), 50u);

  auto types = cl.AnalyticsTypes(ctx_);
  ASSERT_RESULT(types);
  // The analytics type is taken from the service's own list instead of being fixed in the test.
  auto analytics = cl.AnalyticsHistory(ctx_, Paging{0, 10, {}},
                                       json::Object{{"symbol", "BTC"}, {"analyticsType", (*types)[0].ID}});
  ASSERT_RESULT(analytics);
  ASSERT_TRUE(analytics->Content.has_value());
  EXPECT_FALSE(analytics->Content->empty());

  auto ta = cl.TechnicalAnalysis(ctx_, Paging{0, 5, {}}, "");
  ASSERT_RESULT(ta);
  ASSERT_TRUE(ta->Content.has_value());
  EXPECT_FALSE(ta->Content->empty());

  auto signals = cl.SignalsSearch(ctx_, Paging{0, 20, {}}, json::Object{});
  ASSERT_RESULT(signals);
  ASSERT_TRUE(signals->Content.has_value());
  ASSERT_FALSE(signals->Content->empty());
  for (const auto& s : *signals->Content) {
    // This asks whether the flag is present, not whether it is true: a row with bullish false
    // needs a direction too, and only rows without the flag may leave it empty.
    if (s.Bullish) {
      EXPECT_FALSE(s.Direction.empty()) << s.Symbol;
    }
  }

  auto news = cl.NewsSearch(ctx_, Paging{0, 5, {}}, json::Object{});
  ASSERT_RESULT(news);
  ASSERT_TRUE(news->Content.has_value());
  ASSERT_FALSE(news->Content->empty());
  const NewsSummary& first = news->Content->front();
  // Looks up the first search hit again by its two ids; both answers must describe the same item.
  auto one = cl.NewsGet(ctx_, first.MessageID, first.SourceID);
  ASSERT_RESULT(one);
  EXPECT_EQ(one->MessageID, first.MessageID);
  EXPECT_EQ(one->Title, first.Title);

  // Zero ids are sent like any others, so the refusal is the service's 404 and not a check in the
  // client.
  auto missing = cl.NewsGet(ctx_, 0, 0);
  ASSERT_FALSE(missing.ok());
  ASSERT_NE(missing.error().As<APIError>(), nullptr) << missing.error().Message();
  EXPECT_EQ(missing.error().As<APIError>()->StatusCode, 404);
}

TEST_F(MockServiceTest, TradeSetups) {
  Client cl = client();
  http::Query query;
  auto setups = cl.Setups(ctx_, Paging{0, 5, {}}, query);
  ASSERT_RESULT(setups);
  ASSERT_TRUE(setups->Content.has_value());
  ASSERT_FALSE(setups->Content->empty());
  const json::Value* id = setups->Content->front().find("id");
  ASSERT_NE(id, nullptr);
  ASSERT_TRUE(id->is_number());
  int64_t setupID = 0;
  // The id is parsed from the number's own text, and the report's id is later compared as text
  // too, so no digits are lost on the way.
  ASSERT_TRUE(json::ParseInt64(id->NumberText(), setupID));

  auto report = cl.SetupReport(ctx_, setupID);
  ASSERT_RESULT(report);
  ASSERT_NE(report->find("id"), nullptr);
  EXPECT_EQ(report->find("id")->NumberText(), id->NumberText());

  auto generated = cl.GenerateSetup(ctx_, "BTC", "DAILY");
  ASSERT_RESULT(generated);
  EXPECT_NE(generated->find("status"), nullptr);

  // The client passes the unknown interval on; the 400 comes from the service, and its body must
  // stay readable in the error.
  auto refused = cl.GenerateSetup(ctx_, "BTC", "NOT_AN_INTERVAL");
  ASSERT_FALSE(refused.ok());
  ASSERT_NE(refused.error().As<APIError>(), nullptr) << refused.error().Message();
  EXPECT_EQ(refused.error().As<APIError>()->StatusCode, 400);
  EXPECT_FALSE(refused.error().As<APIError>()->Body.empty());
}

TEST_F(MockServiceTest, WrongKeyIsExitCodeThree) {
  // An empty key behaves like a wrong one: the request still goes out and is answered with 401,
  // which ExitCodeOf maps to 3.
  for (std::string key : {"wrong-key", ""}) {
    Client cl = client(key);
    auto r = cl.Intervals(ctx_);
    ASSERT_FALSE(r.ok()) << key;
    const APIError* api = r.error().As<APIError>();
    ASSERT_NE(api, nullptr) << r.error().Message();
    EXPECT_EQ(api->StatusCode, 401);
    EXPECT_EQ(ExitCodeOf(r.error()), 3);
  }
}

}  // namespace
}  // namespace tv::tervano
