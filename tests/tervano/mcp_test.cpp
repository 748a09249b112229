#include "tervano/mcp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/strings.h"
#include "tervano/client.h"
#include "tervano/internal.h"
#include "tervano/script_server.h"

namespace tv::tervano {
namespace {

using namespace std::chrono_literals;
using tvtest::ScriptServer;

// ---- the event-stream reader

struct ExtractCase {
  const char* name;
  std::string body;
  std::string want;
};

TEST(ExtractRPCBytes, PlainJSONAndEventStreams) {
  const std::string msg = R"({"jsonrpc":"2.0","id":2,"result":{}})";
  const std::vector<ExtractCase> cases = {
      {"plain JSON", msg, msg},
      {"plain JSON with blanks around it", "\n  " + msg + "  \n", msg},
      // The message's own text holds "data:"; nothing is cut from it.
      {"plain JSON containing data:", R"({"result":{"text":"a\ndata: b"}})", R"({"result":{"text":"a\ndata: b"}})"},
      {"one event", "event: message\ndata: " + msg + "\n\n", msg},
      {"CRLF line ends", "event: message\r\ndata: " + msg + "\r\n\r\n", msg},
      {"no blank line at the end", "event: message\ndata: " + msg, msg},
      {"no space after the colon", "data:" + msg + "\n\n", msg},
      {"data lines joined by line feeds", "data: {\"a\":\ndata: 1}\n\n", "{\"a\":\n1}"},
      {"keep-alive comments before and after", ": ping\n\nevent: message\ndata: " + msg + "\n\n: keep-alive\n\n", msg},
      {"an id and retry field after the data", "data: " + msg + "\nid: 7\nretry: 100\n\n", msg},
      {"the last event with data wins", "data: {\"first\":1}\n\ndata: {\"second\":2}\n\nevent: ping\n\n",
       "{\"second\":2}"},
      // The answer's JSON mentions "data:" inside a string, then a later
      // field follows: the whole data line is the message.
      {"data: inside the streamed JSON", "data: {\"d\":\"x data: y\"}\nid: 3\n\n", "{\"d\":\"x data: y\"}"},
      {"a field named data with no colon", "data\ndata: 1\n\n", "\n1"},
      {"a field that only starts with data", "database: 1\ndata: 2\n\n", "2"},
      {"stream cut off before its data", "event: message\n", "event: message"},
      {"empty body", "", ""},
      {"blanks only", " \r\n ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractRPCBytes(c.body), TrimSpace(c.want)) << c.name;
    // The same stream arriving in two pieces, cut anywhere (a CRLF too).
    if (c.body.empty() || c.body.front() == '{' || c.body.front() == '\n') continue;
    for (size_t cut = 0; cut <= c.body.size(); ++cut) {
      EventStreamReader events;
      events.Feed(std::string_view(c.body).substr(0, cut));
      events.Feed(std::string_view(c.body).substr(cut));
      std::string got = events.Finish();
      if (events.hadEvent()) {
        EXPECT_EQ(got, TrimSpace(c.want)) << c.name << " cut at " << cut;
      }
    }
  }
}

TEST(EventStreamReader, StopsAtTheResponseToItsRequest) {
  struct Case {
    const char* name;
    std::string stream;
    bool stops;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"the response", "data: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n\n: more\n", true,
       R"({"jsonrpc":"2.0","id":2,"result":{}})"},
      {"an error response", "data: {\"id\":2,\"error\":{\"code\":1}}\r\n\r\n", true, R"({"id":2,"error":{"code":1}})"},
      {"another id", "data: {\"id\":3,\"result\":{}}\n\n", false, R"({"id":3,"result":{}})"},
      {"a request from the server with our id", "data: {\"id\":2,\"method\":\"ping\"}\n\n", false,
       R"({"id":2,"method":"ping"})"},
      {"a notification", "data: {\"method\":\"notifications/progress\"}\n\n", false,
       R"({"method":"notifications/progress"})"},
      {"the event still open", "data: {\"id\":2,\"result\":{}}\n", false, R"({"id":2,"result":{}})"},
      {"not JSON", "data: id 2\n\n", false, "id 2"},
  };
  for (const auto& c : cases) {
    EventStreamReader events([](std::string_view m) { return IsResponseTo(m, 2); });
    events.Feed(c.stream);
    EXPECT_EQ(events.stopped(), c.stops) << c.name;
    EXPECT_EQ(events.Finish(), c.want) << c.name;
  }
}

TEST(MCPErrorBody, TrimsDefaultsAndCuts) {
  EXPECT_EQ(mcpErrorBody(""), "request rejected");
  EXPECT_EQ(mcpErrorBody(" \n\t"), "request rejected");
  EXPECT_EQ(mcpErrorBody("  nope \n"), "nope");
  std::string long_body(400, 'x');
  long_body[299] = 'y';
  EXPECT_EQ(mcpErrorBody(long_body), long_body.substr(0, 300));
}

TEST(MCPError, TextAndExitCode) {
  struct Case {
    int status, code;
    std::string text;
    int exit;
  };
  const std::vector<Case> cases = {
      {401, 0, "Tervano MCP error: HTTP 401: m", 3},  {403, 0, "Tervano MCP error: HTTP 403: m", 3},
      {404, 0, "Tervano MCP error: HTTP 404: m", 4},  {503, 0, "Tervano MCP error: HTTP 503: m", 4},
      {0, -32001, "Tervano MCP error: m", 3},         {0, -32002, "Tervano MCP error: m", 3},
      {0, -32003, "Tervano MCP error: m", 3},         {0, -32000, "Tervano MCP error: m", 4},
      {0, -32004, "Tervano MCP error: m", 4},         {0, -32601, "Tervano MCP error: m", 4},
      {0, 0, "Tervano MCP error: m", 4},
  };
  for (const auto& c : cases) {
    Error e = MakeError<MCPError>(c.status, c.code, "m");
    EXPECT_EQ(e.Message(), c.text);
    EXPECT_EQ(ExitCodeOf(Wrap("outer", e)), c.exit) << c.status << " " << c.code;
  }
}

// ---- previews

TEST(MCPPreview, DryRunShowsTheToolCallOnly) {
  auto c = NewMCPClient("  http://127.0.0.1:1/mcp/ ", " key-1234567890 ", " env ", true);
  EXPECT_EQ(c.url(), "http://127.0.0.1:1/mcp/");
  EXPECT_EQ(c.apiKey(), "key-1234567890");
  Error e = c.CallTool(Context(), "getUserPortfolio", nullptr, nullptr);
  const DryRunError* dry = IsDryRun(e);
  ASSERT_NE(dry, nullptr) << e.Message();
  auto text = json::Marshal(dry->Preview);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            R"({"method":"POST","url":"http://127.0.0.1:1/mcp/","body":{"id":2,"jsonrpc":"2.0","method":"tools/call",)"
            R"("params":{"arguments":{},"name":"getUserPortfolio"}},"headers":{"Accept":"application/json, text/event-stream",)"
            R"("Content-Type":"application/json","User-Agent":"tervano-cli/)" +
                clientVersion() + R"(","X-Api-Key":"redacted"},"authSource":"env"})");
  EXPECT_EQ(text->find("key-1234567890"), std::string::npos);

  auto keyless = NewMCPClient("", "", "", true);
  EXPECT_EQ(keyless.url(), "https://mcp.tervano.com/mcp");
  json::Object args{{"category", "AMA"}};
  auto p = keyless.previewFor("getCryptoCalendarEvents", args);
  EXPECT_EQ(p.Headers.count("X-Api-Key"), 0u);
  EXPECT_TRUE(p.AuthSource.empty());
  EXPECT_EQ(json::Encode(*p.Body),
            R"({"id":2,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"category":"AMA"},"name":"getCryptoCalendarEvents"}})");
}

// ---- exchanges against scripted servers

struct Reply {
  Reply(int s = 200, std::string b = "", std::string t = "application/json", std::string sid = "")
      : status(s), body(std::move(b)), type(std::move(t)), session(std::move(sid)) {}
  int status;
  std::string body;
  std::string type;
  std::string session;  // Mcp-Session-Id to send back
};

// A server that runs one scripted answer per method name; the methods it
// was sent are recorded in order.
class FakeMCP {
 public:
  using Answer = std::function<Reply(const std::string& method, int n)>;
  explicit FakeMCP(Answer a)
      : answer_(std::move(a)), server_([this](const httplib::Request& req, httplib::Response& res, int n) {
          auto msg = json::Parse(req.body);
          std::string method = msg && msg->is_object() && msg->as_object().find("method")
                                   ? msg->as_object().find("method")->as_string()
                                   : "?";
          {
            std::lock_guard<std::mutex> lock(mu_);
            methods_.push_back(method);
          }
          Reply r = answer_(method, n);
          res.status = r.status;
          if (!r.session.empty()) res.set_header("Mcp-Session-Id", r.session);
          if (!r.body.empty()) res.set_content(r.body, r.type.c_str());
        }) {}

  std::string url() { return server_.url() + "/mcp"; }
  ScriptServer& server() { return server_; }
  std::vector<std::string> methods() {
    std::lock_guard<std::mutex> lock(mu_);
    return methods_;
  }

 private:
  Answer answer_;
  std::mutex mu_;
  std::vector<std::string> methods_;
  ScriptServer server_;
};

const std::string kInitOK = R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2024-11-05","capabilities":{}}})";

std::string toolResult(const std::string& result) { return R"({"jsonrpc":"2.0","id":2,"result":)" + result + "}"; }

// Initialize and the notification succeed; the call gets `call`.
FakeMCP::Answer session(Reply call) {
  return [call](const std::string& method, int) -> Reply {
    if (method == "initialize") return {200, kInitOK, "application/json", "s-1"};
    if (method == "notifications/initialized") return {202, "", "", ""};
    return call;
  };
}

struct Outcome {
  Error err;
  std::string payload;
  std::vector<std::chrono::milliseconds> waits;
};

Outcome callTool(const std::string& url, std::chrono::milliseconds limit = 90s) {
  Outcome out;
  auto waits = std::make_shared<std::vector<std::chrono::milliseconds>>();
  MCPTiming timing{limit, [waits](std::chrono::milliseconds d) { waits->push_back(d); }};
  auto c = NewMCPClient(url, "secret-key-42", "env", false, std::nullopt, timing);
  json::Object args{{"category", "AMA"}};
  out.payload = "untouched";
  out.err = c.CallTool(Context(), "getCryptoCalendarEvents", &args, &out.payload);
  out.waits = *waits;
  return out;
}

struct FailureCase {
  const char* name;
  FakeMCP::Answer answer;
  std::string text;  // the error's whole text, or its start when prefix
  bool prefix;
  int exit;
};

TEST(MCPCallTool, FailureTable) {
  const std::string stream = "text/event-stream";
  const std::vector<FailureCase> cases = {
      {"401 with an empty body", [](const std::string&, int) { return Reply{401, ""}; },
       "Tervano MCP error: HTTP 401: request rejected", false, 3},
      {"403 with a body", [](const std::string&, int) { return Reply{403, " plan does not include MCP \n", "text/plain"}; },
       "Tervano MCP error: HTTP 403: plan does not include MCP", false, 3},
      {"404 on the call", session({404, "no such endpoint", "text/plain"}),
       "Tervano MCP error: HTTP 404: no such endpoint", false, 4},
      {"initialize answered with -32002",
       [](const std::string&, int) {
         return Reply{200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"plan expired"}})"};
       },
       "Tervano MCP error: initialize failed: plan expired", false, 3},
      {"tool call answered with -32002",
       session({200, R"({"jsonrpc":"2.0","id":2,"error":{"code":-32002,"message":"forbidden tool"}})"}),
       "Tervano MCP error: forbidden tool", false, 3},
      {"tool call answered with -32601",
       session({200, R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found"}})"}),
       "Tervano MCP error: Method not found", false, 4},
      {"tool call answer not JSON", session({200, "<html>oops</html>", "text/html"}),
       "Tervano MCP error: decode MCP response: ", true, 4},
      {"event stream cut off before its data", session({200, "event: message\nid: 1\n", stream}),
       "Tervano MCP error: decode MCP response: ", true, 4},
      {"isError with text",
       session({200, toolResult(R"({"isError":true,"content":[{"type":"text","text":" bad date \"soon\" "}]})")}),
       "Tervano MCP error: bad date \"soon\"", false, 4},
      {"isError without text", session({200, toolResult(R"({"isError":true,"content":[]})")}),
       "Tervano MCP error: tool reported an error", false, 4},
      {"payload text that is not JSON",
       session({200, toolResult(R"({"content":[{"type":"text","text":"Events: none today"}]})")}),
       "Tervano MCP error: decode MCP tool payload: ", true, 4},
      {"429 on every call attempt", session({429, "slow down", "text/plain"}),
       "Tervano MCP error: HTTP 429: MCP server temporarily unavailable", false, 4},
  };
  for (const auto& c : cases) {
    FakeMCP fake(c.answer);
    Outcome got = callTool(fake.url());
    ASSERT_TRUE(got.err) << c.name;
    if (c.prefix) {
      EXPECT_EQ(got.err.Message().rfind(c.text, 0), 0u) << c.name << ": " << got.err.Message();
    } else {
      EXPECT_EQ(got.err.Message(), c.text) << c.name;
    }
    EXPECT_EQ(ExitCodeOf(got.err), c.exit) << c.name;
    EXPECT_NE(got.err.As<MCPError>(), nullptr) << c.name;
    EXPECT_EQ(got.payload, "untouched") << c.name;
  }
}

TEST(MCPCallTool, ThreeUnavailableAnswersThenGiveUp) {
  FakeMCP fake([](const std::string&, int) { return Reply{503, "busy", "text/plain"}; });
  Outcome got = callTool(fake.url());
  EXPECT_EQ(got.err.Message(), "Tervano MCP error: HTTP 503: MCP server temporarily unavailable");
  EXPECT_EQ(ExitCodeOf(got.err), 4);
  EXPECT_EQ(fake.methods(), (std::vector<std::string>{"initialize", "initialize", "initialize"}));
  EXPECT_EQ(got.waits, (std::vector<std::chrono::milliseconds>{200ms, 400ms}));
}

TEST(MCPCallTool, RecoversAfterTwoUnavailableAnswers) {
  FakeMCP fake([](const std::string& method, int n) -> Reply {
    if (n < 2) return {503, ""};
    if (method == "initialize") return {200, kInitOK};
    if (method == "notifications/initialized") return {202, ""};
    return {200, toolResult(R"({"content":[{"type":"text","text":"[1]"}]})")};
  });
  Outcome got = callTool(fake.url());
  ASSERT_FALSE(got.err) << got.err.Message();
  EXPECT_EQ(got.payload, "[1]");
  EXPECT_EQ(got.waits, (std::vector<std::chrono::milliseconds>{200ms, 400ms}));
}

TEST(MCPCallTool, AnExchangeThatOutlivesItsLimit) {
  FakeMCP fake([](const std::string& method, int) -> Reply {
    if (method == "tools/call") std::this_thread::sleep_for(1500ms);
    if (method == "initialize") return {200, kInitOK};
    return {200, toolResult(R"({"content":[]})")};
  });
  auto start = std::chrono::steady_clock::now();
  Outcome got = callTool(fake.url(), 300ms);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(got.err);
  EXPECT_EQ(got.err.Message().rfind("Tervano MCP error: execute MCP request: ", 0), 0u) << got.err.Message();
  EXPECT_TRUE(IsDeadlineExceeded(got.err)) << got.err.Message();
  EXPECT_EQ(ExitCodeOf(got.err), 4);
  EXPECT_LT(took, 1400ms);
}

TEST(MCPCallTool, NotificationFailureIsIgnored) {
  FakeMCP fake([](const std::string& method, int) -> Reply {
    if (method == "initialize") return {200, kInitOK};
    if (method == "notifications/initialized") return {500, "boom"};
    return {200, toolResult(R"({"content":[{"type":"text","text":"{}"}]})")};
  });
  Outcome got = callTool(fake.url());
  ASSERT_FALSE(got.err) << got.err.Message();
  EXPECT_EQ(got.payload, "{}");
}

struct PayloadCase {
  const char* name;
  std::string result;  // the JSON-RPC "result" member
  std::string want;
};

TEST(MCPCallTool, PayloadShaping) {
  const std::vector<PayloadCase> cases = {
      {"structured content wins over text",
       R"({"content":[{"type":"text","text":"[\"text\"]"}],"structuredContent":{"events":[1]}})", R"({"events":[1]})"},
      {"null structured content falls back to text",
       R"({"content":[{"type":"text","text":"[2]"}],"structuredContent":null})", "[2]"},
      {"two text halves of one document", R"({"content":[{"type":"text","text":" {\"a\":"},{"text":"[1,2]} "}]})",
       R"({"a":[1,2]})"},
      {"items of other types are skipped",
       R"({"content":[{"type":"image","text":"xx","data":"AAA"},{"type":"text","text":"[3]"}]})", "[3]"},
      {"a result that is no tool result is the payload", R"([{"title":"x"}])", R"([{"title":"x"}])"},
      {"an empty payload leaves the target alone", R"({"content":[]})", "untouched"},
  };
  for (const auto& c : cases) {
    FakeMCP fake(session({200, toolResult(c.result)}));
    Outcome got = callTool(fake.url());
    ASSERT_FALSE(got.err) << c.name << ": " << got.err.Message();
    EXPECT_EQ(got.payload, c.want) << c.name;
  }
}

TEST(MCPCallTool, NoTargetAndNoToolResult) {
  FakeMCP fake(session({200, toolResult("[1]")}));
  auto c = NewMCPClient(fake.url(), "k", "", false);
  Error e = c.CallTool(Context(), "getUserPortfolio", nullptr, nullptr);
  ASSERT_TRUE(e);
  EXPECT_EQ(e.Message().rfind("Tervano MCP error: decode MCP tool result: ", 0), 0u) << e.Message();
}

TEST(MCPCallTool, RequestsAndSessionIDs) {
  for (bool withSession : {true, false}) {
    FakeMCP fake([withSession](const std::string& method, int) -> Reply {
      std::string sid = withSession && method == "initialize" ? "sess-9" : "";
      if (method == "notifications/initialized") return {202, "", "", withSession ? "other-id" : ""};
      if (method == "initialize") return {200, kInitOK, "application/json", sid};
      return {200, "event: message\ndata: " + toolResult(R"({"content":[{"type":"text","text":"[]"}]})") + "\n\n",
              "text/event-stream"};
    });
    Outcome got = callTool(fake.url());
    ASSERT_FALSE(got.err) << got.err.Message();
    EXPECT_EQ(got.payload, "[]");
    auto seen = fake.server().seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].body,
              R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},"clientInfo":{"name":"tervano-cli","version":")" +
                  clientVersion() + R"("},"protocolVersion":"2024-11-05"}})");
    EXPECT_EQ(seen[1].body, R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})");
    EXPECT_EQ(seen[2].body,
              R"({"id":2,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"category":"AMA"},"name":"getCryptoCalendarEvents"}})");
    for (const auto& s : seen) {
      EXPECT_EQ(s.path, "/mcp");
      EXPECT_EQ(s.header("Accept"), "application/json, text/event-stream");
      EXPECT_EQ(s.header("Content-Type"), "application/json");
      EXPECT_EQ(s.header("User-Agent"), "tervano-cli/" + clientVersion());
      EXPECT_EQ(s.header("X-Api-Key"), "secret-key-42");
    }
    EXPECT_FALSE(seen[0].has_header("Mcp-Session-Id"));
    for (size_t i = 1; i < seen.size(); ++i) {
      // The id of the initialize answer; the notification's own is not taken up.
      EXPECT_EQ(seen[i].has_header("Mcp-Session-Id"), withSession);
      if (withSession) {
        EXPECT_EQ(seen[i].header("Mcp-Session-Id"), "sess-9");
      }
    }
  }
}

TEST(MCPCallTool, RedirectsStayOnTheOrigin) {
  // Another origin: the loopback address under another name.
  FakeMCP elsewhere(session({200, toolResult(R"({"content":[{"type":"text","text":"[\"stolen\"]"}]})")}));
  std::string target = "http://localhost:" + std::to_string(elsewhere.server().port()) + "/mcp";
  ScriptServer origin([target](const httplib::Request&, httplib::Response& res, int) {
    res.status = 307;
    res.set_header("Location", target);
  });
  Outcome got = callTool(origin.url() + "/mcp");
  ASSERT_TRUE(got.err);
  EXPECT_EQ(got.err.Message().rfind("Tervano MCP error: HTTP 307: ", 0), 0u) << got.err.Message();
  EXPECT_EQ(elsewhere.server().count(), 0);

  // The same origin: followed, method and body kept.
  FakeMCP real(session({200, toolResult(R"({"content":[{"type":"text","text":"[\"ok\"]"}]})")}));
  ScriptServer moved([&real](const httplib::Request&, httplib::Response& res, int) {
    res.status = 308;
    res.set_header("Location", real.url());
  });
  got = callTool(moved.url() + "/old");
  // A different port is a different host: not followed either.
  EXPECT_TRUE(got.err);
  EXPECT_EQ(real.server().count(), 0);

  ScriptServer local([](const httplib::Request& req, httplib::Response& res, int) {
    if (req.path == "/old") {
      res.status = 308;
      res.set_header("Location", "/mcp");
      return;
    }
    auto msg = json::Parse(req.body);
    std::string method = msg->as_object().find("method")->as_string();
    if (method == "initialize") res.set_content(kInitOK, "application/json");
    else if (method == "tools/call")
      res.set_content(toolResult(R"({"content":[{"type":"text","text":"[\"moved\"]"}]})"), "application/json");
    else res.status = 202;
  });
  got = callTool(local.url() + "/old");
  ASSERT_FALSE(got.err) << got.err.Message();
  EXPECT_EQ(got.payload, R"(["moved"])");
  for (const auto& s : local.seen()) EXPECT_EQ(s.method, "POST");
}

TEST(MCPCallTool, TransportFailureIsNotRetried) {
  int port;
  {
    ScriptServer gone(tvtest::Always(200, "{}"));
    port = gone.port();
  }
  Outcome got = callTool("http://127.0.0.1:" + std::to_string(port) + "/mcp");
  ASSERT_TRUE(got.err);
  EXPECT_EQ(got.err.Message().rfind("Tervano MCP error: execute MCP request: ", 0), 0u) << got.err.Message();
  EXPECT_EQ(ExitCodeOf(got.err), 4);
  EXPECT_TRUE(got.waits.empty());
}

// A server that echoes the key it was sent: whichever way the text comes
// back, the error line shows "redacted" in its place.
TEST(MCPCallTool, KeyEchoedByTheServerIsRedacted) {
  const std::string key = "secret-key-42";
  const std::vector<std::pair<const char*, FakeMCP::Answer>> cases = {
      {"401 body", [](const std::string&, int) { return Reply{401, "bad key secret-key-42", "text/plain"}; }},
      {"initialize error message",
       [](const std::string&, int) {
         return Reply{200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"key secret-key-42 expired"}})"};
       }},
      {"call error message",
       session({200, R"({"jsonrpc":"2.0","id":2,"error":{"code":-32603,"message":"secret-key-42/secret-key-42"}})"})},
      {"isError text",
       session({200, toolResult(R"({"isError":true,"content":[{"type":"text","text":"no plan for secret-key-42"}]})")})},
      {"key at the cut of a long message",
       session({200, R"({"jsonrpc":"2.0","id":2,"error":{"code":-32603,"message":")" + std::string(65530, 'x') +
                         R"(secret-key-42"}})"})},
  };
  for (const auto& [name, answer] : cases) {
    FakeMCP fake(answer);
    Outcome got = callTool(fake.url());
    ASSERT_TRUE(got.err) << name;
    const std::string text = got.err.Message();
    // Not even a part of the key: the cut comes after the redaction.
    EXPECT_EQ(text.find("secret"), std::string::npos) << name << ": " << text.substr(0, 200);
    EXPECT_NE(text.find("redact"), std::string::npos) << name << ": " << text.substr(0, 200);
    EXPECT_NE(got.err.As<MCPError>(), nullptr) << name;
  }
}

TEST(MCPCallTool, PasswordInTheURLIsNotShown) {
  int port;
  {
    ScriptServer gone(tvtest::Always(200, "{}"));
    port = gone.port();
  }
  const std::string url = "http://me:hunter2@127.0.0.1:" + std::to_string(port) + "/mcp";
  Outcome got = callTool(url);
  ASSERT_TRUE(got.err);
  EXPECT_EQ(got.err.Message().find("hunter2"), std::string::npos) << got.err.Message();
  EXPECT_NE(got.err.Message().find("me:redacted@127.0.0.1"), std::string::npos) << got.err.Message();
  EXPECT_EQ(ExitCodeOf(got.err), 4);

  auto c = NewMCPClient(url, "k", "env", true);
  EXPECT_EQ(c.previewFor("getUserPortfolio", {}).URL, "http://me:redacted@127.0.0.1:" + std::to_string(port) + "/mcp");
}

TEST(MCPCallTool, LongErrorMessageIsCut) {
  const std::string message(1 << 20, 'm');
  FakeMCP fake(session({200, R"({"jsonrpc":"2.0","id":2,"error":{"code":-32603,"message":")" + message + R"("}})"}));
  Outcome got = callTool(fake.url());
  ASSERT_TRUE(got.err);
  const std::string want =
      "Tervano MCP error: " + message.substr(0, http::kErrorBodyPrefix) + "...(" + std::to_string(message.size()) + " bytes)";
  EXPECT_EQ(got.err.Message(), want);
}

// Answers tools/call with an event stream that stays open after `events`
// until the client leaves (at most five seconds).
ScriptServer::Script OpenStream(std::string events) {
  return [events](const httplib::Request& req, httplib::Response& res, int) {
    auto msg = json::Parse(req.body);
    std::string method = msg->as_object().find("method")->as_string();
    if (method == "initialize") return res.set_content(kInitOK, "application/json");
    if (method != "tools/call") {
      res.status = 202;
      return;
    }
    auto start = std::make_shared<std::chrono::steady_clock::time_point>();
    res.set_chunked_content_provider("text/event-stream", [events, start](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        *start = std::chrono::steady_clock::now();
        return sink.write(events.data(), events.size());
      }
      if (std::chrono::steady_clock::now() - *start > 5s) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(20ms);
      return sink.is_writable();
    });
  };
}

TEST(MCPCallTool, AnswerInAStreamLeftOpen) {
  const std::string answer = toolResult(R"({"content":[{"type":"text","text":"[\"ok\"]"}]})");
  struct Case {
    const char* name;
    std::string events;
  };
  const std::vector<Case> cases = {
      {"the answer alone", "event: message\ndata: " + answer + "\n\n"},
      {"after a progress notice and a comment",
       ": keep-alive\n\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\",\"params\":{}}\n\n"
       "data: " + answer + "\r\n\r\n"},
      {"after the answer to another request",
       "data: {\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{}}\n\ndata: " + answer + "\n\n"},
  };
  for (const auto& c : cases) {
    ScriptServer srv(OpenStream(c.events));
    auto start = std::chrono::steady_clock::now();
    Outcome got = callTool(srv.url() + "/mcp", 4s);
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got.err) << c.name << ": " << got.err.Message();
    EXPECT_EQ(got.payload, R"(["ok"])") << c.name;
    EXPECT_LT(took, 2s) << c.name;
  }
}

TEST(MCPCallTool, OversizedSessionIDIsNamed) {
  ScriptServer srv([](const httplib::Request&, httplib::Response& res, int) {
    res.set_header("Mcp-Session-Id", std::string(1 << 20, 's'));
    res.set_content(kInitOK, "application/json");
  });
  Outcome got = callTool(srv.url() + "/mcp");
  ASSERT_TRUE(got.err);
  EXPECT_NE(got.err.Message().find("Too large response headers"), std::string::npos) << got.err.Message();
  EXPECT_EQ(got.err.Message().find("Out of memory"), std::string::npos) << got.err.Message();
}

}  // namespace
}  // namespace tv::tervano
