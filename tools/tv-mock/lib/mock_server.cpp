/*
 * Runs the HTTP server that answers the REST endpoints and the MCP path from one generated Market.
 * Start builds the market, registers catch-all handlers, binds, and hands the accept loop to a
 * background thread; Stop ends the loop and joins that thread. A request goes through Serve to
 * Answer, which reads the body, finds the route, checks the key and calls the endpoint function.
 * Answers of 1 MiB or more are kept in a single mutex-guarded slot and streamed from there, while
 * smaller ones travel in the Reply. Handlers point into Impl, so it has to outlive the serving
 * thread.
 */
#include "tv-mock/lib/mock_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "tv-mock/lib/endpoints.h"
#include "tv-mock/lib/market.h"
#include "tv-mock/lib/protocol.h"

namespace tv::mock {

namespace {

constexpr std::string_view kPrefix = "/api/v2/public";
constexpr std::string_view kMCPPath = "/mcp";
// 64 MiB, that is 67,108,864 bytes. It bounds both the library's payload check and the read loop
// in Answer, so change it here for both.
constexpr size_t kMaxBody = 64 << 20;

// One endpoint: a row matches when both the pattern and the method fit.
struct Route {
  std::string_view method;
  std::string_view path;  // below kPrefix; "{id}" matches one segment
  HandlerFn fn;
};

// Rows sharing a path with different methods would each add to the Allow header, in table order.
// If two rows matched the same method and path, the later one would win, because Answer scans the
// whole table.
const Route kRoutes[] = {
    {"GET", "/symbols", HandleSymbols},
    {"GET", "/intervals", HandleIntervals},
    {"GET", "/available-permits", HandleAvailablePermits},
    {"GET", "/monthly-available-permits", HandleMonthlyAvailablePermits},
    {"GET", "/all-available-permits", HandleAllAvailablePermits},
    {"GET", "/screener-data/value-types", HandleValueTypes},
    {"POST", "/screener-data/search-requests", HandleScreenerSearch},
    {"POST", "/screener-data/preset-filter", HandlePresetFilter},
    {"POST", "/patterns-data/search-requests", HandlePatternsSearch},
    {"GET", "/signals-feed/signal-keys", HandleSignalKeys},
    {"POST", "/signals-feed/search-requests", HandleSignalsSearch},
    {"POST", "/news-summary/search-requests", HandleNewsSearch},
    {"POST", "/news-summary/find-summary", HandleNewsFind},
    {"POST", "/ohlcv/snapshot-requests", HandleOhlcvSnapshot},
    {"POST", "/ohlcv/history-requests", HandleOhlcvHistory},
    {"GET", "/analytics/types", HandleAnalyticsTypes},
    {"POST", "/analytics/search-requests", HandleAnalyticsSearch},
    {"GET", "/technical-analysis/data", HandleTechnicalAnalysis},
    {"GET", "/ai-trade-setup/search-requests", HandleSetupsSearch},
    {"GET", "/ai-trade-setup/{id}/report", HandleSetupReport},
    {"GET", "/ai-trade-setup/generate", HandleSetupGenerate},
};

// Splits at each slash and keeps empty pieces, so "/symbols" gives "" and "symbols", and
// "/symbols/" gives a third, empty piece. The pieces are views into path, which has to outlive
// them.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  // The bound includes path.size() so that a trailing slash, or an empty path, still yields its
  // final empty segment.
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    out.push_back(path.substr(pos, next - pos));
    pos = next + 1;
  }
  return out;
}

// Compares segment by segment after removing kPrefix. The pattern's empty first segment forces a
// slash right after the prefix: "/api/v2/publicX/symbols" leaves "X" where "" is wanted and fails.
// args is written only on a full match.
bool MatchPath(std::string_view pattern, std::string_view path, std::vector<std::string>& args) {
  if (path.substr(0, kPrefix.size()) != kPrefix) return false;
  auto want = Segments(pattern);
  auto got = Segments(path.substr(kPrefix.size()));
  if (want.size() != got.size()) return false;
  std::vector<std::string> found;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].size() > 2 && want[i].front() == '{' && want[i].back() == '}') {
      // A placeholder needs some text, so "/ai-trade-setup//report" does not match.
      if (got[i].empty()) return false;
      found.emplace_back(got[i]);
    } else if (want[i] != got[i]) {
      return false;
    }
  }
  args = std::move(found);
  return true;
}

// Gives the error code for failures the library reports by status alone; for example 503 becomes
// internal_error and 418 becomes error.
std::string_view StatusCode(int status) {
  switch (status) {
    case 400: return "bad_request";
    case 401: return "unauthorized";
    case 404: return "not_found";
    case 405: return "method_not_allowed";
    case 413: return "payload_too_large";
    case 414: return "uri_too_long";
    default: return status >= 500 ? "internal_error" : "error";
  }
}

}  // namespace

// Holds everything the handlers and the serving thread share. The market, sessions and counters
// last as long as the Server, while http is replaced by each Start that gets that far.
class Server::Impl {
 public:
  explicit Impl(Options o) : opt(std::move(o)) {}

  Options opt;
  std::unique_ptr<Market> market;
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  // Set by the serving thread when its loop returns, so Start can tell a failed start from one
  // still under way.
  std::atomic<bool> listen_done{false};
  std::atomic<size_t> requests{0};
  MCPSessions mcp_sessions;
  std::atomic<uint64_t> mcp_answered{0};
  int port = 0;

  // Turns the result of Answer into the library's response. The content comes either from cached
  // or from reply.body, and a standard exception becomes a 500 reply.
  void Serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
    requests.fetch_add(1, std::memory_order_relaxed);
    Reply reply;
    std::shared_ptr<const std::string> cached;
    try {
      reply = Answer(req, reader, cached);
    } catch (const std::exception& e) {
      reply = ErrorReply(500, "internal_error", e.what(), req.path);
    }
    res.status = reply.status;
    // Remembers whether the reply brought its own content type, so that the JSON default is added
    // only when it did not.
    bool typed = false;
    for (auto& [k, v] : reply.headers) {
      typed = typed || k == "Content-Type";
      res.set_header(k, v);
    }
    if (cached) {
      // Sent from the kept copy in large slices: copying a large answer
      // for every request would be part of what a benchmark measures.
      res.set_content_provider(cached->size(), typed ? res.get_header_value("Content-Type") : "application/json",
                               [cached](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // The library calls again with a higher offset until the full
                                 // size is sent: 2.5 MiB leaves as 1, 1 and 0.5 MiB. The captured
                                 // shared pointer keeps the text alive even if Remember replaces
                                 // the slot meanwhile.
                                 return sink.write(cached->data() + offset, std::min(length, kSlice));
                               });
    } else if (!reply.body.empty()) {
      res.body = std::move(reply.body);
      if (!typed) res.set_header("Content-Type", "application/json");
    }
  }

  // The same key rule for REST and MCP; false with the 401 in `refused`.
  bool KeyAccepted(const httplib::Request& req, Reply& refused) const {
    // A missing header and a wrong value are told apart by message only; a header that is present
    // but empty counts as a wrong value unless the configured key is empty too.
    if (!req.has_header("X-Api-Key")) {
      refused = ErrorReply(401, "unauthorized", "missing X-Api-Key header", req.path);
      return false;
    }
    if (req.get_header_value("X-Api-Key") != opt.api_key) {
      refused = ErrorReply(401, "unauthorized", "invalid API key", req.path);
      return false;
    }
    return true;
  }

  // The order of steps decides which error wins. Routing precedes the key check for REST, so an
  // unknown path gets 404 even without a key, and OPTIONS needs none. A large answer comes back
  // through cached with an empty reply body.
  Reply Answer(const httplib::Request& req, const httplib::ContentReader* reader,
               std::shared_ptr<const std::string>& cached) {
    Call call;
    call.method = req.method;
    call.path = req.path;
    // Read the whole body first, whatever the answer, so the connection stays
    // usable. A request with neither Content-Length nor chunked encoding has
    // no body (the library would otherwise wait for the peer to close).
    const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
    if (reader && (req.has_header("Content-Length") || chunked)) {
      // Returning false stops the read. A body of exactly kMaxBody bytes passes; one byte more
      // ends it.
      bool ok = (*reader)([&](const char* data, size_t n) {
        call.body.append(data, n);
        return call.body.size() <= kMaxBody;
      });
      // A failed read that delivered no bytes goes on with an empty body, which ReadBody takes as
      // an empty object.
      if (!ok && !call.body.empty()) return ErrorReply(400, "bad_request", "could not read the request body", req.path);
    }

    if (req.path == kMCPPath) {
      if (Reply r; !KeyAccepted(req, r)) return r;
      for (const auto& [k, v] : req.params) call.query.emplace(k, v);
      // MCPRequest holds views of these strings, so they need names that live until HandleMCP
      // returns.
      std::string accept = req.get_header_value("Accept"), session = req.get_header_value("Mcp-Session-Id");
      return HandleMCP(*market, mcp_sessions, opt.mcp_answers, mcp_answered, MCPRequest{call, accept, session});
    }

    const Route* route = nullptr;
    // Collects the methods of the rows whose path matches. Empty afterwards means no such path,
    // hence 404; filled without a route means the wrong method, hence 405 or the OPTIONS answer.
    std::string allow;
    // HEAD is routed like GET, while call.method keeps the original word and so gives HEAD its own
    // cache key.
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    for (const auto& r : kRoutes) {
      std::vector<std::string> args;
      if (!MatchPath(r.path, req.path, args)) continue;
      if (!allow.empty()) allow += ", ";
      allow += r.method;
      if (r.method == method) {
        route = &r;
        call.path_args = std::move(args);
      }
    }
    if (allow.empty()) return ErrorReply(404, "not_found", "no endpoint at " + req.path, req.path);
    if (!route) {
      // For "/api/v2/public/symbols" this answers 204 with Allow set to "GET, OPTIONS".
      if (method == "OPTIONS") {
        Reply r;
        r.status = 204;
        r.headers.emplace_back("Allow", allow + ", OPTIONS");
        return r;
      }
      Reply r = ErrorReply(405, "method_not_allowed", method + " is not allowed on " + req.path + "; use " + allow, req.path);
      r.headers.emplace_back("Allow", allow);
      return r;
    }

    if (Reply r; !KeyAccepted(req, r)) return r;

    // The parameters have to be copied before CacheKey runs, or requests with different queries
    // would share a kept answer.
    for (const auto& [k, v] : req.params) call.query.emplace(k, v);
    Reply reply;
    std::string key = CacheKey(call);
    if ((cached = Cached(key))) return reply;
    // On an error a fresh reply is returned, so anything the endpoint had already written to
    // reply.body is dropped. A RequestError brings its own status and code; other errors become
    // 500.
    if (Error e = route->fn(*market, call, reply.body)) {
      if (const auto* re = e.As<RequestError>()) return ErrorReply(re->status(), re->code(), re->Message(), req.path);
      return ErrorReply(500, "internal_error", e.Message(), req.path);
    }
    // From 1,048,576 bytes up the text is moved, not copied, into the shared slot; one byte less
    // and it stays in the reply.
    if (reply.body.size() >= kCacheFrom) {
      cached = std::make_shared<const std::string>(std::move(reply.body));
      reply.body.clear();
      Remember(std::move(key), cached);
    }
    return reply;
  }

  // Answers are deterministic, so the latest large one is kept: a benchmark
  // asking for the same 100,000 candles again then measures the client, not
  // the making of the data.
  static constexpr size_t kCacheFrom = 1 << 20;
  static constexpr size_t kSlice = 1 << 20;
  // Guards cache_key and cache_body, which have to change together.
  std::mutex cache_mu;
  std::string cache_key;
  std::shared_ptr<const std::string> cache_body;

  // Joins everything an endpoint reads from the call: method, path, one line per parameter, a
  // blank line, then the body. Path arguments need no entry because the path contains them.
  static std::string CacheKey(const Call& call) {
    std::string key = call.method + " " + call.path;
    for (const auto& [k, v] : call.query) key += "\n" + k + "=" + v;
    return key + "\n\n" + call.body;
  }
  // Hands out a shared pointer, so the caller can go on using the text after the lock is released.
  std::shared_ptr<const std::string> Cached(const std::string& key) {
    std::lock_guard<std::mutex> lock(cache_mu);
    if (!cache_body || key != cache_key) return nullptr;
    return cache_body;
  }
  // There is one slot: a new large answer replaces the previous one, whatever its key.
  void Remember(std::string key, std::shared_ptr<const std::string> body) {
    std::lock_guard<std::mutex> lock(cache_mu);
    cache_key = std::move(key);
    cache_body = std::move(body);
  }

  // Every pattern is a catch-all because Answer does the routing, including its 404 and 405
  // replies.
  void Register() {
    auto plain = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res, nullptr); };
    auto with_body = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
      Serve(req, res, &reader);
    };
    http->Get(".*", plain);
    http->Options(".*", plain);
    http->Post(".*", plain);
    // The reader form passes the body on unread, so Answer can read it under its own limit; the
    // plain form gives Serve a null reader.
    http->Post(".*", with_body);
    http->Put(".*", plain);
    http->Put(".*", with_body);
    http->Patch(".*", plain);
    http->Patch(".*", with_body);
    http->Delete(".*", plain);
    http->Delete(".*", with_body);
    http->set_payload_max_length(kMaxBody);
    // The library's default adds SO_REUSEPORT, which lets a second server
    // share a busy port silently; a port in use must fail to bind instead.
    http->set_socket_options([](socket_t sock) {
      // Address reuse lets the port be bound again soon after a stop, while old connections are
      // still winding down.
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Errors the library answers itself (a malformed request line, a body
    // too large) get a JSON body like every other error.
    http->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
      // The library also calls this for error statuses set by Serve; a body already there is the
      // detailed one and stays.
      if (!res.body.empty()) return;
      res.set_content(ErrorBody(res.status, StatusCode(res.status), "the request could not be handled", req.path),
                      "application/json");
    });
    // Serve catches std::exception around Answer, so this is for what escapes it, such as a thrown
    // value of another type.
    http->set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
      res.status = 500;
      res.set_content(ErrorBody(500, "internal_error", "unexpected failure", req.path), "application/json");
    });
    if (!opt.quiet) {
      http->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::string target = req.path;
        if (!req.params.empty()) {
          char sep = '?';
          for (const auto& [k, v] : req.params) {
            target += sep + k + "=" + v;
            sep = '&';
          }
        }
        std::fprintf(stderr, "%s %s -> %d (%zu bytes)\n", req.method.c_str(), target.c_str(), res.status,
                     res.body.size());
      });
    }
  }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Stopping first matters: destroying a thread that is still joinable would terminate the program.
Server::~Server() { Stop(); }

// May be called again after Stop. The market is kept, so a restart serves the same data, while the
// HTTP server is made anew and starts with no handlers.
Error Server::Start() {
  Impl& s = *impl_;
  if (s.thread.joinable()) return NewError("mock server already running");
  const std::string where = s.opt.host + ":" + std::to_string(s.opt.port);
  try {
    if (!s.market) s.market = std::make_unique<Market>(s.opt.symbol_count, s.opt.hostile, s.opt.signal_count);
    s.http = std::make_unique<httplib::Server>();
    // Headers and body leave in separate writes; without this, each answer
    // on a reused connection waits for the client's delayed acknowledgement.
    s.http->set_tcp_nodelay(true);
    // Comes before binding because the library applies the socket options while creating the
    // listening socket.
    s.Register();
    int port = -1;
    if (s.opt.port == 0) {
      port = s.http->bind_to_any_port(s.opt.host);
    } else if (s.http->bind_to_port(s.opt.host, s.opt.port)) {
      port = s.opt.port;
    }
    if (port <= 0) return NewError("listen on " + where + ": cannot bind (address in use or not available)");
    s.port = port;
    // An earlier run leaves this true, which would end the wait below at once.
    s.listen_done = false;
    s.thread = std::thread([&s] {
      s.http->listen_after_bind();
      s.listen_done = true;
    });
    // The loop either starts running or returns at once on failure.
    while (!s.http->is_running() && !s.listen_done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!s.http->is_running()) {
      // Joining makes the thread non-joinable again, so a later Start is not refused as already
      // running.
      s.thread.join();
      return NewError("listen on " + where + ": the server did not start");
    }
  } catch (const std::exception& e) {
    return NewError("start mock server: " + std::string(e.what()));
  }
  return {};
}

// stop() makes the listening call return, which lets join finish. After that the thread is no
// longer joinable, so a second call returns at once.
void Server::Stop() {
  Impl& s = *impl_;
  if (!s.thread.joinable()) return;
  s.http->stop();
  s.thread.join();
}

std::string Server::base_url() const {
  const std::string& host = impl_->opt.host;
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(impl_->port);
}

int Server::port() const { return impl_->port; }

// Counts requests that reached Serve, over restarts too; those the library refuses by itself are
// not included.
size_t Server::request_count() const { return impl_->requests.load(std::memory_order_relaxed); }

}  // namespace tv::mock
