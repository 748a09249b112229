#include "tervano/client.h"

#include <atomic>
#include <charconv>
#include <functional>
#include <new>
#include <thread>

#include "platform/core/resident.h"
#include "platform/core/strings.h"
#include "platform/json/feed.h"
#include "tervano/internal.h"
#include "tervano/redact.h"

namespace tv::tervano {

namespace {

std::string& VersionText() {
  static std::string v = "dev";
  return v;
}

constexpr auto kDefaultTimeout = std::chrono::seconds(30);
constexpr int kMaxRequests = 10;

// Answers announced smaller than this are decoded once they are complete.
constexpr uint64_t kStreamFrom = 256 * 1024;
// How often, in bytes of answer, the memory taken while decoding is looked at.
constexpr size_t kMemoryCheckEvery = size_t{1} << 20;

// Decodes a large 2xx answer on a thread of its own while it arrives: the
// two overlap, and the whole body is never held at once.
//
// The body's size is capped by the HTTP client, but what it decodes to is
// not: "[{},{},...]" makes a record of every three bytes. So the memory the
// process grows by while decoding is held to one and a half times that cap:
// a list that doubles its room just then may take half as much again, and
// all of it stays below three times the cap.
class StreamDecode final : public http::BodySink {
 public:
  // stop ends the transfer at once when decoding fails while the body is
  // still arriving, rather than at the next piece, which may never come.
  // Begin releases *watch when the decoder writes output (Call::writes).
  StreamDecode(const Client::Decoder& decode, size_t max_body, std::function<void()> stop,
               std::shared_ptr<void>* watch)
      : decode_(decode), stop_(std::move(stop)), watch_(watch), max_growth_(max_body + max_body / 2) {}
  // Only joins the decoder: a result still wanted was taken by Finish before.
  ~StreamDecode() override { (void)Finish(); }

  bool Begin(int status, const std::vector<http::Header>& headers) override {
    if (status < 200 || status > 299 || worker_.joinable()) return false;
    // Without a length the body is streamed; an unreadable one counts as 0.
    uint64_t expected = http::ContentLength(headers).value_or(0);
    if (expected < kStreamFrom && !http::HeaderValue(headers, "Content-Length").empty()) return false;
    size_t rss = ResidentBytes();
    rss_limit_ = rss ? rss + max_growth_ : 0;
    try {
      feed_ = std::make_unique<json::TextFeed>(static_cast<size_t>(expected));
      worker_ = std::thread([this] {
        try {
          json::Reader r(*feed_, json::Numbers::Literal);
          result_ = decode_(r);
        } catch (const std::bad_alloc&) {
          result_ = NewError("out of memory");
        } catch (const std::exception& e) {
          result_ = NewError(e.what());
        }
        // Whatever follows the value is not read; after a failure the
        // transfer is stopped as well.
        failed_ = result_ && !ended_;
        feed_->Stop();
        if (failed_ && stop_) stop_();
      });
    } catch (const std::exception&) {
      feed_.reset();
      return false;
    }
    if (watch_) watch_->reset();
    return true;
  }

  bool Write(std::string_view piece) override {
    if (failed_ || too_big_) return false;
    unchecked_ += piece.size();
    if (unchecked_ >= kMemoryCheckEvery && rss_limit_) {
      unchecked_ = 0;
      if (ResidentBytes() > rss_limit_) {
        too_big_ = true;
        return false;
      }
    }
    feed_->Append(piece);
    return true;
  }

  // Ends the text (the transfer is over, complete or not) and waits for the
  // decoder; its result.
  Error Finish() {
    if (worker_.joinable()) {
      // A decoder failing from here on fails on a body cut short, which the
      // transfer's own error explains better.
      ended_ = true;
      feed_->Close();
      worker_.join();
    }
    return result_;
  }
  bool started() const { return feed_ != nullptr; }
  // Decoding failed while the body was still arriving.
  bool failed() const { return failed_; }
  // Why the transfer was stopped for the memory decoding took, if it was.
  Error TooBig() const {
    if (!too_big_) return {};
    return NewError("answer takes more than " + std::to_string(max_growth_ >> 20) + " MiB of memory to decode");
  }

 private:
  const Client::Decoder& decode_;
  const std::function<void()> stop_;
  std::shared_ptr<void>* const watch_;
  std::unique_ptr<json::TextFeed> feed_;
  std::thread worker_;
  Error result_;
  std::atomic<bool> failed_{false};  // decoding failed while the body arrived
  std::atomic<bool> ended_{false};   // the transfer is over
  const size_t max_growth_;
  size_t rss_limit_ = 0;  // 0: memory cannot be watched here
  size_t unchecked_ = 0;  // bytes written since memory was last looked at
  bool too_big_ = false;
};

}  // namespace

const std::string& clientVersion() { return VersionText(); }
void SetClientVersion(std::string version) { VersionText() = std::move(version); }

// ---- Paging

void Paging::Apply(http::Query& query) const {
  if (Page > 0) query["page"] = {std::to_string(Page)};
  if (Size > 0) query["size"] = {std::to_string(Size)};
  for (const auto& s : Sort) {
    auto t = TrimSpace(s);
    if (!t.empty()) query["sort"].emplace_back(t);
  }
}

// ---- errors

const DryRunError* IsDryRun(const Error& err) { return err.As<DryRunError>(); }

std::string APIError::Message() const {
  return "Tervano API error: " + Method + " " + Shorten(URL, http::kShownURLMax) + " returned " +
         std::to_string(StatusCode);
}

std::optional<int> APIError::ExitCode() const { return (StatusCode == 401 || StatusCode == 403) ? 3 : 4; }

// ---- HTTP clients

http::Client sameOriginClient(const http::Client& c) {
  http::Client out = c;
  http::RedirectPolicy inner = c.redirect;
  out.redirect = [inner](const http::Request& next,
                         const std::vector<http::Request>& via) -> Result<http::RedirectVerdict> {
    if (via.empty()) return http::RedirectVerdict::Stop;
    auto to = http::ParseURL(next.url);
    auto from = http::ParseURL(via.front().url);
    if (!to.ok() || !from.ok()) return http::RedirectVerdict::Stop;
    if (!EqualFoldASCII(to->host, from->host)) return http::RedirectVerdict::Stop;
    if (to->scheme != from->scheme) return http::RedirectVerdict::Stop;
    if (via.size() >= static_cast<size_t>(kMaxRequests)) return http::RedirectVerdict::Stop;
    if (inner) return inner(next, via);
    return http::RedirectVerdict::Follow;
  };
  return out;
}

SetupHTTPClient GenerateSetupClient(const http::Client& c) {
  SetupHTTPClient out{c, nullptr};
  if (out.client.timeout < std::chrono::seconds(60)) out.client.timeout = std::chrono::seconds(65);
  out.client.redirect = [](const http::Request&, const std::vector<http::Request>&) -> Result<http::RedirectVerdict> {
    return http::RedirectVerdict::Stop;
  };
  std::shared_ptr<http::Transport> t = out.client.transport ? out.client.transport : http::DefaultTransport();
  if (t && http::IsDefaultTransportKind(*t)) {
    out.owned = t->Clone(http::TransportOptions{.keep_alive = false, .http1_only = true});
    out.client.transport = out.owned;
  }
  return out;
}

Client NewClient(std::string_view baseURL, std::string_view apiKey, std::string_view authSource, bool dryRun,
                 std::optional<http::Client> hc) {
  http::Client base;
  if (hc) {
    base = std::move(*hc);
  } else {
    base.timeout = kDefaultTimeout;
  }
  std::string url(TrimSpace(baseURL));
  if (url.empty()) url = std::string(endpoints::kDefaultOrigin);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return Client(std::move(url), std::string(TrimSpace(apiKey)), std::string(TrimSpace(authSource)), dryRun,
                sameOriginClient(base));
}

// ---- the request routine

Result<Prepared> Client::Prepare(const Call& call) const {
  Prepared p;
  std::string url = baseURL_ + std::string(call.endpoint.path);
  if (!call.query.empty()) {
    std::string q = http::EncodeQuery(call.query);
    // A parameter without values encodes to nothing; the map still counts.
    url += "?";
    url += q;
  }
  if (call.body) {
    if (call.body->error()) return Wrap("marshal request body", call.body->error());
    auto text = json::Marshal(call.body->value());
    if (!text.ok()) return Wrap("marshal request body", text.error());
    p.body = std::move(*text);
  }
  p.preview.Method = std::string(call.endpoint.method);
  p.preview.URL = RedactURLPassword(url);
  p.url = std::move(url);
  p.preview.Query = call.query;
  if (call.body) p.preview.Body = call.body->value();
  p.preview.Headers["Accept"] = "application/json";
  if (!p.body.empty()) p.preview.Headers["Content-Type"] = "application/json";
  if (!apiKey_.empty()) p.preview.Headers["X-Api-Key"] = "redacted";
  p.preview.AuthSource = authSource_;
  return p;
}

Error Client::doRequest(const Context& ctx, const Call& call) const {
  return RedactError(sendRequest(ctx, call), apiKey_, baseURL_);
}

Error Client::sendRequest(const Context& ctx, const Call& call) const {
  const std::string_view method = call.endpoint.method;
  const http::Client& hc = call.http ? *call.http : httpClient_;
  const int attempts = call.attempts;
  const Decoder& decode = call.decode;
  auto prepared = Prepare(call);
  if (!prepared.ok()) return prepared.error();
  Prepared& p = *prepared;
  if (dryRun_) return MakeError<DryRunError>(std::move(p.preview));

  for (int i = 0;; ++i) {
    if (i >= attempts) return NewError("request failed after retries");

    http::Request req;
    req.method = std::string(method);
    req.url = p.url;
    req.body = p.body;
    if (auto u = http::ParseURL(req.url); !u.ok()) {
      return Wrap("build request", u.error());
    } else if (u->scheme.empty() || u->host.empty()) {
      return Wrap("build request", NewError("parse " + QuoteShort(req.url, http::kShownURLMax) + ": not an absolute URL"));
    }
    req.headers.push_back({"Accept", "application/json"});
    if (!p.body.empty()) req.headers.push_back({"Content-Type", "application/json"});
    if (!apiKey_.empty()) req.headers.push_back({"X-Api-Key", apiKey_});

    auto [sending, stop] = ctx.WithCancel();
    std::atomic<uint64_t> received{0};
    req.received = &received;
    std::shared_ptr<void> watching = watch_ ? watch_(received) : nullptr;
    StreamDecode stream(decode, hc.max_body, stop, call.writes ? &watching : nullptr);
    if (decode) req.sink = &stream;
    auto resp = hc.Do(sending, req);
    Error streamed = stream.Finish();
    watching.reset();
    // A decoder that failed stopped the transfer: its error is the one to tell.
    if (stream.failed()) return Wrap("decode response", streamed);
    if (Error e = stream.TooBig()) return Wrap("decode response", e);
    if (!resp.ok()) return Wrap("execute request", resp.error());

    if (Retryable(resp->status) && i + 1 < attempts) {
      // Waits are not cut short by cancellation; the next send notices it.
      std::this_thread::sleep_for(std::chrono::milliseconds(200) * (i + 1));
      continue;
    }
    if (resp->status < 200 || resp->status > 299) {
      return MakeError<APIError>(resp->status, std::string(method), p.preview.URL, RedactAPIKey(resp->body, apiKey_));
    }
    if (decode) {
      Error e = streamed;
      if (!stream.started()) {
        json::Reader r(resp->body, json::Numbers::Literal);
        e = decode(r);
      }
      if (e) return Wrap("decode response", e);
    }
    return {};
  }
}

}  // namespace tv::tervano
