/*
 * Sends a request through a transport and follows redirects until a response stands, an error
 * occurs or the redirect policy says stop. Client::Do runs one loop turn per hop: check the
 * request, work out the time left, reset the guard, run the round trip, let Bounded settle the
 * result, report it to observe, and build the next hop with NextRequest. One guard serves as the
 * sink of every hop, so its flags tell Do why a transfer ended. The request checks are shared with
 * the curl transport, and the small helpers at the end format errors and durations.
 */
#include <charconv>
#include <cstdio>

#include "platform/core/strings.h"
#include "platform/http/http.h"
#include "platform/http/internal.h"

namespace tv::http {

namespace internal {

// Do runs this for every hop, so a redirect to a scheme such as ftp is refused as well. The
// comparison is case-sensitive.
Error CheckRequestURL(const URL& u) {
  if (u.scheme != "http" && u.scheme != "https") return NewError("unsupported protocol scheme " + Quote(u.scheme));
  if (u.host.empty()) return NewError("no Host in request URL");
  return {};
}

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  // Unsigned, so that bytes from 128 up compare as large values and are rejected like blanks,
  // colons and control bytes.
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) {
      switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
          ok = true;
          break;
        default:
          break;
      }
    }
    if (!ok) return false;
  }
  return true;
}

Error CheckHeaders(const std::vector<Header>& headers) {
  for (const auto& h : headers) {
    if (!IsToken(h.name)) return NewError("invalid header name " + Quote(h.name));
    for (char c : h.value) {
      // CR or LF would begin a new header line on the wire, and a NUL would end the C string that
      // curl is given.
      if (c == '\r' || c == '\n' || c == '\0') return NewError("invalid value for header " + Quote(h.name));
    }
  }
  return {};
}

Error CheckRequestSize(const Request& req) {
  size_t n = req.url.size() + req.method.size();
  // The 4 covers the colon, the blank and the CRLF: "Accept" with "text/html" counts 6 + 9 + 4 =
  // 19 bytes.
  for (const auto& h : req.headers) n += h.name.size() + h.value.size() + 4;
  if (n <= kMaxRequestHead) return {};
  return NewError("URL and request headers too large (" + std::to_string(n) + " bytes; at most " +
                  std::to_string(kMaxRequestHead) + ")");
}

}  // namespace internal

namespace {

bool IsRedirectStatus(int s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

// Headers that carry credentials for one site; Go's client drops the same set.
bool IsCredentialHeader(std::string_view name) {
  return EqualFoldASCII(name, "Authorization") || EqualFoldASCII(name, "Cookie") ||
         EqualFoldASCII(name, "Cookie2") || EqualFoldASCII(name, "WWW-Authenticate");
}

// The response of one round trip as the guard lets it stand: an error body
// cut off on purpose is a response, a 2xx body beyond the limit an error.
Result<Response> Bounded(internal::BodyGuard& guard, Result<Response> r) {
  // The guard's own error goes first, because the transport sees a refused body only as a failed
  // write.
  if (guard.error()) return guard.error();
  if (!r) {
    if (guard.cut()) return guard.TakeResponse();
    return r;
  }
  // The guard kept the body, so it is put back into the transport's response. Status and headers
  // stay as the transport gave them.
  if (guard.began() && !guard.forwarded()) {
    Response kept = guard.TakeResponse();
    r->body = std::move(kept.body);
  } else if (!guard.began()) {
    // A transport that does not hand bodies over in pieces.
    if (Error e = guard.Limit(*r)) return e;
  }
  return r;
}

// 307 and 308 repeat the method and body. The other redirects turn into a GET without a body,
// except that HEAD stays HEAD, and the headers describing the dropped body go with it.
Request NextRequest(const Request& cur, int status, const URL& next_url, const URL& first_url) {
  Request next;
  next.url = next_url.String();
  next.sink = cur.sink;
  bool keep_body = status == 307 || status == 308;
  next.method = keep_body || cur.method == "HEAD" ? cur.method : "GET";
  if (keep_body) next.body = cur.body;
  // Measured against the first host, not the previous one. Since headers are copied from the
  // current request, credentials dropped on the way from a to b do not come back when b redirects
  // to a.
  bool same_host = EqualFoldASCII(next_url.host, first_url.host);
  for (const auto& h : cur.headers) {
    if (!keep_body && (EqualFoldASCII(h.name, "Content-Type") || EqualFoldASCII(h.name, "Content-Length")))
      continue;
    if (!same_host && IsCredentialHeader(h.name)) continue;
    next.headers.push_back(h);
  }
  return next;
}

}  // namespace

std::string HeaderValue(const std::vector<Header>& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (EqualFoldASCII(h.name, name)) return h.value;
  }
  return {};
}

std::optional<uint64_t> ContentLength(const std::vector<Header>& headers) {
  std::string len = HeaderValue(headers, "Content-Length");
  uint64_t n = 0;
  auto res = std::from_chars(len.data(), len.data() + len.size(), n);
  // The whole value must be digits that fit 64 bits: "12" gives 12, while "12, 12", "-1" and an
  // overflowing number give no length.
  if (len.empty() || res.ec != std::errc() || res.ptr != len.data() + len.size()) return std::nullopt;
  return n;
}

Result<RedirectVerdict> DefaultRedirectPolicy(const Request&, const std::vector<Request>& via) {
  // Do adds the answered request to via before asking, so ten requests may be sent and the
  // redirect from the tenth is refused.
  if (via.size() >= 10) return NewError("stopped after 10 redirects");
  return RedirectVerdict::Follow;
}

Result<Response> Client::Do(const Context& ctx, const Request& req) const {
  using std::chrono::milliseconds;
  // The local shared_ptr keeps the transport alive for the whole call.
  const std::shared_ptr<Transport> t = transport ? transport : DefaultTransport();
  const auto start = Context::Clock::now();
  // A timeout of zero or less means no limit.
  const bool limited = timeout.count() > 0;
  const std::string method = req.method.empty() ? "GET" : req.method;
  auto fail = [&method](const std::string& url, Error cause) {
    return MakeError<RequestError>(method, url, std::move(cause));
  };

  auto first = ParseURL(req.url);
  if (!first) return fail(req.url, first.error());
  Request cur = req;
  cur.method = method;
  cur.url = first->String();
  URL cur_url = *first;
  std::vector<Request> via;
  // Every body passes the guard, which hands it on to the caller's sink.
  internal::BodyGuard guard(req.sink, max_body);
  cur.sink = &guard;

  for (;;) {
    if (Error e = internal::CheckRequestURL(cur_url)) return fail(cur.url, e);
    if (Error e = internal::CheckRequestSize(cur)) return fail(cur.url, e);
    if (Error e = ctx.Err()) return fail(cur.url, e);
    milliseconds hop{0};
    if (limited) {
      // The limit covers all hops together. Rounding up turns 0.4 ms left into 1 ms instead of an
      // early timeout; hop stays 0 only without a limit, which the curl transport reads as none.
      auto left = std::chrono::ceil<milliseconds>(start + timeout - Context::Clock::now());
      if (left.count() <= 0) return fail(cur.url, MakeError<TimeoutError>(timeout));
      hop = left;
    }
    // A transport that never calls Begin would otherwise leave the previous hop's status, body and
    // flags in place.
    guard.Reset();
    const auto sent = Context::Clock::now();
    auto r = t->RoundTrip(ctx, cur, hop);
    auto limited_resp = Bounded(guard, std::move(r));
    if (!limited_resp) {
      Error e = limited_resp.error();
      // The transport only knows its share of the limit; report the whole.
      if (limited && e.As<TimeoutError>()) e = MakeError<TimeoutError>(timeout);
      if (observe) {
        const auto took = std::chrono::duration_cast<milliseconds>(Context::Clock::now() - sent);
        // A sink that stopped the transfer got its answer: no failure to report.
        if (guard.stopped()) {
          observe({.method = method, .url = cur.url, .status = guard.status(), .bytes = guard.seen(), .took = took});
        } else {
          observe({.method = method, .url = cur.url, .bytes = guard.seen(), .took = took, .error = &e});
        }
      }
      return fail(cur.url, e);
    }
    Response resp = std::move(*limited_resp);
    if (observe) {
      const bool failing = resp.status < 200 || resp.status > 299;
      // The body is a view into resp, so an observer that wants it later must copy it. The guard's
      // count includes error bytes it dropped.
      observe({.method = method, .url = cur.url, .status = resp.status,
               .bytes = guard.began() ? guard.seen() : resp.body.size(),
               .took = std::chrono::duration_cast<milliseconds>(Context::Clock::now() - sent),
               .body = failing ? std::string_view(resp.body) : std::string_view()});
    }
    resp.url = cur.url;
    // Added before the policy runs, which therefore sees the request just answered as the last
    // entry.
    via.push_back(cur);

    if (!IsRedirectStatus(resp.status)) return resp;
    std::string location = resp.HeaderValue("Location");
    // A redirect status without a Location leads nowhere and is returned as the final response.
    if (location.empty()) return resp;
    auto ref = ParseURL(location);
    if (!ref) return fail(cur.url, Wrap("redirect Location " + QuoteShort(location, 256), ref.error()));
    URL next_url = ResolveReference(cur_url, *ref);
    next_url.fragment.clear();
    Request next = NextRequest(cur, resp.status, next_url, *first);

    auto verdict = redirect ? redirect(next, via) : DefaultRedirectPolicy(next, via);
    if (!verdict) return fail(next.url, verdict.error());
    // Stop is not an error: the caller gets the redirect response itself.
    if (*verdict == RedirectVerdict::Stop) return resp;
    cur = std::move(next);
    // Moves together with cur, since the next relative Location is resolved against it.
    cur_url = std::move(next_url);
  }
}

std::string RequestError::Message() const {
  return method_ + " " + QuoteShort(url_, kShownURLMax) + ": " + Cause().Message();
}

std::string TimeoutError::Message() const {
  // A known limit wins over the detail text, which is shown only when the limit is zero or less.
  if (limit_.count() <= 0) return detail_.empty() ? std::string("timed out") : detail_;
  return "timed out after " + FormatDuration(limit_);
}

bool IsTimeout(const Error& err) { return err.As<TimeoutError>() != nullptr; }

// Writes hours, minutes and seconds without trailing zeros in the fraction: 5405020 ms splits into
// 1 h, 30 min, 5 s and 20 ms and becomes "1h30m5.02s". Below one second it stays in milliseconds,
// as in "250ms".
std::string FormatDuration(std::chrono::milliseconds d) {
  long long ms = d.count();
  if (ms == 0) return "0s";
  std::string sign = ms < 0 ? "-" : "";
  if (ms < 0) ms = -ms;
  if (ms < 1000) return sign + std::to_string(ms) + "ms";
  long long h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, frac = ms % 1000;
  std::string secs = std::to_string(s);
  if (frac) {
    char buf[8];
    // Padding to three digits keeps the place value: 20 ms must read ".020", not ".20". As frac is
    // not zero, stripping zeros stops at a digit.
    std::snprintf(buf, sizeof buf, ".%03lld", frac);
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    secs += f;
  }
  std::string out = sign;
  if (h) out += std::to_string(h) + "h";
  // Minutes are written after hours even when zero, so 3600000 ms gives "1h0m0s".
  if (h || m) out += std::to_string(m) + "m";
  return out + secs + "s";
}

}  // namespace tv::http
