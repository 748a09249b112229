/*
 * Checks shell completion at two levels: the reply to a "__complete" request, and what real shells
 * make of it through the generated scripts. The request tests run the command tree in this process
 * and compare its exact text. The shell tests write a script and a small driver to a temporary
 * folder, start the shell, and let the script call "tv", which is a link back to this very binary.
 * The answers therefore come from a second process, switched to the test tree by an environment
 * variable. Shells that are not installed are skipped.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cli/test_tree.h"
#include "platform/core/strings.h"

namespace tv::cli {
namespace {

using testing::BuildTestTree;
using Args = std::vector<std::string>;

// One candidate per line, with the name and description parted by a tab. The closing ":4" line is
// left out, so each case adds it.
constexpr const char* kTopLevel =
    "calendar\tCrypto event calendar\n"
    "completion\tGenerate the autocompletion script for the specified shell\n"
    "help\tHelp about any command\n"
    "markets\tScreener searches and presets\n"
    "refs\tReference data\n"
    "setups\tAI trade setups\n";

// A reply is the candidates followed by a line with a colon and a number. In these cases ":4" also
// ends the replies with nothing to offer, and ":0" ends the one where the shell may offer files.
TEST(CompletionRequest, AnswersFromTheLiveTree) {
  struct Case {
    const char* name;
    // An empty last word means the cursor stands after a space. In {"--fields", "refs", "mar"} the
    // word "refs" is taken as the flag's value, so "mar" is still completed at the top level and
    // gives "markets".
    Args words;  // the last one is the word being completed
    std::string want;
  } cases[] = {
      {"top level, hidden commands left out", {""}, std::string(kTopLevel) + ":4\n"},
      {"no words at all", {}, std::string(kTopLevel) + ":4\n"},
      {"prefix", {"m"}, "markets\tScreener searches and presets\n:4\n"},
      {"subcommands", {"markets", ""}, "preset\tRun a named screener preset\nsearch\tSearch the screener\n:4\n"},
      {"flags before the command", {"-o", "json", "--dry-run", "markets", "s"}, "search\tSearch the screener\n:4\n"},
      {"flag value looking like a command", {"--fields", "refs", "mar"}, "markets\tScreener searches and presets\n:4\n"},
      {"long flag prefix", {"markets", "search", "--p"}, "--page\tZero-based page index\n:4\n"},
      {"hidden flags left out", {"calendar", "list", "--"},
       "--dry-run\tShow the API request without executing it\n"
       "--fields\tComma-separated output field selection\n"
       "--format\tEvent `kind` to show\n"
       "--help\thelp for list\n"
       "--no-color\tDisable ANSI color output\n"
       "--output\tOutput format: table, json, jsonl, csv\n:4\n"},
      {"single dash offers shorthands too", {"setups", "generate", "-"},
       "--dry-run\tShow the API request without executing it\n"
       "--fields\tComma-separated output field selection\n"
       "--help\thelp for generate\n"
       "-h\thelp for generate\n"
       "--no-color\tDisable ANSI color output\n"
       "--output\tOutput format: table, json, jsonl, csv\n"
       "-o\tOutput format: table, json, jsonl, csv\n"
       "--symbol\tSymbol to analyse\n"
       "--yes\tConfirm spending a permit\n"
       "-y\tConfirm spending a permit\n:4\n"},
      {"the root alone has --version", {"--v"}, "--version\tversion for tv\n:4\n"},
      {"given flags are not offered again", {"markets", "search", "--page", "1", "--pa"}, ":4\n"},
      {"repeatable flags are", {"markets", "search", "--sort", "a", "--so"}, "--sort\tSort expressions (repeatable)\n:4\n"},
      {"value of a flag with known values", {"--output", ""}, "table\njson\njsonl\ncsv\n:4\n"},
      {"shorthand value with prefix", {"refs", "-o", "js"}, "json\njsonl\n:4\n"},
      {"value after equals", {"--output=j"}, "--output=json\n--output=jsonl\n:4\n"},
      {"shorthand value after equals", {"-o=c"}, "-o=csv\n:4\n"},
      {"value of a free text flag lets the shell offer files", {"markets", "search", "--filter", ""}, ":0\n"},
      {"leaf offers missing required flags", {"markets", "preset", ""}, "--preset\tPreset name\n:4\n"},
      {"required flag already given", {"markets", "preset", "--preset", "x", ""}, ":4\n"},
      {"leaf takes no arguments", {"refs", "symbols", ""}, ":4\n"},
      {"nothing after a word that is no command", {"markets", "bogus", ""}, ":4\n"},
      {"after -- nothing is a command", {"--", ""}, ":4\n"},
      {"help completes command paths", {"help", "markets", "p"}, "preset\tRun a named screener preset\n:4\n"},
      {"completion shells", {"completion", ""},
       "bash\tGenerate the autocompletion script for bash\n"
       "fish\tGenerate the autocompletion script for fish\n"
       "powershell\tGenerate the autocompletion script for powershell\n"
       "zsh\tGenerate the autocompletion script for zsh\n:4\n"},
      {"bad output value does not matter", {"-o", "xml", "ref"}, "refs\tReference data\n:4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree per case, so output and log start empty and no flag given in one row reaches the
    // next.
    auto t = BuildTestTree();
    // The words follow the request command unchanged: {"markets", ""} is run as __complete,
    // markets and an empty argument.
    Args args = {"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    tv::Error err = t->Run(args);
    ASSERT_TRUE(err.ok()) << err.Message();
    EXPECT_EQ(t->out.str(), c.want);
    EXPECT_TRUE(t->log.empty()) << "completion requests run no hook";
  }
}

// ---- the generated scripts in real shells ---------------------------------

#ifndef _WIN32
// The shells themselves: Unix programs.

std::string Quote(const std::string& s) {
  // Makes one shell word of any text. A single quote cannot be escaped inside single quotes, so
  // each one closes the string, adds \' and opens it again: a'b becomes 'a'\''b'. Empty text
  // becomes '', which keeps an empty last word as an argument of its own.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Runs the command through sh and returns its standard output. The exit status is dropped, so a
// failure shows only in the text, which then does not match what the case expects.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool HaveShell(const char* shell) {
  // The exit status of "command -v" is 0 only if the shell is found; its output is thrown away.
  return std::system((std::string("command -v ") + shell + " >/dev/null 2>&1").c_str()) == 0;
}

// Empty lines are dropped. This matters when there are no candidates: bash's printf still prints
// one blank line for an empty array, and the case expects "".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// A temporary folder with "tv" linked to this test binary, which answers as
// the test tree when kHelperEnv is set.
class ShellCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X characters.
    char tmpl[] = "/tmp/tvp_cli_completion_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::error_code ec;
    // The link must point to the resolved path. A link to /proc/self/exe itself would lead to
    // whichever program follows it, such as the shell.
    std::filesystem::create_symlink(std::filesystem::read_symlink("/proc/self/exe", ec), dir_ / "tv", ec);
    ASSERT_FALSE(ec) << ec.message();
    tree_ = BuildTestTree();
    ASSERT_TRUE(tree_->Run({"--help"}).ok());  // adds the built-in commands
  }
  void TearDown() override {
    std::error_code ec;
    // Takes the link away but not the binary behind it. With an error code, a failed removal does
    // not throw out of the teardown.
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Write(const std::string& name, const std::string& text) {
    // The unnamed stream closes at the end of this statement, so the text is on disk before a
    // shell opens the file.
    std::ofstream(dir_ / name) << text;
    return (dir_ / name).string();
  }
  // Puts the temporary folder first in PATH, so "tv" in a script finds the link before an
  // installed program of that name. The trailing space lets the caller append the shell command
  // directly.
  std::string Env() const {
    return "env PATH=" + Quote(dir_.string() + ":" + std::getenv("PATH")) + " " + testing::kHelperEnv + "=1 ";
  }

  std::filesystem::path dir_;
  // Supplies the scripts only; the candidates come from the process the script starts.
  std::unique_ptr<testing::TestTree> tree_;
};

TEST_F(ShellCompletion, BashCompletesCommandsFlagsAndValues) {
  if (!HaveShell("bash")) GTEST_SKIP() << "bash not installed";
  std::string script = Write("tv.bash", tree_->root->BashCompletion());
  // The driver plays the part of interactive bash: it fills COMP_WORDS from its arguments, points
  // COMP_CWORD at the last one, calls the completion function and prints COMPREPLY. For tv,
  // markets and an empty word, $# is 3 and COMP_CWORD is 2.
  std::string driver = Write("driver.bash",
                             "source " + Quote(script) +
                                 "\n"
                                 "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMPREPLY=()\n"
                                 "__tv_complete\n"
                                 "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
  struct Case {
    // The words --output, = and js must give plain "json jsonl", without the "--output=" prefix
    // that the raw reply carries, since bash replaces only the word after "=".
    Args comp_words;  // as bash splits the line, "=" being a word of its own
    std::string want;
  } cases[] = {
      {{"tv", ""}, "calendar completion help markets refs setups"},
      {{"tv", "ma"}, "markets"},
      {{"tv", "markets", ""}, "preset search"},
      {{"tv", "-o", "json", "markets", "se"}, "search"},
      {{"tv", "markets", "search", "--so"}, "--sort"},
      {{"tv", "markets", "search", "--sort", "x", "--so"}, "--sort"},
      {{"tv", "calendar", "list", "--"}, "--dry-run --fields --format --help --no-color --output"},
      {{"tv", "--output", ""}, "table json jsonl csv"},
      {{"tv", "--output", "=", "js"}, "json jsonl"},
      {{"tv", "--output", "="}, "table json jsonl csv"},
      {{"tv", "-o", "=", "c"}, "csv"},
      {{"tv", "--output", "=", "json", "re"}, "refs"},
      {{"tv", "help", "setups", ""}, "generate report"},
      {{"tv", "secr"}, ""},
      {{"tv", "refs", "symbols", ""}, ""},
  };
  for (const auto& c : cases) {
    // The two options keep the user's startup files from changing the result.
    std::string cmd = Env() + "bash --norc --noprofile " + Quote(driver);
    for (const auto& w : c.comp_words) cmd += " " + Quote(w);
    // Error output is captured too, so a complaint from the script makes the comparison fail.
    std::vector<std::string> got = Lines(Capture(cmd + " 2>&1"));
    EXPECT_EQ(tv::Join(got, " "), c.want) << tv::Join(c.comp_words, "|");
  }
}

TEST_F(ShellCompletion, ZshCompletesThroughDescribe) {
  if (!HaveShell("zsh")) GTEST_SKIP() << "zsh not installed";
  std::string script = Write("_tv", tree_->root->ZshCompletion());
  // Stand-ins for the completion system's functions record what the script asks for.
  std::string driver = Write("driver.zsh",
                             "compdef() { print -r -- \"compdef $*\" }\n"
                             "_describe() { local name=${@[-1]}; print -rl -- \"${(@P)name}\" }\n"
                             "_files() { print -r -- '<files>' }\n"
                             "source " + Quote(script) +
                                 "\n"
                                 "words=(\"$@\"); CURRENT=$#\n"
                                 "_tv\n");
  struct Case {
    Args words;
    std::string want;
  } cases[] = {
      {{"tv", "ma"}, "compdef _tv tv|markets:Screener searches and presets"},
      {{"tv", "markets", ""}, "compdef _tv tv|preset:Run a named screener preset|search:Search the screener"},
      {{"tv", "--output=js"}, "compdef _tv tv|--output=json|--output=jsonl"},
      {{"tv", "markets", "search", "--filter", ""}, "compdef _tv tv|<files>"},
      {{"tv", "refs", "symbols", ""}, "compdef _tv tv"},
  };
  for (const auto& c : cases) {
    // The -f option skips the user's startup files.
    std::string cmd = Env() + "zsh -f " + Quote(driver);
    for (const auto& w : c.words) cmd += " " + Quote(w);
    EXPECT_EQ(tv::Join(Lines(Capture(cmd + " 2>&1")), "|"), c.want) << tv::Join(c.words, " ");
  }
}

TEST_F(ShellCompletion, FishCompletesWithDescriptions) {
  if (!HaveShell("fish")) GTEST_SKIP() << "fish not installed";
  std::string script = Write("tv.fish", tree_->root->FishCompletion());
  struct Case {
    // Fish takes the whole command line as one string and splits it itself, so the space at the
    // end of "tv markets " is what starts a new, empty word.
    std::string line;
    std::string want;
  } cases[] = {
      {"tv ma", "markets\tScreener searches and presets"},
      {"tv markets ", "preset\tRun a named screener preset|search\tSearch the screener"},
      {"tv -o json setups gen", "generate\tGenerate a trade setup"},
      {"tv markets search --st", "--stdin-json\tRead filter JSON from stdin"},
      {"tv --output ", "csv|json|jsonl|table"},
      {"tv --output=js", "--output=json|--output=jsonl"},
      {"tv refs symbols ", ""},
  };
  for (const auto& c : cases) {
    // Quoted twice: inside for the fish command, outside for the sh that starts fish.
    std::string cmd = Env() + "fish --no-config -c " +
                      Quote("source " + Quote(script) + "; complete --do-complete=" + Quote(c.line));
    std::vector<std::string> got = Lines(Capture(cmd + " 2>&1"));
    // Sorted so that the order fish prints in does not matter; the expected texts are in sorted
    // order, with csv before table.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(tv::Join(got, "|"), c.want) << c.line;
  }
}

#endif  // !_WIN32

// Function names cannot simply reuse the program name: the hyphen in "my-app" becomes an
// underscore, as in __my_app_complete, while the name registered with the shell keeps it. No shell
// is needed, so this runs on every platform.
TEST(CompletionScripts, UseTheProgramNameAndTheRequestCommand) {
  Command root("my-app");
  root.AddCommand(std::make_unique<Command>("x")).run = [](Command&) { return tv::Error{}; };
  struct Case {
    std::string script;
    std::vector<std::string> parts;
  } cases[] = {
      {root.BashCompletion(), {"__my_app_complete()", "complete -F __my_app_complete my-app", "__complete"}},
      {root.ZshCompletion(), {"#compdef my-app", "_my_app()", "compdef _my_app my-app", "__complete"}},
      {root.FishCompletion(), {"function __my_app_complete", "complete -c my-app", "__complete"}},
      {root.PowerShellCompletion(),
       {"Register-ArgumentCompleter -Native -CommandName 'my-app', 'my-app.exe'", "__complete @rest"}},
  };
  // Looks for fragments only, so the rest of a script may change freely.
  for (const auto& c : cases)
    for (const auto& part : c.parts) EXPECT_NE(c.script.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace tv::cli
