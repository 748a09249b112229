/*
 * Checks the URL, query, header and duration helpers of the http library against tables of inputs
 * and expected results. The URL tests go in through ParseURL, assert that it succeeded, since
 * reading the parts needs a value, and then compare single parts, String() or the URL that
 * ResolveReference builds from a base and a reference. The query and header tests call their
 * helpers directly on small literals. Failure messages carry the input or case name, because a
 * loop shares one line among its cases.
 */
#include <gtest/gtest.h>

#include "platform/http/http.h"

namespace tv::http {
namespace {

// The scheme comes back in lower case, while the host keeps its case and its port. The fragment is
// cut at the first "#" before the query is looked for, so "a?x=1#f?y" has the query "x=1" and the
// fragment "f?y". In "rel/a:b" the colon follows a slash and so ends no scheme.
TEST(ParseURL, SplitsIntoParts) {
  struct Case {
    std::string in;
    std::string scheme, userinfo, host, path, query, fragment;
    bool has_authority;
  } cases[] = {
      {"https://api.example.com/api/v2/public/x?a=1&b=2#top", "https", "", "api.example.com",
       "/api/v2/public/x", "a=1&b=2", "top", true},
      {"HTTP://Example.COM:8080", "http", "", "Example.COM:8080", "", "", "", true},
      {"http://user:pw@127.0.0.1:1/p", "http", "user:pw", "127.0.0.1:1", "/p", "", "", true},
      {"http://[::1]:8443/v6", "http", "", "[::1]:8443", "/v6", "", "", true},
      {"http://h/a?x=1#f?y", "http", "", "h", "/a", "x=1", "f?y", true},
      {"http://h?q", "http", "", "h", "", "q", "", true},
      {"//other.example:81/next", "", "", "other.example:81", "/next", "", "", true},
      {"/abs/path?z=9", "", "", "", "/abs/path", "z=9", "", false},
      {"rel/a:b", "", "", "", "rel/a:b", "", "", false},
      {"../up", "", "", "", "../up", "", "", false},
      {"", "", "", "", "", "", "", false},
  };
  for (const auto& c : cases) {
    auto u = ParseURL(c.in);
    ASSERT_TRUE(u.ok()) << c.in << ": " << u.error().Message();
    EXPECT_EQ(u->scheme, c.scheme) << c.in;
    EXPECT_EQ(u->userinfo, c.userinfo) << c.in;
    EXPECT_EQ(u->host, c.host) << c.in;
    EXPECT_EQ(u->path, c.path) << c.in;
    EXPECT_EQ(u->raw_query, c.query) << c.in;
    EXPECT_EQ(u->fragment, c.fragment) << c.in;
    EXPECT_EQ(u->has_authority, c.has_authority) << c.in;
  }
}

// The NUL case passes its length, 10, because a string built from the bare literal would stop
// before the zero byte and be a valid URL. Messages are searched for the wanted text, not compared
// whole, so they may say more around it.
TEST(ParseURL, RejectsMalformed) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"http://h/a\nb", "invalid control character in URL"},
      {std::string("http://h/\0", 10), "invalid control character in URL"},
      {"://h/", "missing protocol scheme"},
      {"http://a b/", "invalid character \" \" in host name"},
      {"http://h:80x/", "invalid port \":80x\" after host"},
      {"http://[::1/", "missing ']' in host"},
      {"http://[::1]x/", "invalid host"},
  };
  for (const auto& c : cases) {
    auto u = ParseURL(c.in);
    ASSERT_FALSE(u.ok()) << c.in;
    EXPECT_NE(u.error().Message().find(c.want), std::string::npos) << u.error().Message();
  }
}

// Escapes already present are neither decoded nor escaped again: "%2F" and "+" stay as they are.
// Other bytes are escaped singly, so the two bytes of "\xc3\xa9" become "%C3%A9". A bare "?" at
// the end survives too.
TEST(URL, StringKeepsValidURLsAndEscapesTheRest) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"https://h:8443/a/b?x=%2F&y=1+2#frag", "https://h:8443/a/b?x=%2F&y=1+2#frag"},
      {"http://h", "http://h"},
      {"http://h/?", "http://h/?"},
      {"HTTPS://H/P", "https://H/P"},
      {"http://h/a b?c d", "http://h/a%20b?c%20d"},
      {"http://h/caf\xc3\xa9", "http://h/caf%C3%A9"},
      {"http://h/{x}|\"", "http://h/%7Bx%7D%7C%22"},
      {"/rel?q", "/rel?q"},
  };
  for (const auto& c : cases) {
    auto u = ParseURL(c.in);
    ASSERT_TRUE(u.ok()) << c.in;
    EXPECT_EQ(u->String(), c.want) << c.in;
  }
}

// A path that starts with "//" but has no authority (left by resolving dot
// segments) must not be written so that it reads back as a host.
TEST(URL, PathWithoutAuthorityDoesNotTurnIntoAHost) {
  auto base = ParseURL("https://api.example.com/a/b");
  ASSERT_TRUE(base.ok());
  // This reference has a scheme of its own and no authority, so the host of the base must not be
  // used. Its "a.p/.." cancels out, which leaves a path starting with "//".
  auto ref = ParseURL("http+:a.p/..//evil.example/x");
  ASSERT_TRUE(ref.ok());
  std::string once = ResolveReference(*base, *ref).String();
  auto again = ParseURL(once);
  ASSERT_TRUE(again.ok()) << once;
  EXPECT_TRUE(again->host.empty()) << once;
  EXPECT_EQ(again->String(), once);
}

TEST(URL, HostnameAndPort) {
  struct Case {
    std::string in, hostname, port;
  } cases[] = {
      {"http://h.example:8080/", "h.example", "8080"},
      {"http://h.example/", "h.example", ""},
      {"http://[::1]:9/", "::1", "9"},
      {"http://[fe80::1]/", "fe80::1", ""},
  };
  for (const auto& c : cases) {
    auto u = ParseURL(c.in);
    ASSERT_TRUE(u.ok()) << c.in;
    // The brackets of an IPv6 address are removed, and colons inside them never start a port:
    // "[fe80::1]" has none.
    EXPECT_EQ(u->Hostname(), c.hostname) << c.in;
    EXPECT_EQ(u->Port(), c.port) << c.in;
  }
}

TEST(ResolveReference, FollowsRFC3986) {
  // The base and most references are the examples of RFC 3986 section 5.4.
  const std::string base = "http://a/b/c/d;p?q";
  struct Case {
    std::string ref, want;
  } cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/../h", "http://a/b/c/h"},
      {"https://other:9/x/../y", "https://other:9/y"},
  };
  auto b = ParseURL(base);
  ASSERT_TRUE(b.ok());
  for (const auto& c : cases) {
    auto r = ParseURL(c.ref);
    ASSERT_TRUE(r.ok()) << c.ref;
    EXPECT_EQ(ResolveReference(*b, *r).String(), c.want) << c.ref;
  }
  // A relative path against an origin without a path.
  auto origin = ParseURL("https://h.example");
  ASSERT_TRUE(origin.ok());
  EXPECT_EQ(ResolveReference(*origin, *ParseURL("next")).String(), "https://h.example/next");
}

// Names are sorted by their raw bytes, so "Sort" precedes "page", and "a b" precedes "a&" although
// "a%26" would sort before "a+b" once escaped. A name with no values writes nothing; one with an
// empty value writes "a=".
TEST(Query, EncodesLikeAFormSortedByName) {
  struct Case {
    const char* name;
    Query q;
    std::string want;
  } cases[] = {
      {"empty", {}, ""},
      {"sorted names", {{"size", {"50"}}, {"page", {"1"}}, {"Sort", {"x"}}}, "Sort=x&page=1&size=50"},
      {"repeated values keep order", {{"sort", {"name,desc", "price"}}}, "sort=name%2Cdesc&sort=price"},
      {"blanks become plus", {{"q", {"a b  c"}}}, "q=a+b++c"},
      {"empty value", {{"a", {""}}, {"b", {}}}, "a="},
      {"reserved characters", {{"k", {"a&b=c?d/e#f+g%h"}}}, "k=a%26b%3Dc%3Fd%2Fe%23f%2Bg%25h"},
      {"unreserved kept", {{"k", {"AZaz09-_.~"}}}, "k=AZaz09-_.~"},
      {"utf-8 bytes upper-case hex", {{"sym", {"\xe2\x82\xbf" "caf\xc3\xa9"}}}, "sym=%E2%82%BFcaf%C3%A9"},
      {"names escaped too, sorted unescaped", {{"a&", {"2"}}, {"a b", {"1"}}}, "a+b=1&a%26=2"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeQuery(c.q), c.want) << c.name;
}

TEST(Query, EscapeFunctions) {
  EXPECT_EQ(QueryEscape("a b/c"), "a+b%2Fc");
  EXPECT_EQ(QueryEscape(std::string("\0\xff", 2)), "%00%FF");
}

TEST(Headers, LookupIgnoresCaseAndTakesTheFirst) {
  Response r;
  r.headers = {{"Content-Type", "text/event-stream"}, {"mcp-session-id", "abc"}, {"MCP-SESSION-ID", "later"}};
  EXPECT_EQ(r.HeaderValue("content-type"), "text/event-stream");
  EXPECT_EQ(r.HeaderValue("Mcp-Session-Id"), "abc");
  // A missing header reads as an empty string, so this call cannot tell it from an empty one.
  EXPECT_EQ(r.HeaderValue("Location"), "");
  EXPECT_EQ(HeaderValue({{"X-Api-Key", "k"}}, "x-api-key"), "k");
}

// One above UINT64_MAX gives no value instead of wrapping to 0. With repeated headers the first
// one counts.
TEST(Headers, ContentLengthOnlyWhenPlainDecimal) {
  struct Case {
    std::vector<Header> headers;
    std::optional<uint64_t> want;
  } cases[] = {
      {{{"content-length", "1234"}}, 1234},
      {{{"Content-Length", "0"}}, 0},
      {{{"Content-Length", "18446744073709551615"}}, UINT64_MAX},
      {{}, std::nullopt},
      {{{"Content-Length", ""}}, std::nullopt},
      {{{"Content-Length", "12abc"}}, std::nullopt},
      {{{"Content-Length", " 12"}}, std::nullopt},
      {{{"Content-Length", "-1"}}, std::nullopt},
      {{{"Content-Length", "18446744073709551616"}}, std::nullopt},
      {{{"Content-Length", "7"}, {"Content-Length", "9"}}, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContentLength(c.headers), c.want) << (c.headers.empty() ? "(none)" : c.headers[0].value);
  }
}

// Once minutes or hours appear, the smaller units follow even when zero: 3600000 ms is "1h0m0s",
// and 65000 ms is 60 s + 5 s, "1m5s".
TEST(FormatDuration, ReadableUnits) {
  using std::chrono::milliseconds;
  EXPECT_EQ(FormatDuration(milliseconds(0)), "0s");
  EXPECT_EQ(FormatDuration(milliseconds(250)), "250ms");
  EXPECT_EQ(FormatDuration(milliseconds(30000)), "30s");
  EXPECT_EQ(FormatDuration(milliseconds(1500)), "1.5s");
  EXPECT_EQ(FormatDuration(milliseconds(65000)), "1m5s");
  EXPECT_EQ(FormatDuration(milliseconds(3600000)), "1h0m0s");
}

}  // namespace
}  // namespace tv::http
