#include "tervano/mcp.h"

#include <thread>
#include <vector>

#include "platform/core/strings.h"
#include "tervano/client.h"
#include "tervano/endpoints.h"
#include "tervano/internal.h"
#include "tervano/redact.h"

namespace tv::tervano {

namespace {

constexpr auto kMCPRequestTimeout = std::chrono::seconds(60);
constexpr int kMCPAttempts = 3;
constexpr size_t kErrorBodyMax = 300;

// JSON text kept as it was received; empty when the member was absent.
struct RawJSON {
  std::string text;
};

struct rpcError {
  int64_t Code = 0;
  std::string Message;
  static constexpr auto JsonFields() {
    using T = rpcError;
    return std::make_tuple(json::F("code", &T::Code), json::F("message", &T::Message));
  }
};

struct rpcResponse {
  RawJSON Result;
  std::optional<rpcError> Error_;
  static constexpr auto JsonFields() {
    using T = rpcResponse;
    return std::make_tuple(json::F("result", &T::Result), json::F("error", &T::Error_));
  }
};

struct ContentItem {
  std::string Type;
  std::string Text;
  static constexpr auto JsonFields() {
    using T = ContentItem;
    return std::make_tuple(json::F("type", &T::Type), json::F("text", &T::Text));
  }
};

struct mcpToolResult {
  std::vector<ContentItem> Content;
  RawJSON StructuredContent;
  bool IsError = false;
  static constexpr auto JsonFields() {
    using T = mcpToolResult;
    return std::make_tuple(json::F("content", &T::Content), json::F("structuredContent", &T::StructuredContent),
                           json::F("isError", &T::IsError));
  }
};

// A JSON-RPC code that fits the error record; codes outside int are kept at
// its ends, which only matters for their exit code (always 4 there).
int ClampCode(int64_t c) {
  if (c < INT32_MIN) return INT32_MIN;
  if (c > INT32_MAX) return INT32_MAX;
  return static_cast<int>(c);
}

Error MCPFailure(int status, std::string message, Error cause = {}) {
  return MakeError<MCPError>(status, 0, std::move(message), std::move(cause));
}

// A message the server wrote, without the key and held to what is kept of
// an error body (the key goes first, so a cut cannot leave part of it).
std::string ServerText(std::string_view text, std::string_view apiKey) {
  return Shorten(RedactAPIKey(text, apiKey), http::kErrorBodyPrefix);
}

// "null" counts as no value: a server that sends "structuredContent": null
// has put its payload in the text items.
bool EmptyRaw(const RawJSON& r) { return r.text.empty() || r.text == "null"; }

// The whole text must be one JSON value, as a payload handed on must be.
Error CheckJSON(std::string_view text) {
  auto v = json::Parse(text, json::Numbers::Literal);
  if (!v) return v.error();
  return {};
}

}  // namespace

}  // namespace tv::tervano

namespace tv::json {
template <>
struct Traits<tervano::RawJSON> {
  static void Encode(Writer& w, const tervano::RawJSON& v) { w.Raw(v.text); }
  static Error Decode(Reader& r, tervano::RawJSON& v) {
    std::string_view text;
    if (Error e = r.ReadRaw(text)) return e;
    v.text.assign(text);
    return {};
  }
  static bool IsEmpty(const tervano::RawJSON& v) { return v.text.empty(); }
  static bool IsZero(const tervano::RawJSON& v) { return v.text.empty(); }
};
}  // namespace tv::json

namespace tv::tervano {

// ---- errors

std::string MCPError::Message() const {
  if (HTTPStatus != 0) return "Tervano MCP error: HTTP " + std::to_string(HTTPStatus) + ": " + message_;
  return "Tervano MCP error: " + message_;
}

std::optional<int> MCPError::ExitCode() const {
  if (HTTPStatus == 401 || HTTPStatus == 403) return 3;
  if (RPCCode >= -32003 && RPCCode <= -32001) return 3;
  return 4;
}

// ---- messages and answers

namespace {

// "tervano-cli/<clientVersion>".
std::string mcpUserAgent() { return "tervano-cli/" + clientVersion(); }

// One JSON-RPC message; "id" only when given (requests, not notifications).
json::Object rpcEnvelope(std::string_view method, json::Object params, std::optional<int> id) {
  json::Object msg;
  msg.set("jsonrpc", "2.0");
  msg.set("method", std::string(method));
  msg.set("params", std::move(params));
  if (id) msg.set("id", *id);
  return msg;
}

}  // namespace

void EventStreamReader::Feed(std::string_view piece) {
  // Lines are taken as they complete; a "\r" at the end of a piece may be
  // the first half of "\r\n", so it waits for the next piece.
  pending_.append(piece);
  size_t pos = 0;
  for (;;) {
    size_t end = pending_.find_first_of("\r\n", pos);
    if (end == std::string::npos) break;
    size_t next = end + 1;
    if (pending_[end] == '\r') {
      if (next == pending_.size()) break;
      if (pending_[next] == '\n') ++next;
    }
    Line(std::string_view(pending_).substr(pos, end - pos));
    pos = next;
    if (stopped_) break;
  }
  pending_.erase(0, pos);
}

std::string EventStreamReader::Finish() {
  if (!stopped_) {
    // An event still open when the body ends counts too, so a body without
    // the final blank line reads like one with it.
    if (!pending_.empty()) {
      std::string line = std::move(pending_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Line(line);
    }
    EndEvent();
  }
  pending_.clear();
  return lastHas_ ? std::string(TrimSpace(last_)) : std::string();
}

void EventStreamReader::Line(std::string_view line) {
  if (line.empty()) {
    EndEvent();
    return;
  }
  if (line.front() == ':') return;
  size_t colon = line.find(':');
  std::string_view field = line.substr(0, colon);
  if (field != "data") return;
  std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (currentHas_) current_ += '\n';
  current_.append(value);
  currentHas_ = true;
}

void EventStreamReader::EndEvent() {
  if (currentHas_) {
    last_ = std::move(current_);
    lastHas_ = true;
    if (isAnswer_ && isAnswer_(TrimSpace(last_))) stopped_ = true;
  }
  current_.clear();
  currentHas_ = false;
}

std::string extractRPCBytes(std::string_view body) {
  std::string_view trimmed = TrimSpace(body);
  if (!trimmed.empty() && trimmed.front() == '{') return std::string(trimmed);
  // An event stream: the data lines of the last event with data.
  EventStreamReader events;
  events.Feed(body);
  std::string last = events.Finish();
  if (!events.hadEvent()) return std::string(trimmed);
  return last;
}

bool IsResponseTo(std::string_view message, int id) {
  auto v = json::Parse(message, json::Numbers::Literal);
  if (!v || !v->is_object()) return false;
  const json::Object& o = v->as_object();
  const json::Value* got = o.find("id");
  if (!got || !got->is_number() || o.find("method")) return false;
  auto n = got->ToDouble();
  return n && *n == id && (o.find("result") || o.find("error"));
}

std::string mcpErrorBody(std::string_view body) {
  std::string_view t = TrimSpace(body);
  if (t.empty()) return "request rejected";
  if (t.size() > kErrorBodyMax) t = t.substr(0, kErrorBodyMax);
  return std::string(t);
}

// An event-stream answer, read as it arrives: a server may keep the stream
// open after it has answered, so the event that carries the response to our
// request ends the transfer. Other answers are collected as usual.
class RPCStream final : public http::BodySink {
 public:
  explicit RPCStream(std::optional<int> id)
      : events_(id ? std::function<bool(std::string_view)>([n = *id](std::string_view m) { return IsResponseTo(m, n); })
                   : std::function<bool(std::string_view)>()) {}

  bool Begin(int status, const std::vector<http::Header>& headers) override {
    if (status < 200 || status > 299) return false;
    std::string type = ToLowerASCII(TrimSpace(http::HeaderValue(headers, "Content-Type")));
    if (type.rfind("text/event-stream", 0) != 0) return false;
    began_ = true;
    sessionID_ = http::HeaderValue(headers, "Mcp-Session-Id");
    return true;
  }
  bool Write(std::string_view piece) override {
    raw_.append(piece);
    events_.Feed(piece);
    return !events_.stopped();
  }

  // The body came here rather than into the response.
  bool began() const { return began_; }
  // The response to our request arrived and the transfer was stopped for it.
  bool answered() const { return events_.stopped(); }
  const std::string& sessionID() const { return sessionID_; }
  // The JSON-RPC message: the answer that stopped the transfer, else read
  // from the whole body as any other.
  std::string Finish() { return answered() ? events_.Finish() : extractRPCBytes(raw_); }

 private:
  EventStreamReader events_;
  std::string raw_;
  bool began_ = false;
  std::string sessionID_;
};

// ---- the client

MCPClient NewMCPClient(std::string_view url, std::string_view apiKey, std::string_view authSource, bool dryRun,
                       std::optional<http::Client> hc, MCPTiming timing) {
  http::Client base;
  if (hc) {
    base = std::move(*hc);
  } else {
    base.timeout = kMCPRequestTimeout;
  }
  std::string u(TrimSpace(url));
  if (u.empty()) u = std::string(endpoints::kDefaultMCPURL);
  return MCPClient(std::move(u), std::string(TrimSpace(apiKey)), std::string(TrimSpace(authSource)), dryRun,
                   sameOriginClient(base), std::move(timing));
}

void MCPClient::Pause(std::chrono::milliseconds d) const {
  if (timing_.sleep) timing_.sleep(d);
  else std::this_thread::sleep_for(d);
}

RequestPreview MCPClient::previewFor(std::string_view tool, const json::Object& args) const {
  RequestPreview p;
  p.Method = "POST";
  p.URL = RedactURLPassword(url_);
  json::Object params;
  params.set("name", std::string(tool));
  params.set("arguments", args);
  p.Body = json::Value(rpcEnvelope("tools/call", std::move(params), 2));
  p.Headers["Accept"] = std::string(kMCPAccept);
  p.Headers["Content-Type"] = "application/json";
  p.Headers["User-Agent"] = mcpUserAgent();
  if (!apiKey_.empty()) p.Headers["X-Api-Key"] = "redacted";
  p.AuthSource = authSource_;
  return p;
}

Result<MCPClient::Exchange> MCPClient::RoundTrip(const Context& ctx, const json::Object& message,
                                                 const std::string& sessionID,
                                                 std::atomic<uint64_t>* received) const {
  auto encoded = json::Marshal(message);
  if (!encoded) return MCPFailure(0, "marshal MCP request: " + encoded.error().Message(), encoded.error());

  for (int i = 0;; ++i) {
    http::Request req;
    req.method = "POST";
    req.url = url_;
    req.body = *encoded;
    if (auto u = http::ParseURL(req.url); !u) {
      return MCPFailure(0, "build MCP request: " + u.error().Message(), u.error());
    } else if (u->scheme.empty() || u->host.empty()) {
      return MCPFailure(0, "build MCP request: parse " + QuoteShort(req.url, http::kShownURLMax) + ": not an absolute URL");
    }
    req.headers.push_back({"Accept", std::string(kMCPAccept)});
    req.headers.push_back({"Content-Type", "application/json"});
    req.headers.push_back({"User-Agent", mcpUserAgent()});
    if (!apiKey_.empty()) req.headers.push_back({"X-Api-Key", apiKey_});
    if (!sessionID.empty()) req.headers.push_back({"Mcp-Session-Id", sessionID});

    std::optional<int> id;
    if (const json::Value* v = message.find("id"); v && v->is_number()) id = static_cast<int>(v->ToDouble().value_or(0));
    RPCStream stream(id);
    req.sink = &stream;
    req.received = received;
    auto resp = httpClient_.Do(ctx, req);
    if (stream.answered()) {
      Exchange out;
      out.sessionID = stream.sessionID().empty() ? sessionID : stream.sessionID();
      out.rpc = stream.Finish();
      return out;
    }
    if (!resp) return MCPFailure(0, "execute MCP request: " + resp.error().Message(), resp.error());

    if (Retryable(resp->status)) {
      if (i + 1 >= kMCPAttempts) return MCPFailure(resp->status, "MCP server temporarily unavailable");
      // Waits are not cut short by cancellation; the next send notices it.
      Pause(std::chrono::milliseconds(200) * (i + 1));
      continue;
    }
    Exchange out;
    out.sessionID = resp->HeaderValue("Mcp-Session-Id");
    if (out.sessionID.empty()) out.sessionID = sessionID;
    if (resp->status < 200 || resp->status > 299) return MCPFailure(resp->status, mcpErrorBody(RedactAPIKey(resp->body, apiKey_)));
    out.rpc = stream.began() ? stream.Finish() : extractRPCBytes(resp->body);
    return out;
  }
}

Error MCPClient::CallTool(const Context& ctx, std::string_view tool, const json::Object* args,
                          std::string* payload) const {
  json::Object arguments = args ? *args : json::Object{};
  if (dryRun_) return MakeError<DryRunError>(previewFor(tool, arguments));
  return RedactError(Call(ctx, tool, std::move(arguments), payload), apiKey_, url_);
}

Error MCPClient::Call(const Context& ctx, std::string_view tool, json::Object arguments, std::string* payload) const {
  Context exchange = ctx.WithTimeout(timing_.exchange);
  std::atomic<uint64_t> received{0};
  // Released on every way out, before the caller writes anything.
  std::shared_ptr<void> watching = watch_ ? watch_(received) : nullptr;

  json::Object initParams;
  initParams.set("protocolVersion", std::string(kMCPProtocolVersion));
  initParams.set("capabilities", json::Object{});
  initParams.set("clientInfo", json::Object{{"name", "tervano-cli"}, {"version", clientVersion()}});
  auto init = RoundTrip(exchange, rpcEnvelope("initialize", std::move(initParams), 1), "", &received);
  if (!init) return init.error();
  const std::string session = init->sessionID;
  {
    rpcResponse r;
    if (!json::Unmarshal(init->rpc, r) && r.Error_) {
      return MakeError<MCPError>(0, ClampCode(r.Error_->Code), "initialize failed: " + ServerText(r.Error_->Message, apiKey_));
    }
  }

  // Servers differ in what they make of this notification; its outcome
  // changes nothing for the call.
  (void)RoundTrip(exchange, rpcEnvelope("notifications/initialized", json::Object{}, std::nullopt), session, &received);

  json::Object callParams;
  callParams.set("name", std::string(tool));
  callParams.set("arguments", std::move(arguments));
  auto call = RoundTrip(exchange, rpcEnvelope("tools/call", std::move(callParams), 2), session, &received);
  if (!call) return call.error();

  rpcResponse resp;
  if (Error e = json::Unmarshal(call->rpc, resp)) return MCPFailure(0, "decode MCP response: " + e.Message(), e);
  if (resp.Error_) return MakeError<MCPError>(0, ClampCode(resp.Error_->Code), ServerText(resp.Error_->Message, apiKey_));

  mcpToolResult result;
  if (Error e = json::Unmarshal(resp.Result.text, result)) {
    if (payload && !resp.Result.text.empty()) {
      if (Error bad = CheckJSON(resp.Result.text)) return bad;
      *payload = resp.Result.text;
      return {};
    }
    return MCPFailure(0, "decode MCP tool result: " + e.Message(), e);
  }

  std::string body;
  if (!EmptyRaw(result.StructuredContent)) {
    body = result.StructuredContent.text;
  } else {
    for (const auto& item : result.Content) {
      if (item.Type == "text" || item.Type.empty()) body += item.Text;
    }
    body = std::string(TrimSpace(body));
  }
  if (result.IsError) {
    std::string text(TrimSpace(body));
    return MCPFailure(0, text.empty() ? "tool reported an error" : ServerText(text, apiKey_));
  }
  if (payload && !body.empty()) {
    if (Error e = CheckJSON(body)) return MCPFailure(0, "decode MCP tool payload: " + e.Message(), e);
    *payload = std::move(body);
  }
  return {};
}

}  // namespace tv::tervano
