// Pieces shared by the REST and MCP clients (and their tests); not for other
// modules.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/http.h"

namespace tv::tervano {

// An answer worth asking again for: too many requests, or the server's fault.
inline bool Retryable(int status) { return status == 429 || status >= 500; }

// A copy of c whose redirects stay on the first request's host and scheme,
// and stop after 10 requests; c's own policy still applies within that.
http::Client sameOriginClient(const http::Client& c);

// The client of a trade-setup generation: at least 60 s (65 s when less was
// set), no redirects, and a fresh one-shot HTTP/1.1 connection when the
// transport is the standard one (owned is then that clone).
struct SetupHTTPClient {
  http::Client client;
  std::shared_ptr<http::Transport> owned;
};
SetupHTTPClient GenerateSetupClient(const http::Client& c);

// Reads a server-sent event stream as it arrives: "data" fields collect into
// the event being read, a blank line ends it, comments and other fields are
// ignored. With isAnswer, reading stops after the first event whose data it
// accepts.
class EventStreamReader {
 public:
  EventStreamReader() = default;
  explicit EventStreamReader(std::function<bool(std::string_view)> isAnswer) : isAnswer_(std::move(isAnswer)) {}
  void Feed(std::string_view piece);
  // Ends the stream: the trimmed data of the event that stopped reading,
  // else of the last event with data (one left open at the end included).
  std::string Finish();
  bool stopped() const { return stopped_; }
  bool hadEvent() const { return lastHas_; }

 private:
  void Line(std::string_view line);
  void EndEvent();

  std::function<bool(std::string_view)> isAnswer_;
  std::string pending_, current_, last_;
  bool currentHas_ = false, lastHas_ = false, stopped_ = false;
};

// A JSON-RPC response (result or error) to the request with this id.
bool IsResponseTo(std::string_view message, int id);

// The JSON-RPC message inside an answer body: the body itself when it is a
// JSON object, else the data lines of the last event with data of a
// server-sent event stream, joined by line feeds; else the trimmed body.
std::string extractRPCBytes(std::string_view body);
// The body as error text: trimmed, "request rejected" when empty, at most 300 bytes.
std::string mcpErrorBody(std::string_view body);

}  // namespace tv::tervano
