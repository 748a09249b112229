// The stand-in's MCP endpoint over HTTP: its session rules, both answer
// forms and the data of its two tools.
#include <gtest/gtest.h>
#include <httplib.h>

#include <set>
#include <string>

#include "platform/json/json.h"
#include "tv-mock/lib/mock_server.h"

namespace tv::mock {
namespace {

// Names both answer forms. The ProtocolRules row that offers only JSON is turned away with 406.
constexpr const char* kAccept = "application/json, text/event-stream";

struct Answer {
  int status = 0;
  std::string body, type, session;
};

// One server is shared by the tests of the suite. They stay independent by opening a session each
// and by only reading data.
class MockMCPTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Options o;
    // Call parses the body as a single JSON text, so plain JSON has to be the default here. The
    // event-stream test picks the form per request through the query instead.
    o.mcp_answers = MCPAnswers::Json;
    server_ = new Server(o);
    ASSERT_FALSE(server_->Start());
  }
  static void TearDownTestSuite() {
    server_->Stop();
    delete server_;
  }

  // A null key or accept value, or an empty session, leaves that header out, which is how the
  // missing-header cases are made. On a transport error the returned status is 0, which matches no
  // expected status.
  static Answer Post(const std::string& body, const std::string& session = "", const char* key = "demo-key",
                     const char* accept = kAccept, const std::string& path = "/mcp") {
    httplib::Client cli("127.0.0.1", server_->port());
    httplib::Headers h;
    if (key) h.emplace("X-Api-Key", key);
    if (accept) h.emplace("Accept", accept);
    if (!session.empty()) h.emplace("Mcp-Session-Id", session);
    auto r = cli.Post(path, h, body, "application/json");
    if (!r) {
      ADD_FAILURE() << "transport error";
      return {};
    }
    return {r->status, r->body, r->get_header_value("Content-Type"), r->get_header_value("Mcp-Session-Id")};
  }
  static std::string Open() {
    auto a = Post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(a.session.empty());
    // The session id arrives in a response header, not in the JSON. Later requests have to send it
    // back in Mcp-Session-Id.
    return a.session;
  }
  // The tool's payload: the text of the first content item, parsed.
  static json::Value Call(const std::string& session, const std::string& tool, const std::string& args,
                          bool* isError = nullptr) {
    // args is pasted in as it stands, so it must be the text of a JSON object, for example
    // {"size":3}.
    auto a = Post(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":")" + tool +
                      R"(","arguments":)" + args + "}}",
                  session);
    EXPECT_EQ(a.status, 200) << a.body;
    auto msg = json::Parse(a.body);
    EXPECT_TRUE(msg.ok()) << a.body.substr(0, 200);
    if (!msg.ok()) return {};
    // Expects an answer with a result member. Protocol errors, such as the one for an unknown
    // tool, are therefore checked through Post and not through this helper.
    const auto& result = msg->as_object().find("result")->as_object();
    // Looks only at whether the member is present, and sets the flag either way, so one variable
    // can be reused over several calls.
    if (isError) *isError = result.contains("isError");
    const std::string& text = result.find("content")->as_array()[0].as_object().find("text")->as_string();
    auto payload = json::Parse(text);
    // Text that does not parse is returned as a JSON string. Tool error messages reach the caller
    // this way and can be compared directly.
    return payload.ok() ? *payload : json::Value(text);
  }
  static Server* server_;
};
Server* MockMCPTest::server_ = nullptr;

TEST_F(MockMCPTest, ProtocolRules) {
  const std::string session = Open();
  const std::string call = R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{}})";
  struct Case {
    const char* name;
    // Filled in while the table is built, so the requests have already been sent, in row order,
    // before the loop checks the first one.
    Answer got;
    int status;
    std::string body_has;
  };
  const std::vector<Case> cases = {
      {"no key", Post(call, session, nullptr), 401, "missing X-Api-Key"},
      {"another key", Post(call, session, "other"), 401, "invalid API key"},
      {"JSON only in Accept", Post(call, session, "demo-key", "application/json"), 406, "Not Acceptable"},
      {"no session id", Post(call), 400, "Mcp-Session-Id"},
      {"unknown session id", Post(call, "stale"), 404, "Session not found"},
      {"not JSON", Post("{", session), 400, "Parse error"},
      {"a notification", Post(R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})", session), 202, ""},
      {"an unknown method", Post(R"({"jsonrpc":"2.0","id":5,"method":"resources/list"})", session), 200, "-32601"},
      {"an unknown tool",
       Post(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"nope","arguments":{}}})", session), 200,
       "-32602"},
      {"the tool list", Post(call, session), 200, "getUserPortfolio"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.status, c.status) << c.name << ": " << c.got.body;
    EXPECT_NE(c.got.body.find(c.body_has), std::string::npos) << c.name << ": " << c.got.body;
  }
  // Row 6, counted from zero, is the notification. Its body_has is empty, and an empty string is
  // found in any body, so emptiness needs this separate check. Adding a row above it would shift
  // the index.
  EXPECT_EQ(cases[6].got.body, "");
  // Opening again must give a new id, not the one already in use.
  EXPECT_NE(Open(), session);
}

TEST_F(MockMCPTest, EventStreamAnswersCarryTheSameMessage) {
  const std::string session = Open();
  const std::string call =
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"getCryptoCalendarEvents","arguments":{"size":3}}})";
  auto plain = Post(call, session, "demo-key", kAccept, "/mcp?answers=json");
  auto stream = Post(call, session, "demo-key", kAccept, "/mcp?answers=stream");
  EXPECT_EQ(plain.type, "application/json");
  EXPECT_EQ(stream.type, "text/event-stream");
  EXPECT_EQ(stream.body.rfind(": keep-alive\n\nevent: message\n", 0), 0u) << stream.body.substr(0, 100);
  // Join the data lines as an event-stream reader would.
  std::string joined;
  size_t pos = 0, lines = 0;
  // The pattern is seven characters long, so the text starts at pos + 7 and runs to the next
  // newline. The search goes on from that same newline, because it can also be the start of the
  // next "\ndata: ". Lines are joined with a newline between them and none before the first.
  while ((pos = stream.body.find("\ndata: ", pos)) != std::string::npos) {
    size_t end = stream.body.find('\n', pos + 1);
    if (lines++) joined += '\n';
    joined += stream.body.substr(pos + 7, end - pos - 7);
    pos = end;
  }
  // The message must be spread over several data lines, otherwise the joining above would not be
  // put to the test.
  EXPECT_GT(lines, 3u);
  auto a = json::Parse(plain.body), b = json::Parse(joined);
  ASSERT_TRUE(a.ok() && b.ok()) << joined.substr(0, 200);
  EXPECT_EQ(*a, *b);
}

TEST_F(MockMCPTest, CalendarEventsCoverEveryCategory) {
  const std::string session = Open();
  // A size of 1000 is meant to bring every event in one page, and the count comparison below
  // confirms it.
  json::Value all = Call(session, "getCryptoCalendarEvents", R"({"size":1000})");
  const auto& events = all.as_object().find("content")->as_array();
  ASSERT_EQ(events.size(), CalendarEventCount());
  EXPECT_GE(events.size(), 300u);
  std::set<std::string> categories;
  // Counts descriptions that contain a line looking like a data field, and ones with CRLF. Both
  // would break a stream reader if line breaks were sent unescaped, so the data has to keep enough
  // of them.
  int tricky = 0, crlf = 0;
  for (const auto& e : events) {
    const auto& o = e.as_object();
    categories.insert(o.find("coinMarketCalCategories")->as_string());
    const std::string& d = o.find("description")->as_string();
    if (d.find("\ndata: ") != std::string::npos) ++tricky;
    if (d.find("\r\n") != std::string::npos) ++crlf;
  }
  EXPECT_EQ(categories.size(), 14u);
  EXPECT_GT(tricky, 10);
  EXPECT_GT(crlf, 10);

  json::Value some = Call(session, "getCryptoCalendarEvents",
                          R"({"category":"AMA,AIRDROP","assetSymbols":"btc","sortDirection":"DESC","size":100})");
  const auto& hits = some.as_object().find("content")->as_array();
  ASSERT_FALSE(hits.empty());
  // Dates of this form sort as text in time order, and "9999" is later than any of them, so the
  // first event passes. Each later one may be no newer than the one before.
  std::string prev = "9999";
  for (const auto& e : hits) {
    const auto& o = e.as_object();
    EXPECT_EQ(o.find("assetSymbols")->as_string(), "BTC");
    std::string cat = o.find("coinMarketCalCategories")->as_string();
    EXPECT_TRUE(cat == "AMA" || cat == "AIRDROP") << cat;
    EXPECT_LE(o.find("dateEvent")->as_string(), prev);
    prev = o.find("dateEvent")->as_string();
  }

  bool isError = false;
  json::Value bad = Call(session, "getCryptoCalendarEvents", R"({"assetSymbols":["BTC"]})", &isError);
  EXPECT_TRUE(isError);
  EXPECT_EQ(bad, json::Value("argument assetSymbols must be a string"));
  Call(session, "getCryptoCalendarEvents", R"({"eventFrom":"sometime"})", &isError);
  EXPECT_TRUE(isError);
  // "this week" must start on Monday 2025-06-30. The upper bound reaches 23:59:59 on 2025-07-06,
  // since a bare end date covers that whole day.
  json::Value today = Call(session, "getCryptoCalendarEvents", R"({"eventFrom":"this week","eventTo":"2025-07-06"})", &isError);
  EXPECT_FALSE(isError);
  for (const auto& e : today.as_object().find("content")->as_array()) {
    std::string d = e.as_object().find("dateEvent")->as_string();
    EXPECT_GE(d, "2025-06-30");
    EXPECT_LE(d, "2025-07-06T23:59:59Z");
  }
}

TEST_F(MockMCPTest, PortfolioHasExchangesWalletsAndSecrets) {
  const std::string session = Open();
  json::Value p = Call(session, "getUserPortfolio", "{}");
  // The checks below go by position: entry 0 has to carry an apiKey, and entry 2 a walletAddress
  // with a seedPhrase.
  const auto& holdings = p.as_object().find("holdings")->as_array();
  ASSERT_EQ(holdings.size(), 4u);
  EXPECT_TRUE(holdings[0].as_object().contains("apiKey"));
  EXPECT_TRUE(holdings[2].as_object().contains("walletAddress"));
  EXPECT_TRUE(holdings[2].as_object().contains("seedPhrase"));
  EXPECT_TRUE(p.as_object().find("exchanges")->is_array());
}

}  // namespace
}  // namespace tv::mock
