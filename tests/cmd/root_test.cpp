/*
 * Runs the command tree inside the test process through cmd::Run, with string streams in place of
 * standard input, output and error. Before each test the fixture points the configuration at an
 * empty directory and unsets the key and both URLs, so a result depends on the arguments and on
 * what the test sets itself. The tests then check the exit code, the error text and which stream
 * received what. No run is expected to reach a service: each one stops at an error, prints help,
 * version or completion text, or previews a request.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/root.h"
#include "env_guard.h"

namespace tv::cmd {
namespace {

struct RunResult {
  int code;
  std::string out, err;
};

class RootTest : public ::testing::Test {
 protected:
  // A key inherited from the developer's environment would turn the expected exit 3 into a real
  // request.
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", dir_.path());
    env_.Set("TERVANO_API_KEY", std::nullopt);
    env_.Set("TERVANO_BASE_URL", std::nullopt);
    env_.Set("TERVANO_MCP_URL", std::nullopt);
  }
  // With the default input, a command that reads standard input meets its end at once.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = cmd::Run(args, in, out, err);
    return {code, out.str(), err.str()};
  }
  // Declared before env_ and therefore destroyed after it.
  testing::TempDir dir_;
  testing::EnvGuard env_;
};

TEST_F(RootTest, ExitCodesAndTheOneErrorLine) {
  // The cases fix the order of checks: "quota current -o xml" without a key gives 1, not 3, so the
  // format is checked before the key. A bare group such as "refs" only prints help and ignores a
  // bad format. "JSON" is accepted in upper case, " XML " is quoted back untrimmed, and an empty
  // format counts as none given.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;        // exact standard error
    std::string out_has;    // a piece of standard output ("" = must be empty)
  } cases[] = {
      {{}, 0, "", "Usage:"},
      {{"-o", "xml"}, 1, "Error: unsupported output format \"xml\"\n", ""},
      {{"-o", " XML "}, 1, "Error: unsupported output format \" XML \"\n", ""},
      {{"--version"}, 0, "", "tv version 1.2.1\n"},
      {{"-v"}, 0, "", "tv version 1.2.1\n"},
      {{"refs"}, 0, "", "Available Commands:"},
      {{"refs", "-o", "xml"}, 0, "", "Available Commands:"},
      {{"refs", "nothing"}, 0, "", "Available Commands:"},
      {{"help"}, 0, "", "Usage:"},
      {{"quota", "--help"}, 0, "", "current"},
      {{"quota", "current", "-o", "xml", "--help"}, 0, "", "Show currently available permits"},
      {{"quota", "current"}, 3,
       "Error: Tervano API key not configured. Run `tv auth set` or export TERVANO_API_KEY.\n", ""},
      {{"quota", "current", "-o", "xml"}, 1, "Error: unsupported output format \"xml\"\n", ""},
      {{"refs", "symbols", "--asset-class", "crypto", "--dry-run"}, 1,
       "Error: unknown asset class \"crypto\" (use stock or forex)\n", ""},
      {{"-o", "JSON", "refs", "symbols", "--dry-run"}, 0, "", "\"method\": \"GET\""},
      {{"refs", "symbols", "--dry-run", "-o", ""}, 0, "", "/api/v2/public/symbols"},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    std::string label;
    for (const auto& a : c.args) label += "[" + a + "]";
    EXPECT_EQ(r.code, c.code) << label << "\n" << r.err;
    EXPECT_EQ(r.err, c.err) << label;
    // An empty string is found in any text, so "no output" needs a comparison of its own.
    if (c.out_has.empty()) EXPECT_EQ(r.out, "") << label;
    else EXPECT_NE(r.out.find(c.out_has), std::string::npos) << label << "\n" << r.out;
  }
}

TEST_F(RootTest, ParserErrorsAreOneLineWithExitOne) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"bogus"}, {"refs", "--version"}, {"quota", "current", "--page", "2"}, {"-o"}, {"--fields"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_EQ(r.out, "");
    // Must stop the test on failure: for an empty err, find gives npos and size() - 1 wraps round
    // to the same value, so the next check would pass.
    ASSERT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    // The first newline is also the last character, hence exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

TEST_F(RootTest, DryRunPreviewIsIndentedJSONWhateverTheFormat) {
  env_.Set("TERVANO_API_KEY", "secret-key-123");
  // The spaces and both trailing slashes must be gone from the previewed URL, or the path would
  // follow a double slash.
  env_.Set("TERVANO_BASE_URL", " https://example.test// ");
  // Neither csv nor --fields has a say in the preview.
  auto r = Run({"quota", "all", "--dry-run", "-o", "csv", "--fields", "x"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"method\": \"GET\",\n"
            "  \"url\": \"https://example.test/api/v2/public/all-available-permits\",\n"
            "  \"headers\": {\n"
            "    \"Accept\": \"application/json\",\n"
            "    \"X-Api-Key\": \"redacted\"\n"
            "  },\n"
            "  \"authSource\": \"env\"\n"
            "}\n");
  EXPECT_EQ(r.out.find("secret"), std::string::npos);
}

TEST_F(RootTest, CompletionScriptsForEveryShell) {
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    auto r = Run({"completion", shell});
    EXPECT_EQ(r.code, 0) << shell << r.err;
    // The scripts differ from shell to shell, so only the word they share is looked for.
    EXPECT_NE(r.out.find("__complete"), std::string::npos) << shell;
  }
}

}  // namespace
}  // namespace tv::cmd
