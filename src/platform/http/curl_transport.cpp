// The standard transport: libcurl's multi interface driven by our own loop,
// so a cancelled context stops a transfer within one poll interval.
#include <charconv>
#include <cstdlib>
#include <algorithm>
#include <mutex>
#include <new>

#include "platform/core/memory.h"
#include "platform/core/strings.h"
#include "platform/http/curl_api.h"
#include "platform/http/http.h"
#include "platform/http/internal.h"

namespace tv::http {
namespace {

using internal::CurlApi;

// How long one wait for socket activity may last before the context is
// looked at again.
constexpr int kPollMs = 25;
// Bytes curl reads from the connection at a time.
constexpr long kReceiveBuffer = 256 * 1024;
// Handles (each with its connection cache) kept for reuse per transport.
constexpr size_t kMaxIdleHandles = 4;

struct Transfer {
  std::string body;
  std::vector<Header> headers;
  BodySink* sink = nullptr;
  std::atomic<uint64_t>* received = nullptr;
  int status = 0;          // from the latest status line
  bool body_begun = false;  // the current response's body has started
  bool to_sink = false;     // and goes to the sink
};

// "HTTP/1.1 200 OK", "HTTP/2 200": the number after the first blank.
int StatusOf(std::string_view line) {
  size_t sp = line.find(' ');
  int code = 0;
  if (sp == std::string_view::npos) return 0;
  auto digits = line.substr(sp + 1, 3);
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  return res.ec == std::errc() ? code : 0;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  try {
    auto* t = static_cast<Transfer*>(user);
    if (t->received) t->received->fetch_add(size * n, std::memory_order_relaxed);
    if (!t->body_begun) {
      t->body_begun = true;
      t->to_sink = t->sink && t->sink->Begin(t->status, t->headers);
    }
    if (t->to_sink) return t->sink->Write(std::string_view(data, size * n)) ? size * n : 0;
    if (t->body.empty()) {
      // Room for the announced length at once: a large body would otherwise
      // be copied again and again as it grows.
      uint64_t want = ContentLength(t->headers).value_or(0);
      if (want > size * n) {
        t->body.reserve(std::min<uint64_t>(want, 1u << 30));
        AdviseHugePages(t->body.data(), t->body.capacity());
      }
    }
    t->body.append(data, size * n);
    return size * n;
  } catch (...) {
    return 0;  // curl fails the transfer with a write error
  }
}

size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  try {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
      t->headers.clear();  // a new response (after 1xx or a proxy CONNECT): keep only the last
      t->status = StatusOf(line);
      t->body_begun = t->to_sink = false;
    } else if (line.empty()) {
      // end of a header block
    } else if ((line.front() == ' ' || line.front() == '\t') && !t->headers.empty()) {
      auto& v = t->headers.back().value;
      std::string_view more = TrimSpace(line);
      if (!more.empty()) {
        if (!v.empty()) v += ' ';
        v.append(more);
      }
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      t->headers.push_back(
          {std::string(TrimSpace(line.substr(0, colon))), std::string(TrimSpace(line.substr(colon + 1)))});
    }
    return size * n;
  } catch (...) {
    return 0;
  }
}

// Certificate authorities named in the environment, taken as the curl tool
// takes them: CURL_CA_BUNDLE as the CA file; without it, SSL_CERT_DIR as the
// CA directory and SSL_CERT_FILE as the CA file. Empty values count as
// unset. A directory the TLS library cannot use is ignored, as by the tool.
void ApplyCertificateAuthorities(const CurlApi& api, CURL* easy) {
  auto env = [](const char* name) -> const char* {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
  };
  if (const char* bundle = env("CURL_CA_BUNDLE")) {
    api.easy_setopt(easy, CURLOPT_CAINFO, bundle);
    return;
  }
  if (const char* dir = env("SSL_CERT_DIR")) api.easy_setopt(easy, CURLOPT_CAPATH, dir);
  if (const char* file = env("SSL_CERT_FILE")) api.easy_setopt(easy, CURLOPT_CAINFO, file);
}

class SList {
 public:
  explicit SList(const CurlApi& api) : api_(api) {}
  ~SList() {
    if (list_) api_.slist_free_all(list_);
  }
  SList(const SList&) = delete;
  SList& operator=(const SList&) = delete;
  bool Append(const std::string& line) {
    curl_slist* next = api_.slist_append(list_, line.c_str());
    if (!next) return false;
    list_ = next;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  const CurlApi& api_;
  curl_slist* list_ = nullptr;
};

class CurlTransport final : public Transport {
 public:
  explicit CurlTransport(TransportOptions opts) : opts_(opts) {}
  ~CurlTransport() override { CloseIdleConnections(); }

  Result<Response> RoundTrip(const Context& ctx, const Request& req,
                             std::chrono::milliseconds timeout) override;

  std::shared_ptr<Transport> Clone(const TransportOptions& opts) const override {
    return std::make_shared<CurlTransport>(opts);
  }

  void CloseIdleConnections() override {
    std::vector<Slot> idle;
    {
      std::lock_guard<std::mutex> lock(mu_);
      idle.swap(idle_);
    }
    for (Slot& s : idle) Destroy(s);
  }

 private:
  // An easy handle with the multi handle that drives it; the connection cache
  // lives in the multi handle and survives between requests.
  struct Slot {
    const CurlApi* api = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
  };

  Result<Slot> Acquire(const CurlApi& api) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!idle_.empty()) {
        Slot s = idle_.back();
        idle_.pop_back();
        return s;
      }
    }
    Slot s{&api, api.multi_init(), api.easy_init()};
    if (!s.multi || !s.easy) {
      Destroy(s);
      return NewError("curl: cannot create a transfer handle");
    }
    return s;
  }

  void Release(Slot s) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (idle_.size() < kMaxIdleHandles) {
        idle_.push_back(s);
        return;
      }
    }
    Destroy(s);
  }

  static void Destroy(Slot& s) {
    if (s.easy) s.api->easy_cleanup(s.easy);
    if (s.multi) s.api->multi_cleanup(s.multi);
    s.easy = nullptr;
    s.multi = nullptr;
  }

  Result<Response> Perform(const Context& ctx, const CurlApi& api, CURLM* multi, CURL* easy,
                           const Request& req, const std::string& method, const std::string& url,
                           std::chrono::milliseconds timeout);

  const TransportOptions opts_;
  std::mutex mu_;
  std::vector<Slot> idle_;
};

Result<Response> CurlTransport::RoundTrip(const Context& ctx, const Request& req,
                                          std::chrono::milliseconds timeout) {
  auto api = internal::Curl();
  if (!api) return api.error();
  if (Error e = ctx.Err()) return e;

  std::string method = req.method.empty() ? "GET" : req.method;
  if (!internal::IsToken(method)) return NewError("invalid method " + Quote(method));
  auto u = ParseURL(req.url);
  if (!u) return u.error();
  if (Error e = internal::CheckRequestURL(*u)) return e;
  if (Error e = internal::CheckHeaders(req.headers)) return e;
  URL target = *u;
  target.fragment.clear();  // never sent

  auto slot = Acquire(**api);
  if (!slot) return slot.error();
  auto res = Perform(ctx, **api, slot->multi, slot->easy, req, method, target.String(), timeout);
  Release(*slot);
  if (res) res->url = req.url;
  return res;
}

Result<Response> CurlTransport::Perform(const Context& ctx, const CurlApi& api, CURLM* multi, CURL* easy,
                                        const Request& req, const std::string& method,
                                        const std::string& url, std::chrono::milliseconds timeout) {
  api.easy_reset(easy);
  Transfer transfer;
  transfer.sink = req.sink;
  transfer.received = req.received;
  char errbuf[CURL_ERROR_SIZE] = {0};

  SList headers(api);
  bool has_content_type = false, has_accept = false, has_expect = false, has_connection = false;
  for (const auto& h : req.headers) {
    has_content_type |= EqualFoldASCII(h.name, "Content-Type");
    has_accept |= EqualFoldASCII(h.name, "Accept");
    has_expect |= EqualFoldASCII(h.name, "Expect");
    has_connection |= EqualFoldASCII(h.name, "Connection");
    // "Name;" is curl's way of sending a header with an empty value.
    if (!headers.Append(h.value.empty() ? h.name + ";" : h.name + ": " + h.value))
      return NewError("curl: out of memory");
  }
  // "Name:" removes a header curl would add by itself: no form Content-Type on
  // POST, no "Accept: */*", no "Expect: 100-continue" on large bodies.
  bool ok = (has_content_type || headers.Append("Content-Type:")) && (has_accept || headers.Append("Accept:")) &&
            (has_expect || headers.Append("Expect:")) &&
            (opts_.keep_alive || has_connection || headers.Append("Connection: close"));
  if (!ok) return NewError("curl: out of memory");

  api.easy_setopt(easy, CURLOPT_URL, url.c_str());
  api.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  api.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  api.easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  api.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  // Large answers arrive in fewer, larger reads (curl's default is 16 KiB).
  api.easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  api.easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  api.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  api.easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  api.easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  ApplyCertificateAuthorities(api, easy);
  if (timeout.count() > 0) api.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  if (!opts_.keep_alive) {
    api.easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    api.easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  }
  if (opts_.http1_only) api.easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));

  bool sends_body = method == "POST" || method == "PUT" || method == "PATCH" || !req.body.empty();
  if (method == "HEAD") {
    api.easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (sends_body) {
    // POSTFIELDS even when empty: curl would otherwise read the body from stdin.
    // The size makes curl send Content-Length, also 0.
    api.easy_setopt(easy, CURLOPT_POST, 1L);
    api.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    api.easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
    if (method != "POST") api.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    api.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (method != "GET") api.easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  if (CURLMcode mc = api.multi_add_handle(multi, easy); mc != CURLM_OK)
    return MakeError<TransportError>(static_cast<int>(mc), std::string("curl: ") + api.multi_strerror(mc));

  const auto deadline = ctx.Deadline();
  Error stopped;
  for (;;) {
    int running = 0;
    CURLMcode mc = api.multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      stopped = MakeError<TransportError>(static_cast<int>(mc), std::string("curl: ") + api.multi_strerror(mc));
      break;
    }
    if (running == 0) break;
    if (Error e = ctx.Err()) {
      stopped = e;
      break;
    }
    int wait_ms = kPollMs;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Context::Clock::now()).count();
      wait_ms = static_cast<int>(std::clamp<long long>(left, 0, kPollMs));
    }
    mc = api.multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    if (mc != CURLM_OK) {
      stopped = MakeError<TransportError>(static_cast<int>(mc), std::string("curl: ") + api.multi_strerror(mc));
      break;
    }
  }

  CURLcode result = CURLE_OK;
  bool finished = false;
  if (!stopped) {
    int left = 0;
    while (CURLMsg* m = api.multi_info_read(multi, &left)) {
      if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
        result = m->data.result;
        finished = true;
      }
    }
  }
  // Removing an unfinished transfer aborts it and closes its connection.
  api.multi_remove_handle(multi, easy);
  long status = 0;
  api.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  std::string detail;
  if (finished && result != CURLE_OK) detail = errbuf[0] ? std::string(errbuf) : std::string(api.easy_strerror(result));
  // Drop the pointers into this frame (error buffer, header list, callbacks'
  // data); the connections stay with the multi handle.
  api.easy_reset(easy);

  if (stopped) return stopped;
  if (!finished) return MakeError<TransportError>(-1, "curl: transfer ended without a result");
  if (result != CURLE_OK) {
    if (result == CURLE_OPERATION_TIMEDOUT) {
      if (Error e = ctx.Err()) return e;
      return MakeError<TimeoutError>(timeout.count() > 0 ? timeout : std::chrono::milliseconds(0), detail);
    }
    if (result == CURLE_ABORTED_BY_CALLBACK) {
      if (Error e = ctx.Err()) return e;
    }
    if (result == CURLE_OUT_OF_MEMORY && !transfer.body_begun) {
      // What libcurl reports for a header line or block beyond its limit.
      return MakeError<TransportError>(static_cast<int>(result), "Too large response headers");
    }
    return MakeError<TransportError>(static_cast<int>(result), detail);
  }

  Response resp;
  resp.status = static_cast<int>(status);
  resp.headers = std::move(transfer.headers);
  resp.body = std::move(transfer.body);
  return resp;
}

}  // namespace

std::shared_ptr<Transport> DefaultTransport() {
  // Deliberately never destroyed: tearing down TLS connections after
  // OpenSSL's own exit handlers have run is not safe.
  static auto* t = new std::shared_ptr<Transport>(std::make_shared<CurlTransport>(TransportOptions{}));
  return *t;
}

bool IsDefaultTransportKind(const Transport& t) { return dynamic_cast<const CurlTransport*>(&t) != nullptr; }

}  // namespace tv::http
