// calendar and portfolio end to end: the command tree against the stand-in
// service's MCP endpoint and against scripted servers.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/root.h"
#include "cmd/safety.h"
#include "mock_fixture.h"
#include "platform/http/http.h"
#include "platform/json/json.h"
#include "tervano/script_server.h"
#include "tv-mock/lib/mock_server.h"

namespace tv::cmd {
namespace {

// Runs the calendar and portfolio commands through the fixture's Run and checks exit code,
// standard output and standard error. TERVANO_MCP_URL, set through env_, decides which server
// answers: the fixture's mock, or a ScriptServer that a test starts for itself with fixed replies,
// so it is set ahead of the Run it is meant for. Tests that need single fields read JSON output
// back through Parse. The others compare raw text, which makes column order, spacing and line ends
// part of what they pin down.
class MCPCommandsTest : public MockServiceTest {
 protected:
  // Text that does not parse records a failure and yields a default-constructed value. It uses
  // EXPECT because the fatal ASSERT macros cannot be used in a function that returns a value, so
  // the calling test keeps running after a bad parse.
  static json::Value Parse(const std::string& text) {
    auto v = json::Parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? *v : json::Value();
  }
};

TEST_F(MCPCommandsTest, CalendarListInEveryFormat) {
  struct Case {
    std::vector<std::string> args;
    // Only the start of the output is compared, so the rows that follow may change with the mock's
    // data. For csv the prefix takes in the whole header line, which fixes the default columns
    // and, with --fields, the order asked for: title before id.
    std::string out_prefix;
  } cases[] = {
      {{"calendar", "list"}, "assetSymbols  category  "},
      {{"calendar", "list", "-o", "csv"}, "assetSymbols,category,dateEvent,hot,significant,title,trending\n"},
      {{"calendar", "list", "-o", "csv", "--fields", "title,id"}, "title,id\n"},
      {{"calendar", "list", "-o", "json"}, "[\n  {\n    \"assetSymbols\": "},
      {{"calendar", "list", "-o", "jsonl", "--size", "2"}, "{\"assetSymbols\":"},
      {{"calendar", "categories"}, "value\nRELEASE\nBRANDING\n"},
      {{"calendar", "categories", "-o", "json"}, "[\n  \"RELEASE\",\n  \"BRANDING\","},
  };
  for (auto& c : cases) {
    // The stand-in answers in both forms; each must read the same.
    for (const char* answers : {"json", "stream"}) {
      // The answers query parameter picks the reply form, so it must be set again before each Run.
      // Every case therefore runs twice against the same expected prefix.
      env_.Set("TERVANO_MCP_URL", mock_->base_url() + "/mcp?answers=" + answers);
      auto r = Run(c.args);
      std::string label = answers;
      for (const auto& a : c.args) label += " " + a;
      ASSERT_EQ(r.code, 0) << label << ": " << r.err;
      EXPECT_EQ(r.err, "") << label;
      // rfind with position 0 can match only at the very start, which makes it a starts-with test.
      EXPECT_EQ(r.out.rfind(c.out_prefix, 0), 0u) << label << "\n" << r.out.substr(0, 300);
    }
  }
}

TEST_F(MCPCommandsTest, CalendarFiltersReachTheTool) {
  // The category list is given in lower case with a blank after the comma, yet the rows must carry
  // AIRDROP or AMA. The filter only matches if the values are trimmed and upper-cased on the way.
  auto r = Run({"calendar", "list", "--category", "airdrop, ama", "--symbols", "BTC,ETH", "--size", "500", "--sort-direction",
                "desc", "-o", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  json::Value rows = Parse(r.out);
  ASSERT_TRUE(rows.is_array());
  // An empty result would skip the loop below and pass without checking any filter.
  ASSERT_FALSE(rows.as_array().empty());
  // Starts above any date text whose year is below 9999, so the first row passes. After that each
  // date must be no later than the one before it, and equal dates are allowed. Comparing as text
  // gives date order as long as the dates are written year first.
  std::string last = "9999";
  for (const auto& row : rows.as_array()) {
    const auto& o = row.as_object();
    std::string cat = o.find("coinMarketCalCategories")->as_string();
    EXPECT_TRUE(cat == "AIRDROP" || cat == "AMA") << cat;
    std::string sym = o.find("assetSymbols")->as_string();
    EXPECT_TRUE(sym == "BTC" || sym == "ETH") << sym;
    std::string date = o.find("dateEvent")->as_string();
    EXPECT_LE(date, last);
    last = date;
  }
  // Descriptions that hold "data:" and line breaks come through whole.
  auto all = Run({"calendar", "list", "--description-keyword", "data: snapshot", "--size", "3", "-o", "json"});
  ASSERT_EQ(all.code, 0) << all.err;
  json::Value hits = Parse(all.out);
  // Fatal, because the next check indexes the first hit.
  ASSERT_EQ(hits.as_array().size(), 3u);
  // The expected text holds a blank line and a line starting with "event: ", both of which are
  // framing in a server-sent event stream. Code that split the decoded description again would cut
  // it short here.
  EXPECT_NE(hits.as_array()[0].as_object().find("description")->as_string().find("\ndata: snapshot at block 18000000\n\nevent: "),
            std::string::npos);
}

TEST_F(MCPCommandsTest, CalendarDryRunPreviewsTheArguments) {
  // The filter object and the flags overlap on purpose, and the flags win: category "ama" becomes
  // "AIRDROP,AMA", page 3 becomes 0, and voteIsHot "yes" becomes true. Page 0 is given explicitly,
  // so it must be sent although it is zero. The csv format does not affect the preview, which is
  // still parsed as JSON.
  auto r = Run({"calendar", "list", "--dry-run", "--filter", R"({"category":"ama","voteIsHot":"yes","page":3})",
                "--category", "airdrop, ama", "--page", "0", "--sort-direction", "desc", "--hot", "-o", "csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  json::Value p = Parse(r.out);
  const auto& o = p.as_object();
  EXPECT_EQ(o.find("method")->as_string(), "POST");
  EXPECT_EQ(o.find("url")->as_string(), mock_->base_url() + "/mcp");
  // Comparing the whole encoded body also catches an argument that should not have been sent,
  // which lookups of single keys would miss.
  EXPECT_EQ(json::Encode(*o.find("body")),
            R"({"id":2,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"category":"AIRDROP,AMA","page":0,)"
            R"("sortDirection":"DESC","voteIsHot":true},"name":"getCryptoCalendarEvents"}})");
  EXPECT_EQ(o.find("headers")->as_object().find("X-Api-Key")->as_string(), "redacted");
  EXPECT_EQ(o.find("authSource")->as_string(), "env");
  // Searches the entire output, so the key may not turn up in any other field of the preview
  // either.
  EXPECT_EQ(r.out.find("demo-key"), std::string::npos);

  // Without --page, no page is sent.
  auto plain = Run({"calendar", "list", "--dry-run"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  // With no filters the arguments member stays in the request as an empty object and is not
  // dropped.
  EXPECT_NE(plain.out.find("\"arguments\": {}"), std::string::npos) << plain.out;
}

TEST_F(MCPCommandsTest, CalendarArgumentErrorsComeBeforeAnyRequest) {
  struct Case {
    std::vector<std::string> args;
    // Handed to the command as standard input; only the --stdin-json case fills it.
    std::string input;
    // The message without the "Error: " prefix and the line end, which are added at the
    // comparison.
    std::string err;
  };
  // The messages show which values are normalised before they are checked. "airdrops" and "up" are
  // reported in upper case, so case does not matter for them, while "DateEvent" is reported as
  // typed and refused because sort fields are case-sensitive. An empty --my-data is refused like a
  // filled one, so it is the presence of the flag that counts.
  const std::vector<Case> cases = {
      {{"--my-data", ""}, "", "calendar --my-data is no longer supported; use --symbols"},
      {{"--my-data", "x", "--symbols", "BTC"}, "", "calendar --my-data is no longer supported; use --symbols"},
      {{"--filter", R"({"myData":true})"}, "",
       "unknown calendar filter key \"myData\" (allowed: assetSymbols, category, descriptionKeyword, eventFrom, "
       "eventTo, page, quickSearch, releaseFrom, releaseTo, size, sortDirection, sortField, titleKeyword, voteIsHot, "
       "voteIsSignificant, voteIsTrending)"},
      {{"--stdin-json"}, R"({"assetSymbols":["BTC"]})",
       "calendar arg \"assetSymbols\" must be a string (got array); the MCP schema is string/CSV, not an array"},
      {{"--category", "airdrops"}, "",
       "invalid --category value \"AIRDROPS\" (allowed: RELEASE, BRANDING, TOKENOMICS, EXCHANGE, CONFERENCE, "
       "COMMUNITY, OTHER, AIRDROP, AMA, PARTNERSHIP, ROADMAP_UPDATE, FORK_SWAP, WHITEPAPER_UPDATE, DEV_UPDATE)"},
      {{"--sort-field", "DateEvent"}, "", "invalid --sort-field value \"DateEvent\" (allowed: dateEvent, createdDate)"},
      {{"--sort-direction", "up"}, "", "invalid --sort-direction value \"UP\" (allowed: ASC, DESC)"},
      {{"--filter", "null"}, "", "expected a JSON object"},
  };
  // Taken before the loop and compared after it, so a single request from any of the runs fails
  // the test.
  size_t before = mock_->request_count();
  for (const auto& c : cases) {
    // A dry run must fail with the same code and text, so the arguments are checked before a
    // preview is printed.
    for (bool dry : {false, true}) {
      std::vector<std::string> args{"calendar", "list"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      if (dry) args.push_back("--dry-run");
      auto r = Run(args, c.input);
      EXPECT_EQ(r.code, 1) << c.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Error: " + c.err + "\n");
    }
  }
  EXPECT_EQ(mock_->request_count(), before);

  // Without a key: the missing key first, nothing sent; categories need none.
  env_.Set("TERVANO_API_KEY", std::nullopt);
  // "airdrops" is also an invalid category, which exits with 1 when a key is set. Exit code 3 here
  // shows that the key is checked before the arguments.
  auto nokey = Run({"calendar", "list", "--category", "airdrops"});
  EXPECT_EQ(nokey.code, 3);
  EXPECT_EQ(Run({"portfolio", "show"}).code, 3);
  // The categories are printed even with --dry-run and no key, and the request count below
  // confirms that they do not come from the server.
  auto cats = Run({"calendar", "categories", "--dry-run", "-o", "jsonl"});
  EXPECT_EQ(cats.code, 0);
  EXPECT_EQ(cats.out.rfind("\"RELEASE\"\n\"BRANDING\"\n", 0), 0u) << cats.out;
  EXPECT_EQ(mock_->request_count(), before);
}

TEST_F(MCPCommandsTest, PortfolioMasksSecretsInEveryMode) {
  const std::vector<std::string> secrets = {"bn-live-7Fq2ZkP9wX3rT6yL", "sk_9d8c7b6a5f4e3d2c1b0a",
                                            "orbit cable moon lunar tiger fossil",
                                            "0x4c0883a69102937d6231471b5dbb6204fe512961", "kr-token-5566778899"};
  // Kept apart from the secrets because --full is allowed to show it, while the strings above must
  // stay hidden in both modes.
  const std::string address = "0x9f2b4c1d8e7a6b5c4d3e2f1a0b9c8d7e6f5a4b3c";
  for (const char* format : {"table", "json", "jsonl", "csv"}) {
    for (bool full : {false, true}) {
      std::vector<std::string> args{"portfolio", "show", "-o", format};
      if (full) args.push_back("--full");
      auto r = Run(args);
      ASSERT_EQ(r.code, 0) << format << ": " << r.err;
      for (const auto& s : secrets) EXPECT_EQ(r.out.find(s), std::string::npos) << format << " " << full << ": " << s;
      EXPECT_EQ(r.out.find("demo-key"), std::string::npos);
      // True for csv as well, since both formats begin with a header line that can be checked.
      bool table = std::string(format) == "table" || std::string(format) == "csv";
      // Addresses: shown only with --full; the table shows them as a column then.
      EXPECT_EQ(r.out.find(address) != std::string::npos, full) << format << " full=" << full;
      // The header is the text up to the first line break. It gains walletAddress only with --full
      // and never has an apiKey column, whereas the json output does carry apiKey, in masked form.
      if (table) {
        std::string header = r.out.substr(0, r.out.find('\n'));
        EXPECT_EQ(header.find("walletAddress") != std::string::npos, full) << header;
        EXPECT_EQ(header.find("apiKey"), std::string::npos) << header;
      }
    }
  }
  // --mask-balances replaces balance only; the value field next to it keeps its number, as checked
  // below.
  auto masked = Run({"portfolio", "show", "--mask-balances", "-o", "json"});
  ASSERT_EQ(masked.code, 0) << masked.err;
  json::Value rows = Parse(masked.out);
  EXPECT_EQ(rows.as_array()[0].as_object().find("balance")->as_string(), "***");
  // A fixed mask: neither the key's ends nor its length show.
  EXPECT_EQ(rows.as_array()[0].as_object().find("apiKey")->as_string(), "********");
  // NumberText compares the digits as text, so no rounding through a double can hide a difference.
  EXPECT_EQ(rows.as_array()[0].as_object().find("value")->NumberText(), "51422.17");

  auto symbols = Run({"portfolio", "show", "--fields", "symbol"});
  ASSERT_EQ(symbols.code, 0) << symbols.err;
  // ETH appears twice because holdings are listed row by row and not merged by symbol.
  EXPECT_EQ(symbols.out, "symbol\nBTC\nETH\nETH\nSOL\n");
}

TEST_F(MCPCommandsTest, PortfolioWithoutHoldings) {
  // Follows the MCP exchange: the reply to initialize, then the tool result, and a bare 202 for
  // anything else, such as the notification in between. The quotes in the search matter, because
  // "notifications/initialized" contains the word initialize but not the quoted form.
  auto server = std::make_unique<tvtest::ScriptServer>([](const httplib::Request& req, httplib::Response& res, int) {
    if (req.body.find("\"initialize\"") != std::string::npos) {
      res.set_content(R"({"jsonrpc":"2.0","id":1,"result":{}})", "application/json");
    } else if (req.body.find("tools/call") != std::string::npos) {
      res.set_content(R"({"jsonrpc":"2.0","id":2,"result":{"structuredContent":{"holdings":[],"total":0}}})",
                      "application/json");
    } else {
      res.status = 202;
    }
  });
  env_.Set("TERVANO_MCP_URL", server->url() + "/mcp");
  const std::string sentence =
      "No connected exchanges or wallets. Connect an exchange in the Tervano web app to see your holdings.\n";
  // The formats with a header print the sentence instead of an empty table, csv included, and
  // still exit with 0.
  for (const char* format : {"table", "csv"}) {
    auto r = Run({"portfolio", "show", "-o", format});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, sentence) << format;
  }
  // Output meant for programs stays parseable and leaves the sentence out: json gives an empty
  // array, and jsonl gives nothing because there is no row to print.
  auto json_out = Run({"portfolio", "show", "-o", "json"});
  EXPECT_EQ(json_out.out, "[]\n");
  auto jsonl = Run({"portfolio", "show", "-o", "jsonl"});
  EXPECT_EQ(jsonl.out, "");
  EXPECT_EQ(jsonl.code, 0);
}

TEST_F(MCPCommandsTest, ToolFailuresExitWithTheirCodes) {
  struct Case {
    int status;
    std::string body;
    std::string err;
    int code;
  };
  // The exit code depends on more than the HTTP status: 401 and 403 give 3 and 503 gives 4, but a
  // 200 reply that carries JSON-RPC error -32001 also gives 3. The text sent with the 403 reaches
  // the user with the key replaced, while the "down" of the 503 does not appear.
  const std::vector<Case> cases = {
      {401, "", "Error: Tervano MCP error: HTTP 401: request rejected\n", 3},
      {503, "down", "Error: Tervano MCP error: HTTP 503: MCP server temporarily unavailable\n", 4},
      {200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"key revoked"}})",
       "Error: Tervano MCP error: initialize failed: key revoked\n", 3},
      // The server echoes the key it was sent.
      {403, "key demo-key has no MCP plan", "Error: Tervano MCP error: HTTP 403: key redacted has no MCP plan\n", 3},
      {200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"demo-key revoked"}})",
       "Error: Tervano MCP error: initialize failed: redacted revoked\n", 3},
  };
  for (const auto& c : cases) {
    // Gives the same answer to every request, so the failure already meets the first one, which is
    // why the JSON-RPC cases read "initialize failed". The server lives for one pass of the loop,
    // so the URL is set anew each time.
    tvtest::ScriptServer server(tvtest::Always(c.status, c.body));
    env_.Set("TERVANO_MCP_URL", server.url() + "/mcp");
    for (const char* cmd : {"calendar", "portfolio"}) {
      // The std::string conversion makes this compare text; two plain char pointers would compare
      // addresses.
      auto r = Run({cmd, cmd == std::string("calendar") ? "list" : "show"});
      EXPECT_EQ(r.code, c.code) << cmd;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
    }
  }
  // The stand-in refuses a wrong key with 401.
  env_.Set("TERVANO_MCP_URL", mock_->base_url() + "/mcp");
  env_.Set("TERVANO_API_KEY", "wrong-key");
  auto r = Run({"calendar", "list"});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err.find("wrong-key"), std::string::npos);
}

TEST_F(MCPCommandsTest, SafetyRecords) {
  // The tree is only built and inspected; no command is run here.
  auto root = NewRootCommand();
  const std::string query =
      R"({"operationType":"remote_query","mutatesLocalState":false,"mutatesRemoteState":false,"dryRunSupported":true,"confirmationRequired":false,"forceSupported":false})";
  struct Case {
    std::vector<std::string> path;
    std::string safety, method, tool;
  } cases[] = {
      {{"calendar", "list"}, query, "MCP", "tools/call:getCryptoCalendarEvents"},
      {{"portfolio", "show"}, query, "MCP", "tools/call:getUserPortfolio"},
      {{"calendar", "categories"},
       R"({"operationType":"read","mutatesLocalState":false,"mutatesRemoteState":false,"dryRunSupported":false,"confirmationRequired":false,"forceSupported":false})",
       "", ""},
  };
  for (const auto& c : cases) {
    cli::Command* cmd = root.get();
    for (const auto& p : c.path) cmd = cmd->FindSubcommand(p);
    ASSERT_NE(cmd, nullptr);
    // Indexing the annotations yields an empty string for a missing key, so the empty method and
    // tool expected for categories also match annotations that were never set.
    EXPECT_EQ(cmd->annotations["tervano:safety"], c.safety);
    EXPECT_EQ(cmd->annotations["tervano:method"], c.method);
    EXPECT_EQ(cmd->annotations["tervano:path"], c.tool);
  }
  // Uses count because here the annotation must be absent, which indexing could not tell from an
  // empty one.
  EXPECT_EQ(root->FindSubcommand("calendar")->annotations.count("tervano:safety"), 0u);
  const cli::Flag* myData = root->FindSubcommand("calendar")->FindSubcommand("list")->Flags().Lookup("my-data");
  ASSERT_NE(myData, nullptr);
  // The flag stays registered though hidden, so the parser accepts it and the command can answer
  // with its own message about --symbols.
  EXPECT_TRUE(myData->hidden);
}

// Whole numbers beyond double precision come out with every digit, in the
// portfolio and the calendar, in every format.
TEST_F(MCPCommandsTest, LargeIntegersKeepTheirDigits) {
  // Larger than the signed 64-bit maximum, 9223372036854775807, and far beyond 2^53, up to which a
  // double holds each whole number exactly. At this size neighbouring doubles are 2048 apart, so a
  // detour through one would change the last digits.
  const std::string big = "12345678901234567890";
  auto server = std::make_unique<tvtest::ScriptServer>([big](const httplib::Request& req, httplib::Response& res, int) {
    // The order of the branches matters: a portfolio request also contains tools/call, so the test
    // for the tool's name has to come before the general one, which is left to the calendar.
    if (req.body.find("\"initialize\"") != std::string::npos) {
      res.set_content(R"({"jsonrpc":"2.0","id":1,"result":{}})", "application/json");
    } else if (req.body.find("getUserPortfolio") != std::string::npos) {
      res.set_content(R"({"jsonrpc":"2.0","id":2,"result":{"structuredContent":{"holdings":[{"symbol":"BTC","balance":)" +
                          big + R"(,"value":0.10}]}}})",
                      "application/json");
    } else if (req.body.find("tools/call") != std::string::npos) {
      res.set_content(R"({"jsonrpc":"2.0","id":2,"result":{"structuredContent":{"events":[{"title":"t","id":)" + big +
                          "}]}}}",
                      "application/json");
    } else {
      res.status = 202;
    }
  });
  env_.Set("TERVANO_MCP_URL", server->url() + "/mcp");
  for (const char* format : {"table", "csv", "json", "jsonl"}) {
    // The calendar's table columns leave "id" out unless asked for.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"portfolio", "show"}, {"calendar", "list", "--fields", "title,id"}}) {
      // args is a copy made for this pass, so the format option does not pile up from one run to
      // the next.
      args.insert(args.end(), {"-o", format});
      auto r = Run(args);
      ASSERT_EQ(r.code, 0) << args[0] << " " << format << ": " << r.err;
      EXPECT_NE(r.out.find(big), std::string::npos) << args[0] << " " << format << "\n" << r.out;
      if (args[0] == "portfolio") {
        // The trailing zero must survive too; a value converted to a double and printed again
        // would usually read 0.1.
        EXPECT_NE(r.out.find("0.10"), std::string::npos) << format << "\n" << r.out;
      }
    }
  }
}

}  // namespace
}  // namespace tv::cmd
