// Client construction, request previews and the error kinds.
#include <gtest/gtest.h>

#include <cmath>

#include "config/defaults.h"
#include "tervano/client.h"

namespace tv::tervano {
namespace {

const std::string kSearch = "/api/v2/public/screener-data/search-requests";

TEST(NewClientTest, NormalisesSettings) {
  struct Case {
    std::string base, key, source;
    std::string wantBase, wantKey, wantSource;
  };
  const std::string def(config::kDefaultBaseURL);
  const Case cases[] = {
      {"  http://svc.test///  ", " k1 ", " env ", "http://svc.test", "k1", "env"},
      {"http://svc.test:8080/", "", "", "http://svc.test:8080", "", ""},
      {"", "k", "config", def, "k", "config"},
      {" \t ", "\tk\n", "", def, "k", ""},
  };
  for (const auto& c : cases) {
    Client cl = NewClient(c.base, c.key, c.source, false);
    EXPECT_EQ(cl.baseURL(), c.wantBase) << c.base;
    EXPECT_EQ(cl.apiKey(), c.wantKey);
    EXPECT_EQ(cl.authSource(), c.wantSource);
    EXPECT_FALSE(cl.dryRun());
  }
}

TEST(NewClientTest, OwnHTTPClientHasThirtySecondLimitAndSameOriginPolicy) {
  Client cl = NewClient("http://svc.test", "k", "env", true);
  EXPECT_EQ(cl.httpClient().timeout, std::chrono::seconds(30));
  EXPECT_TRUE(static_cast<bool>(cl.httpClient().redirect));

  http::Client given;
  given.timeout = std::chrono::seconds(7);
  Client c2 = NewClient("http://svc.test", "k", "env", true, given);
  EXPECT_EQ(c2.httpClient().timeout, std::chrono::seconds(7));
  EXPECT_TRUE(static_cast<bool>(c2.httpClient().redirect));
}

// The screener search of a dry run with a key from the configuration file.
TEST(PreviewTest, DryRunScreenerSearchIsPrintedExactly) {
  Client cl = NewClient(std::string(config::kDefaultBaseURL), "secret-key", "config", true);
  json::Object filter{{"symbols", json::Array{"BTC", "ETH"}}, {"timeInterval", "DAILY"}};
  Paging paging;
  paging.Page = 1;
  auto page = cl.MarketsSearch(Context(), paging, filter);
  ASSERT_FALSE(page.ok());
  const DryRunError* dry = IsDryRun(page.error());
  ASSERT_NE(dry, nullptr);
  auto text = json::Marshal(dry->Preview, 2);
  ASSERT_TRUE(text.ok());
  const std::string want = R"({
  "method": "POST",
  "url": ")" + std::string(config::kDefaultBaseURL) +
                           R"(/api/v2/public/screener-data/search-requests?page=1",
  "query": {
    "page": [
      "1"
    ]
  },
  "body": {
    "symbols": [
      "BTC",
      "ETH"
    ],
    "timeInterval": "DAILY"
  },
  "headers": {
    "Accept": "application/json",
    "Content-Type": "application/json",
    "X-Api-Key": "redacted"
  },
  "authSource": "config"
})";
  EXPECT_EQ(*text, want);
  EXPECT_EQ(text->find("secret-key"), std::string::npos);
}

TEST(PreviewTest, QueryEncoding) {
  struct Case {
    std::string name;
    Paging paging;
    http::Query extra;
    std::string wantURL;
    size_t wantSorts;
  };
  const std::string base = "http://svc.test/api/v2/public/x";
  const Case cases[] = {
      {"no parameters: no question mark", {}, {}, base, 0},
      {"zero page and size are not sent", {0, 0, {"", "  "}}, {}, base, 0},
      {"page and size", {3, 25, {}}, {}, base + "?page=3&size=25", 0},
      {"sort repeats in order, trimmed, blanks dropped",
       {0, 0, {"  name,asc ", "", "lastPrice,desc"}},
       {},
       base + "?sort=name%2Casc&sort=lastPrice%2Cdesc",
       2},
      {"names sorted, blanks as plus, marks kept, others escaped",
       {1, 0, {}},
       {{"symbol", {"a b/c&d=e"}}, {"a", {"x-_.~y"}}},
       base + "?a=x-_.~y&page=1&symbol=a+b%2Fc%26d%3De",
       0},
  };
  Client cl = NewClient("http://svc.test", "", "", true);
  for (const auto& c : cases) {
    http::Query q = c.extra;
    c.paging.Apply(q);
    EXPECT_EQ(q.count("sort") ? q["sort"].size() : 0u, c.wantSorts) << c.name;
    auto p = cl.Prepare({.endpoint = {"GET", "/api/v2/public/x"}, .query = q});
    ASSERT_TRUE(p.ok()) << c.name;
    EXPECT_EQ(p->preview.URL, c.wantURL) << c.name;
    EXPECT_EQ(p->preview.Query, q) << c.name;
  }
  Paging sorted{0, 0, {"  name,asc ", "", "lastPrice,desc"}};
  http::Query q;
  sorted.Apply(q);
  EXPECT_EQ(q["sort"], (std::vector<std::string>{"name,asc", "lastPrice,desc"}));
}

TEST(PreviewTest, HeadersAndOmittedMembers) {
  struct Case {
    std::string name;
    std::string key, source;
    bool withBody;
    std::string want;
  };
  const Case cases[] = {
      {"no key, no body", "", "", false,
       R"({"method":"GET","url":"http://svc.test/p","headers":{"Accept":"application/json"}})"},
      {"key, no body", "k", "env", false,
       R"({"method":"GET","url":"http://svc.test/p","headers":{"Accept":"application/json","X-Api-Key":"redacted"},"authSource":"env"})"},
      {"no key, body", "", "", true,
       R"({"method":"GET","url":"http://svc.test/p","body":{},"headers":{"Accept":"application/json","Content-Type":"application/json"}})"},
  };
  for (const auto& c : cases) {
    Client cl = NewClient("http://svc.test", c.key, c.source, true);
    RequestBody body(json::Object{});
    auto p = cl.Prepare({.endpoint = {"GET", "/p"}, .body = c.withBody ? std::optional(body) : std::nullopt});
    ASSERT_TRUE(p.ok()) << c.name;
    EXPECT_EQ(p->body, c.withBody ? "{}" : "") << c.name;
    EXPECT_EQ(*json::Marshal(p->preview), c.want) << c.name;
  }
}

struct Unsorted {
  std::string zeta = "z";
  double alpha = 1.5;
  std::string big;
  static constexpr auto JsonFields() {
    return std::make_tuple(json::F("zeta", &Unsorted::zeta), json::F("alpha", &Unsorted::alpha),
                           json::F("big", &Unsorted::big, json::Omit::Empty));
  }
};

TEST(PreviewTest, BodyIsCompactWithSortedKeysAndLiteralNumbers) {
  Client cl = NewClient("http://svc.test", "", "", true);
  RequestBody rec(Unsorted{});
  auto p = cl.Prepare({.endpoint = {"POST", "/p"}, .body = rec});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->body, R"({"alpha":1.5,"zeta":"z"})");

  auto lit = json::Parse(R"({"n": 123456789012345678901234567890, "s": "<&>"})");
  ASSERT_TRUE(lit.ok());
  RequestBody literal(*lit);
  p = cl.Prepare({.endpoint = {"POST", "/p"}, .body = literal});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->body, R"({"n":123456789012345678901234567890,"s":"\u003c\u0026\u003e"})");
}

TEST(PreviewTest, UnencodableBodyFailsBeforeAnythingIsSent) {
  for (bool dry : {true, false}) {
    // The port is never contacted: the error comes first.
    Client cl = NewClient("http://127.0.0.1:1", "", "", dry);
    RequestBody body(json::Object{{"x", std::nan("")}});
    Error err = cl.doRequest(Context(), {.endpoint = {"POST", "/p"}, .body = body});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message().rfind("marshal request body: ", 0), 0u) << err.Message();
    EXPECT_EQ(IsDryRun(err), nullptr);
    EXPECT_EQ(ExitCodeOf(err), 1);
  }
}

TEST(DryRunErrorTest, FoundAnywhereInChain) {
  RequestPreview p;
  p.Method = "GET";
  p.URL = "http://svc.test/x";
  Error dry = MakeError<DryRunError>(p);
  EXPECT_EQ(dry.Message(), "dry run");
  Error wrapped = Wrap("outer", Wrap("inner", dry));
  const DryRunError* found = IsDryRun(wrapped);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Preview.URL, "http://svc.test/x");
  EXPECT_EQ(ExitCodeOf(wrapped), 1);  // no exit code of its own
  EXPECT_EQ(IsDryRun(Error()), nullptr);
  EXPECT_EQ(IsDryRun(NewError("dry run")), nullptr);
}

TEST(APIErrorTest, TextExitCodeAndJSON) {
  struct Case {
    int status;
    int exit;
  };
  for (auto c : {Case{401, 3}, Case{403, 3}, Case{400, 4}, Case{404, 4}, Case{429, 4}, Case{503, 4}, Case{302, 4}}) {
    Error err = Wrap("outer", MakeError<APIError>(c.status, "GET", "http://svc.test/x?a=1", ""));
    EXPECT_EQ(ExitCodeOf(err), c.exit) << c.status;
    EXPECT_EQ(err.As<APIError>()->Message(),
              "Tervano API error: GET http://svc.test/x?a=1 returned " + std::to_string(c.status));
  }
  APIError jsonBody(400, "POST", "http://svc.test/x", R"({"error": "bad", "n": 1.50})");
  EXPECT_EQ(*json::Marshal(jsonBody),
            R"({"statusCode":400,"method":"POST","url":"http://svc.test/x","body":{"error":"bad","n":1.50}})");
  APIError htmlBody(502, "GET", "http://svc.test/x", "<html>Bad Gateway</html>");
  EXPECT_EQ(*json::Marshal(htmlBody),
            R"({"statusCode":502,"method":"GET","url":"http://svc.test/x","body":"\u003chtml\u003eBad Gateway\u003c/html\u003e"})");
  APIError noBody(500, "GET", "http://svc.test/x", "");
  EXPECT_EQ(*json::Marshal(noBody), R"({"statusCode":500,"method":"GET","url":"http://svc.test/x"})");
}

TEST(ClientVersionTest, DefaultsToDevAndCanBeSet) {
  EXPECT_EQ(clientVersion(), "dev");
  SetClientVersion("1.2.1");
  EXPECT_EQ(clientVersion(), "1.2.1");
  SetClientVersion("dev");
}

}  // namespace
}  // namespace tv::tervano
