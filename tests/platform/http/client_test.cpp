// Client::Do against in-process servers: redirects, policies, time limits,
// cancellation, and what is refused before anything is sent.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/strings.h"
#include "platform/http/http.h"
#include "platform/http/test_server.h"

namespace tv::http {
namespace {

using namespace std::chrono_literals;
using testing::SeenRequest;
using testing::TestServer;

// Drives Client::Do through redirects, time limits, cancellation and malformed requests, and
// checks both the result and what reached the server. Redirect tests with a server use Redirector,
// which reads status and target from the query, so RedirectPath can script a whole chain inside
// one URL; TestServer records a request before its handler answers, so Seen and Count show what
// was sent. ScriptedTransport replaces the network where the client's own decisions matter, and
// SlowServerTest supplies the delayed answers for limits and cancellation.
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// "?status=N&to=LOCATION" on any path answers N with that Location; "/loop"
// redirects to itself; anything else answers 200 with its target as body.
void Redirector(const httplib::Request& req, httplib::Response& res) {
  // The query is looked at before the path, so a redirect can start from whatever base path a test
  // needs, such as /a/b/start.
  if (req.has_param("status")) {
    res.status = std::stoi(req.get_param_value("status"));
    res.set_header("Location", req.get_param_value("to"));
    res.set_content("moved", "text/plain");
  } else if (req.path == "/loop") {
    res.status = 302;
    res.set_header("Location", "/loop");
  } else {
    // The echoed target includes the query, so the body alone tells where a chain ended, e.g.
    // "/root?k=v".
    res.set_content(req.target, "text/plain");
  }
}

// The target has to be escaped into a single "to" value; otherwise the "&" inside a nested
// RedirectPath would be read as a separator of the outer query.
std::string RedirectPath(int status, const std::string& to) {
  return "/redirect?" + EncodeQuery({{"status", {std::to_string(status)}}, {"to", {to}}});
}

TEST(ClientRedirect, MethodBodyAndHeadersPerStatus) {
  TestServer srv(Redirector);
  // 307 and 308 repeat the method and body. 301 and 302 turn a POST into a GET, 303 does so for
  // PATCH as well, and a HEAD stays a HEAD. want_body is also false where there was no body to
  // begin with.
  struct Case {
    int status;
    std::string method, body, want_method;
    bool want_body;
  } cases[] = {
      {307, "POST", "{\"a\":1}", "POST", true},
      {308, "PUT", "payload", "PUT", true},
      {307, "GET", "", "GET", false},
      {308, "DELETE", "", "DELETE", false},
      {301, "POST", "{\"a\":1}", "GET", false},
      {302, "POST", "{\"a\":1}", "GET", false},
      {303, "POST", "{\"a\":1}", "GET", false},
      {303, "PATCH", "x", "GET", false},
      {302, "HEAD", "", "HEAD", false},
  };
  Client client;
  for (const auto& c : cases) {
    std::string label = std::to_string(c.status) + " " + c.method;
    // The server is shared by the cases, so each one measures growth: two more requests, the
    // redirected one and the one that follows it.
    size_t before = srv.Count();
    Request req{c.method, srv.URL(RedirectPath(c.status, "/target?x=1")), {}, c.body};
    req.headers = {{"Accept", "application/json"}, {"X-Api-Key", "secret-key"}};
    if (!c.body.empty()) req.headers.push_back({"Content-Type", "application/json"});
    auto r = client.Do(Context(), req);
    ASSERT_TRUE(r.ok()) << label << ": " << r.error().Message();
    EXPECT_EQ(r->status, 200) << label;
    EXPECT_EQ(r->url, srv.URL("/target?x=1")) << label;
    auto seen = srv.Seen();
    ASSERT_EQ(seen.size(), before + 2) << label;
    const SeenRequest& hop = seen.back();
    EXPECT_EQ(hop.method, c.want_method) << label;
    EXPECT_EQ(hop.target, "/target?x=1") << label;
    EXPECT_EQ(hop.body, c.want_body ? c.body : "") << label;
    // Content-Type describes the body and has to go when the body is dropped, as in 302 POST to
    // GET; X-Api-Key and Accept are kept either way.
    EXPECT_EQ(hop.Has("Content-Type"), c.want_body && !c.body.empty()) << label;
    EXPECT_EQ(hop.Header("X-Api-Key"), "secret-key") << label;
    EXPECT_EQ(hop.Header("Accept"), "application/json") << label;
  }
}

TEST(ClientRedirect, LocationForms) {
  TestServer srv(Redirector);
  const std::string start = "/a/b/start";
  // Relative forms resolve against /a/b/, the start path without its last segment. "../up" drops b
  // and gives /a/up, and "./here/../there" collapses to /a/b/there, while the %20 in the query
  // must arrive still escaped.
  struct Case {
    std::string location, want_target;
  } cases[] = {
      {srv.URL("/a/abs"), "/a/abs"},
      {"//" + srv.Host() + "/a/scheme-relative", "/a/scheme-relative"},
      {"/root?k=v", "/root?k=v"},
      {"sibling", "/a/b/sibling"},
      {"../up", "/a/up"},
      {"./here/../there?q=a%20b", "/a/b/there?q=a%20b"},
  };
  Client client;
  for (const auto& c : cases) {
    // The redirect comes from /a/b/ so that relative forms have a base path.
    std::string url = srv.URL(start + "?" + EncodeQuery({{"status", {"302"}}, {"to", {c.location}}}));
    auto r = client.Do(Context(), {"GET", url, {}, {}});
    ASSERT_TRUE(r.ok()) << c.location << ": " << r.error().Message();
    EXPECT_EQ(r->status, 200) << c.location;
    EXPECT_EQ(r->body, c.want_target) << c.location;
    EXPECT_EQ(r->url, srv.URL(c.want_target)) << c.location;
  }
}

TEST(ClientRedirect, StopHandsBackTheRedirectResponse) {
  TestServer srv(Redirector);
  Client client;
  int calls = 0;
  // Stop is not a failure: Do succeeds and returns the 307 itself, with its own body and the URL
  // that was asked for.
  client.redirect = [&calls](const Request&, const std::vector<Request>&) -> Result<RedirectVerdict> {
    ++calls;
    return RedirectVerdict::Stop;
  };
  std::string url = srv.URL(RedirectPath(307, "/target"));
  auto r = client.Do(Context(), {"POST", url, {}, "body"});
  ASSERT_TRUE(r.ok()) << r.error().Message();
  EXPECT_EQ(r->status, 307);
  EXPECT_EQ(r->HeaderValue("location"), "/target");
  EXPECT_EQ(r->body, "moved");
  EXPECT_EQ(r->url, url);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(srv.Count(), 1u);
}

TEST(ClientRedirect, DefaultPolicyStopsAfterTenRequests) {
  TestServer srv(Redirector);
  // The first request counts towards the ten: nine redirects are followed, and the tenth 302
  // becomes the error instead of an eleventh request.
  auto r = Client{}.Do(Context(), {"GET", srv.URL("/loop"), {}, {}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Message(), "GET \"" + srv.URL("/loop") + "\": stopped after 10 redirects");
  EXPECT_EQ(srv.Count(), 10u);
}

TEST(ClientRedirect, PolicySeesEveryRequestMadeSoFar) {
  TestServer srv(Redirector);
  // Three hops: r3 -> r2 -> r1 -> /done.
  std::string r1 = RedirectPath(302, "/done");
  // Built from the inside out: each path carries the next one as its target, so r3, made last, is
  // requested first.
  std::string r2 = RedirectPath(302, r1);
  std::string r3 = RedirectPath(302, r2);
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;
  Client client;
  client.redirect = [&calls](const Request& next, const std::vector<Request>& via) -> Result<RedirectVerdict> {
    std::vector<std::string> urls;
    for (const auto& v : via) urls.push_back(v.url);
    calls.emplace_back(next.url, urls);
    return RedirectVerdict::Follow;
  };
  auto r = client.Do(Context(), {"GET", srv.URL(r3), {{"X-Api-Key", "k"}}, {}});
  ASSERT_TRUE(r.ok()) << r.error().Message();
  EXPECT_EQ(r->body, "/done");
  // Four requests are made but the policy runs once per redirect, so three times. The request
  // being decided on is passed as next and is not yet part of via.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].first, srv.URL(r2));
  EXPECT_EQ(calls[0].second, std::vector<std::string>({srv.URL(r3)}));
  EXPECT_EQ(calls[2].first, srv.URL("/done"));
  // via is ordered from oldest to newest, so via.front() is the request the caller made;
  // SameHostOnly depends on that.
  EXPECT_EQ(calls[2].second, std::vector<std::string>({srv.URL(r3), srv.URL(r2), srv.URL(r1)}));
  for (const auto& s : srv.Seen()) EXPECT_EQ(s.Header("X-Api-Key"), "k") << s.target;
}

TEST(ClientRedirect, PolicyErrorEndsTheCall) {
  TestServer srv(Redirector);
  Client client;
  client.redirect = [](const Request&, const std::vector<Request>&) -> Result<RedirectVerdict> {
    return NewError("refusing to follow");
  };
  auto r = client.Do(Context(), {"GET", srv.URL(RedirectPath(302, "/next")), {}, {}});
  ASSERT_FALSE(r.ok());
  // The error names the URL that would have been requested next, not the one that answered with
  // the redirect.
  EXPECT_EQ(r.error().Message(), "GET \"" + srv.URL("/next") + "\": refusing to follow");
  EXPECT_EQ(srv.Count(), 1u);
}

// The service clients stop redirects that leave the first request's host.
RedirectPolicy SameHostOnly() {
  return [](const Request& next, const std::vector<Request>& via) -> Result<RedirectVerdict> {
    auto a = ParseURL(next.url);
    // Compared with the first request and not with the preceding hop, so a chain is measured
    // against where it began.
    auto b = ParseURL(via.front().url);
    if (!a.ok() || !b.ok() || !EqualFoldASCII(a->host, b->host)) return RedirectVerdict::Stop;
    return RedirectVerdict::Follow;
  };
}

TEST(ClientRedirect, StoppedRedirectToAnotherServerSendsItNothing) {
  TestServer home(Redirector);
  TestServer other(Redirector);
  std::string url = home.URL(RedirectPath(307, other.URL("/steal")));
  Request req{"POST", url, {{"X-Api-Key", "secret-key"}, {"Content-Type", "application/json"}}, "{}"};

  Client guarded;
  guarded.redirect = SameHostOnly();
  auto r = guarded.Do(Context(), req);
  ASSERT_TRUE(r.ok()) << r.error().Message();
  EXPECT_EQ(r->status, 307);
  EXPECT_EQ(other.Count(), 0u);
  EXPECT_EQ(home.Count(), 1u);

  // Control: without the policy the other server is reached.
  auto followed = Client{}.Do(Context(), req);
  ASSERT_TRUE(followed.ok()) << followed.error().Message();
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(other.Count(), 1u);
}

TEST(ClientRedirect, CredentialHeadersStayWithTheFirstHost) {
  TestServer home(Redirector);
  TestServer other(Redirector);
  std::vector<Header> headers = {{"Authorization", "Bearer t"}, {"Cookie", "c=1"}, {"X-Api-Key", "k"}};

  auto same = Client{}.Do(Context(), {"GET", home.URL(RedirectPath(302, "/same")), headers, {}});
  ASSERT_TRUE(same.ok()) << same.error().Message();
  // Copied, because Seen returns a temporary vector that is gone at the end of the statement.
  const SeenRequest hop = home.Seen().back();
  EXPECT_EQ(hop.Header("Authorization"), "Bearer t");
  EXPECT_EQ(hop.Header("Cookie"), "c=1");

  auto away = Client{}.Do(Context(), {"GET", home.URL(RedirectPath(302, other.URL("/away"))), headers, {}});
  ASSERT_TRUE(away.ok()) << away.error().Message();
  ASSERT_EQ(other.Count(), 1u);
  const SeenRequest there = other.Seen().back();
  // A different port on the same address is enough for the client to drop Authorization and
  // Cookie. A custom header such as X-Api-Key is still passed on, so a caller whose key must stay
  // with one host needs a policy like SameHostOnly.
  EXPECT_FALSE(there.Has("Authorization"));
  EXPECT_FALSE(there.Has("Cookie"));
  EXPECT_EQ(there.Header("X-Api-Key"), "k");
}

// A transport that answers from a script, for the client's own logic.
class ScriptedTransport : public Transport {
 public:
  // Consumed from the front, one per request. When none is left RoundTrip returns an error, so an
  // unexpected extra request shows up as a failed call.
  std::vector<Response> answers;
  std::vector<std::chrono::milliseconds> timeouts;
  std::vector<Request> requests;

  Result<Response> RoundTrip(const Context&, const Request& req, std::chrono::milliseconds timeout) override {
    // Recorded before the script is consulted, so a request counts even if there is no answer for
    // it.
    requests.push_back(req);
    timeouts.push_back(timeout);
    if (answers.empty()) return NewError("script exhausted");
    Response r = answers.front();
    answers.erase(answers.begin());
    return r;
  }
  std::shared_ptr<Transport> Clone(const TransportOptions&) const override {
    // The clone takes a copy of the remaining script and the records; requests made through it do
    // not show in the original.
    return std::make_shared<ScriptedTransport>(*this);
  }
};

Response Answer(int status, std::vector<Header> headers = {}) {
  Response r;
  r.status = status;
  r.headers = std::move(headers);
  return r;
}

TEST(ClientRedirect, OddRedirectAnswers) {
  struct Case {
    const char* name;
    Response first;
    int want_status;  // 0: an error containing want_error
    std::string want_error;
    size_t want_requests;
  } cases[] = {
      {"3xx without Location is final", Answer(302), 302, "", 1},
      {"300 is not followed", Answer(300, {{"Location", "/x"}}), 300, "", 1},
      {"304 is not followed", Answer(304, {{"Location", "/x"}}), 304, "", 1},
      {"unparsable Location", Answer(302, {{"Location", "http://[::1/x"}}), 0, "redirect Location \"http://[::1/x\"", 1},
      {"unsupported scheme", Answer(302, {{"Location", "ftp://h/x"}}), 0, "GET \"ftp://h/x\": unsupported protocol scheme \"ftp\"", 1},
  };
  for (const auto& c : cases) {
    auto t = std::make_shared<ScriptedTransport>();
    // The second answer is there to expose a client that goes on when it should not: it would end
    // with 200 and two requests, where each case expects one.
    t->answers = {c.first, Answer(200)};
    Client client{t};
    auto r = client.Do(Context(), {"GET", "https://svc.example/start", {}, {}});
    if (c.want_status) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().Message();
      EXPECT_EQ(r->status, c.want_status) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_TRUE(Contains(r.error().Message(), c.want_error)) << c.name << ": " << r.error().Message();
    }
    EXPECT_EQ(t->requests.size(), c.want_requests) << c.name;
  }
}

TEST(ClientTimeout, EachHopGetsWhatIsLeftOfTheLimit) {
  auto t = std::make_shared<ScriptedTransport>();
  t->answers = {Answer(302, {{"Location", "/next"}}), Answer(200)};
  Client limited{t, 5000ms};
  ASSERT_TRUE(limited.Do(Context(), {"GET", "https://svc.example/", {}, {}}).ok());
  ASSERT_EQ(t->timeouts.size(), 2u);
  // A zero would be read as no limit, which is what the client without a limit passes down in the
  // second half of this test.
  EXPECT_GT(t->timeouts[0].count(), 0);
  EXPECT_LE(t->timeouts[0], 5000ms);
  // Equal is allowed, because scripted answers take so little time that both hops can fall within
  // the same millisecond.
  EXPECT_LE(t->timeouts[1], t->timeouts[0]);

  auto u = std::make_shared<ScriptedTransport>();
  u->answers = {Answer(200)};
  ASSERT_TRUE(Client{u}.Do(Context(), {"GET", "https://svc.example/", {}, {}}).ok());
  EXPECT_EQ(u->timeouts, std::vector<std::chrono::milliseconds>{0ms});
}

// "/slow?ms=N" answers after N ms; "/slow-redirect?ms=N" redirects after N ms
// to "/slow?ms=N".
class SlowServerTest : public ::testing::Test {
 protected:
  // The handler refers to srv_ while srv_ is still being constructed. That works because it runs
  // when a request arrives, and the tests send none before the fixture is complete.
  TestServer srv_{[this](const httplib::Request& req, httplib::Response& res) {
    srv_.Sleep(std::chrono::milliseconds(std::stoi(req.get_param_value("ms"))));
    if (req.path == "/slow-redirect") {
      res.status = 302;
      res.set_header("Location", "/slow?ms=" + req.get_param_value("ms"));
    } else {
      res.set_content("slow done", "text/plain");
    }
  }};
};

TEST_F(SlowServerTest, OverallLimitStopsASlowAnswer) {
  Client client{nullptr, 200ms};
  auto start = std::chrono::steady_clock::now();
  auto r = client.Do(Context(), {"GET", srv_.URL("/slow?ms=5000"), {}, {}});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(IsTimeout(r.error()));
  // The client's own limit and a context deadline are different errors, so a caller can tell which
  // of the two ran out.
  EXPECT_FALSE(IsDeadlineExceeded(r.error()));
  EXPECT_EQ(r.error().Message(), "GET \"" + srv_.URL("/slow?ms=5000") + "\": timed out after 200ms");
  // Far below the 5 s the server would take, so the transfer was cut short and not waited out.
  EXPECT_LT(took, 2s);
}

TEST_F(SlowServerTest, OverallLimitCoversEveryHop) {
  // Each hop takes 200 ms: under the limit alone, over it together.
  auto r = Client{nullptr, 300ms}.Do(Context(), {"GET", srv_.URL("/slow-redirect?ms=200"), {}, {}});
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(IsTimeout(r.error())) << r.error().Message();
  EXPECT_TRUE(Contains(r.error().Message(), "timed out after 300ms")) << r.error().Message();

  // The same chain, about 400 ms of waiting, completes under 3000 ms, so the failure above comes
  // from the limit and not from the redirect.
  auto ok = Client{nullptr, 3000ms}.Do(Context(), {"GET", srv_.URL("/slow-redirect?ms=200"), {}, {}});
  ASSERT_TRUE(ok.ok()) << ok.error().Message();
  EXPECT_EQ(ok->body, "slow done");
}

TEST_F(SlowServerTest, CancelFromAnotherThreadStopsTheTransfer) {
  auto [ctx, cancel] = Context().WithCancel();
  // An init-capture, because a structured binding could not be captured by name before C++20.
  std::thread canceller([cancel = cancel] {
    // Gives the request time to get under way, so that the cancellation meets a running transfer
    // and not the check made before sending.
    std::this_thread::sleep_for(150ms);
    cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto r = Client{}.Do(ctx, {"GET", srv_.URL("/slow?ms=5000"), {}, {}});
  auto took = std::chrono::steady_clock::now() - start;
  // Joined before the assertions: an ASSERT that returned while the thread was still joinable
  // would end the whole program in the thread's destructor.
  canceller.join();
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(IsContextCanceled(r.error()));
  EXPECT_FALSE(IsTimeout(r.error()));
  EXPECT_EQ(r.error().Message(), "GET \"" + srv_.URL("/slow?ms=5000") + "\": context canceled");
  EXPECT_LT(took, 2s);
}

TEST_F(SlowServerTest, ContextDeadlineStopsTheTransfer) {
  Context ctx = Context().WithTimeout(150ms);
  auto start = std::chrono::steady_clock::now();
  // Both limits are set, 150 ms on the context and 10 s on the client; the error has to name the
  // one that ran out first.
  auto r = Client{nullptr, 10s}.Do(ctx, {"GET", srv_.URL("/slow?ms=5000"), {}, {}});
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(IsDeadlineExceeded(r.error())) << r.error().Message();
  EXPECT_TRUE(Contains(r.error().Message(), "context deadline exceeded"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(ClientCancel, CheckedBeforeEveryHop) {
  TestServer srv(Redirector);
  auto [ctx, cancel] = Context().WithCancel();

  // Cancelled while deciding on a redirect: the next hop is never sent.
  Client client;
  // The policy cancels and still answers Follow, so the next hop can be held back only by a look
  // at the context after the policy has returned.
  client.redirect = [cancel = cancel](const Request&, const std::vector<Request>&) -> Result<RedirectVerdict> {
    cancel();
    return RedirectVerdict::Follow;
  };
  auto r = client.Do(ctx, {"GET", srv.URL(RedirectPath(302, "/next")), {}, {}});
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(IsContextCanceled(r.error()));
  EXPECT_EQ(srv.Count(), 1u);

  // Cancelled before the call: nothing is sent at all.
  auto again = Client{}.Do(ctx, {"GET", srv.URL("/x"), {}, {}});
  ASSERT_FALSE(again.ok());
  EXPECT_TRUE(IsContextCanceled(again.error()));
  EXPECT_EQ(srv.Count(), 1u);
}

TEST(ClientErrors, RefusedBeforeSending) {
  TestServer srv(Redirector);
  struct Case {
    const char* name;
    Request req;
    // The relative URL is reported for its empty scheme, although it lacks a host too. CR LF
    // within a header value would end that header line and begin another, so the value is refused
    // as a whole.
    std::string want;
  } cases[] = {
      {"unsupported scheme", {"GET", "ftp://" + srv.Host() + "/x", {}, {}}, "unsupported protocol scheme \"ftp\""},
      {"no host", {"GET", "http:///x", {}, {}}, "no Host in request URL"},
      {"relative URL", {"GET", "/only/a/path", {}, {}}, "unsupported protocol scheme \"\""},
      {"control character", {"GET", srv.URL("/a\tb"), {}, {}}, "invalid control character in URL"},
      {"header value with CRLF", {"GET", srv.URL("/x"), {{"X-Api-Key", "k\r\nX-Evil: 1"}}, {}},
       "invalid value for header \"X-Api-Key\""},
      {"header name with space", {"GET", srv.URL("/x"), {{"Bad Name", "v"}}, {}}, "invalid header name \"Bad Name\""},
      {"method with space", {"GE T", srv.URL("/x"), {}, {}}, "invalid method \"GE T\""},
  };
  for (const auto& c : cases) {
    auto r = Client{}.Do(Context(), c.req);
    ASSERT_FALSE(r.ok()) << c.name;
    // The error type separates a request that was malformed from one that failed on the way, which
    // would be a TransportError.
    EXPECT_NE(r.error().As<RequestError>(), nullptr) << c.name;
    EXPECT_TRUE(Contains(r.error().Message(), c.want)) << c.name << ": " << r.error().Message();
  }
  // Counted once for all cases: several of them name the address of this running server, so a
  // request that slipped through would have been recorded.
  EXPECT_EQ(srv.Count(), 0u);
}

}  // namespace
}  // namespace tv::http
