// The local stand-in service, exercised over HTTP on 127.0.0.1 the way the
// client and scripts use it.
#include "tv-mock/lib/mock_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/time.h"
#include "platform/json/json.h"

namespace tv::mock {
namespace {

constexpr const char* kKey = "demo-key";

struct Answer {
  int status = 0;
  std::string body;
  httplib::Headers headers;
};

// Opens a new client for each request. A null key leaves the header out while "" sends it empty,
// so the two cases can be told apart; a method other than POST, PUT or DELETE is sent as GET.
Answer Send(int port, const std::string& method, const std::string& path, const std::string& body = "",
            const char* key = kKey) {
  httplib::Client cli("127.0.0.1", port);
  // The largest answers here hold 100000 candles, so reading gets a generous limit.
  cli.set_read_timeout(30, 0);
  httplib::Headers h;
  if (key) h.emplace("X-Api-Key", key);
  auto send = [&]() {
    if (method == "POST") return cli.Post(path, h, body, "application/json");
    if (method == "PUT") return cli.Put(path, h, body, "application/json");
    if (method == "DELETE") return cli.Delete(path, h);
    return cli.Get(path, h);
  };
  httplib::Result r = send();
  // The result is false only when no answer came back. Statuses such as 401 or 405 count as
  // answers and are returned for the caller to judge.
  if (!r) {
    ADD_FAILURE() << method << " " << path << ": transport error " << httplib::to_string(r.error());
    return {};
  }
  return {r->status, r->body, r->headers};
}

json::Value ParseJson(const std::string& text) {
  // Literal mode keeps each number as the digits that were sent. The tests that read NumberText or
  // check exact digits depend on it.
  auto v = json::Parse(text, json::Numbers::Literal);
  if (!v.ok()) {
    ADD_FAILURE() << "not JSON: " << v.error().Message() << "\n" << text.substr(0, 300);
    return {};
  }
  return *std::move(v);
}

// Returns a reference into v, so v must live as long as the result is used. A missing member is
// recorded as a failure and yields a shared null value, which lets nested calls go on and fail
// without a crash.
const json::Value& Get(const json::Value& v, std::string_view key) {
  static const json::Value kMissing;
  if (!v.is_object() || !v.as_object().find(key)) {
    ADD_FAILURE() << "no member " << key << " in " << json::Encode(v).substr(0, 300);
    return kMissing;
  }
  return *v.as_object().find(key);
}

// Unlike Get, this records no failure, so it suits members that may be missing.
bool Has(const json::Value& v, std::string_view key) { return v.is_object() && v.as_object().contains(key); }

// Strings come back without quotes and anything else as its JSON text, so 5 and "5" both give 5.
// Tests that care about the kind have to check it separately.
std::string Text(const json::Value& v) { return v.is_string() ? v.as_string() : json::Encode(v); }

int64_t Int(const json::Value& v) {
  int64_t i = 0;
  EXPECT_TRUE(v.is_number() && json::ParseInt64(v.NumberText(), i)) << json::Encode(v);
  return i;
}

// Accepts both forms the service uses: prices come as strings and values such as rsi as numbers.
double Num(const json::Value& v) {
  if (v.is_string()) return std::stod(v.as_string());
  auto d = v.ToDouble();
  EXPECT_TRUE(d.has_value()) << json::Encode(v);
  return d.value_or(0);
}

// The reference points into page, so the page has to be kept in a variable while its rows are
// read. A content member that is missing or not an array gives an empty list.
const json::Array& Content(const json::Value& page) {
  static const json::Array kNone;
  const json::Value& c = Get(page, "content");
  return c.is_array() ? c.as_array() : kNone;
}

// Also serves as a format check: some tests call it and drop the result, just to have a malformed
// time reported. It returns 0 in that case.
int64_t Unix(const json::Value& v) {
  auto t = ParseRFC3339(Text(v));
  EXPECT_TRUE(t.has_value()) << Text(v);
  return t ? t->unix_seconds : 0;
}

// The whole text has to match: "107450.32" and "-5" pass, while "1e5", ".5" and an empty string do
// not.
bool IsDecimal(const std::string& s) { return std::regex_match(s, std::regex(R"(-?\d+(\.\d+)?)")); }

// The server is started once for the suite and shared, so a test can't assume that it is the first
// to send a request.
class MockServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new Server(Options{});
    ASSERT_FALSE(server_->Start()) << "start";
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static Answer Call(const std::string& method, const std::string& path, const std::string& body = "",
                     const char* key = kKey) {
    return Send(server_->port(), method, path, body, key);
  }
  // A successful JSON answer.
  static json::Value Ok(const std::string& method, const std::string& path, const std::string& body = "") {
    // Uses EXPECT, so a wrong status is reported together with the request and body, and the test
    // goes on with whatever was parsed.
    Answer a = Call(method, path, body);
    EXPECT_EQ(a.status, 200) << method << " " << path << " " << body << "\n" << a.body;
    return ParseJson(a.body);
  }
  // A JSON error answer with the given status.
  static json::Value Fails(int status, const std::string& method, const std::string& path, const std::string& body = "",
                           const char* key = kKey) {
    // Besides the status, this checks the common shape of errors: a JSON object with both "error"
    // and "message".
    Answer a = Call(method, path, body, key);
    EXPECT_EQ(a.status, status) << method << " " << path << " " << body << "\n" << a.body;
    json::Value v = ParseJson(a.body);
    EXPECT_TRUE(Has(v, "error") && Has(v, "message")) << a.body;
    return v;
  }

  static Server* server_;
};

Server* MockServerTest::server_ = nullptr;

// Must stay above kEndpoints, which builds its paths from it: globals in one source file are
// initialised in the order they are defined.
const std::string kApi = "/api/v2/public";

// ------------------------------------------------------------ every endpoint

struct EndpointCase {
  const char* method;
  std::string path;
  const char* body;
  // The two single-quota endpoints answer with a bare number, and several others with an array, so
  // the top level can't be assumed to be an object.
  json::Kind kind;  // of the successful answer
  bool paged = false;
};

// Each row is a complete valid request, with the parameters and body that its endpoint requires. A
// 401 in the test below can then only be due to the key.
const std::vector<EndpointCase> kEndpoints = {
    {"GET", kApi + "/symbols", "", json::Kind::Array},
    {"GET", kApi + "/intervals", "", json::Kind::Array},
    {"GET", kApi + "/available-permits", "", json::Kind::Number},
    {"GET", kApi + "/monthly-available-permits", "", json::Kind::Number},
    {"GET", kApi + "/all-available-permits", "", json::Kind::Object},
    {"GET", kApi + "/screener-data/value-types", "", json::Kind::Array},
    {"GET", kApi + "/signals-feed/signal-keys", "", json::Kind::Array},
    {"GET", kApi + "/analytics/types", "", json::Kind::Array},
    {"POST", kApi + "/screener-data/search-requests", "{}", json::Kind::Object, true},
    {"POST", kApi + "/screener-data/preset-filter", R"({"presetFilterType":"HIGH_VOLUME"})", json::Kind::Object, true},
    {"POST", kApi + "/patterns-data/search-requests", "{}", json::Kind::Object, true},
    {"POST", kApi + "/ohlcv/snapshot-requests", R"({"symbols":["BTC"]})", json::Kind::Array},
    {"POST", kApi + "/ohlcv/history-requests", R"({"symbol":"BTC"})", json::Kind::Object, true},
    {"POST", kApi + "/analytics/search-requests", R"({"symbol":"BTC","analyticsType":"RSI14"})", json::Kind::Object, true},
    {"GET", kApi + "/technical-analysis/data", "", json::Kind::Object, true},
    {"POST", kApi + "/signals-feed/search-requests", "{}", json::Kind::Object, true},
    {"POST", kApi + "/news-summary/search-requests", "{}", json::Kind::Object, true},
    {"POST", kApi + "/news-summary/find-summary?MessageId=4815162&SourceId=11", "", json::Kind::Object},
    {"GET", kApi + "/ai-trade-setup/search-requests", "", json::Kind::Object, true},
    {"GET", kApi + "/ai-trade-setup/100001/report", "", json::Kind::Object},
    {"GET", kApi + "/ai-trade-setup/generate?symbol=BTC&timeInterval=DAILY", "", json::Kind::Object},
};

TEST_F(MockServerTest, EveryEndpointRequiresTheKeyAndAnswersJson) {
  for (const auto& c : kEndpoints) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // Missing, wrong and empty keys must be treated alike. The cast gives the list one element
    // type, since nullptr and the string literals would not agree on one.
    for (const char* key : {static_cast<const char*>(nullptr), "wrong-key", ""}) {
      json::Value err = Fails(401, c.method, c.path, c.body, key);
      EXPECT_EQ(Text(Get(err, "error")), "unauthorized");
    }
    json::Value v = Ok(c.method, c.path, c.body);
    EXPECT_EQ(v.kind(), c.kind) << json::Encode(v).substr(0, 200);
    // Every paged answer shares this envelope, including the ones for which the content is not
    // looked at here.
    if (c.paged) {
      for (const char* k : {"size", "number", "sort", "totalElements", "totalPages", "numberOfElements", "first", "last"})
        EXPECT_TRUE(Has(v, k)) << k;
    }
  }
}

TEST_F(MockServerTest, RoutingErrorsAreJson) {
  json::Value nf = Fails(404, "GET", kApi + "/no-such-thing");
  EXPECT_EQ(Text(Get(nf, "error")), "not_found");
  // An old version prefix and an extra path segment are both unknown paths; routes have to match
  // in full.
  Fails(404, "GET", "/api/v1/public/symbols");
  Fails(404, "GET", kApi + "/symbols/extra");

  Answer wrong = Call("POST", kApi + "/symbols", "{}");
  EXPECT_EQ(wrong.status, 405);
  // A 405 must say which methods do work. The header map ignores letter case when looking up the
  // name.
  auto allow = wrong.headers.find("Allow");
  ASSERT_NE(allow, wrong.headers.end());
  EXPECT_EQ(allow->second, "GET");
  EXPECT_EQ(Text(Get(ParseJson(wrong.body), "error")), "method_not_allowed");
  // A path that exists but is asked with the wrong method gives 405, not 404, and this holds for
  // paths with an id in the middle too.
  Fails(405, "GET", kApi + "/screener-data/search-requests");
  Fails(405, "PUT", kApi + "/ohlcv/history-requests", "{}");
  Fails(405, "DELETE", kApi + "/ai-trade-setup/100001/report");
}

TEST_F(MockServerTest, BadBodiesAndParametersAre400) {
  struct Case {
    const char* method;
    std::string path;
    const char* body;
    // Text that the message must contain, usually the offending field or value, so that a 400
    // given for some other reason does not pass.
    const char* message_part;
  };
  // The rows mix malformed JSON, wrong types, unknown names, missing required fields and values
  // out of range. For instance, 7 look-back intervals fall outside 1 to 5, and size=0 is refused
  // instead of giving an empty page.
  const std::vector<Case> cases = {
      {"POST", kApi + "/screener-data/search-requests", R"({"symbols":["BTC")", "malformed JSON"},
      {"POST", kApi + "/screener-data/search-requests", "[1,2]", "JSON object"},
      {"POST", kApi + "/screener-data/search-requests", R"({"symbols":"BTC"})", "symbols"},
      {"POST", kApi + "/screener-data/search-requests", R"({"timeInterval":"FORTNIGHTLY"})", "FORTNIGHTLY"},
      {"POST", kApi + "/screener-data/search-requests", R"({"displayType":["noSuchField"]})", "noSuchField"},
      {"POST", kApi + "/screener-data/search-requests", R"({"supportResistanceLookBackIntervals":7})", "1 to 5"},
      {"POST", kApi + "/screener-data/search-requests?size=0", "{}", "size"},
      {"POST", kApi + "/screener-data/search-requests?page=-1", "{}", "page"},
      {"POST", kApi + "/screener-data/search-requests?sort=nonsense", "{}", "nonsense"},
      {"POST", kApi + "/ohlcv/history-requests", "{}", "symbol"},
      {"POST", kApi + "/ohlcv/history-requests", R"({"symbol":"BTC","from":"yesterday"})", "from"},
      {"POST", kApi + "/ohlcv/snapshot-requests", "{}", "symbols"},
      {"POST", kApi + "/analytics/search-requests", R"({"symbol":"BTC"})", "analyticsType"},
      {"POST", kApi + "/analytics/search-requests", R"({"symbol":"BTC","analyticsType":"ZZ"})", "ZZ"},
      {"POST", kApi + "/signals-feed/search-requests", R"({"signalDirection":"UP"})", "signalDirection"},
      {"POST", kApi + "/news-summary/search-requests", R"({"symbols":["BTC"]})", "symbols"},
      {"POST", kApi + "/news-summary/find-summary?MessageId=1", "", "SourceId"},
      {"POST", kApi + "/news-summary/find-summary?MessageId=x&SourceId=1", "", "MessageId"},
      {"POST", kApi + "/screener-data/preset-filter", "{}", "presetFilterType"},
      {"POST", kApi + "/screener-data/preset-filter", R"({"presetFilterType":"MOON"})", "MOON"},
      {"GET", kApi + "/ai-trade-setup/search-requests?confidence=SURE", "", "confidence"},
      {"GET", kApi + "/ai-trade-setup/abc/report", "", "abc"},
      {"GET", kApi + "/ai-trade-setup/generate?symbol=BTC", "", "timeInterval"},
      {"GET", kApi + "/ai-trade-setup/generate?symbol=CS_AAPL&timeInterval=DAILY", "", "crypto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.body);
    json::Value err = Fails(400, c.method, c.path, c.body);
    EXPECT_EQ(Text(Get(err, "error")), "bad_request");
    EXPECT_NE(Text(Get(err, "message")).find(c.message_part), std::string::npos) << Text(Get(err, "message"));
  }
}

// ------------------------------------------------------------ reference data

TEST_F(MockServerTest, CatalogueMixesCoinsStocksAndForexWithVaryingPlatforms) {
  json::Value list = Ok("GET", kApi + "/symbols");
  ASSERT_TRUE(list.is_array());
  std::set<std::string> names;
  // A client meets three forms of platforms: no member at all, an empty object, and a filled one.
  // The catalogue has to contain each of them.
  bool none = false, empty = false, filled = false;
  for (const auto& e : list.as_array()) {
    names.insert(Text(Get(e, "name")));
    EXPECT_FALSE(Text(Get(e, "friendlyName")).empty());
    if (!Has(e, "platforms")) none = true;
    else if (Get(e, "platforms").as_object().empty()) empty = true;
    else filled = true;
  }
  // The set drops duplicates, so equal sizes mean that no name occurs twice.
  EXPECT_EQ(names.size(), list.as_array().size()) << "names are unique";
  EXPECT_TRUE(none && empty && filled);
  for (const char* n : {"BTC", "ETH", "SOL", "CS_AAPL", "FX_EURUSD"}) EXPECT_TRUE(names.count(n)) << n;

  // Returns a reference into list, or a shared null value for an unknown name. Get then reports
  // that as a missing member.
  auto find = [&](std::string_view name) -> const json::Value& {
    for (const auto& e : list.as_array())
      if (Text(Get(e, "name")) == name) return e;
    static const json::Value kNone;
    return kNone;
  };
  EXPECT_EQ(Text(Get(find("FX_EURUSD"), "friendlyName")), "EUR/USD");
  EXPECT_EQ(Text(Get(find("BTC"), "friendlyName")), "Bitcoin");
  // One fixed example for each form: BTC has no platforms member, ETH an empty one, and USDT an
  // entry for ethereum.
  EXPECT_FALSE(Has(find("BTC"), "platforms"));
  EXPECT_TRUE(Get(find("ETH"), "platforms").as_object().empty());
  EXPECT_TRUE(Has(Get(find("USDT"), "platforms"), "ethereum"));
}

TEST_F(MockServerTest, QuotaAnswersAreBareNumbersAndAPartialObject) {
  for (const char* path : {"/available-permits", "/monthly-available-permits"}) {
    Answer a = Call("GET", kApi + path);
    EXPECT_EQ(a.status, 200);
    // The whole body must be digits, with no quotes, object or line break around them.
    EXPECT_TRUE(std::regex_match(a.body, std::regex(R"(\d+)"))) << a.body;
  }
  json::Value all = Ok("GET", kApi + "/all-available-permits");
  EXPECT_GT(Int(Get(all, "availablePermits")), 0);
  EXPECT_GT(Int(Get(all, "monthlyAvailablePermits")), 0);
  EXPECT_GT(Int(Get(all, "monthlyAvailableAiTradeSetupPrompts")), 0);
  // This member is left out on purpose, so that clients are tested against an object that lacks
  // one of the quotas.
  EXPECT_FALSE(Has(all, "minuteAvailableRateLimitUnits"));
  // The single number must agree with the one in the object fetched earlier, so the requests in
  // between must not have used up a permit.
  EXPECT_EQ(Int(Get(all, "availablePermits")), std::stoll(Call("GET", kApi + "/available-permits").body));
}

TEST_F(MockServerTest, VocabularyLists) {
  json::Value intervals = Ok("GET", kApi + "/intervals");
  std::set<std::string> ids;
  for (const auto& i : intervals.as_array()) ids.insert(Text(i));
  for (const char* id : {"MINUTES_15", "HOURLY", "HOURS4", "DAILY", "WEEKLY"}) EXPECT_TRUE(ids.count(id)) << id;

  std::set<std::string> fields;
  // Kept in a variable because the loop reads references into it; a temporary inside the range
  // expression could be gone before the first pass.
  const json::Value types = Ok("GET", kApi + "/screener-data/value-types");
  for (const auto& t : types.as_array()) {
    fields.insert(Text(Get(t, "id")));
    EXPECT_FALSE(Text(Get(t, "friendlyName")).empty());
  }
  EXPECT_TRUE(fields.count("marketCap") && fields.count("rsi"));

  // Signals with a bearish name have two sides, the others just one. The conditional below picks
  // which of the two flags is set, and the list must contain both sorts.
  bool one_sided = false, two_sided = false;
  const json::Value keys = Ok("GET", kApi + "/signals-feed/signal-keys");
  for (const auto& k : keys.as_array()) {
    EXPECT_FALSE(Text(Get(k, "signalKey")).empty());
    EXPECT_TRUE(Get(k, "trendSensitive").is_bool());
    (Has(k, "nameBearish") ? two_sided : one_sided) = true;
  }
  EXPECT_TRUE(one_sided && two_sided);

  // Same method as above: each entry sets one of the flags, and both have to end up true.
  bool numerical = false, other = false;
  const json::Value analytics = Ok("GET", kApi + "/analytics/types");
  for (const auto& t : analytics.as_array()) {
    EXPECT_FALSE(Text(Get(t, "id")).empty());
    EXPECT_FALSE(Text(Get(t, "friendlyName")).empty());
    (Get(t, "isNumerical").as_bool() ? numerical : other) = true;
  }
  EXPECT_TRUE(numerical && other);
}

// ------------------------------------------------------------ screener

TEST_F(MockServerTest, ScreenerPagesThroughTheCoins) {
  const std::string path = kApi + "/screener-data/search-requests";
  json::Value first = Ok("POST", path, "{}");
  const int64_t total = Int(Get(first, "totalElements"));
  // The page numbers below depend on this range: with 21 to 39 coins, the default size of 20 gives
  // exactly two pages, the second of them partly filled.
  ASSERT_GT(total, 20);
  ASSERT_LT(total, 40);
  EXPECT_EQ(Int(Get(first, "size")), 20);
  EXPECT_EQ(Int(Get(first, "number")), 0);
  EXPECT_EQ(Int(Get(first, "numberOfElements")), 20);
  EXPECT_EQ(Int(Get(first, "totalPages")), 2);
  EXPECT_TRUE(Get(first, "first").as_bool());
  EXPECT_FALSE(Get(first, "last").as_bool());
  EXPECT_TRUE(Get(first, "sort").is_array() && Get(first, "sort").as_array().empty());
  for (const auto& row : Content(first)) {
    // Stocks and forex pairs have names such as CS_AAPL and FX_EURUSD. A search that names no
    // symbols must leave them out.
    EXPECT_EQ(Text(Get(row, "symbol")).find('_'), std::string::npos) << "only coins without symbols";
    EXPECT_TRUE(IsDecimal(Text(Get(row, "lastPrice"))));
    EXPECT_TRUE(Get(row, "additionalData").is_object());
  }

  json::Value second = Ok("POST", path + "?page=1", "{}");
  EXPECT_EQ(Int(Get(second, "numberOfElements")), total - 20);
  EXPECT_FALSE(Get(second, "first").as_bool());
  EXPECT_TRUE(Get(second, "last").as_bool());

  // Page 2 with size 5 starts at row 2 * 5 = 10, so its first row must be the one at index 10 of
  // the bigger page.
  json::Value small = Ok("POST", path + "?page=2&size=5", "{}");
  ASSERT_EQ(Content(small).size(), 5u);
  EXPECT_EQ(Text(Get(Content(small)[0], "symbol")), Text(Get(Content(first)[10], "symbol")));
  // Rounds up to whole pages: a total of 23 gives (23 + 4) / 5 = 5, the last page holding 3 rows.
  EXPECT_EQ(Int(Get(small, "totalPages")), (total + 4) / 5);

  // The second row is the largest 64-bit integer with a size of 5000, so page times size does not
  // fit in 64 bits. It must still give an empty last page instead of an error or wrapped-around
  // rows.
  for (const char* far : {"?page=99", "?page=9223372036854775807&size=5000"}) {
    json::Value beyond = Ok("POST", path + far, "{}");
    EXPECT_TRUE(Content(beyond).empty()) << far;
    EXPECT_TRUE(Get(beyond, "last").as_bool()) << far;
  }
}

TEST_F(MockServerTest, ScreenerHonoursSymbolsIntervalAndDisplayFields) {
  const std::string path = kApi + "/screener-data/search-requests";
  // NOPE is unknown and is dropped without an error. The rows come back as BTC, ETH, FX_EURUSD and
  // not in the order of the request.
  json::Value page = Ok("POST", path, R"({"symbols":["FX_EURUSD","ETH","NOPE","BTC"],"displayType":["rsi","marketCap"]})");
  ASSERT_EQ(Content(page).size(), 3u);
  EXPECT_EQ(Int(Get(page, "totalElements")), 3);
  std::vector<std::string> got;
  for (const auto& row : Content(page)) {
    got.push_back(Text(Get(row, "symbol")));
    // displayType limits the extra fields to those named. It does not force them in: the forex row
    // has no marketCap.
    for (const auto& [k, v] : Get(row, "additionalData").as_object()) EXPECT_TRUE(k == "rsi" || k == "marketCap") << k;
  }
  EXPECT_EQ(got, (std::vector<std::string>{"BTC", "ETH", "FX_EURUSD"}));
  EXPECT_TRUE(Has(Get(Content(page)[0], "additionalData"), "marketCap"));
  EXPECT_FALSE(Has(Get(Content(page)[2], "additionalData"), "marketCap")) << "a forex pair has no market cap";
  EXPECT_EQ(Text(Get(Content(page)[2], "name")), "EUR/USD");

  // Returns the digits as a new string, because the page they are read from ends with the call.
  auto rsi = [&](const char* interval) {
    json::Value p = Ok("POST", path, std::string(R"({"symbols":["BTC"],"displayType":["rsi"],"timeInterval":")") + interval + "\"}");
    return Get(Get(Content(p)[0], "additionalData"), "rsi").NumberText();
  };
  // Values depend on the interval but not on the moment of asking, so repeating a request has to
  // give the same digits.
  EXPECT_NE(rsi("DAILY"), rsi("HOURLY"));
  EXPECT_EQ(rsi("HOURS4"), rsi("HOURS4"));

  // The limit is 100 billion, the 1e11 that each row is compared with. The smaller total shows
  // that some coins were really filtered out.
  json::Value big = Ok("POST", path, R"({"minimumMarketCapValue":100000000000})");
  ASSERT_FALSE(Content(big).empty());
  EXPECT_LT(Int(Get(big, "totalElements")), Int(Get(Ok("POST", path, "{}"), "totalElements")));
  for (const auto& row : Content(big)) EXPECT_GE(Num(Get(Get(row, "additionalData"), "marketCap")), 1e11);

  // An empty list selects nothing, while a missing one, as in {}, selects the coins. The two must
  // not be treated as the same.
  json::Value none = Ok("POST", path, R"({"symbols":[]})");
  EXPECT_TRUE(Content(none).empty());
  EXPECT_EQ(Int(Get(none, "totalPages")), 0);
}

TEST_F(MockServerTest, ScreenerNumbersGoOutAsWrittenDigitForDigit) {
  Answer a = Call("POST", kApi + "/screener-data/search-requests",
                  R"({"symbols":["SHIB","BTC"],"displayType":["totalSupplyRaw","rsi","marketCap"]})");
  ASSERT_EQ(a.status, 200);
  // Larger than any 64-bit integer and than a double's precision.
  EXPECT_NE(a.body.find(R"("totalSupplyRaw":999982352680162104577914733843270)"), std::string::npos) << a.body;
  json::Value page = ParseJson(a.body);
  for (const auto& row : Content(page)) {
    const json::Value& rsi = Get(Get(row, "additionalData"), "rsi");
    ASSERT_EQ(rsi.kind(), json::Kind::Number);
    // The value has to keep three decimals, trailing zeros included: 42.500 must not turn into
    // 42.5.
    EXPECT_TRUE(std::regex_match(rsi.as_string(), std::regex(R"(\d{1,3}\.\d{3})"))) << rsi.as_string();
    // Looks in the raw body as well, so the check does not rest on the parser alone.
    EXPECT_NE(a.body.find("\"rsi\":" + rsi.as_string()), std::string::npos);
  }
  // BTC's market cap: the price in the catalogue times its supply, as a whole number.
  EXPECT_NE(a.body.find(R"("lastPrice":"107450.32")"), std::string::npos);
  // The expected number is exactly 107450.32 * 19889000, written out without a fraction or an
  // exponent.
  EXPECT_NE(a.body.find(R"("marketCap":2137079414480)"), std::string::npos);
}

TEST_F(MockServerTest, ScreenerSortsAndReportsTheSort) {
  // The default catalogue has fewer than 40 coins, so a size of 100 puts them on one page and the
  // order is checked across all of them.
  json::Value page = Ok("POST", kApi + "/screener-data/search-requests?sort=rsi,desc&size=100", R"({"displayType":["rsi"]})");
  const auto& rows = Content(page);
  ASSERT_GT(rows.size(), 10u);
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_GE(Num(Get(Get(rows[i - 1], "additionalData"), "rsi")), Num(Get(Get(rows[i], "additionalData"), "rsi")));
  const auto& sort = Get(page, "sort").as_array();
  ASSERT_EQ(sort.size(), 1u);
  EXPECT_EQ(Text(Get(sort[0], "property")), "rsi");
  // The direction is reported in upper case although the request had it in lower case.
  EXPECT_EQ(Text(Get(sort[0], "direction")), "DESC");

  // Without a direction the sort is ascending.
  json::Value by_name = Ok("POST", kApi + "/screener-data/search-requests?sort=symbol&size=100", "{}");
  std::vector<std::string> names;
  for (const auto& r : Content(by_name)) names.push_back(Text(Get(r, "symbol")));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(MockServerTest, PresetsFilterAndRank) {
  json::Value gainers = Ok("POST", kApi + "/screener-data/preset-filter?size=100", R"({"presetFilterType":"TOP_GAINERS"})");
  const auto& rows = Content(gainers);
  ASSERT_FALSE(rows.empty());
  // Starts above any plausible change, so the first row passes and each later one is compared with
  // the row before it.
  double last = 1e9;
  for (const auto& r : rows) {
    double change = Num(Get(Get(r, "additionalData"), "priceChange24h"));
    EXPECT_GT(change, 0);
    EXPECT_LE(change, last);
    last = change;
  }
  for (const char* iv : {"HOURLY", "DAILY", "WEEKLY"}) {
    // rsi has to be asked for, since the loop reads it from additionalData. An interval without
    // oversold coins gives no rows and passes as well.
    json::Value oversold =
        Ok("POST", kApi + "/screener-data/preset-filter?size=100",
           std::string(R"({"presetFilterType":"OVERSOLD","displayType":["rsi"],"timeInterval":")") + iv + "\"}");
    for (const auto& r : Content(oversold)) EXPECT_LT(Num(Get(Get(r, "additionalData"), "rsi")), 30);
  }
}

TEST_F(MockServerTest, PatternsFilterBySymbolAndInterval) {
  json::Value all = Ok("POST", kApi + "/patterns-data/search-requests?size=500", "{}");
  ASSERT_GT(Content(all).size(), 5u);
  for (const auto& p : Content(all))
    for (const char* k : {"symbol", "timeInterval", "patternType", "direction", "detectedAt", "confidence"})
      EXPECT_TRUE(Has(p, k)) << k;
  json::Value btc = Ok("POST", kApi + "/patterns-data/search-requests?size=500", R"({"symbol":"BTC"})");
  ASSERT_FALSE(Content(btc).empty());
  for (const auto& p : Content(btc)) EXPECT_EQ(Text(Get(p, "symbol")), "BTC");
  json::Value daily = Ok("POST", kApi + "/patterns-data/search-requests?size=500", R"({"timeInterval":"DAILY"})");
  ASSERT_FALSE(Content(daily).empty());
  for (const auto& p : Content(daily)) EXPECT_EQ(Text(Get(p, "timeInterval")), "DAILY");
  // A smaller result shows that the interval filter removed something; otherwise a list made up
  // only of daily patterns would pass.
  EXPECT_LT(Content(daily).size(), Content(all).size());
}

// ------------------------------------------------------------ feeds

TEST_F(MockServerTest, SignalsMixDirectionShapesAndHonourFilters) {
  const std::string path = kApi + "/signals-feed/search-requests?size=200";
  json::Value page = Ok("POST", path, "{}");
  // Direction may come as a word, as a flag, as both, or not at all. Each row adds one to exactly
  // one counter, and the feed must have every form.
  int both = 0, only_flag = 0, only_direction = 0, neither = 0;
  // Starts at the largest value so the first row passes. Equal times are accepted, because only
  // going forward in time would break the order.
  int64_t previous = INT64_MAX;
  for (const auto& s : Content(page)) {
    const bool d = Has(s, "direction"), b = Has(s, "bullish");
    both += d && b;
    only_flag += !d && b;
    only_direction += d && !b;
    neither += !d && !b;
    int64_t t = Unix(Get(s, "timestamp"));
    EXPECT_LE(t, previous) << "newest first";
    previous = t;
    EXPECT_TRUE(IsDecimal(Text(Get(s, "lastPrice"))));
  }
  EXPECT_GT(both, 0);
  EXPECT_GT(only_flag, 0);
  EXPECT_GT(only_direction, 0);
  EXPECT_GT(neither, 0);

  json::Value eth = Ok("POST", path, R"({"symbols":["ETH"],"signalDirection":"BEARISH"})");
  ASSERT_FALSE(Content(eth).empty());
  for (const auto& s : Content(eth)) {
    EXPECT_EQ(Text(Get(s, "symbol")), "ETH");
    // The filter must understand both forms: a row without the word is bearish if its flag is
    // false. A row with neither would be reported by Get, so such rows must not be in the filtered
    // answer.
    const bool bearish = Has(s, "direction") ? Text(Get(s, "direction")) == "BEARISH" : !Get(s, "bullish").as_bool();
    EXPECT_TRUE(bearish) << json::Encode(s);
  }

  // 2025-06-30T00:00:00Z is 1751241600 in Unix seconds, and the window is six hours, or 21600
  // seconds, long. A signal exactly on either end is accepted.
  json::Value window = Ok("POST", path, R"({"fromDate":"2025-06-30T00:00:00Z","toDate":"2025-06-30T06:00:00Z"})");
  ASSERT_FALSE(Content(window).empty());
  for (const auto& s : Content(window)) {
    int64_t t = Unix(Get(s, "timestamp"));
    EXPECT_GE(t, 1751241600);
    EXPECT_LE(t, 1751241600 + 6 * 3600);
  }
}

TEST_F(MockServerTest, NewsSearchAndLookupById) {
  json::Value page = Ok("POST", kApi + "/news-summary/search-requests?size=100", "{}");
  ASSERT_GT(Content(page).size(), 20u);
  // Some news has no url member, and at least one such item must be on this page so that clients
  // have to cope with it.
  bool without_url = false;
  for (const auto& n : Content(page)) {
    EXPECT_GT(Int(Get(n, "messageId")), 0);
    EXPECT_GT(Int(Get(n, "sourceId")), 0);
    EXPECT_FALSE(Text(Get(n, "title")).empty());
    Unix(Get(n, "timestamp"));
    without_url = without_url || !Has(n, "url");
  }
  EXPECT_TRUE(without_url);

  const json::Value& pick = Content(page)[3];
  // The ids are put into the query as the digits that were sent, with no conversion on the way.
  const std::string query = "?MessageId=" + Get(pick, "messageId").NumberText() + "&SourceId=" + Get(pick, "sourceId").NumberText();
  json::Value one = Ok("POST", kApi + "/news-summary/find-summary" + query);
  // The lookup has to return the very object that the search showed, member for member.
  EXPECT_EQ(one, pick);

  // Both parameters are well formed, so an id that matches nothing gives 404. A missing or
  // non-numeric one gives 400 in BadBodiesAndParametersAre400.
  json::Value missing = Fails(404, "POST", kApi + "/news-summary/find-summary?MessageId=1&SourceId=11");
  EXPECT_EQ(Text(Get(missing, "error")), "not_found");

  json::Value dated = Ok("POST", kApi + "/news-summary/search-requests?size=100", R"({"toDate":"2025-06-29T00:00:00Z"})");
  ASSERT_FALSE(Content(dated).empty());
  // 1751155200 is 2025-06-29T00:00:00Z, the toDate of the request; an item at that very second is
  // accepted.
  for (const auto& n : Content(dated)) EXPECT_LE(Unix(Get(n, "timestamp")), 1751155200);
}

TEST_F(MockServerTest, TechnicalAnalysisBySymbol) {
  json::Value all = Ok("GET", kApi + "/technical-analysis/data?size=100");
  ASSERT_GT(Content(all).size(), 5u);
  // The symbol is given in lower case and must still match ETH.
  json::Value eth = Ok("GET", kApi + "/technical-analysis/data?symbol=eth");
  ASSERT_EQ(Content(eth).size(), 1u);
  const auto& e = Content(eth)[0];
  EXPECT_EQ(Text(Get(e, "symbol")), "ETH");
  EXPECT_EQ(Text(Get(e, "friendlyName")), "Ethereum");
  Unix(Get(e, "updatedDate"));
  for (const char* k : {"nearTermOutlook", "description", "imgChartUrl", "logoUrl"}) EXPECT_TRUE(Has(e, k)) << k;

  // An unknown symbol is not an error here: the answer is a 200 with an empty page that is both
  // the first and the last.
  json::Value none = Ok("GET", kApi + "/technical-analysis/data?symbol=NOPE");
  EXPECT_TRUE(Content(none).empty());
  EXPECT_EQ(Int(Get(none, "totalElements")), 0);
  EXPECT_TRUE(Get(none, "first").as_bool() && Get(none, "last").as_bool());
}

TEST_F(MockServerTest, AnalyticsSeriesShapes) {
  json::Value sr = Ok("POST", kApi + "/analytics/search-requests?size=40",
                      R"({"symbol":"BTC","analyticsType":"SUPPORT_RESISTANCE","timeInterval":"DAILY"})");
  // Counters for the forms that a client must handle: points with levels, points without them, and
  // levels whose price is null. The 40 points asked for have to include each.
  int with = 0, without = 0, null_price = 0;
  for (const auto& v : Content(sr)) {
    EXPECT_EQ(Text(Get(v, "symbol")), "BTC");
    if (!Has(v, "supportResistance")) {
      ++without;
      continue;
    }
    ++with;
    const json::Value& levels = Get(v, "supportResistance");
    Unix(Get(levels, "candleEnd"));
    for (const char* side : {"supports", "resistances"}) {
      for (const auto& l : Get(levels, side).as_array()) {
        // Slots are numbered from 1.
        EXPECT_GE(Int(Get(l, "slot")), 1);
        EXPECT_FALSE(Text(Get(l, "cross")).empty());
        // A null price must still be present as a member, since Get reports a missing one as a
        // failure.
        if (Get(l, "price").is_null()) ++null_price;
        else EXPECT_TRUE(IsDecimal(Text(Get(l, "price"))));
      }
    }
  }
  EXPECT_GT(with, 0);
  EXPECT_GT(without, 0);
  EXPECT_GT(null_price, 0);

  json::Value rsi = Ok("POST", kApi + "/analytics/search-requests?size=30", R"({"symbol":"ETH","analyticsType":"RSI14"})");
  ASSERT_EQ(Content(rsi).size(), 30u);
  for (const auto& v : Content(rsi)) {
    // Asserted first, because Num would also accept a plain number and so hide a change of the
    // value's type.
    ASSERT_TRUE(Get(v, "value").is_string());
    double x = Num(Get(v, "value"));
    EXPECT_TRUE(x >= 0 && x <= 100) << x;
    EXPECT_FALSE(Has(v, "supportResistance"));
  }
  // TREND has words in place of numbers, and they arrive in a member of their own.
  json::Value trend = Ok("POST", kApi + "/analytics/search-requests?size=5", R"({"symbol":"ETH","analyticsType":"TREND"})");
  for (const auto& v : Content(trend)) EXPECT_FALSE(Text(Get(v, "nonNumericalValue")).empty());
}

// ------------------------------------------------------------ OHLCV

TEST_F(MockServerTest, HistoryReturnsTheRequestedCandlesNewestFirst) {
  struct Case {
    const char* interval;
    int64_t seconds;
    int size;
  };
  // Each row gives the length of its interval in seconds, which serves both for the alignment
  // check and for the distance between neighbours.
  for (const Case c : {Case{"MINUTES_15", 900, 7}, Case{"HOURLY", 3600, 250}, Case{"DAILY", 86400, 100},
                       Case{"WEEKLY", 7 * 86400, 30}}) {
    SCOPED_TRACE(c.interval);
    json::Value page = Ok("POST", kApi + "/ohlcv/history-requests?size=" + std::to_string(c.size),
                          std::string(R"({"symbol":"BTC","timeInterval":")") + c.interval + "\"}");
    const auto& candles = Content(page);
    ASSERT_EQ(candles.size(), static_cast<size_t>(c.size));
    EXPECT_EQ(Int(Get(page, "size")), c.size);
    // There must be more candles than were asked for, so the page is full because of its size and
    // not because the history ran out.
    EXPECT_GT(Int(Get(page, "totalElements")), c.size);
    for (size_t i = 0; i < candles.size(); ++i) {
      const auto& k = candles[i];
      EXPECT_EQ(Text(Get(k, "symbol")), "BTC");
      const int64_t t = Unix(Get(k, "time"));
      // The market's now is fixed at 2025-06-30T12:35:00Z, so these results do not depend on the
      // day the tests run.
      EXPECT_LE(t, 1751286900) << "no candle opens after the market's now";
      // Candles up to a day start at multiples of their length since 1970. That day was a
      // Thursday, so weeks need a shift of three days: 2025-06-30 is day 20269, and (20269 + 3) %
      // 7 is 0, a Monday.
      if (c.seconds < 7 * 86400) EXPECT_EQ(t % c.seconds, 0) << Text(Get(k, "time"));
      else EXPECT_EQ((t / 86400 + 3) % 7, 0) << "weeks open on Monday";
      double o = Num(Get(k, "open")), h = Num(Get(k, "high")), l = Num(Get(k, "low")), cl = Num(Get(k, "close"));
      for (const char* f : {"open", "high", "low", "close", "volume"}) EXPECT_TRUE(IsDecimal(Text(Get(k, f)))) << f;
      // The high may not be below the open or the close, and the low may not be above either;
      // equality is allowed.
      EXPECT_GE(h, std::max(o, cl));
      EXPECT_LE(l, std::min(o, cl));
      // The list runs from new to old, so i - 1 is the later candle. Its open must equal this
      // one's close as text, and the times must differ by exactly one interval, which rules out
      // gaps and duplicates.
      if (i > 0) {
        EXPECT_EQ(Unix(Get(candles[i - 1], "time")) - t, c.seconds);
        EXPECT_EQ(Text(Get(k, "close")), Text(Get(candles[i - 1], "open"))) << "each candle opens at the last close";
      }
    }
  }
}

TEST_F(MockServerTest, HistoryPagingRangesAndOrder) {
  const std::string path = kApi + "/ohlcv/history-requests";
  const std::string body = R"({"symbol":"ETH","timeInterval":"HOURS4"})";
  json::Value deflt = Ok("POST", path, body);
  // Without a size, history gives 100 candles, whereas the screener gives 20 rows.
  EXPECT_EQ(Content(deflt).size(), 100u);

  json::Value ten = Ok("POST", path + "?size=10", body);
  json::Value page1 = Ok("POST", path + "?size=5&page=1", body);
  ASSERT_EQ(Content(page1).size(), 5u);
  // Page 1 of size 5 covers rows 5 to 9, the second half of the page of ten.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Content(page1)[i], Content(ten)[i + 5]);

  // Both ends count: June 1 to June 10 gives ten daily candles. The last is included because it
  // opens at midnight, before the end of the range.
  json::Value range = Ok("POST", path + "?size=100",
                         R"({"symbol":"ETH","timeInterval":"DAILY","from":"2025-06-01T00:00:00Z","to":"2025-06-10T23:59:59Z"})");
  ASSERT_EQ(Content(range).size(), 10u);
  EXPECT_EQ(Int(Get(range, "totalElements")), 10);
  EXPECT_EQ(Text(Get(Content(range).front(), "time")), "2025-06-10T00:00:00Z");
  EXPECT_EQ(Text(Get(Content(range).back(), "time")), "2025-06-01T00:00:00Z");

  // Sorting has to come before paging. Otherwise the answer would be the three newest candles
  // turned round instead of June 1 to 3.
  json::Value asc = Ok("POST", path + "?size=3&sort=time,asc",
                       R"({"symbol":"ETH","timeInterval":"DAILY","from":"2025-06-01T00:00:00Z"})");
  ASSERT_EQ(Content(asc).size(), 3u);
  EXPECT_EQ(Text(Get(Content(asc)[0], "time")), "2025-06-01T00:00:00Z");
  EXPECT_EQ(Text(Get(Content(asc)[2], "time")), "2025-06-03T00:00:00Z");

  // Same request, same bytes; a symbol outside the catalogue gets prices too.
  EXPECT_EQ(Call("POST", path + "?size=50", R"({"symbol":"ZZTOP"})").body, Call("POST", path + "?size=50", R"({"symbol":"ZZTOP"})").body);
  EXPECT_EQ(Content(Ok("POST", path + "?size=50", R"({"symbol":"ZZTOP"})")).size(), 50u);
}

TEST_F(MockServerTest, HistorySizeIsCappedAtOneHundredThousand) {
  json::Value page = Ok("POST", kApi + "/ohlcv/history-requests?size=150000", R"({"symbol":"BTC","timeInterval":"HOURLY"})");
  // The page reports the size that was used, not the 150000 requested, so a client can notice the
  // cap.
  EXPECT_EQ(Int(Get(page, "size")), 100000);
  EXPECT_EQ(Int(Get(page, "numberOfElements")), 100000);
  EXPECT_EQ(Content(page).size(), 100000u);
}

// Large answers are kept and sent again from the kept copy: the repeat must be
// the same bytes with the same length and type, and another large request in
// between must not be answered from the wrong copy.
TEST_F(MockServerTest, KeptLargeAnswersComeBackWhole) {
  const std::string path = kApi + "/ohlcv/history-requests?size=20000";
  // The two bodies have the same length and go to the same path, so only their content can tell
  // the kept answers apart.
  const std::string btc = R"({"symbol":"BTC","timeInterval":"HOURLY"})";
  const std::string eth = R"({"symbol":"ETH","timeInterval":"HOURLY"})";
  Answer first = Call("POST", path, btc);
  ASSERT_EQ(first.status, 200);
  // Answers up to 1 MiB would not be kept, and the comparisons below would then only show that
  // answers can be repeated.
  ASSERT_GT(first.body.size(), size_t{1} << 20) << "too small to be kept";
  EXPECT_EQ(Content(ParseJson(first.body)).size(), 20000u);
  Answer other = Call("POST", path, eth);
  // Comes after the ETH request on purpose: BTC must come back correctly although another large
  // answer was produced in between.
  Answer again = Call("POST", path, btc);
  Answer third = Call("POST", path, btc);
  EXPECT_NE(other.body, first.body);
  for (const Answer* a : {&again, &third}) {
    EXPECT_EQ(a->status, 200);
    // A plain comparison instead of EXPECT_EQ, which would print both bodies, each over a
    // megabyte, on failure.
    EXPECT_TRUE(a->body == first.body) << "kept answer differs (" << a->body.size() << " bytes)";
    auto len = a->headers.find("Content-Length");
    ASSERT_NE(len, a->headers.end());
    EXPECT_EQ(len->second, std::to_string(first.body.size()));
    auto type = a->headers.find("Content-Type");
    ASSERT_NE(type, a->headers.end());
    EXPECT_EQ(type->second, "application/json");
  }
}

TEST_F(MockServerTest, SnapshotHasTheLatestCandlePerSymbolInOrder) {
  // BTC is named twice but comes back once. Rows follow the order of the request here, unlike in
  // the screener.
  json::Value list = Ok("POST", kApi + "/ohlcv/snapshot-requests", R"({"symbols":["ETH","BTC","CS_AAPL","BTC"],"timeInterval":"DAILY"})");
  ASSERT_EQ(list.as_array().size(), 3u);
  std::vector<std::string> got;
  for (const auto& c : list.as_array()) {
    got.push_back(Text(Get(c, "symbol")));
    // The fixed now lies within June 30, so the latest daily candle is the one that opened at that
    // day's midnight.
    EXPECT_EQ(Text(Get(c, "time")), "2025-06-30T00:00:00Z");
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ETH", "BTC", "CS_AAPL"}));
  EXPECT_EQ(Text(Get(list.as_array()[1], "close")), "107450.32") << "the latest close is the screener's last price";
}

// ------------------------------------------------------------ trade setups

TEST_F(MockServerTest, SetupsListDefaultsToTheNewestDayAndFilters) {
  json::Value page = Ok("GET", kApi + "/ai-trade-setup/search-requests?createdBy=TERVANO&size=100");
  ASSERT_FALSE(Content(page).empty());
  std::set<int64_t> days;
  for (const auto& s : Content(page)) {
    // Dividing the seconds by 86400 gives the number of the UTC day, so setups made at different
    // hours of one day fall together in the set.
    days.insert(Unix(Get(s, "createdAt")) / 86400);
    EXPECT_EQ(Text(Get(s, "createdBy")), "TERVANO");
    EXPECT_GT(Int(Get(s, "id")), 0);
  }
  EXPECT_EQ(days.size(), 1u);

  // An explicit from replaces the newest-day default, so the total has to grow.
  json::Value week = Ok("GET", kApi + "/ai-trade-setup/search-requests?createdBy=TERVANO&size=1000&from=2025-06-20T00:00:00Z");
  EXPECT_GT(Int(Get(week, "totalElements")), Int(Get(page, "totalElements")));

  // from is needed to look beyond the newest day. Both filters apply at the same time, and the
  // check is on generatedVia.
  json::Value mine = Ok("GET", kApi + "/ai-trade-setup/search-requests?createdBy=ME&generatedVia=REST&from=2025-06-01T00:00:00Z");
  ASSERT_FALSE(Content(mine).empty());
  for (const auto& s : Content(mine)) EXPECT_EQ(Text(Get(s, "generatedVia")), "REST");

  // Symbols form a comma-separated list in the query, and letter case does not matter.
  json::Value btc = Ok("GET", kApi + "/ai-trade-setup/search-requests?symbols=BTC,eth&timeInterval=DAILY");
  ASSERT_FALSE(Content(btc).empty());
  for (const auto& s : Content(btc)) {
    EXPECT_TRUE(Text(Get(s, "symbol")) == "BTC" || Text(Get(s, "symbol")) == "ETH");
    EXPECT_EQ(Text(Get(s, "timeInterval")), "DAILY");
  }
}

TEST_F(MockServerTest, SetupReportsAndGeneration) {
  json::Value page = Ok("GET", kApi + "/ai-trade-setup/search-requests");
  ASSERT_FALSE(Content(page).empty());
  // Keeps the id as text, so that it can go straight into the path and be compared with the one in
  // the report.
  const std::string id = Get(Content(page)[0], "id").NumberText();
  json::Value report = Ok("GET", kApi + "/ai-trade-setup/" + id + "/report");
  EXPECT_EQ(Get(report, "id").NumberText(), id);
  EXPECT_EQ(Text(Get(report, "report")).rfind("# ", 0), 0u) << "a Markdown document";
  // 5 is a proper id that belongs to no setup, hence 404; the id abc gives 400 instead.
  Fails(404, "GET", kApi + "/ai-trade-setup/5/report");

  // The first of two outcomes: for BTC on DAILY a finished setup is returned at once.
  json::Value reused = Ok("GET", kApi + "/ai-trade-setup/generate?symbol=BTC&timeInterval=DAILY");
  EXPECT_EQ(Text(Get(reused, "status")), "COMPLETED");
  EXPECT_EQ(Text(Get(reused, "symbol")), "BTC");

  // The second outcome: nothing is ready for LINK on HOURLY, so the answer is PENDING, with an id
  // to ask for later.
  json::Value pending = Ok("GET", kApi + "/ai-trade-setup/generate?symbol=LINK&timeInterval=HOURLY");
  EXPECT_EQ(Text(Get(pending, "status")), "PENDING");
  ASSERT_EQ(Get(pending, "id").kind(), json::Kind::Number);
  // Asking for the report by that id must work straight away and return the same symbol and
  // interval, with some text in it.
  json::Value later = Ok("GET", kApi + "/ai-trade-setup/" + Get(pending, "id").NumberText() + "/report");
  EXPECT_EQ(Text(Get(later, "symbol")), "LINK");
  EXPECT_EQ(Text(Get(later, "timeInterval")), "HOURLY");
  EXPECT_FALSE(Text(Get(later, "report")).empty());

  // An unknown symbol gives 404. A known one that is not a coin, such as CS_AAPL, gives 400 in the
  // table of bad requests.
  Fails(404, "GET", kApi + "/ai-trade-setup/generate?symbol=NOPE&timeInterval=DAILY");
}

// ------------------------------------------------------------ transport details

// Sends raw bytes and returns the status line of the answer.
std::string RawStatus(int port, const std::string& request, std::string* whole = nullptr) {
  // Uses a plain socket because the HTTP client would add its own headers and framing, and the
  // caller needs full control over both.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    // Returned as the status line, so the caller's comparison fails with a readable text.
    return "connect failed";
  }
  (void)!write(fd, request.data(), request.size());
  std::string got;
  char buf[4096];
  // Reading goes on until the server closes the connection, so the request has to ask for
  // Connection: close. With keep-alive the loop would wait for the idle timeout.
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fd);
  if (whole) *whole = got;
  // Without a line break, find gives npos and the whole text is returned, which keeps a malformed
  // answer visible.
  return got.substr(0, got.find("\r\n"));
}

TEST_F(MockServerTest, PostBodiesWithoutContentLengthOrInChunks) {
  std::string answer;
  // This POST has neither a Content-Length nor chunks, so its body is empty. The server must
  // answer it instead of waiting for data or refusing it.
  EXPECT_EQ(RawStatus(server_->port(),
                      "POST " + kApi + "/news-summary/find-summary?MessageId=4815162&SourceId=11 HTTP/1.1\r\n"
                      "Host: 127.0.0.1\r\nX-Api-Key: demo-key\r\nConnection: close\r\n\r\n",
                      &answer),
            "HTTP/1.1 200 OK")
      << answer;

  const std::string body = R"({"symbols":["SOL"]})";
  char size[16];
  // Chunk sizes are written in hexadecimal: the 19 bytes of this body give "13". The zero-sized
  // chunk in the request marks the end.
  std::snprintf(size, sizeof size, "%zx", body.size());
  EXPECT_EQ(RawStatus(server_->port(),
                      "POST " + kApi + "/screener-data/search-requests HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "X-Api-Key: demo-key\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                          std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n",
                      &answer),
            "HTTP/1.1 200 OK");
  // A total of 1 shows that the chunked body was read; an empty filter would have listed all the
  // coins.
  EXPECT_NE(answer.find(R"("totalElements":1)"), std::string::npos) << answer;
  EXPECT_NE(answer.find(R"("symbol":"SOL")"), std::string::npos);
}

TEST_F(MockServerTest, CountsEveryRequest) {
  // Only the difference is compared, because the other tests of the suite use the same server.
  // Requests refused with 401 or 404 count as well.
  const size_t before = server_->request_count();
  Call("GET", kApi + "/intervals");
  Call("GET", kApi + "/intervals", "", nullptr);
  Call("GET", "/nowhere");
  EXPECT_EQ(server_->request_count() - before, 3u);
}

// ------------------------------------------------------------ instances

TEST(MockServerInstance, GeneratedCatalogueHasExactlyNUsableEntries) {
  Options o;
  // This is the number of entries in total: the built-in names, the stocks and the forex pairs are
  // part of the 5000.
  o.symbol_count = 5000;
  Server s(o);
  ASSERT_FALSE(s.Start());
  EXPECT_EQ(s.base_url(), "http://127.0.0.1:" + std::to_string(s.port()));
  Answer a = Send(s.port(), "GET", kApi + "/symbols");
  json::Value list = ParseJson(a.body);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.as_array().size(), 5000u);
  std::set<std::string> names;
  int stocks = 0, forex = 0;
  for (const auto& e : list.as_array()) {
    std::string n = Text(Get(e, "name"));
    names.insert(n);
    // The comparison gives 0 or 1, so adding it counts the names that start with the prefix.
    stocks += n.rfind("CS_", 0) == 0;
    forex += n.rfind("FX_", 0) == 0;
  }
  EXPECT_EQ(names.size(), 5000u);
  EXPECT_EQ(Text(Get(list.as_array()[0], "name")), "BTC");
  EXPECT_GT(stocks, 100);
  EXPECT_GT(forex, 50);

  // Generated names work wherever a symbol is taken.
  const std::string last = Text(Get(list.as_array().back(), "name"));
  // TK0 and TKZZZZZZ look like generated names but are not in the catalogue. They must be dropped,
  // which leaves a single row.
  json::Value page = ParseJson(Send(s.port(), "POST", kApi + "/screener-data/search-requests",
                                    R"({"symbols":[")" + last + R"(","TK0","TKZZZZZZ"]})").body);
  ASSERT_EQ(Content(page).size(), 1u);
  EXPECT_EQ(Text(Get(Content(page)[0], "symbol")), last);
  // Only the total matters, so one row is enough and the answer stays small.
  json::Value coins = ParseJson(Send(s.port(), "POST", kApi + "/screener-data/search-requests?size=1", "{}").body);
  EXPECT_GT(Int(Get(coins, "totalElements")), 4000);

  // Another instance with the same options answers with the same bytes.
  Server twin(o);
  ASSERT_FALSE(twin.Start());
  const std::string req = R"({"symbol":")" + last + R"(","timeInterval":"HOURLY"})";
  EXPECT_EQ(Send(s.port(), "POST", kApi + "/ohlcv/history-requests?size=20", req).body,
            Send(twin.port(), "POST", kApi + "/ohlcv/history-requests?size=20", req).body);
  EXPECT_EQ(Send(s.port(), "GET", kApi + "/symbols").body, a.body);
}

TEST(MockServerInstance, CustomKeyAndBusyPort) {
  Options o;
  o.api_key = "s3cret";
  Server s(o);
  ASSERT_FALSE(s.Start());
  EXPECT_EQ(Send(s.port(), "GET", kApi + "/intervals", "", "s3cret").status, 200);
  // A custom key replaces the default one instead of being accepted beside it.
  EXPECT_EQ(Send(s.port(), "GET", kApi + "/intervals", "", kKey).status, 401);

  Options busy;
  // The first server still holds this port, so the second must fail in Start, with the port number
  // in its message.
  busy.port = s.port();
  Server other(busy);
  Error err = other.Start();
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find(std::to_string(s.port())), std::string::npos) << err.Message();

  s.Stop();
  // Stopping a second time must do no harm.
  s.Stop();
  // port() still has to return the old number after Stop. The request must find nobody listening
  // there, which makes the result false.
  EXPECT_FALSE(httplib::Client("127.0.0.1", s.port()).Get("/"));
}

// ------------------------------------------------------------ the binary

#ifdef TV_MOCK_BINARY
struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

Child Spawn(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    // The child's standard output becomes the pipe. Both original descriptors can then be closed,
    // because descriptor 1 keeps the write end open.
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    // execv wants pointers to writable characters. bin and copy own those bytes, so they must not
    // be changed or moved once argv points into them.
    std::string bin = TV_MOCK_BINARY;
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and the flushing of buffers that
    // the child copied from the test process, and 127 differs from the codes 0 and 2 that the
    // tests expect.
    _exit(127);
  }
  // The parent has to give up its write end. As long as it stayed open, ReadAll would not see the
  // end of the output, even after the child had exited.
  close(fds[1]);
  return {pid, fdopen(fds[0], "r")};
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives a negative number, for example -15 for SIGTERM, so it can't be
  // taken for a normal exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::string ReadAll(FILE* f) {
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

class MockBinaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a missing binary is reported as
    // skipped and not as a failure.
    if (access(TV_MOCK_BINARY, X_OK) != 0) GTEST_SKIP() << "tv-mock not built: " << TV_MOCK_BINARY;
  }
};

TEST_F(MockBinaryTest, PrintsItsUrlFirstAndStopsCleanlyOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    // Port 0 lets the system choose a free one. The test learns it from the first line of output,
    // so runs side by side do not clash.
    Child c = Spawn({"--port", "0", "--quiet", "--api-key=k1"});
    ASSERT_GT(c.pid, 0);
    char line[256] = {};
    // Blocks until the line arrives, which also serves as the signal that requests can be sent; no
    // sleep is needed.
    ASSERT_TRUE(fgets(line, sizeof line, c.out));
    std::smatch m;
    std::string url(line);
    // The match covers the whole line, newline included, so no other text may stand on it. m
    // points into url, which therefore has to be a named string.
    ASSERT_TRUE(std::regex_match(url, m, std::regex(R"(http://127\.0\.0\.1:(\d+)\n)"))) << url;
    const int port = std::stoi(m[1]);
    EXPECT_EQ(Send(port, "GET", kApi + "/intervals", "", "k1").status, 200);
    EXPECT_EQ(Send(port, "GET", kApi + "/intervals", "", kKey).status, 401);
    kill(c.pid, sig);
    // 0 means that the program handled the signal and ended by itself; being killed would show up
    // as -15 or -2.
    EXPECT_EQ(WaitExit(c.pid), 0);
    fclose(c.out);
  }
}

TEST_F(MockBinaryTest, HelpAndFlagErrors) {
  Child help = Spawn({"--help"});
  // The output is read to its end before waiting. In the other order, a help text larger than the
  // pipe's buffer would block the child while the test waited for it.
  std::string text = ReadAll(help.out);
  fclose(help.out);
  EXPECT_EQ(WaitExit(help.pid), 0);
  for (const char* flag : {"--port", "--host", "--api-key", "--symbols", "X-Api-Key"})
    EXPECT_NE(text.find(flag), std::string::npos) << flag;

  // The rows cover text in place of a number, a port above 65535, a count of zero, an unknown
  // flag, and a flag without its value.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--port", "abc"}, {"--port", "70000"}, {"--symbols", "0"}, {"--bogus"}, {"--port"}}) {
    Child c = Spawn(bad);
    // Standard output has to stay empty on a bad flag, because scripts take its first line for the
    // URL. The exit code 2 sets these errors apart from a normal end.
    EXPECT_EQ(ReadAll(c.out), "");
    fclose(c.out);
    EXPECT_EQ(WaitExit(c.pid), 2) << bad[0];
  }
}
#endif

}  // namespace
}  // namespace tv::mock
