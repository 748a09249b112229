// Pieces shared by the REST and MCP clients (and their tests); not for other
// modules.
#pragma once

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

// The JSON-RPC message inside an answer body: the body itself when it is a
// JSON object, else the data lines of the last event with data of a
// server-sent event stream, joined by line feeds; else the trimmed body.
std::string extractRPCBytes(std::string_view body);
// The body as error text: trimmed, "request rejected" when empty, at most 300 bytes.
std::string mcpErrorBody(std::string_view body);

}  // namespace tv::tervano
