// A local stand-in for the Tervano service: every REST endpoint under
// /api/v2/public/ and the MCP endpoint /mcp, with synthetic, deterministic
// data, for tests, benchmarks and script development without network access.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/core/error.h"
#include "tv-mock/lib/mcp.h"

namespace tv::mock {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: the system picks a free port
  std::string api_key = "demo-key";
  // 0: the built-in catalogue (coins, stocks, forex pairs); N: exactly N
  // entries, the built-in ones first, then generated ones.
  size_t symbol_count = 0;
  // The events of the signal feed.
  size_t signal_count = 600;
  bool quiet = true;  // false: one line per request on standard error
  // The first coin's name carries escape sequences (see Market).
  bool hostile = false;
  // How /mcp answers: plain JSON, event streams, or the two in turn; a
  // request's "answers" query parameter (json or stream) overrides it.
  MCPAnswers mcp_answers = MCPAnswers::Stream;
};

class Server {
 public:
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Builds the data, binds and starts serving on a background thread;
  // returns once requests are accepted.
  Error Start();
  // Stops serving and joins the thread. Safe to call more than once.
  void Stop();

  std::string base_url() const;  // "http://127.0.0.1:PORT"
  int port() const;
  size_t request_count() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tv::mock
