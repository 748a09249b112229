// The tui commands up to the point where the screen would open: every check
// that must fail before anything is drawn.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/root.h"
#include "cmd/safety.h"
#include "env_guard.h"

namespace tv::cmd {
namespace {

// Runs tui command lines in process, with string streams in place of the standard ones, and checks
// the exit code, the empty output and the error text. The fixture points the configuration folder
// at a temporary directory and the base URL at a local address, and each table row sets or unsets
// the key before its run. A second test walks the command tree and checks the safety record,
// annotations and flags of the subcommands.
struct RunResult {
  int code;
  std::string out, err;
};

class TUICommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", dir_.path());
    env_.Set("TERVANO_API_KEY", "demo-key");
    env_.Set("TERVANO_BASE_URL", "http://127.0.0.1:9");
  }
  // The input is a string stream and no terminal, so a command that passes the other checks still
  // ends at the terminal check.
  RunResult Run(std::vector<std::string> args, std::string stdin_text = "") {
    std::istringstream in(stdin_text);
    std::ostringstream out, err;
    int code = cmd::Run(args, in, out, err);
    return {code, out.str(), err.str()};
  }
  testing::TempDir dir_;
  testing::EnvGuard env_;
};

TEST_F(TUICommandTest, ChecksBeforeTheScreenOpens) {
  struct Case {
    std::vector<std::string> args;
    bool withKey;
    // The codes also show the order of the checks: --dry-run without a key gives 1, not the 3 of a
    // missing key, so that flag is refused first.
    int code;
    // Searched for inside standard error, so a row may give just a fragment of the message.
    std::string err;
  } cases[] = {
      {{"tui", "signals", "--dry-run"}, false, 1, "Error: --dry-run is not supported for TUI commands\n"},
      {{"tui", "markets", "--dry-run"}, true, 1, "Error: --dry-run is not supported for TUI commands\n"},
      {{"tui", "markets"}, false, 3, ""},
      {{"tui", "news", "--symbol", "BTC"}, true, 1, "unknown flag: --symbol"},
      {{"tui", "news", "--filter", R"({"symbol":"BTC"})"}, true, 1,
       "Error: unsupported REST news filter \"symbol\"; use fromDate or toDate\n"},
      {{"tui", "markets", "--filter", "{bad"}, true, 1, ""},
      {{"tui", "markets"}, true, 1,
       "Error: the terminal UI needs an interactive terminal: standard input is not a terminal\n"},
      {{"tui", "ta", "--symbol", "BTC"}, true, 1, "standard input is not a terminal"},
      {{"tui", "news", "--filter", R"({"fromDate":"2025-01-01"})"}, true, 1, "standard input is not a terminal"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += " " + a;
    // Set anew for each row, since the variable is process-wide and would carry over from the row
    // before.
    env_.Set("TERVANO_API_KEY", c.withKey ? std::optional<std::string>("demo-key") : std::nullopt);
    auto r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << label << ": " << r.err;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << label << ": " << r.err;
  }
}

TEST_F(TUICommandTest, TreeAndSafetyRecords) {
  auto root = NewRootCommand();
  cli::Command* tui = root->FindSubcommand("tui");
  ASSERT_NE(tui, nullptr);
  // The parent has no action of its own; its subcommands do the work.
  EXPECT_FALSE(tui->run);
  std::vector<std::string> names;
  for (auto* c : tui->Commands()) {
    names.push_back(c->Name());
    auto meta = safetyFor(*c);
    ASSERT_TRUE(meta) << c->Name();
    EXPECT_EQ(meta->OperationType, "interactive");
    EXPECT_FALSE(meta->DryRunSupported);
    EXPECT_EQ(c->annotations.at(std::string(kMethodAnnotation)), "TUI");
    EXPECT_NE(c->Flags().Lookup("filter"), nullptr);
    EXPECT_NE(c->Flags().Lookup("stdin-json"), nullptr);
    // News alone lacks --symbol, which matches the unknown-flag row in the test above.
    EXPECT_EQ(c->Flags().Lookup("symbol") != nullptr, c->Name() != "news") << c->Name();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"markets", "news", "signals", "ta"}));
  EXPECT_EQ(tui->FindSubcommand("markets")->annotations.at(std::string(kPathAnnotation)),
            "/api/v2/public/screener-data/search-requests");
}

}  // namespace
}  // namespace tv::cmd
