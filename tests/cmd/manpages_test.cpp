// The hidden command that writes the manual pages: what lands in the folder,
// that users never see the command, and that the pages pass a real roff
// checker when one is installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cmd/root.h"
#include "env_guard.h"

namespace tv::cmd {
namespace {

// What one run of the command tree leaves behind: the exit code and the full text of both output
// streams, copied out so that a test can compare them after the streams are gone.
struct RunResult {
  int code;
  std::string out, err;
};

// googletest builds a new fixture object for each test, so the folder and the saved environment
// are not shared between tests. env_ is declared after dir_ and is therefore destroyed first: the
// variables are restored before the folder they may name is removed.
class ManPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No configuration folder at all: the build runs the command so.
    env_.Set("XDG_CONFIG_HOME", std::nullopt);
    // Both variables go, so neither can lead a run to the real configuration of whoever starts the
    // tests. EnvGuard puts them back when the fixture is destroyed.
    env_.Set("HOME", std::nullopt);
  }
  // Calls the command tree inside the test process, so changes made through env_ take effect at
  // once. Standard input is empty.
  RunResult Run(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    int code = cmd::Run(args, in, out, err);
    return {code, out.str(), err.str()};
  }
  // Reads a page from the "man" folder, so a test must run the command with that target first. A
  // file that cannot be opened gives an empty string, which makes a later search for text fail
  // instead of stopping the test here.
  std::string Page(const std::string& name) {
    std::ifstream f(dir_.path() + "/man/" + name + ".1");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  testing::TempDir dir_;
  testing::EnvGuard env_;
};

TEST_F(ManPagesTest, WritesOnePagePerRunnableCommand) {
  // The fixed date keeps the title line predictable; the .TH text below is matched with it.
  RunResult r = Run({"__manpages", "--date", "2026-01-31", dir_.path() + "/man"});
  // Fatal on purpose: if the run failed the folder may not exist, and the directory iterator would
  // throw.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path() + "/man"))
    names.push_back(e.path().filename().string());
  // Pages for the root, leaves and the parser's own commands; none for
  // groups or hidden commands, and no temporary file left behind.
  for (const char* want : {"tv.1", "tv-markets-search.1", "tv-calendar-list.1", "tv-portfolio-show.1",
                           "tv-auth-set.1", "tv-tui-markets.1", "tv-commands.1", "tv-completion-bash.1"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  // The list above proves only that some pages exist. This pass over the names found proves what
  // must be absent: hidden commands by their "__", the "markets" group by its page name, and
  // leftovers by ".tmp".
  for (const std::string& n : names) {
    EXPECT_EQ(n.find("__"), std::string::npos) << n;
    EXPECT_NE(n, "tv-markets.1");
    EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
  }

  std::string tv = Page("tv");
  // The strings are roff source with each backslash doubled for C++: \fB and \fR switch bold on
  // and off, \- is a literal minus, and \% stops a word from being hyphenated.
  for (const char* has : {".TH TV 1 \"2026-01-31\" \"tv ", ".SH EXIT STATUS\n", ".SH ENVIRONMENT\n", ".SH FILES\n",
                          "\\fBTERVANO_API_KEY\\fR", "\\fBTERVANO_BASE_URL\\fR", "\\fBTERVANO_MCP_URL\\fR",
                          "\\fBNO_COLOR\\fR", "\\fBCURL_CA_BUNDLE\\fR", "\\fBSSL_CERT_FILE\\fR",
                          "\\fB$XDG_CONFIG_HOME/tv/config.json\\fR", "\\%\\fBtv\\-markets\\-search\\fR(1)",
                          "\\%\\fBtv\\-mock\\fR(1)"})
    EXPECT_NE(tv.find(has), std::string::npos) << has;
  // Matches the code as the bold tag directly after .TP, so a digit elsewhere in the page, such as
  // in the date, cannot satisfy the check.
  for (const char* code : {"0", "1", "3", "4", "5"})
    EXPECT_NE(tv.find(std::string(".TP\n\\fB") + code + "\\fR\n"), std::string::npos) << "exit code " << code;

  std::string search = Page("tv-markets-search");
  for (const char* has : {"\\fB\\-\\-support\\-resistance\\-lookback\\fR \\fIint\\fR", "Default: 5.",
                          ".SH GLOBAL OPTIONS\n", ".SH EXIT STATUS\n"})
    EXPECT_NE(search.find(has), std::string::npos) << has;
  EXPECT_NE(Page("tv-setups-generate").find("Required."), std::string::npos);
}

TEST_F(ManPagesTest, HiddenFromHelpCompletionAndTheCatalogue) {
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"--help"}}, {{"__complete", ""}}, {{"__complete", "__"}}, {{"commands", "-o", "json"}},
               {{"commands"}}};
  // commands needs a configuration folder for its factory.
  env_.Set("XDG_CONFIG_HOME", dir_.path());
  // The search is for "manpages" without the underscores, which also finds "__manpages". The check
  // for non-empty output matters because an empty string would pass the search without proving
  // anything.
  for (const Case& c : cases) {
    RunResult r = Run(c.args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out, "");
    EXPECT_EQ(r.out.find("manpages"), std::string::npos);
  }
}

TEST_F(ManPagesTest, Failures) {
  // The temporary stream is destroyed at the end of this statement, so the file is closed before a
  // command runs. No folder can be created below a regular file, which makes the third case fail
  // even for root.
  std::ofstream(dir_.path() + "/file") << "x";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"__manpages"}, "Error: __manpages takes one argument, the folder to write to\n"},
      {{"__manpages", "a", "b"}, "Error: __manpages takes one argument, the folder to write to\n"},
      // A file where the folder should be.
      {{"__manpages", dir_.path() + "/file/man"}, "Error: manual pages: "},
  };
  for (const Case& c : cases) {
    RunResult r = Run(c.args);
    SCOPED_TRACE(c.args.size());
    EXPECT_EQ(r.code, 1);
    // rfind with position 0 tests whether the stream starts with the text. The third case needs
    // that, as its expected text stops before the cause.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// mandoc is Debian's roff checker; the packaging checks install it.
TEST_F(ManPagesTest, PagesPassTheRoffChecker) {
  if (std::system("command -v mandoc >/dev/null 2>&1") != 0) GTEST_SKIP() << "mandoc is not installed";
  RunResult r = Run({"__manpages", "--date", "2026-01-31", dir_.path() + "/man"});
  ASSERT_EQ(r.code, 0) << r.err;
  int pages = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path() + "/man")) {
    ++pages;
    // popen reads only standard output, so 2>&1 is needed to collect what the checker writes to
    // its error stream.
    std::string cmd = "mandoc -T lint -W warning '" + e.path().string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The loop above reads to end of file first, so the child cannot block on a full pipe while
    // pclose waits for it. A checker killed by a signal counts as a failure too, through
    // WIFEXITED.
    int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << e.path().filename() << "\n" << out;
    EXPECT_EQ(out, "") << e.path().filename();
  }
  // Without this an empty folder would pass, since the loop would have checked nothing.
  EXPECT_GT(pages, 30);
}

}  // namespace
}  // namespace tv::cmd
