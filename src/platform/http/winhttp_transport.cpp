// The Windows transport: WinHTTP in asynchronous mode, driven by our own
// loop, so a cancelled context or a spent time limit stops a transfer within
// one poll interval by closing the request handle.
//
// What goes on the wire is the request's own headers plus what WinHTTP adds
// by itself and cannot be told not to: Host, Content-Length on requests that
// carry a body (and 0 on POST, PUT and PATCH without one) and "Connection:
// Keep-Alive" (kept-alive connections only). The User-Agent it would add is
// removed unless the request sets one; no Accept, no cookies, no
// Accept-Encoding, no authentication and no redirects of its own.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/core/memory.h"
#include "platform/core/strings.h"
#include "platform/http/http.h"
#include "platform/http/internal.h"
#include "platform/http/winhttp_internal.h"

namespace tv::http {
namespace {

using internal::Narrow;
using internal::Widen;

// WinHTTP, loaded on the first request rather than at start-up: most runs
// (help, completion, dry runs, --version) never need it, and loading it
// (with all it pulls in) is the larger part of a Windows start.
struct WinHttpApi {
  decltype(&::WinHttpOpen) Open;
  decltype(&::WinHttpConnect) Connect;
  decltype(&::WinHttpOpenRequest) OpenRequest;
  decltype(&::WinHttpSetOption) SetOption;
  decltype(&::WinHttpSetTimeouts) SetTimeouts;
  decltype(&::WinHttpAddRequestHeaders) AddRequestHeaders;
  decltype(&::WinHttpSetStatusCallback) SetStatusCallback;
  decltype(&::WinHttpSendRequest) SendRequest;
  decltype(&::WinHttpReceiveResponse) ReceiveResponse;
  decltype(&::WinHttpQueryHeaders) QueryHeaders;
  decltype(&::WinHttpReadData) ReadData;
  decltype(&::WinHttpCloseHandle) CloseHandle;
};
const WinHttpApi* W = nullptr;  // set once by LoadWinHttp before any handle exists

Error LoadWinHttp() {
  static const Error failed = [] {
    // From the system folder only, never from next to the program.
    HMODULE dll = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll) return NewError("load winhttp.dll: error " + std::to_string(GetLastError()));
    static WinHttpApi api;
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
      ok = ok && fn;
    };
    get(api.Open, "WinHttpOpen");
    get(api.Connect, "WinHttpConnect");
    get(api.OpenRequest, "WinHttpOpenRequest");
    get(api.SetOption, "WinHttpSetOption");
    get(api.SetTimeouts, "WinHttpSetTimeouts");
    get(api.AddRequestHeaders, "WinHttpAddRequestHeaders");
    get(api.SetStatusCallback, "WinHttpSetStatusCallback");
    get(api.SendRequest, "WinHttpSendRequest");
    get(api.ReceiveResponse, "WinHttpReceiveResponse");
    get(api.QueryHeaders, "WinHttpQueryHeaders");
    get(api.ReadData, "WinHttpReadData");
    get(api.CloseHandle, "WinHttpCloseHandle");
    if (!ok) return NewError("load winhttp.dll: a function is missing");
    W = &api;
    return Error();
  }();
  return failed;
}

constexpr DWORD kPollMs = 25;
constexpr DWORD kReadChunk = 256 * 1024;
// How long a closed request may take to confirm it is gone before its state
// is abandoned (leaked) rather than freed under a late callback.
constexpr DWORD kCloseWaitMs = 5000;

// What the callback reports back to the loop: one completion at a time.
struct Call {
  HANDLE event = nullptr;  // auto-reset; set on every completion below
  HANDLE closed = nullptr;  // manual-reset; set when the handle is gone
  std::mutex mu;
  DWORD status = 0;  // the WINHTTP_CALLBACK_STATUS_* of the last completion
  DWORD bytes = 0;   // data available / bytes read
  DWORD error = 0;   // for REQUEST_ERROR
};

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD info_len) {
  auto* call = reinterpret_cast<Call*>(context);
  if (!call) return;
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    SetEvent(call->closed);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(call->mu);
    call->status = status;
    if (status == WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE) call->bytes = *static_cast<DWORD*>(info);
    if (status == WINHTTP_CALLBACK_STATUS_READ_COMPLETE) call->bytes = info_len;
    if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) call->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
  }
  SetEvent(call->event);
}

class Handle {
 public:
  explicit Handle(HINTERNET h = nullptr) : h_(h) {}
  ~Handle() {
    if (h_) W->CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HINTERNET get() const { return h_; }
  HINTERNET release() { return std::exchange(h_, nullptr); }

 private:
  HINTERNET h_;
};

// "Name: value" lines of the raw response head; the status line and
// continuation lines as the curl transport treats them.
std::vector<Header> ParseHead(std::string_view head) {
  std::vector<Header> out;
  bool first = true;
  while (!head.empty()) {
    size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    head = nl == std::string_view::npos ? std::string_view() : head.substr(nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (first) {
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if ((line.front() == ' ' || line.front() == '\t') && !out.empty()) {
      std::string_view more = TrimSpace(line);
      auto& v = out.back().value;
      if (!more.empty()) {
        if (!v.empty()) v += ' ';
        v.append(more);
      }
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      out.push_back({std::string(TrimSpace(line.substr(0, colon))), std::string(TrimSpace(line.substr(colon + 1)))});
    }
  }
  return out;
}

std::string RawHead(HINTERNET req) {
  DWORD len = 0;
  W->QueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &len,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || len == 0) return {};
  std::wstring buf(len / sizeof(wchar_t) + 1, L'\0');
  if (!W->QueryHeaders(req, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, buf.data(), &len,
                           WINHTTP_NO_HEADER_INDEX))
    return {};
  buf.resize(len / sizeof(wchar_t));
  return Narrow(buf);
}

// One request's way through WinHTTP: start an operation, wait for its
// completion while watching the context and the time limit.
class Transfer {
 public:
  Transfer(const Context& ctx, Call& call, HINTERNET req, const internal::Target& where)
      : ctx_(ctx), call_(call), req_(req), where_(where), start_(Context::Clock::now()) {}

  Result<Response> Run(const Request& r, const std::string& method, bool sends_body,
                       std::chrono::milliseconds timeout) {
    timeout_ = timeout;
    auto data = sends_body && !r.body.empty() ? const_cast<char*>(r.body.data()) : WINHTTP_NO_REQUEST_DATA;
    auto len = static_cast<DWORD>(r.body.size());
    if (!W->SendRequest(req_, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, len, len, reinterpret_cast<DWORD_PTR>(&call_)))
      return Failure(GetLastError(), internal::Stage::Connect);
    if (Error e = Wait(WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, internal::Stage::Connect)) return e;
    if (!W->ReceiveResponse(req_, nullptr)) return Failure(GetLastError(), internal::Stage::Answer);
    if (Error e = Wait(WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, internal::Stage::Answer)) return e;

    Response resp;
    DWORD status = 0, size = sizeof status;
    if (!W->QueryHeaders(req_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX))
      return Failure(GetLastError(), internal::Stage::Answer);
    resp.status = static_cast<int>(status);
    resp.headers = ParseHead(RawHead(req_));
    if (method == "HEAD") return resp;
    if (Error e = ReadBody(r.sink, resp)) return e;
    return resp;
  }

 private:
  Error ReadBody(BodySink* sink, Response& resp) {
    uint64_t expected = 0;
    bool sized = false;
    if (resp.HeaderValue("Transfer-Encoding").empty()) {
      std::optional<uint64_t> announced = ContentLength(resp.headers);
      sized = announced.has_value();
      expected = announced.value_or(0);
    }
    std::string buf(kReadChunk, '\0');
    uint64_t received = 0;
    bool begun = false, to_sink = false;
    for (;;) {
      // A read into the whole buffer, without asking first what is there:
      // WinHTTP completes it with what has arrived (wine: once the buffer is
      // full or the body ends), one completion per large piece rather than
      // two per few kilobytes.
      if (!W->ReadData(req_, buf.data(), kReadChunk, nullptr)) return Failure(GetLastError(), internal::Stage::Body);
      if (Error e = Wait(WINHTTP_CALLBACK_STATUS_READ_COMPLETE, internal::Stage::Body)) return e;
      DWORD n = Bytes();
      if (n == 0) break;
      std::string_view piece(buf.data(), n);
      if (!begun) {
        begun = true;
        to_sink = sink && sink->Begin(resp.status, resp.headers);
        if (!to_sink && sized && expected > n) {
          // Room for the announced length at once, as the curl transport does.
          resp.body.reserve(std::min<uint64_t>(expected, 1u << 30));
          AdviseHugePages(resp.body.data(), resp.body.capacity());
        }
      }
      if (to_sink) {
        if (!sink->Write(piece)) return MakeError<TransportError>(23, "Failure writing output to destination");
      } else {
        resp.body.append(piece);
      }
      received += n;
    }
    // WinHTTP may end a cut-off body as if it were complete.
    if (sized && received < expected)
      return MakeError<TransportError>(18, "transfer closed with " + std::to_string(expected - received) +
                                               " bytes remaining to read");
    return {};
  }

  DWORD Bytes() {
    std::lock_guard<std::mutex> lock(call_.mu);
    return call_.bytes;
  }

  std::chrono::milliseconds Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Context::Clock::now() - start_);
  }

  Error Failure(DWORD code, internal::Stage stage) {
    if (Error e = ctx_.Err()) return e;
    return internal::WinHttpFailure(code, where_, stage, Elapsed());
  }

  // Waits for the completion `want` of the operation just started.
  Error Wait(DWORD want, internal::Stage stage) {
    for (;;) {
      if (Error e = ctx_.Err()) return e;
      long long left = kPollMs;
      if (timeout_.count() > 0) {
        left = std::min<long long>(left, (timeout_ - Elapsed()).count());
        if (left <= 0) return MakeError<TimeoutError>(timeout_);
      }
      if (WaitForSingleObject(call_.event, static_cast<DWORD>(left)) != WAIT_OBJECT_0) continue;
      std::lock_guard<std::mutex> lock(call_.mu);
      if (call_.status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
        DWORD code = call_.error;
        if (code == ERROR_WINHTTP_TIMEOUT && timeout_.count() > 0) return MakeError<TimeoutError>(timeout_);
        if (Error e = ctx_.Err()) return e;
        return internal::WinHttpFailure(code, where_, stage, Elapsed());
      }
      if (call_.status == want) return {};
    }
  }

  const Context& ctx_;
  Call& call_;
  HINTERNET req_;
  const internal::Target& where_;
  const Context::Clock::time_point start_;
  std::chrono::milliseconds timeout_{0};
};

class WinHttpTransport final : public Transport {
 public:
  explicit WinHttpTransport(TransportOptions opts) : opts_(opts) {}
  ~WinHttpTransport() override { CloseIdleConnections(); }

  Result<Response> RoundTrip(const Context& ctx, const Request& req, std::chrono::milliseconds timeout) override;

  std::shared_ptr<Transport> Clone(const TransportOptions& opts) const override {
    return std::make_shared<WinHttpTransport>(opts);
  }

  // Kept-alive connections belong to the session: a new session drops them.
  void CloseIdleConnections() override {
    std::lock_guard<std::mutex> lock(mu_);
    if (session_) W->CloseHandle(session_);
    session_ = nullptr;
  }

 private:
  Result<HINTERNET> Session() {
    std::lock_guard<std::mutex> lock(mu_);
    if (session_) return session_;
    if (Error e = LoadWinHttp()) return e;
    // No agent: WinHTTP then names none of its own (see Perform).
    session_ = W->Open(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (!session_) return internal::WinHttpFailure(GetLastError(), {});
    return session_;
  }

  Result<Response> Perform(const Context& ctx, HINTERNET session, const Request& req, const std::string& method,
                           const URL& target, std::chrono::milliseconds timeout);

  const TransportOptions opts_;
  std::mutex mu_;
  HINTERNET session_ = nullptr;
};

Result<Response> WinHttpTransport::RoundTrip(const Context& ctx, const Request& req,
                                             std::chrono::milliseconds timeout) {
  if (Error e = ctx.Err()) return e;
  std::string method = req.method.empty() ? "GET" : req.method;
  if (!internal::IsToken(method)) return NewError("invalid method " + Quote(method));
  auto u = ParseURL(req.url);
  if (!u) return u.error();
  if (Error e = internal::CheckRequestURL(*u)) return e;
  if (Error e = internal::CheckHeaders(req.headers)) return e;
  URL target = *u;
  target.fragment.clear();
  auto session = Session();
  if (!session) return session.error();
  auto res = Perform(ctx, *session, req, method, target, timeout);
  if (res) res->url = req.url;
  return res;
}

Result<Response> WinHttpTransport::Perform(const Context& ctx, HINTERNET session, const Request& req,
                                           const std::string& method, const URL& target,
                                           std::chrono::milliseconds timeout) {
  const bool secure = target.scheme == "https";
  INTERNET_PORT port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  if (!target.Port().empty()) {
    unsigned p = 0;
    auto ps = target.Port();
    auto r = std::from_chars(ps.data(), ps.data() + ps.size(), p);
    if (r.ec != std::errc() || p > 65535) return NewError("invalid port " + Quote(ps));
    port = static_cast<INTERNET_PORT>(p);
  }
  const internal::Target where{target.Hostname(), port};
  // The request target: everything after the authority, escaped as String() does.
  std::string full = target.String();
  size_t start = full.find("//");
  start = full.find_first_of("/?", start == std::string::npos ? 0 : start + 2);
  std::string path = start == std::string::npos ? "/" : full.substr(start);
  if (path.front() == '?') path.insert(0, "/");

  Handle connect(W->Connect(session, Widen(where.host).c_str(), port, 0));
  if (!connect.get()) return internal::WinHttpFailure(GetLastError(), where);
  DWORD open_flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
  if (secure) open_flags |= WINHTTP_FLAG_SECURE;
  Handle request(W->OpenRequest(connect.get(), Widen(method).c_str(), Widen(path).c_str(), nullptr,
                                    WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, open_flags));
  if (!request.get()) return internal::WinHttpFailure(GetLastError(), where);

  // Our client follows redirects itself; cookies, authentication and
  // kept-alive connections (when not wanted) are left to the caller.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  W->SetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
  if (!opts_.keep_alive) features |= WINHTTP_DISABLE_KEEP_ALIVE;
  W->SetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  // Each step may take as long as the whole call; our loop enforces the
  // limit. Without one, WinHTTP's own step limits stay (60 s to connect,
  // 30 s per send or receive).
  if (timeout.count() > 0) {
    int step = static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
    W->SetTimeouts(request.get(), step, step, step, step);
  }

  std::wstring head;
  bool has_agent = false, has_connection = false;
  for (const auto& h : req.headers) {
    has_agent |= EqualFoldASCII(h.name, "User-Agent");
    has_connection |= EqualFoldASCII(h.name, "Connection");
    head += Widen(h.name + ": " + h.value + "\r\n");
  }
  if (!opts_.keep_alive && !has_connection) head += L"Connection: close\r\n";
  bool sends_body = method == "POST" || method == "PUT" || method == "PATCH" || !req.body.empty();
  if (sends_body && req.body.empty()) head += L"Content-Length: 0\r\n";
  if (!head.empty() &&
      !W->AddRequestHeaders(request.get(), head.c_str(), static_cast<DWORD>(head.size()), WINHTTP_ADDREQ_FLAG_ADD))
    return internal::WinHttpFailure(GetLastError(), where);
  if (!has_agent) {
    // An empty replacement removes the header.
    W->AddRequestHeaders(request.get(), L"User-Agent:", static_cast<DWORD>(-1L),
                             WINHTTP_ADDREQ_FLAG_REPLACE);
  }

  auto call = std::make_unique<Call>();
  call->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  call->closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!call->event || !call->closed) return internal::WinHttpFailure(GetLastError(), where);
  // The context is set before anything can fail, so the closing notice always finds the call.
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(call.get());
  W->SetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
  W->SetStatusCallback(request.get(), &OnStatus,
                           WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0);

  Transfer t(ctx, *call, request.get(), where);
  Result<Response> res = t.Run(req, method, sends_body, timeout);

  // Close and wait until WinHTTP is done with the call's state.
  W->CloseHandle(request.release());
  if (WaitForSingleObject(call->closed, kCloseWaitMs) == WAIT_OBJECT_0) {
    CloseHandle(call->event);
    CloseHandle(call->closed);
  } else {
    call.release();  // a callback may still come: never free under it
  }
  return res;
}

}  // namespace

std::shared_ptr<Transport> DefaultTransport() {
  static auto* t = new std::shared_ptr<Transport>(std::make_shared<WinHttpTransport>(TransportOptions{}));
  return *t;
}

bool IsDefaultTransportKind(const Transport& t) { return dynamic_cast<const WinHttpTransport*>(&t) != nullptr; }

}  // namespace tv::http
