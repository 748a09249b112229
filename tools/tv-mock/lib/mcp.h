// The stand-in's MCP endpoint: JSON-RPC over POST with sessions, the
// calendar and portfolio tools, answers as JSON or as an event stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "tv-mock/lib/market.h"
#include "tv-mock/lib/protocol.h"

namespace tv::mock {

// How answers to requests are sent. A request can pick its own with the
// query parameter "answers" (json or stream).
enum class MCPAnswers { Json, Stream, Alternate };

// Sessions handed out by initialize, for the life of the server.
class MCPSessions {
 public:
  std::string Open();
  bool Known(std::string_view id);

 private:
  std::mutex mu_;
  std::set<std::string, std::less<>> ids_;
  uint64_t next_ = 0;
};

struct MCPRequest {
  const Call& call;
  std::string_view accept;      // the Accept header
  std::string_view session_id;  // the Mcp-Session-Id header
};

Reply HandleMCP(const Market& m, MCPSessions& sessions, MCPAnswers mode, std::atomic<uint64_t>& answered,
                const MCPRequest& req);

// The calendar events and the portfolio the tools serve (exposed for tests).
size_t CalendarEventCount();
std::string PortfolioJSON();

}  // namespace tv::mock
