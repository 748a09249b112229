// The libcurl transport: what goes on the wire, what comes back, connection
// handling, and the lazy loading of libcurl.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/http/curl_api.h"
#include "platform/http/http.h"
#include "platform/http/test_server.h"

namespace tv::http {
namespace {

using testing::SeenRequest;
using testing::TestServer;

// Checks the transport behind DefaultTransport at several depths: TestServer shows parsed requests
// and client ports, RawServer shows the exact bytes of one request and answers with bytes chosen
// by the test, and RefusingPort gives an address where connecting fails. Some tests call RoundTrip
// directly to see the transport's own result; others go through Client::Do, which puts the method
// and URL in front of an error message. The tests at the end look at how libcurl is opened at run
// time, one of them from a child process.
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

void Echo(const httplib::Request& req, httplib::Response& res) {
  // Reports the body by its size, so that a body of 2 MiB is not sent back, e.g. "POST /m 17".
  res.set_content(req.method + " " + req.target + " " + std::to_string(req.body.size()), "text/plain");
}

// A port on 127.0.0.1 that refuses connections: bound but not listening,
// and held for the socket's lifetime so nobody else can take it.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still zero, which lets the system choose a free one; getsockname below
    // reads back which it was.
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~RefusingPort() { close(fd_); }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Accepts one connection on 127.0.0.1, keeps the raw request head and body,
// and answers with the given bytes: for checks below what a server library
// shows (exact header lines, interim responses, folded headers).
class RawServer {
 public:
  explicit RawServer(std::string answer) : answer_(std::move(answer)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The socket listens before the constructor returns, so a client may connect before the thread
    // reaches accept; the connection waits in the backlog.
    listen(fd_, 1);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    // Wakes the thread if it is still blocked in accept because no client came; otherwise the join
    // would hang. The descriptor is closed after the join, so its number cannot be reused while
    // Serve may still need it.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The request as received; call after the client's call returned.
  std::string Received() {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
  }

 private:
  void Serve() {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    std::string in;
    char buf[4096];
    // npos means the head is not complete and the total size is unknown. Once the blank line is
    // found, want becomes head, 4 bytes for the separator and the body; a Content-Length of 8 thus
    // asks for 8 bytes after the blank line. The loop is needed because recv may deliver the
    // request in pieces.
    size_t want = std::string::npos;
    while (want == std::string::npos || in.size() < want) {
      ssize_t n = recv(c, buf, sizeof buf, 0);
      // The peer closed or the read failed; whatever has arrived is still stored and answered.
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      size_t end = in.find("\r\n\r\n");
      if (want == std::string::npos && end != std::string::npos) {
        size_t length = 0;
        size_t cl = in.find("Content-Length: ");
        // 16 is the length of "Content-Length: ". The comparison with end keeps the same text
        // inside a body from being taken for the header, and without the header the body counts as
        // empty.
        if (cl != std::string::npos && cl < end) length = std::stoul(in.substr(cl + 16));
        want = end + 4 + length;
      }
    }
    {
      // Stored before the answer is sent, so the request is there by the time the client's call
      // returns.
      std::lock_guard<std::mutex> lock(mu_);
      received_ = in;
    }
    // With MSG_NOSIGNAL a client that has hung up causes an error return here and not a SIGPIPE,
    // which would end the test program.
    send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    shutdown(c, SHUT_RDWR);
    close(c);
  }

  std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::string received_;
};

TEST(CurlTransport, RequestHeadIsExactlyWhatWasAsked) {
  RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  // The empty value is a special case for libcurl: it takes "X-Empty:" as an order to leave the
  // header out, and wants "X-Empty;" to send one without a value.
  Request req{"GET", raw.URL("/raw?q=a+b"), {{"X-Api-Key", "k"}, {"X-Empty", ""}}, {}};
  auto r = DefaultTransport()->Clone({})->RoundTrip(Context(), req, std::chrono::seconds(5));
  ASSERT_TRUE(r.ok()) << r.error().Message();
  EXPECT_EQ(raw.Received(), "GET /raw?q=a+b HTTP/1.1\r\nHost: " + raw.URL("").substr(7) +
                                "\r\nX-Api-Key: k\r\nX-Empty:\r\n\r\n");
}

TEST(CurlTransport, PostHeadIsExactlyWhatWasAsked) {
  RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  Request req{"POST", raw.URL("/mcp"), {{"Content-Type", "application/json"}}, "{\"id\":1}"};
  // Keep-alive is off in these options, which is where the Connection: close line comes from.
  // Content-Length is 8, the size of {"id":1}.
  auto r = DefaultTransport()->Clone({false, true})->RoundTrip(Context(), req, std::chrono::seconds(5));
  ASSERT_TRUE(r.ok()) << r.error().Message();
  EXPECT_EQ(raw.Received(), "POST /mcp HTTP/1.1\r\nHost: " + raw.URL("").substr(7) +
                                "\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                "Content-Length: 8\r\n\r\n{\"id\":1}");
}

TEST(CurlTransport, KeepsOnlyTheFinalResponsesHeaders) {
  // Two responses arrive on one connection, and the headers of the 100 must be dropped when the
  // 201 begins. X-Folded continues on a line that starts with blanks and is joined to the first
  // with a single space.
  RawServer raw(
      "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n"
      "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nX-Folded: first\r\n  second\r\n"
      "X-Tight:v\r\nMcp-Session-Id:  s-1  \r\nConnection: close\r\n\r\nok");
  auto r = DefaultTransport()->Clone({})->RoundTrip(Context(), {"POST", raw.URL("/"), {}, "x"},
                                                    std::chrono::seconds(5));
  ASSERT_TRUE(r.ok()) << r.error().Message();
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, "ok");
  // HeaderValue gives an empty string for an absent header, which is how the dropped interim
  // header shows.
  EXPECT_EQ(r->HeaderValue("X-Interim"), "");
  EXPECT_EQ(r->HeaderValue("X-Folded"), "first second");
  EXPECT_EQ(r->HeaderValue("X-Tight"), "v");
  EXPECT_EQ(r->HeaderValue("mcp-session-id"), "s-1");
}

TEST(CurlTransport, SendsOnlyTheHeadersAskedFor) {
  TestServer srv(Echo);
  auto r = Client{}.Do(Context(), {"GET", srv.URL("/plain"), {}, {}});
  ASSERT_TRUE(r.ok()) << r.error().Message();
  const SeenRequest s = srv.Seen().back();
  // curl would add some of these by itself; the caller decides instead.
  for (const char* name : {"Content-Type", "Content-Length", "Accept", "User-Agent", "Expect", "Accept-Encoding",
                           "Transfer-Encoding", "Connection"}) {
    EXPECT_FALSE(s.Has(name)) << name << ": " << s.Header(name);
  }
  EXPECT_TRUE(s.Has("Host"));
}

TEST(CurlTransport, MethodsAndBodies) {
  TestServer srv(Echo);
  // Large enough that curl would by default announce the body with "Expect: 100-continue" and wait
  // for the server's reply. The 7 extra bytes make the size, 2097159, no multiple of a
  // power-of-two buffer.
  const std::string big(2 * 1024 * 1024 + 7, 'z');
  // An empty POST states a length of 0, while an empty DELETE has no length header at all, so
  // presence and value are checked separately. The length counts body bytes: {"jsonrpc":"2.0"} has
  // 17.
  struct Case {
    const char* name;
    std::string method, body, content_type;
    std::string want_length;  // "" = no Content-Length header
  } cases[] = {
      // Servers may answer 400 to a POST without a length, so an empty one says 0.
      {"empty POST", "POST", "", "", "0"},
      {"JSON POST", "POST", "{\"jsonrpc\":\"2.0\"}", "application/json", "17"},
      {"large POST has no Expect", "POST", big, "application/json", std::to_string(big.size())},
      {"PUT", "PUT", "put-body", "text/plain", "8"},
      {"PATCH", "PATCH", "p", "text/plain", "1"},
      {"DELETE with a body", "DELETE", "gone", "text/plain", "4"},
      {"DELETE without a body", "DELETE", "", "", ""},
      {"OPTIONS", "OPTIONS", "", "", ""},
      {"empty method is GET", "", "", "", ""},
  };
  Client client;
  for (const auto& c : cases) {
    Request req{c.method, srv.URL("/m"), {}, c.body};
    if (!c.content_type.empty()) req.headers.push_back({"Content-Type", c.content_type});
    auto r = client.Do(Context(), req);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().Message();
    std::string method = c.method.empty() ? "GET" : c.method;
    EXPECT_EQ(r->status, 200) << c.name;
    EXPECT_EQ(r->body, method + " /m " + std::to_string(c.body.size())) << c.name;
    const SeenRequest s = srv.Seen().back();
    EXPECT_EQ(s.method, method) << c.name;
    // A plain comparison, so that a mismatch does not print two strings of 2 MiB.
    EXPECT_TRUE(s.body == c.body) << c.name;
    EXPECT_EQ(s.Header("Content-Type"), c.content_type) << c.name;
    EXPECT_EQ(s.Has("Content-Length"), !c.want_length.empty()) << c.name;
    EXPECT_EQ(s.Header("Content-Length"), c.want_length) << c.name;
    EXPECT_FALSE(s.Has("Expect")) << c.name;
  }
}

TEST(CurlTransport, HeadGetsHeadersWithoutBody) {
  TestServer srv([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Total", "3");
    // The server announces these 7 bytes but does not send them in answer to a HEAD; a transport
    // that waited for them would stall.
    res.set_content("ignored", "text/plain");
  });
  auto r = Client{}.Do(Context(), {"HEAD", srv.URL("/h"), {}, {}});
  ASSERT_TRUE(r.ok()) << r.error().Message();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->HeaderValue("x-total"), "3");
  EXPECT_EQ(r->body, "");
  EXPECT_EQ(srv.Seen().back().method, "HEAD");
}

TEST(CurlTransport, RequestHeadersArriveAsGiven) {
  TestServer srv(Echo);
  std::vector<Header> headers = {{"Accept", "application/json, text/event-stream"},
                                 {"User-Agent", "tervano-cli/dev"},
                                 {"X-Api-Key", "k-123"},
                                 {"Mcp-Session-Id", "sess-9"}};
  auto r = Client{}.Do(Context(), {"POST", srv.URL("/mcp"), headers, "{}"});
  ASSERT_TRUE(r.ok()) << r.error().Message();
  const SeenRequest s = srv.Seen().back();
  for (const auto& h : headers) {
    EXPECT_TRUE(s.Has(h.name)) << h.name;
    EXPECT_EQ(s.Header(h.name), h.value) << h.name;
  }
  EXPECT_FALSE(s.Has("Content-Type"));  // a body without a type stays without one
}

TEST(CurlTransport, ResponsesOfEveryStatusComeBackWhole) {
  // The size is passed explicitly because a C string would end at the zero after "a". The body has
  // to come back byte for byte, including the zero, 0xff and the line end.
  const std::string binary("a\0b\xff\r\n", 6);
  TestServer srv([&binary](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.get_param_value("status"));
    res.set_header("Mcp-Session-Id", "abc-123");
    res.set_header("X-Multi", "one");
    res.headers.emplace("X-Multi", "two");
    // A 204 has no body, so neither content nor Content-Type is expected for it below.
    if (res.status != 204) res.set_content(binary, "application/octet-stream");
  });
  Client client;
  for (int status : {200, 201, 204, 400, 401, 404, 429, 500, 503}) {
    std::string url = srv.URL("/s?status=" + std::to_string(status));
    auto r = client.Do(Context(), {"GET", url, {}, {}});
    // Even 404 or 503 is a successful call: the server did answer, and judging the status is left
    // to the caller.
    ASSERT_TRUE(r.ok()) << status << ": " << r.error().Message();
    EXPECT_EQ(r->status, status);
    EXPECT_EQ(r->url, url);
    EXPECT_EQ(r->HeaderValue("mcp-session-id"), "abc-123") << status;
    EXPECT_EQ(r->HeaderValue("CONTENT-TYPE"), status == 204 ? "" : "application/octet-stream") << status;
    int multi = 0;
    // Each match adds 1. Repeated headers must be kept as separate entries and not merged or
    // overwritten.
    for (const auto& h : r->headers) multi += h.name == "X-Multi";
    EXPECT_EQ(multi, 2) << status;
    EXPECT_TRUE(r->body == (status == 204 ? std::string() : binary)) << status;
  }
}

TEST(CurlTransport, RefusedConnectionIsATransportError) {
  RefusingPort port;
  auto r = Client{}.Do(Context(), {"GET", port.URL(), {}, {}});
  ASSERT_FALSE(r.ok());
  const auto* te = r.error().As<TransportError>();
  ASSERT_NE(te, nullptr) << r.error().Message();
  // The error keeps libcurl's own result code next to the message, so a cause can be told without
  // reading text.
  EXPECT_EQ(te->code(), CURLE_COULDNT_CONNECT);
  EXPECT_FALSE(IsTimeout(r.error()));
  EXPECT_FALSE(IsContextCanceled(r.error()));
  EXPECT_TRUE(Contains(r.error().Message(), "GET \"" + port.URL() + "\": ")) << r.error().Message();
  // Matches "Connect" as well as "connect", so the test does not hang on libcurl's exact wording.
  EXPECT_TRUE(Contains(r.error().Message(), "onnect")) << r.error().Message();
}

TEST(CurlTransport, TimeoutOfTheTransportItself) {
  // The handler needs the server it runs in, which does not exist yet when the lambda is made. The
  // pointer is filled in after construction and before the first request.
  TestServer* self = nullptr;
  TestServer srv([&self](const httplib::Request&, httplib::Response& res) {
    self->Sleep(std::chrono::seconds(5));
    res.set_content("late", "text/plain");
  });
  self = &srv;
  auto t = DefaultTransport()->Clone({});
  auto r = t->RoundTrip(Context(), {"GET", srv.URL("/"), {}, {}}, std::chrono::milliseconds(150));
  ASSERT_FALSE(r.ok());
  ASSERT_NE(r.error().As<TimeoutError>(), nullptr) << r.error().Message();
  // RoundTrip gives the bare message; the method and URL seen in the client tests are added by
  // Client::Do.
  EXPECT_EQ(r.error().Message(), "timed out after 150ms");
}

// Remote ports of the requests seen, to tell connections apart.
std::vector<int> Ports(const TestServer& srv) {
  std::vector<int> out;
  // Requests on one TCP connection share the client's port, while a new connection made beside or
  // soon after it gets another.
  for (const auto& s : srv.Seen()) out.push_back(s.remote_port);
  return out;
}

TEST(CurlTransport, KeepAliveReusesTheConnection) {
  TestServer srv(Echo);
  Client client{DefaultTransport()->Clone({})};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.Do(Context(), {"GET", srv.URL("/k"), {}, {}}).ok());
  auto ports = Ports(srv);
  EXPECT_EQ(ports[0], ports[1]);
  EXPECT_EQ(ports[1], ports[2]);

  // Closing idle connections forces a new one.
  client.transport->CloseIdleConnections();
  ASSERT_TRUE(client.Do(Context(), {"GET", srv.URL("/k"), {}, {}}).ok());
  EXPECT_NE(Ports(srv)[3], ports[2]);
}

TEST(CurlTransport, ClonesWithOtherOptions) {
  TestServer srv(Echo);
  auto base = DefaultTransport();
  // The first option is keep-alive and the second asks for HTTP/1.1, so {false, true} sets both
  // deviations at once.
  auto no_keep_alive = base->Clone({false, false});
  auto h1 = base->Clone({true, true});
  auto both = base->Clone({false, true});
  for (const auto& t : {base, no_keep_alive, h1, both}) EXPECT_TRUE(IsDefaultTransportKind(*t));

  Client client{no_keep_alive};
  for (int i = 0; i < 2; ++i) {
    auto r = client.Do(Context(), {"POST", srv.URL("/once"), {}, "x"});
    ASSERT_TRUE(r.ok()) << r.error().Message();
  }
  auto seen = srv.Seen();
  ASSERT_EQ(seen.size(), 2u);
  // Without keep-alive the second request opens its own connection and so comes from another port.
  EXPECT_NE(seen[0].remote_port, seen[1].remote_port);
  EXPECT_EQ(seen[0].Header("Connection"), "close");

  for (const auto& t : {h1, both}) {
    auto r = Client{t}.Do(Context(), {"GET", srv.URL("/h1"), {}, {}});
    ASSERT_TRUE(r.ok()) << r.error().Message();
    EXPECT_EQ(srv.Seen().back().version, "HTTP/1.1");
  }
}

TEST(CurlTransport, SubstituteIsNotTheDefaultKind) {
  class Fake : public Transport {
   public:
    Result<Response> RoundTrip(const Context&, const Request&, std::chrono::milliseconds) override {
      Response r;
      r.status = 299;
      return r;
    }
    std::shared_ptr<Transport> Clone(const TransportOptions&) const override { return std::make_shared<Fake>(); }
  };
  auto fake = std::make_shared<Fake>();
  EXPECT_FALSE(IsDefaultTransportKind(*fake));
  // Names under .invalid are reserved and do not resolve, so a status of 299 can come from Fake
  // alone.
  auto r = Client{fake}.Do(Context(), {"GET", "https://unreachable.invalid/x", {}, {}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, 299);
}

TEST(CurlTransport, ConcurrentCallsThroughOneClient) {
  TestServer srv(Echo);
  Client client{DefaultTransport()->Clone({})};
  constexpr int kThreads = 4, kEach = 15;
  // One list per thread, so failures are recorded without a lock and reported by the main thread
  // after the joins.
  std::vector<std::string> failures[kThreads];
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Every call has its own path, so a response handed to the wrong call shows in the body:
        // "/t2/7" must give "GET /t2/7 0".
        std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
        auto r = client.Do(Context(), {"GET", srv.URL(path), {}, {}});
        if (!r.ok()) {
          failures[t].push_back(r.error().Message());
        } else if (r->body != "GET " + path + " 0") {
          failures[t].push_back(path + " got " + r->body);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << failures[t].front();
  // 4 threads with 15 calls each make 60 requests; a lost or repeated one would change the count.
  EXPECT_EQ(srv.Count(), static_cast<size_t>(kThreads * kEach));
}

TEST(CurlLoader, ReportsAMissingLibrary) {
  auto r = internal::LoadCurl("libtv-no-such-curl.so.4");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().As<LibraryError>(), nullptr);
  // rfind with position 0 can match only at the very start, which makes this a prefix test; the
  // system's text may go on after it.
  EXPECT_EQ(r.error().Message().rfind("load libcurl: libtv-no-such-curl.so.4: cannot open shared object file", 0), 0u)
      << r.error().Message();

  // A library that is not libcurl at all.
  auto wrong = internal::LoadCurl("libm.so.6");
  ASSERT_FALSE(wrong.ok());
  // The math library opens without trouble, so this failure has to come from looking up the
  // symbols.
  EXPECT_TRUE(Contains(wrong.error().Message(), "undefined symbol: curl_global_init")) << wrong.error().Message();
}

bool CurlIsLoaded() {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking does not
  // load it. A handle obtained this way still adds a reference, hence the dlclose.
  void* h = dlopen("libcurl.so.4", RTLD_NOLOAD | RTLD_LAZY);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST(CurlLoader, LoadedOnlyByTheFirstRequest) {
  // Runs in a freshly started copy of this program, so earlier tests cannot
  // have loaded libcurl already.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code names the step that went wrong: 2 for libcurl present at start, 3 for loaded by
  // creating a client or parsing a URL, 4 for a request without the expected error, 5 for libcurl
  // absent even after the request. The refused port gives a request that needs libcurl but no
  // server thread.
  EXPECT_EXIT(
      {
        if (CurlIsLoaded()) _exit(2);  // linked, or loaded at start-up
        Client client{DefaultTransport()};
        (void)ParseURL("http://127.0.0.1/");
        if (CurlIsLoaded()) _exit(3);  // creating things must not load it
        RefusingPort port;
        auto r = client.Do(Context(), {"GET", port.URL(), {}, {}});
        if (r.ok() || !r.error().As<TransportError>()) _exit(4);
        _exit(CurlIsLoaded() ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tv::http
