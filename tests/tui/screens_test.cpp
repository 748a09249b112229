// The page loaders: what they ask the service and the rows they build.
#include <gtest/gtest.h>

#include "helpers.h"
#include "platform/json/json.h"

namespace tvtest {
namespace {

using tv::json::Object;
using tv::json::Value;

// Runs the page loaders for markets, signals, technical analysis and news against a fake service
// and checks both ends: the request that went out and the browserItem rows that came back. Each
// test wraps one JSON record in a page, passes it to serve, calls a loader with the returned
// client, then reads the recorded request from the transport. Both halves are kept together
// because the client is built over that same transport.
struct Served {
  std::shared_ptr<FakeTransport> transport;
  std::shared_ptr<const tv::tervano::Client> client;
};

// Every request gets the same answer. The handler copies body and status, because it runs after
// this function has returned.
Served serve(std::string body, int status = 200) {
  auto t = std::make_shared<FakeTransport>([body, status](const tv::http::Request&) {
    return tv::Result<tv::http::Response>(JSONResponse(status, body));
  });
  return {t, clientOver(t)};
}

// The content goes into the array as raw JSON, so an empty string gives a page without rows. Page
// 3 of 9 and 420 elements are the figures the markets test looks for.
std::string envelope(const std::string& content) {
  return R"({"size":50,"number":3,"totalPages":9,"totalElements":420,"numberOfElements":1,"first":false,"last":false,"content":[)" +
         content + "]}";
}

Object bodyOf(const tv::http::Request& r) {
  // Unmarshal returns an error, so false means success. A body that does not parse fails the test,
  // with the body in the message, but does not stop it.
  Object o;
  EXPECT_FALSE(tv::json::Unmarshal(r.body, o)) << r.body;
  return o;
}

TEST(Loaders, MarketsSeedsTheSymbolAndBuildsRows) {
  auto s = serve(envelope(
      R"({"symbol":"BTC","name":"Bitcoin","lastPrice":"64250.5","additionalData":{"name":"Override","rank":1.50,"up":true,"none":null,"tags":["a",2],"m":{"b":1,"a":"x"}}})"));
  Object filter{{"symbol", Value("BTC")}};
  auto page = loadMarkets(tv::Context(), *s.client, filter, tv::tervano::Paging{3, 0, {}});
  ASSERT_TRUE(page.ok()) << page.error().Message();
  // The browser's filter keeps "symbol"; the request has "symbols" instead.
  EXPECT_TRUE(filter.contains("symbol"));
  auto req = s.transport->requests().at(0);
  EXPECT_NE(req.url.find("page=3"), std::string::npos);
  // The paging asked for size 0, which goes out as the default of 50.
  EXPECT_NE(req.url.find("size=50"), std::string::npos);
  Object sent = bodyOf(req);
  EXPECT_FALSE(sent.contains("symbol"));
  ASSERT_TRUE(sent.contains("symbols"));
  // The single symbol becomes a list of one.
  EXPECT_EQ(tv::json::Marshal(*sent.find("symbols")).value(), R"(["BTC"])");

  EXPECT_EQ(page->Page, 3);
  EXPECT_EQ(page->TotalPages, 9);
  EXPECT_EQ(page->TotalElements, 420);
  EXPECT_FALSE(page->Last);
  ASSERT_EQ(page->Items.size(), 1u);
  const browserItem& it = page->Items[0];
  EXPECT_EQ(it.title, "Bitcoin (BTC)");
  EXPECT_EQ(it.description, "Last price 64250.5");
  // The title and the filter text use the record's own name, not the one in additionalData.
  EXPECT_EQ(it.filterValue, "Bitcoin BTC");
  EXPECT_EQ(it.symbol, "BTC");
  // The loader leaves this at 0, although the page is number 3.
  EXPECT_EQ(it.pageNumber, 0);
  // additionalData is laid over the record's fields, so its name wins here. Numbers keep their
  // digits as sent (1.50, not 1.5), null becomes an empty text, and map keys are sorted: b and a
  // arrive in that order and print as a, b.
  std::map<std::string, std::string> want{{"symbol", "BTC"},      {"name", "Override"}, {"lastPrice", "64250.5"},
                                          {"rank", "1.50"},       {"up", "true"},       {"none", ""},
                                          {"tags", "[a 2]"},      {"m", "map[a:x b:1]"}};
  EXPECT_EQ(it.details, want);
}

TEST(Loaders, SeedingLeavesOtherSymbolValuesAlone) {
  // Only a non-empty string is turned into a list. An empty one and a number are sent as they are.
  for (const char* f : {R"({"symbol":""})", R"({"symbol":5})"}) {
    auto s = serve(envelope(""));
    Object filter;
    ASSERT_FALSE(tv::json::Unmarshal(f, filter));
    ASSERT_TRUE(loadSignals(tv::Context(), *s.client, filter, {}).ok());
    Object sent = bodyOf(s.transport->requests().at(0));
    EXPECT_TRUE(sent.contains("symbol")) << f;
    EXPECT_FALSE(sent.contains("symbols")) << f;
  }
}

TEST(Loaders, SignalsRows) {
  auto s = serve(envelope(
      R"({"timestamp":"2025-06-30T12:35:07+02:00","signalKey":"RSI","signalName":"RSI oversold","symbol":"ETH","symbolName":"Ethereum","lastPrice":"3500","bullish":false})"));
  auto page = loadSignals(tv::Context(), *s.client, Object{{"symbol", Value("ETH")}}, {});
  ASSERT_TRUE(page.ok()) << page.error().Message();
  EXPECT_EQ(tv::json::Marshal(*bodyOf(s.transport->requests().at(0)).find("symbols")).value(), R"(["ETH"])");
  const browserItem& it = page->Items.at(0);
  EXPECT_EQ(it.title, "ETH RSI oversold");
  // The time is shown in the record's own offset: 12:35 at +02:00 stays 12:35 and does not become
  // 10:35.
  EXPECT_EQ(it.description, "BEARISH | 3500 | 2025-06-30 12:35");
  EXPECT_EQ(it.filterValue, "ETH Ethereum RSI RSI oversold");
  EXPECT_EQ(it.details.at("direction"), "BEARISH");
  EXPECT_EQ(it.details.at("bullish"), "false");
  EXPECT_EQ(it.details.at("timestamp"), "2025-06-30 12:35:07 +0200");
  // A field the record lacks still gets an entry, with an empty value, so the number of entries
  // does not depend on the data.
  EXPECT_EQ(it.details.at("marketCap"), "");
  EXPECT_EQ(it.details.size(), 10u);
}

TEST(Loaders, TechnicalAnalysisAsksForTheSymbolOnly) {
  auto s = serve(envelope(
      R"({"symbol":"BTC","friendlyName":"Bitcoin","updatedDate":"2025-06-30T08:00:00Z","nearTermOutlook":"Bullish","patternType":"Triangle","description":"Breakout"})"));
  Object filter{{"symbol", Value("BTC")}, {"other", Value(1)}};
  auto page = loadTechnicalAnalysis(tv::Context(), *s.client, filter, {});
  ASSERT_TRUE(page.ok()) << page.error().Message();
  auto req = s.transport->requests().at(0);
  // This loader puts the symbol in the URL, as a single value, and drops any other filter entry.
  EXPECT_NE(req.url.find("symbol=BTC"), std::string::npos) << req.url;
  EXPECT_EQ(req.url.find("other"), std::string::npos) << req.url;
  const browserItem& it = page->Items.at(0);
  EXPECT_EQ(it.title, "Bitcoin (BTC)");
  EXPECT_EQ(it.description, "Bullish | Triangle");
  EXPECT_EQ(it.filterValue, "BTC Bitcoin Triangle Breakout");
  EXPECT_EQ(it.details.at("updatedDate"), "2025-06-30 08:00:00 UTC");
  EXPECT_EQ(it.details.size(), 10u);
}

TEST(Loaders, NewsRowsHaveNoSymbol) {
  auto s = serve(envelope(
      R"({"messageId":7,"sourceId":3,"title":"Rally","sourceName":"Wire","timestamp":"2025-06-30T09:05:00Z","url":"https://x","content":"Up"})"));
  Object filter{{"fromDate", Value("2025-06-01T00:00:00Z")}};
  auto page = loadNews(tv::Context(), *s.client, filter, {});
  ASSERT_TRUE(page.ok()) << page.error().Message();
  // Without a symbol in it the filter is sent exactly as given.
  EXPECT_EQ(bodyOf(s.transport->requests().at(0)), filter);
  const browserItem& it = page->Items.at(0);
  EXPECT_EQ(it.title, "Rally");
  EXPECT_EQ(it.description, "Wire | 2025-06-30 09:05");
  EXPECT_EQ(it.filterValue, "Rally Wire Up");
  // An empty symbol is what keeps the browser from requesting a chart for the row.
  EXPECT_EQ(it.symbol, "");
  EXPECT_EQ(it.details.at("messageId"), "7");
  EXPECT_EQ(it.details.at("timestamp"), "2025-06-30 09:05:00 UTC");
}

TEST(Loaders, ErrorsComeBackUnchanged) {
  auto s = serve(R"({"error":"nope"})", 403);
  auto page = loadNews(tv::Context(), *s.client, {}, {});
  ASSERT_FALSE(page.ok());
  // The typed error must survive the loader, so that callers can still tell a refusal by the
  // service from other failures.
  EXPECT_NE(page.error().As<tv::tervano::APIError>(), nullptr);
}

TEST(Loaders, HostileTextIsInert) {
  auto s = serve(envelope(
      R"({"symbol":"X\u001b]0;pwn\u0007","name":"Evil\u001b[2J\u001b[H\u202eCoin\n2","lastPrice":"1\u009b31m","additionalData":{"k\u001b[1m":"v\u001b]52;c;aGk=\u0007"}})"));
  auto page = loadMarkets(tv::Context(), *s.client, {}, {});
  ASSERT_TRUE(page.ok()) << page.error().Message();
  const browserItem& it = page->Items.at(0);
  auto clean = [](const std::string& t) {
    // The bytes are read as unsigned; as signed values the bytes of non-ASCII letters would be
    // negative and fail the first test.
    for (unsigned char c : t) {
      if (c < 0x20 || c == 0x7f) return false;
    }
    // U+202E and U+009B take several bytes in UTF-8, all of them 0x80 or above, so the loop cannot
    // catch them and they are searched for as sequences.
    return t.find("\xe2\x80\xae") == std::string::npos && t.find("\xc2\x9b") == std::string::npos;
  };
  EXPECT_TRUE(clean(it.title)) << it.title;
  EXPECT_TRUE(clean(it.description)) << it.description;
  EXPECT_TRUE(clean(it.filterValue));
  for (const auto& [k, v] : it.details) {
    // Keys of additionalData come from the service too, so they need the same check as the values.
    EXPECT_TRUE(clean(k)) << k;
    EXPECT_TRUE(clean(v)) << v;
  }
  // Only the control characters may go; the readable text has to remain.
  EXPECT_NE(it.title.find("Evil"), std::string::npos);
  EXPECT_EQ(it.symbol, "X\x1b]0;pwn\x07");  // kept for the chart request, made inert when drawn
}

TEST(Loaders, TimeFormats) {
  // The offset is -5:30, so midnight at the epoch falls at 18:30 on the day before.
  EXPECT_EQ(FormatDateTime(tv::Time::FromUnix(0, 0, -5 * 3600 - 1800)), "1969-12-31 18:30");
  EXPECT_EQ(FormatFullDateTime(tv::Time::FromUnix(0, 0, -5 * 3600 - 1800)), "1969-12-31 18:30:00 -0530");
  // 86399 is the last second of the first day. A zero offset is written as UTC, not +0000.
  EXPECT_EQ(FormatFullDateTime(tv::Time::FromUnix(86399)), "1970-01-01 23:59:59 UTC");
}

}  // namespace
}  // namespace tvtest
