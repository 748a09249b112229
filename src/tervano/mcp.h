// The MCP tool client: one tool call per CallTool, as a short JSON-RPC
// session over HTTP POST (initialize, the initialized notification, the
// call). Answers come as plain JSON or as a server-sent event stream.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/context.h"
#include "platform/core/error.h"
#include "platform/http/http.h"
#include "platform/json/value.h"
#include "tervano/request.h"

namespace tv::tervano {

inline constexpr std::string_view kMCPProtocolVersion = "2024-11-05";
inline constexpr std::string_view kMCPAccept = "application/json, text/event-stream";

// A failed tool call. HTTPStatus and RPCCode are 0 when they do not apply.
// A transport failure stays attached as the cause, so its kind (a timeout,
// say) can still be tested.
class MCPError final : public ErrorNode {
 public:
  MCPError(int httpStatus, int rpcCode, std::string message, Error cause = {})
      : ErrorNode(std::move(cause)), HTTPStatus(httpStatus), RPCCode(rpcCode), message_(std::move(message)) {}
  std::string Message() const override;
  // 3 for 401/403 and the JSON-RPC codes -32003..-32001, else 4.
  std::optional<int> ExitCode() const override;

  int HTTPStatus;
  int RPCCode;
  // The message as the failure gave it, without the error line's framing.
  const std::string& text() const { return message_; }

 private:
  std::string message_;
};

// Time limits and the pause between attempts. Tests shorten the limits and
// replace the sleeper to see the waits without spending them.
struct MCPTiming {
  std::chrono::milliseconds exchange{std::chrono::seconds(90)};  // one whole CallTool
  std::function<void(std::chrono::milliseconds)> sleep;          // null: a plain wait
};

// Immutable after construction; one per command run.
class MCPClient {
 public:
  MCPClient(std::string url, std::string apiKey, std::string authSource, bool dryRun, http::Client httpClient,
            MCPTiming timing = {})
      : url_(std::move(url)),
        apiKey_(std::move(apiKey)),
        authSource_(std::move(authSource)),
        dryRun_(dryRun),
        httpClient_(std::move(httpClient)),
        timing_(std::move(timing)) {}

  const std::string& url() const { return url_; }
  const std::string& apiKey() const { return apiKey_; }
  const std::string& authSource() const { return authSource_; }
  bool dryRun() const { return dryRun_; }
  const http::Client& httpClient() const { return httpClient_; }
  // A copy whose HTTP client tells observe of every exchange.
  MCPClient WithExchangeObserver(http::ExchangeObserver observe) const {
    MCPClient c = *this;
    c.httpClient_.observe = std::move(observe);
    return c;
  }

  // A copy that reports each tool call it makes to watch.
  MCPClient WithRequestWatch(RequestWatch watch) const {
    MCPClient c = *this;
    c.watch_ = std::move(watch);
    return c;
  }

  // Calls the tool with args (null: an empty object). On success the tool's
  // payload, as JSON text, is in *payload (when given; untouched when the
  // payload is empty). In a dry run: a DryRunError with previewFor's preview.
  Error CallTool(const Context& ctx, std::string_view tool, const json::Object* args, std::string* payload) const;

  // The preview of the tool call alone (initialize and the notification are
  // not part of it).
  RequestPreview previewFor(std::string_view tool, const json::Object& args) const;

 private:
  // One JSON-RPC message: retries 429 and 5xx (three attempts), returns the
  // JSON-RPC text of the answer and the session id to use from now on.
  struct Exchange {
    std::string rpc;
    std::string sessionID;
  };
  // CallTool after the dry-run check, before its error text is cleared of
  // the key and password.
  Error Call(const Context& ctx, std::string_view tool, json::Object arguments, std::string* payload) const;
  Result<Exchange> RoundTrip(const Context& ctx, const json::Object& message, const std::string& sessionID,
                             std::atomic<uint64_t>* received) const;
  void Pause(std::chrono::milliseconds d) const;

  std::string url_;
  std::string apiKey_;
  std::string authSource_;
  bool dryRun_;
  http::Client httpClient_;
  MCPTiming timing_;
  RequestWatch watch_;
};

// A client for url (blank: the default MCP URL; a trailing "/" is kept) with
// the trimmed key and key source, over the same-origin form of hc (without
// hc, one with a 60 s limit per request).
MCPClient NewMCPClient(std::string_view url, std::string_view apiKey, std::string_view authSource, bool dryRun,
                       std::optional<http::Client> hc = std::nullopt, MCPTiming timing = {});

}  // namespace tv::tervano
