// Credentials kept out of what is printed: the key echoed by a server, a
// password in the base URL, and error lines built from very long URLs.
#include "tervano/redact.h"

#include <gtest/gtest.h>

#include "script_server.h"
#include "tervano/client.h"

namespace tv::tervano {
namespace {

using tvtest::ScriptServer;

TEST(Redact, KeyAndURLPassword) {
  struct Case {
    const char* name;
    std::string text, key, want;
  };
  const std::vector<Case> keys = {
      {"every occurrence", "key1 said key1key1", "key1", "redacted said redactedredacted"},
      {"no key changes nothing", "abc", "", "abc"},
      {"a key too short to be one", "a key k", "k", "a key k"},
      {"absent key", "abc", "zz", "abc"},
  };
  for (const auto& c : keys) EXPECT_EQ(RedactAPIKey(c.text, c.key), c.want) << c.name;

  const std::vector<std::pair<std::string, std::string>> urls = {
      {"http://me:pw@host:8080/api", "http://me:redacted@host:8080/api"},
      {"https://me:p%40ss@host/", "https://me:redacted@host/"},
      {"http://me@host/", "http://me@host/"},
      {"http://:pw@host", "http://:redacted@host"},
      {"http://host/a@b", "http://host/a@b"},
      {"http://host/?q=a:b@c", "http://host/?q=a:b@c"},
      {"not a url", "not a url"},
  };
  for (const auto& [in, want] : urls) EXPECT_EQ(RedactURLPassword(in), want) << in;
}

TEST(Redact, ErrorKeepsItsKind) {
  Error base = MakeError<APIError>(401, "GET", "http://u:pw@h/x", "");
  Error shown = RedactError(base, "key", "http://u:pw@h");
  EXPECT_EQ(shown.Message(), "Tervano API error: GET http://u:redacted@h/x returned 401");
  EXPECT_NE(shown.As<APIError>(), nullptr);
  EXPECT_EQ(ExitCodeOf(shown), 3);
  EXPECT_EQ(RedactError(base, "absent", "http://h").node(), base.node());
  EXPECT_FALSE(RedactError(Error{}, "k", "http://u:pw@h"));
}

TEST(Redact, PasswordInTheBaseURL) {
  ScriptServer srv(tvtest::Always(500, R"({"message":"boom"})"));
  const std::string base = "http://me:hunter2@127.0.0.1:" + std::to_string(srv.port());
  const std::string shown = "http://me:redacted@127.0.0.1:" + std::to_string(srv.port());

  Client dry = NewClient(base, "k", "env", true);
  Error e = dry.doRequest(Context(), {.endpoint = {"GET", "/x"}});
  ASSERT_NE(IsDryRun(e), nullptr);
  EXPECT_EQ(IsDryRun(e)->Preview.URL, shown + "/x");

  Client cl = NewClient(base, "k", "env", false);
  e = cl.doRequest(Context(), {.endpoint = {"GET", "/x"}, .attempts = 1});
  EXPECT_EQ(e.Message(), "Tervano API error: GET " + shown + "/x returned 500");
  EXPECT_EQ(ExitCodeOf(e), 4);
  // The password still goes to the server.
  EXPECT_EQ(srv.last().header("Authorization").rfind("Basic ", 0), 0u);

  int gone;
  {
    ScriptServer closed(tvtest::Always(200, "{}"));
    gone = closed.port();
  }
  Client refused = NewClient("http://me:hunter2@127.0.0.1:" + std::to_string(gone), "k", "env", false);
  e = refused.doRequest(Context(), {.endpoint = {"GET", "/x"}, .attempts = 1});
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Message().find("hunter2"), std::string::npos) << e.Message();
  EXPECT_NE(e.Message().find("me:redacted@"), std::string::npos) << e.Message();
}

TEST(Redact, VeryLongURLsMakeShortErrorLines) {
  ScriptServer srv(tvtest::Always(500, "{}"));
  Client cl = NewClient(srv.url(), "k", "env", false);
  struct Case {
    const char* name;
    size_t sorts;
    std::string start;
  };
  const std::vector<Case> cases = {
      {"answered", 200, "Tervano API error: GET http://127.0.0.1:"},
      {"too large to send", 100000, "execute request: GET \"http://127.0.0.1:"},
  };
  for (const auto& c : cases) {
    Paging paging;
    for (size_t i = 0; i < c.sorts; ++i) paging.Sort.push_back("name,asc");
    http::Query q;
    paging.Apply(q);
    Error e = cl.doRequest(Context(), {.endpoint = {"GET", "/x"}, .query = q, .attempts = 1});
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e.Message().rfind(c.start, 0), 0u) << c.name << ": " << e.Message().substr(0, 300);
    EXPECT_LT(e.Message().size(), 2 * http::kShownURLMax + 200) << c.name;
    if (c.sorts > 1000) {
      EXPECT_NE(e.Message().find("URL and request headers too large"), std::string::npos) << e.Message().substr(2000);
    }
  }
}

}  // namespace
}  // namespace tv::tervano
