// The request routine against loopback servers: retries, statuses, headers,
// redirects, decoding and transport failures.
#include <gtest/gtest.h>

#include <thread>

#include "fake_transport.h"
#include "script_server.h"
#include "tervano/client.h"

namespace tv::tervano {
namespace {

using tvtest::ScriptServer;
using Clock = std::chrono::steady_clock;

// Answers the statuses in order (the last one repeats), body = the status.
ScriptServer::Script Statuses(std::vector<int> statuses) {
  // The script outlives this call and runs on the server's threads, so it holds its own copy of
  // the list. n is the zero-based request number that ScriptServer passes in.
  return [statuses](const httplib::Request&, httplib::Response& res, int n) {
    // Clamps the index to the last entry: with {500, 200}, request 0 gets 500, request 1 gets 200,
    // and request 5 gets min(5, 1) = 1, so 200 again. The list must hold at least one status,
    // because size() - 1 wraps around for an empty one.
    int s = statuses[std::min<size_t>(n, statuses.size() - 1)];
    res.status = s;
    res.set_content(R"({"status":)" + std::to_string(s) + "}", "application/json");
  };
}

// Decode target for the bodies that Statuses writes. Its zero default differs from the statuses
// sent, so a value of 200 shows that the decoder ran, and ran on the last answer.
struct StatusOnly {
  int status = 0;
  static constexpr auto JsonFields() { return std::make_tuple(json::F("status", &StatusOnly::status)); }
};

// Each case gets a server of its own, so the request count starts at zero. Time is checked only
// from below, since a busy machine can make a call slower but not its waits shorter.
TEST(DoRequestTest, RetriesAndStatuses) {
  struct Case {
    std::string name;
    std::vector<int> statuses;
    int attempts;
    int wantStatus;  // 0: success
    int wantExit;
    int wantRequests;
    // Least time for the whole call, all waits added up: one wait must take at least 200 ms, two
    // together at least 600 ms.
    std::chrono::milliseconds minWait;
  };
  using ms = std::chrono::milliseconds;
  // A one-entry list such as {503} relies on Statuses repeating its last entry. The {404, 200} row
  // would turn into a success if a retry were made, so it catches a retry by its outcome as well
  // as by the count.
  const Case cases[] = {
      {"503, 503, 200 succeeds after two waits", {503, 503, 200}, 3, 0, 0, 3, ms(600)},
      {"three 503 give the last answer", {503}, 3, 503, 4, 3, ms(600)},
      {"500 then 200", {500, 200}, 3, 0, 0, 2, ms(200)},
      {"429 with one attempt fails at once", {429}, 1, 429, 4, 1, ms(0)},
      {"401 is not retried", {401}, 3, 401, 3, 1, ms(0)},
      {"403 is not retried", {403}, 3, 403, 3, 1, ms(0)},
      {"404 is not retried", {404, 200}, 3, 404, 4, 1, ms(0)},
      {"other 2xx is success", {204}, 3, 0, 0, 1, ms(0)},
  };
  for (const auto& c : cases) {
    ScriptServer srv(Statuses(c.statuses));
    Client cl = NewClient(srv.url(), "key", "env", false);
    StatusOnly out;
    Client::Decoder decode;
    // The 204 row keeps the decoder empty, so its success rests on the status alone and no body
    // has to be parsed.
    if (c.wantStatus == 0 && c.statuses.back() != 204)
      decode = [&out](json::Reader& r) { return json::UnmarshalFrom(r, out); };
    // The clock starts once the server is up, so server start-up can't hide a wait that is too
    // short.
    auto start = Clock::now();
    Error err = cl.doRequest(Context(), {.endpoint = {"GET", "/api/v2/public/x"}, .decode = decode, .attempts = c.attempts});
    auto elapsed = Clock::now() - start;
    EXPECT_EQ(srv.count(), c.wantRequests) << c.name;
    EXPECT_GE(elapsed, c.minWait) << c.name;
    if (c.wantStatus == 0) {
      EXPECT_FALSE(err) << c.name << ": " << err.Message();
      if (decode) {
        EXPECT_EQ(out.status, 200) << c.name;
      }
      continue;
    }
    ASSERT_TRUE(err) << c.name;
    // As gives null when the error is of another kind. The assertion after it ends the test before
    // the fields are read through a null pointer.
    const APIError* api = err.As<APIError>();
    ASSERT_NE(api, nullptr) << c.name << ": " << err.Message();
    EXPECT_EQ(api->StatusCode, c.wantStatus) << c.name;
    EXPECT_EQ(api->Method, "GET");
    EXPECT_EQ(api->URL, srv.url() + "/api/v2/public/x");
    EXPECT_EQ(api->Body, R"({"status":)" + std::to_string(c.wantStatus) + "}") << c.name;
    // The table expects exit code 3 for 401 and 403, and 4 for the other statuses that end in
    // failure.
    EXPECT_EQ(ExitCodeOf(err), c.wantExit) << c.name;
  }
}

// With zero or negative attempts the call must end in a plain error with exit code 1, not in
// success and not in an APIError, because no answer was ever received.
TEST(DoRequestTest, NoAttemptsMeansNoRequest) {
  ScriptServer srv(Statuses({200}));
  Client cl = NewClient(srv.url(), "key", "env", false);
  for (int attempts : {0, -1}) {
    Error err = cl.doRequest(Context(), {.endpoint = {"GET", "/x"}, .attempts = attempts});
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "request failed after retries");
    EXPECT_EQ(ExitCodeOf(err), 1);
  }
  // Checked after both calls, so one count covers attempts 0 and -1.
  EXPECT_EQ(srv.count(), 0);
}

TEST(DoRequestTest, SendsOnlyItsOwnHeaders) {
  struct Case {
    std::string name;
    std::string key;
    bool body;
  };
  const Case cases[] = {{"key and body", "real-key", true}, {"no key, no body", "", false}};
  for (const auto& c : cases) {
    ScriptServer srv(Statuses({200}));
    Client cl = NewClient(srv.url(), c.key, "env", false);
    // The members are given as b, then a, yet the body is expected with a first: the encoded text
    // has its keys in sorted order, whatever order they were added in.
    RequestBody body(json::Object{{"b", 2}, {"a", "x y"}});
    // nullopt means that there is no body, which is different from an empty one: Content-Type must
    // then be left out as well.
    Error err = cl.doRequest(Context(), {.endpoint = {c.body ? "POST" : "GET", "/api/v2/public/x"},
                                            .body = c.body ? std::optional(body) : std::nullopt});
    ASSERT_FALSE(err) << err.Message();
    auto seen = srv.last();
    EXPECT_EQ(seen.header("Accept"), "application/json") << c.name;
    // Checked with has_header, because header() returns an empty string both for a missing header
    // and for an empty one. An HTTP library may add a User-Agent of its own, and that must not get
    // through.
    EXPECT_FALSE(seen.has_header("User-Agent")) << c.name;
    if (c.body) {
      EXPECT_EQ(seen.method, "POST");
      EXPECT_EQ(seen.header("Content-Type"), "application/json");
      EXPECT_EQ(seen.body, R"({"a":"x y","b":2})");
    } else {
      EXPECT_FALSE(seen.has_header("Content-Type")) << c.name;
      EXPECT_EQ(seen.body, "");
    }
    // An empty key leaves the header out altogether instead of sending it without a value.
    if (c.key.empty()) {
      EXPECT_FALSE(seen.has_header("X-Api-Key")) << c.name;
    } else {
      EXPECT_EQ(seen.header("X-Api-Key"), c.key) << c.name;
    }
  }
}

TEST(DoRequestTest, ErrorBodyKeptByteForByte) {
  // The body mixes CRLF, bytes that are not valid UTF-8 and a NUL. The NUL is added through the
  // count constructor, because a string built from a literal would end at it and the tail would be
  // lost.
  const std::string html =
      std::string("<html>\r\n<body>Bad \xff\xfe gateway</body>") + std::string(1, '\0') + "tail\n";
  ScriptServer srv([&html](const httplib::Request&, httplib::Response& res, int) {
    res.status = 404;
    res.set_content(html, "text/html");
  });
  Client cl = NewClient(srv.url(), "k", "env", false);
  Error err = cl.doRequest(Context(), {.endpoint = {"GET", "/x"}});
  const APIError* api = err.As<APIError>();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->Body, html);
  // The message holds the method, URL and status only; the body has to be read from the APIError.
  EXPECT_EQ(err.Message(), "Tervano API error: GET " + srv.url() + "/x returned 404");
}

// The server answers 200 each time, so the failure can only come from decoding. The count of one
// shows that a decode error does not start another attempt.
TEST(DoRequestTest, WrongShapeIsADecodeError) {
  struct Case {
    std::string name, body;
  };
  const Case cases[] = {
      {"object where a list is expected", R"({"name":"BTC"})"},
      {"number where a string is expected", R"([{"name":5}])"},
      {"not JSON", "<html>ok</html>"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    ScriptServer srv(tvtest::Always(200, c.body));
    Client cl = NewClient(srv.url(), "k", "env", false);
    std::vector<AssetInfo> out;
    Error err = cl.Fetch(Context(), {.endpoint = {"GET", "/x"}}, out);
    ASSERT_TRUE(err) << c.name;
    // rfind with position 0 looks only at the start, which makes it a prefix test. The text after
    // the prefix differs from case to case, so it is left open.
    EXPECT_EQ(err.Message().rfind("decode response: ", 0), 0u) << c.name << ": " << err.Message();
    EXPECT_EQ(ExitCodeOf(err), 1) << c.name;
    EXPECT_EQ(srv.count(), 1) << c.name;
  }
}

// Covers two kinds of leniency at once: the unknown member "extra" is skipped, and the text after
// the closing bracket is not an error.
TEST(DoRequestTest, FirstValueDecodedRestIgnored) {
  ScriptServer srv(tvtest::Always(200, R"([{"name":"BTC","friendlyName":"Bitcoin","extra":{"x":[1,2]}}] trailing)"));
  Client cl = NewClient(srv.url(), "k", "env", false);
  std::vector<AssetInfo> out;
  Error err = cl.Fetch(Context(), {.endpoint = {"GET", "/x"}}, out);
  ASSERT_FALSE(err) << err.Message();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Name, "BTC");
  EXPECT_EQ(out[0].FriendlyName, "Bitcoin");
}

// Large answers are decoded while they arrive; what comes out, and every
// failure, must be what decoding the whole body gives.
TEST(DoRequestTest, LargeAnswersDecodedAsTheyArrive) {
  // In the raw strings, \" stays as a backslash and a quote, so each friendly name holds JSON
  // escapes. They have to decode correctly even where a piece of the answer ends inside one.
  std::string list = "[";
  for (int i = 0; i < 20000; ++i) {
    if (i) list += ",";
    list += R"({"name":"S)" + std::to_string(i) + R"(","friendlyName":"Symbol \")" + std::to_string(i) +
            R"(\"","platforms":{"chain":"0x)" + std::string(30, 'a' + i % 26) + R"("}})";
  }
  list += "]";
  // Guards the premise of the test: a shorter list might no longer be handled as a large answer,
  // and the cases below would then pass without testing anything.
  ASSERT_GT(list.size(), 512u * 1024);
  std::vector<AssetInfo> want;
  ASSERT_FALSE(json::Unmarshal(list, want));
  std::string badShape = list;
  // The insertion point is simply the middle byte, not the start of an element. The expected
  // message is therefore taken from decoding the whole text below instead of being written by
  // hand.
  badShape.replace(badShape.size() / 2, 0, R"({"name":5},)");
  std::vector<AssetInfo> ignored;
  Error badShapeErr = json::Unmarshal(badShape, ignored);
  ASSERT_TRUE(badShapeErr);

  // Sends text in pieces, with or without a Content-Length.
  auto send = [](std::string text, bool chunked, size_t stopAt = std::string::npos) {
    // The provider is called after the handler has returned, so each lambda carries its own copy
    // of the text instead of a reference.
    return [text, chunked, stopAt](const httplib::Request&, httplib::Response& res, int) {
      auto piece = [text, chunked, stopAt](size_t offset, httplib::DataSink& sink) {
        if (offset >= stopAt) return false;  // drops the connection
        // Takes the smallest of the bytes left, 7777, and the distance to stopAt; 20000 bytes go
        // out as 7777, 7777 and 4446. The check above keeps stopAt - offset from wrapping below
        // zero.
        size_t n = std::min<size_t>({text.size() - offset, 7777, stopAt - offset});
        sink.write(text.data() + offset, n);
        // A chunked answer has no length, so done() has to mark its end. In the cut-off case the
        // offset stops at stopAt, done() is not reached, and the next call drops the connection.
        if (chunked && offset + n == text.size()) sink.done();
        return true;
      };
      if (chunked) {
        res.set_chunked_content_provider("application/json", [piece](size_t offset, httplib::DataSink& sink) {
          return piece(offset, sink);
        });
      } else {
        res.set_content_provider(text.size(), "application/json",
                                 [piece](size_t offset, size_t, httplib::DataSink& sink) { return piece(offset, sink); });
      }
    };
  };
  struct Case {
    std::string name;
    ScriptServer::Script script;
    std::string wantError;  // empty: decodes to want
  } cases[] = {
      {"with a Content-Length", send(list, false), ""},
      {"chunked", send(list, true), ""},
      {"after a redirect with a body of its own",
       [&](const httplib::Request& req, httplib::Response& res, int n) {
         // The first hop has a large JSON body too. If any of it reached the decoder, the result
         // would be an object instead of the list from /final.
         if (n == 0) {
           res.status = 302;
           res.set_header("Location", "/final");
           res.set_content(std::string(300 * 1024, ' ') + "{}", "application/json");
           return;
         }
         send(list, false)(req, res, n);
       },
       ""},
      {"followed by text that is not read", send(list + " " + std::string(2 << 20, 'x'), true), ""},
      {"wrong shape in the middle", send(badShape, false), "decode response: " + badShapeErr.Message()},
      {"cut off", send(list, true, list.size() / 2), "execute request: "},
  };
  for (const auto& c : cases) {
    ScriptServer srv(c.script);
    Client cl = NewClient(srv.url(), "k", "env", false);
    std::vector<AssetInfo> out;
    Error err = cl.Fetch(Context(), {.endpoint = {"GET", "/x"}}, out);
    if (c.wantError.empty()) {
      ASSERT_FALSE(err) << c.name << ": " << err.Message();
      ASSERT_EQ(out.size(), want.size()) << c.name;
      // ASSERT ends the test at the first difference; EXPECT could report up to three failures for
      // each of the 20000 entries.
      for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i].Name, want[i].Name) << c.name;
        ASSERT_EQ(out[i].FriendlyName, want[i].FriendlyName) << c.name;
        ASSERT_EQ(out[i].Platforms, want[i].Platforms) << c.name;
      }
    } else {
      ASSERT_TRUE(err) << c.name;
      // Only the prefix is compared: the whole message for the wrong shape, but just the opening
      // words for the cut-off case, whose cause comes from the transport.
      EXPECT_EQ(err.Message().substr(0, c.wantError.size()), c.wantError) << c.name;
    }
  }

  // A large error answer is not decoded; its start is kept for the error.
  std::string page(400 * 1024, 'e');
  ScriptServer srv(tvtest::Always(404, page));
  Client cl = NewClient(srv.url(), "k", "env", false);
  std::vector<AssetInfo> out;
  Error err = cl.Fetch(Context(), {.endpoint = {"GET", "/x"}}, out);
  const APIError* api = err.As<APIError>();
  ASSERT_NE(api, nullptr) << err.Message();
  EXPECT_EQ(api->Body, page.substr(0, http::kErrorBodyPrefix));
}

TEST(DoRequestTest, RefusedConnectionIsNotRetried) {
  // The inner block destroys the server before the client connects, which frees its port so that
  // the connection is refused.
  int port;
  {
    ScriptServer gone(Statuses({200}));
    port = gone.port();
  }
  Client cl = NewClient("http://127.0.0.1:" + std::to_string(port), "k", "env", false);
  Error err = cl.doRequest(Context(), {.endpoint = {"GET", "/x"}});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("execute request: ", 0), 0u) << err.Message();
  EXPECT_EQ(ExitCodeOf(err), 1);

  // Counted on a transport that fails every round trip.
  auto fake = std::make_shared<tvtest::FakeTransport>(
      [](const http::Request&) -> Result<http::Response> { return NewError("connection reset"); });
  // The host name does not have to resolve, because the fake transport answers in place of the
  // network.
  Client counted = NewClient("http://svc.test", "k", "env", false, tvtest::ClientOver(fake));
  err = counted.doRequest(Context(), {.endpoint = {"GET", "/x"}});
  ASSERT_TRUE(err);
  // One round trip shows that a transport failure is final, unlike the 503 answers in
  // RetriesAndStatuses.
  EXPECT_EQ(fake->count(), 1u);
  EXPECT_NE(err.Message().find("connection reset"), std::string::npos);
}

TEST(DoRequestTest, UnusableBaseURLFailsToBuild) {
  // The URL lacks a scheme. NewClient still returns a client, and the problem shows up only when
  // the first request is built.
  Client cl = NewClient("svc.test", "k", "env", false);
  Error err = cl.doRequest(Context(), {.endpoint = {"GET", "/x"}});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("build request: ", 0), 0u) << err.Message();
}

// The handler sleeps 500 ms and the second cancel comes after 100 ms, so it arrives while the
// client is waiting for the answer. The first context is cancelled before the call and must stop
// it before anything is sent.
TEST(DoRequestTest, CancelledContextStopsTheCall) {
  ScriptServer srv([](const httplib::Request&, httplib::Response& res, int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    res.set_content("{}", "application/json");
  });
  Client cl = NewClient(srv.url(), "k", "env", false);

  auto [before, cancelBefore] = Context().WithCancel();
  cancelBefore();
  Error err = cl.doRequest(before, {.endpoint = {"GET", "/x"}});
  ASSERT_TRUE(err);
  EXPECT_TRUE(IsContextCanceled(err)) << err.Message();
  EXPECT_EQ(err.Message().rfind("execute request: ", 0), 0u);
  EXPECT_EQ(srv.count(), 0);

  auto [during, cancelDuring] = Context().WithCancel();
  std::thread canceller([cancel = cancelDuring] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
  });
  err = cl.doRequest(during, {.endpoint = {"GET", "/x"}});
  // Joined before the assertions, since a failing ASSERT returns at once and destroying a thread
  // that is still joinable ends the whole program.
  canceller.join();
  ASSERT_TRUE(err);
  EXPECT_TRUE(IsContextCanceled(err)) << err.Message();
  EXPECT_EQ(err.As<APIError>(), nullptr);
}

// ---- redirects

TEST(RedirectTest, SameOriginPolicy) {
  // Target of the other-port case. Its count must still be zero at the end, which shows that the
  // request and its key did not leave the original origin.
  ScriptServer other(Statuses({200}));
  struct Case {
    std::string name;
    std::string baseHost;                        // host the client is given
    // A function instead of a string, because the server's port is known only after it has been
    // bound.
    std::function<std::string(int port)> location;  // where the first answer points
    int wantStatus;                              // final status seen by the caller; 200 = followed
  };
  const Case cases[] = {
      {"same host is followed", "127.0.0.1", [](int) { return std::string("/final"); }, 200},
      {"host differing in letter case is followed", "localhost",
       [](int p) { return "http://LOCALHOST:" + std::to_string(p) + "/final"; }, 200},
      {"other host (other port) is refused", "127.0.0.1",
       [&other](int) { return other.url() + "/final"; }, 302},
      {"other scheme is refused", "127.0.0.1",
       [](int p) { return "https://127.0.0.1:" + std::to_string(p) + "/final"; }, 302},
  };
  for (const auto& c : cases) {
    int port = 0;
    // The handler holds port by reference: it is 0 here and gets its value below, before the
    // client sends the first request.
    ScriptServer srv([&c, &port](const httplib::Request& req, httplib::Response& res, int) {
      if (req.path == "/final") {
        res.set_content(R"({"status":200})", "application/json");
        return;
      }
      res.status = 302;
      res.set_header("Location", c.location(port));
    });
    port = srv.port();
    Client cl = NewClient(srv.url(c.baseHost), "the-key", "env", false);
    StatusOnly out;
    Error err = cl.Fetch(Context(), {.endpoint = {"GET", "/start"}}, out);
    if (c.wantStatus == 200) {
      ASSERT_FALSE(err) << c.name << ": " << err.Message();
      EXPECT_EQ(srv.count(), 2) << c.name;
      EXPECT_EQ(srv.last().header("X-Api-Key"), "the-key") << c.name;
      continue;
    }
    ASSERT_TRUE(err) << c.name;
    const APIError* api = err.As<APIError>();
    ASSERT_NE(api, nullptr) << c.name << ": " << err.Message();
    EXPECT_EQ(api->StatusCode, 302) << c.name;
    // The error names the URL that was asked for, not the target that was refused.
    EXPECT_EQ(api->URL, srv.url(c.baseHost) + "/start") << c.name;
    EXPECT_EQ(ExitCodeOf(err), 4);
    EXPECT_EQ(srv.count(), 1) << c.name;
  }
  EXPECT_EQ(other.count(), 0);
}

TEST(RedirectTest, StopsBeforeTheEleventhRequest) {
  ScriptServer srv([](const httplib::Request& req, httplib::Response& res, int n) {
    res.status = 302;
    // Request n is sent on to /hop(n+1), so the chain has no end. Ten requests, n = 0 to 9, are
    // made; the last answer points to /hop10, which is not fetched, and its 302 becomes the error.
    res.set_header("Location", "/hop" + std::to_string(n + 1));
  });
  Client cl = NewClient(srv.url(), "k", "env", false);
  Error err = cl.doRequest(Context(), {.endpoint = {"GET", "/hop0"}});
  const APIError* api = err.As<APIError>();
  ASSERT_NE(api, nullptr) << err.Message();
  EXPECT_EQ(api->StatusCode, 302);
  EXPECT_EQ(srv.count(), 10);
}

// A 307 tells the client to repeat the same method and body, so the second request must again be a
// POST with the JSON and the key.
TEST(RedirectTest, PostRepeatedOn307) {
  ScriptServer srv([](const httplib::Request& req, httplib::Response& res, int) {
    if (req.path == "/moved") {
      res.status = 307;
      res.set_header("Location", "/here");
      return;
    }
    res.set_content(R"({"status":200})", "application/json");
  });
  Client cl = NewClient(srv.url(), "k", "env", false);
  RequestBody body(json::Object{{"q", 1}});
  Error err = cl.doRequest(Context(), {.endpoint = {"POST", "/moved"}, .body = body});
  ASSERT_FALSE(err) << err.Message();
  auto seen = srv.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, R"({"q":1})");
  EXPECT_EQ(seen[1].header("X-Api-Key"), "k");
}

TEST(RedirectTest, WrappedPolicyStillApplies) {
  auto fake = std::make_shared<tvtest::FakeTransport>([](const http::Request& req) -> Result<http::Response> {
    if (req.url.ends_with("/a")) {
      http::Response r = tvtest::JSONResponse(301, "");
      r.headers.push_back({"Location", "/b"});
      return r;
    }
    return tvtest::JSONResponse(200, "{}");
  });
  http::Client base = tvtest::ClientOver(fake);
  int asked = 0;
  // This policy belongs to the client that is passed in. /b has the same origin, so the
  // same-origin rule would let it through; the call ends with 301 only if this Stop is respected
  // too. Had the redirect been followed, /b would have answered 200.
  base.redirect = [&asked](const http::Request&, const std::vector<http::Request>&) -> Result<http::RedirectVerdict> {
    ++asked;
    return http::RedirectVerdict::Stop;
  };
  Client cl = NewClient("http://svc.test", "k", "env", false, base);
  Error err = cl.doRequest(Context(), {.endpoint = {"GET", "/a"}});
  ASSERT_NE(err.As<APIError>(), nullptr) << err.Message();
  EXPECT_EQ(err.As<APIError>()->StatusCode, 301);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(fake->count(), 1u);
}

}  // namespace
}  // namespace tv::tervano
