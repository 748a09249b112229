// The HTTP layer: one round trip through a replaceable Transport, and a
// Client that adds redirects, an overall time limit and cancellation.
//
// The standard transport is libcurl, opened with dlopen at the first request
// that is actually sent, so commands that never talk to the network do not
// pay for loading it (about 30 shared libraries).
//
// Errors returned by Client::Do are always a RequestError
// ("GET \"https://host/path\": <cause>") whose cause is one of:
//   - the context's own error (tv::IsContextCanceled / tv::IsDeadlineExceeded),
//   - TimeoutError: the client's overall time limit ran out (IsTimeout),
//   - TransportError: connection, DNS, TLS or protocol failure from curl,
//   - LibraryError: libcurl could not be loaded,
//   - BodyTooLargeError: a 2xx body beyond Client::max_body,
//   - a plain error: bad URL or header, unsupported scheme, a redirect that
//     could not be parsed, "stopped after 10 redirects", or the error a
//     redirect policy returned.
// Nothing is ever retried here.
//
// Bodies are bounded whatever the transport: a 2xx body may take up to
// Client::max_body bytes (kMaxBody unless set), and of any other body only
// the first kErrorBodyPrefix bytes are kept, the rest discarded as it
// arrives; once kErrorBodyDrain bytes beyond the prefix have gone by, the
// transfer is stopped and the response returned with the prefix.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/context.h"
#include "platform/core/error.h"

namespace tv::http {

struct Header {
  std::string name, value;
};

// The largest 2xx body a Client accepts unless told otherwise: far above
// the largest real answer (a page of 100,000 candles is about 17 MB).
constexpr size_t kMaxBody = size_t{128} << 20;
// What is kept of a response body outside 2xx: enough for any message.
constexpr size_t kErrorBodyPrefix = size_t{64} << 10;
// What is read past the prefix, so the connection stays usable, before an
// endless or huge error body is cut off.
constexpr size_t kErrorBodyDrain = size_t{1} << 20;

// The most of a URL an error text shows; longer ones are cut with their
// length noted.
constexpr size_t kShownURLMax = 2048;

// The value of the first header called name (ASCII case-insensitive), else "".
std::string HeaderValue(const std::vector<Header>& headers, std::string_view name);
// The announced body length; nothing when there is no Content-Length or its
// value is not a plain decimal number.
std::optional<uint64_t> ContentLength(const std::vector<Header>& headers);

// Takes a response body as it arrives, instead of it being collected in
// Response::body. Called from inside the transfer, so it must be quick.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // The status and headers of a response are known and its body is about to
  // arrive: true sends this body to Write, false collects it as usual.
  virtual bool Begin(int status, const std::vector<Header>& headers) = 0;
  // A piece of the body; false stops the transfer, which then fails.
  // The bytes a sink takes count against the client's body limit.
  virtual bool Write(std::string_view piece) = 0;
};

struct Request {
  std::string method;  // empty means GET
  std::string url;
  std::vector<Header> headers;
  std::string body;  // sent as is; POST, PUT and PATCH always carry a Content-Length
  // Offered every response body of this request and its redirects (not
  // owned). Transports that cannot hand a body over in pieces ignore it.
  BodySink* sink = nullptr;
  // Counts the body bytes of every response as they arrive (not owned), for
  // progress shown while waiting.
  std::atomic<uint64_t>* received = nullptr;
};

struct Response {
  int status = 0;
  std::vector<Header> headers;  // of the final response only, in the order received
  std::string body;
  std::string url;  // the URL of the request this response answers
  std::string HeaderValue(std::string_view name) const { return http::HeaderValue(headers, name); }
};

struct TransportOptions {
  bool keep_alive = true;   // false: one connection per request, "Connection: close"
  bool http1_only = false;  // true: never negotiate HTTP/2
};

// One request, one response; redirects are never followed here.
class Transport {
 public:
  virtual ~Transport() = default;
  // timeout <= 0 means no limit of its own (the context still applies).
  virtual Result<Response> RoundTrip(const Context& ctx, const Request& req,
                                     std::chrono::milliseconds timeout) = 0;
  // A transport of the same kind with other options and its own connections.
  virtual std::shared_ptr<Transport> Clone(const TransportOptions& opts) const = 0;
  virtual void CloseIdleConnections() {}
};

// The process-wide libcurl transport (keep-alive on, HTTP/2 when offered).
std::shared_ptr<Transport> DefaultTransport();
// True for the libcurl transport and its clones.
bool IsDefaultTransportKind(const Transport& t);

// Redirect policy: sees the request about to be made and the requests made so
// far (first = the caller's). Stop hands the 3xx back as the final response.
enum class RedirectVerdict { Follow, Stop };
using RedirectPolicy =
    std::function<Result<RedirectVerdict>(const Request& next, const std::vector<Request>& via)>;

// What a Client without a policy does: follow until 10 requests were made,
// then fail with "stopped after 10 redirects".
Result<RedirectVerdict> DefaultRedirectPolicy(const Request& next, const std::vector<Request>& via);

// One round trip as it ended, for an observer: the status, or the error
// when no answer came (status 0).
struct Exchange {
  std::string method;
  std::string url;
  int status = 0;
  uint64_t bytes = 0;                // body bytes received
  std::chrono::milliseconds took{0};
  std::string_view body;             // an answer outside 2xx as kept (a prefix); empty otherwise
  const Error* error = nullptr;      // set when no answer came
};
using ExchangeObserver = std::function<void(const Exchange&)>;

// Cheap to copy; copies share the transport.
class Client {
 public:
  Client() = default;
  explicit Client(std::shared_ptr<Transport> t, std::chrono::milliseconds limit = {}, RedirectPolicy policy = {})
      : transport(std::move(t)), timeout(limit), redirect(std::move(policy)) {}

  std::shared_ptr<Transport> transport;  // null: DefaultTransport()
  std::chrono::milliseconds timeout{0};  // whole call: every hop and every body; 0 = none
  RedirectPolicy redirect;               // null: DefaultRedirectPolicy
  size_t max_body = kMaxBody;            // largest 2xx body, in bytes
  ExchangeObserver observe;              // told of every round trip, redirects included

  // Sends req and follows redirects (301, 302, 303, 307, 308 with a Location):
  // 307 and 308 repeat method and body, the others become GET without a body
  // (HEAD stays HEAD). Request headers are kept on every hop, except that
  // Authorization, Cookie, Cookie2 and WWW-Authenticate are dropped once the
  // host differs from the first request's. A response of any status is a
  // success; only a request that got no response is an error.
  Result<Response> Do(const Context& ctx, const Request& req) const;
};

// A URL split into its parts. ParseURL also accepts relative references
// (scheme and host empty), which ResolveReference completes.
struct URL {
  std::string scheme;    // lower case; empty for a relative reference
  std::string userinfo;  // before "@" in the authority, as written
  std::string host;      // host[:port] as written
  std::string path;      // as written (escaped form)
  std::string raw_query; // after "?", without it
  std::string fragment;  // after "#", without it
  bool has_authority = false;  // "//" was present
  bool has_query = false;      // "?" was present, even with nothing after it

  // Reassembled; spaces, non-ASCII bytes and characters that may not appear
  // in a URL are percent-encoded, everything else is kept as written.
  std::string String() const;
  std::string Hostname() const;  // host without port and brackets
  std::string Port() const;      // port digits, or ""
};

Result<URL> ParseURL(std::string_view s);
// ref resolved against base (RFC 3986 section 5.2, dot segments removed).
URL ResolveReference(const URL& base, const URL& ref);

// Form encoding: names ascending, values in their order, blank as "+",
// everything but letters, digits and - _ . ~ percent-encoded (upper-case
// hex), pairs joined by "&". A name without values adds nothing.
using Query = std::map<std::string, std::vector<std::string>>;
std::string EncodeQuery(const Query& q);
std::string QueryEscape(std::string_view s);

// ---- Error kinds ----------------------------------------------------------

// A request that produced no response. Text: METHOD "url": cause.
class RequestError final : public ErrorNode {
 public:
  RequestError(std::string method, std::string url, Error cause)
      : ErrorNode(std::move(cause)), method_(std::move(method)), url_(std::move(url)) {}
  std::string Message() const override;
  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }

 private:
  std::string method_, url_;
};

// A time limit ran out. Text: "timed out after 30s" (or the transport's own
// words when no limit of ours was set, such as curl's connect timeout).
class TimeoutError final : public ErrorNode {
 public:
  TimeoutError(std::chrono::milliseconds limit, std::string detail = {})
      : limit_(limit), detail_(std::move(detail)) {}
  std::string Message() const override;
  std::chrono::milliseconds limit() const { return limit_; }

 private:
  std::chrono::milliseconds limit_;
  std::string detail_;
};

// A failure below HTTP: connection refused, DNS, TLS, malformed answer.
// code is the transport's own code (CURLcode for the standard transport).
class TransportError final : public ErrorNode {
 public:
  TransportError(int code, std::string detail) : code_(code), detail_(std::move(detail)) {}
  std::string Message() const override { return detail_; }
  int code() const { return code_; }

 private:
  int code_;
  std::string detail_;
};

// libcurl could not be loaded. Text: "load libcurl: <reason>".
class LibraryError final : public ErrorNode {
 public:
  explicit LibraryError(std::string reason) : reason_(std::move(reason)) {}
  std::string Message() const override { return "load libcurl: " + reason_; }

 private:
  std::string reason_;
};

// A 2xx body beyond the client's limit; it was not kept. Text: "response
// body larger than 128 MiB".
class BodyTooLargeError final : public ErrorNode {
 public:
  explicit BodyTooLargeError(size_t limit) : limit_(limit) {}
  std::string Message() const override;
  size_t limit() const { return limit_; }

 private:
  size_t limit_;
};

bool IsTimeout(const Error& err);

// "30s", "250ms", "1.5s", "2m0s" style text of a duration.
std::string FormatDuration(std::chrono::milliseconds d);

}  // namespace tv::http
