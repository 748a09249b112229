/*
 * Feeds argument lists to the command parser and checks the values it binds, the command it runs,
 * the words it leaves as arguments and the errors it returns. The tables of parse cases build a
 * new TestTree for each entry, because bound values, the log and captured output live in the tree
 * and would carry over to the next case. Successful runs are judged by the tree's fields and log,
 * failed ones by the error text and by nothing having run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/cli/test_tree.h"

namespace tv::cli {
namespace {

using testing::BuildTestTree;
using testing::TestTree;
using Args = std::vector<std::string>;

// `check` is called only after the run has succeeded and the executed command has matched `ran`,
// so it may look at the bound values straight away.
struct ParseCase {
  const char* name;
  Args args;
  std::string ran;  // command path that must run
  std::function<void(const TestTree&)> check;
};

TEST(Parse, FlagFormsSetTheBoundValues) {
  // In a shorthand group, letters are read left to right until one needs a value, and that one
  // takes the rest of the word. In -abnbtc, a and b are switches and n gets "btc"; in -abn nothing
  // is left, so n takes the next word. A flag that needs a value takes the next word even if it
  // starts with a dash, as in --page -2.
  const ParseCase cases[] = {
      {"long with equals", {"markets", "search", "--page=3"}, "tv markets search",
       [](const TestTree& t) { EXPECT_EQ(t.page, 3); }},
      {"long with separate value", {"markets", "search", "--page", "7"}, "tv markets search",
       [](const TestTree& t) { EXPECT_EQ(t.page, 7); }},
      {"negative value is taken as the value", {"markets", "search", "--page", "-2"}, "tv markets search",
       [](const TestTree& t) { EXPECT_EQ(t.page, -2); }},
      {"shorthand separate", {"markets", "search", "-n", "btc"}, "tv markets search",
       [](const TestTree& t) { EXPECT_EQ(t.name, "btc"); }},
      {"shorthand attached", {"markets", "search", "-nbtc"}, "tv markets search",
       [](const TestTree& t) { EXPECT_EQ(t.name, "btc"); }},
      {"shorthand with equals", {"markets", "search", "-n=btc"}, "tv markets search",
       [](const TestTree& t) { EXPECT_EQ(t.name, "btc"); }},
      {"combined switches", {"markets", "search", "-ab"}, "tv markets search",
       [](const TestTree& t) {
         EXPECT_TRUE(t.all);
         EXPECT_TRUE(t.brief);
       }},
      {"switches then a valued shorthand", {"markets", "search", "-abnbtc"}, "tv markets search",
       [](const TestTree& t) {
         EXPECT_TRUE(t.all && t.brief);
         EXPECT_EQ(t.name, "btc");
       }},
      {"switches then a valued shorthand taking the next word", {"markets", "search", "-abn", "eth"},
       "tv markets search", [](const TestTree& t) { EXPECT_EQ(t.name, "eth"); }},
      {"bare switch never takes the next word", {"markets", "search", "--all", "false"}, "tv markets search",
       [](const TestTree& t) {
         EXPECT_TRUE(t.all);
         // A bare switch leaves "false" behind as a positional argument; a switch takes a value
         // only through the equals sign.
         EXPECT_EQ(t.root->FindSubcommand("markets")->FindSubcommand("search")->Args(), Args{"false"});
       }},
      {"switch set false explicitly", {"--dry-run=false", "markets", "search"}, "tv markets search",
       [](const TestTree& t) { EXPECT_FALSE(t.dry_run); }},
      {"switch set true explicitly", {"markets", "search", "--dry-run=true"}, "tv markets search",
       [](const TestTree& t) { EXPECT_TRUE(t.dry_run); }},
      {"switch accepts 1 and 0", {"markets", "search", "--all=1", "-b=0"}, "tv markets search",
       [](const TestTree& t) {
         EXPECT_TRUE(t.all);
         // `brief` starts out false, so what -b=0 adds is that the text "0" is accepted as a
         // boolean.
         EXPECT_FALSE(t.brief);
       }},
      {"double dash ends flags", {"markets", "search", "--", "--page", "9", "-x"}, "tv markets search",
       [](const TestTree& t) { EXPECT_EQ(t.page, 0); }},
      {"int64 and float64", {"markets", "search", "-l", "9000000000", "--ratio=2.25"}, "tv markets search",
       [](const TestTree& t) {
         // 9000000000 does not fit in 32 bits, so this fails if the value passes through a
         // narrower integer on its way.
         EXPECT_EQ(t.limit, 9000000000LL);
         EXPECT_DOUBLE_EQ(t.ratio, 2.25);
       }},
      {"float64 with exponent and plus sign", {"markets", "search", "-r", "+1e-3"}, "tv markets search",
       [](const TestTree& t) { EXPECT_DOUBLE_EQ(t.ratio, 0.001); }},
      {"empty string value", {"markets", "search", "--output="}, "tv markets search",
       [](const TestTree& t) { EXPECT_EQ(t.output, ""); }},
      {"global flag before the command path", {"-o", "json", "refs", "symbols"}, "tv refs symbols",
       [](const TestTree& t) { EXPECT_EQ(t.output, "json"); }},
      {"global flag after the command path", {"refs", "symbols", "-o", "json"}, "tv refs symbols",
       [](const TestTree& t) { EXPECT_EQ(t.output, "json"); }},
      {"global flag between command names", {"refs", "--output", "csv", "symbols"}, "tv refs symbols",
       [](const TestTree& t) { EXPECT_EQ(t.output, "csv"); }},
      {"flag value equal to a command name is a value", {"--fields", "markets", "refs", "symbols"},
       "tv refs symbols", [](const TestTree& t) { EXPECT_EQ(t.fields, "markets"); }},
      {"surplus words after a leaf are kept as arguments", {"refs", "symbols", "extra", "more"},
       "tv refs symbols",
       [](const TestTree& t) {
         // The parentheses around Args are needed: the preprocessor does not treat braces as
         // grouping, so the comma inside would split the macro's arguments.
         EXPECT_EQ(t.root->FindSubcommand("refs")->FindSubcommand("symbols")->Args(), (Args{"extra", "more"}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = BuildTestTree();
    tv::Error err = t->Run(c.args);
    ASSERT_TRUE(err.ok()) << err.Message();
    // The next check dereferences this pointer, so a null has to end the test here.
    ASSERT_NE(t->root->executed_command(), nullptr);
    EXPECT_EQ(t->root->executed_command()->CommandPath(), c.ran);
    ASSERT_FALSE(t->log.empty());
    // The root's hook logs its own entry before the command does, hence the check on the last
    // entry and not the first. The assertion above keeps back() from being called on an empty
    // vector.
    EXPECT_EQ(t->log.back(), "run " + c.ran);
    c.check(*t);
  }
}

TEST(Parse, StringArrayIsRepeatableAndNeverSplits) {
  struct Case {
    Args args;
    // Commas stay inside a value, so "a,b" is one element. In the last case three occurrences give
    // three elements, and the empty one from "--sort=" is kept.
    std::vector<std::string> want;
  } cases[] = {
      {{}, {}},
      {{"--sort", "a,b"}, {"a,b"}},
      {{"--sort", "a", "--sort", "b"}, {"a", "b"}},
      {{"--sort=x", "--sort", "y,z", "--sort="}, {"x", "y,z", ""}},
  };
  for (const auto& c : cases) {
    auto t = BuildTestTree();
    Args args = {"markets", "search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_TRUE(t->Run(args).ok());
    EXPECT_EQ(t->sort, c.want);
  }
}

TEST(Parse, StringArrayFirstValueReplacesTheDefault) {
  Command cmd("x");
  std::vector<std::string> v;
  cmd.Flags().StringArray(&v, "tag", "t", {"d1", "d2"}, "Tags");
  cmd.run = [](Command&) { return tv::Error{}; };
  // Registering the flag already writes the default into the bound vector, before anything is
  // parsed.
  EXPECT_EQ(v, (std::vector<std::string>{"d1", "d2"}));
  ASSERT_TRUE(cmd.Execute({"-t", "a", "--tag", "b"}).ok());
  // The first occurrence, -t a, drops d1 and d2; the second, --tag b, appends to what the first
  // one set.
  EXPECT_EQ(v, (std::vector<std::string>{"a", "b"}));
}

TEST(Parse, ErrorsAreOneClearLine) {
  struct Case {
    Args args;
    // The flag is named as declared: "--page" has no shorthand, "-l, --limit" shows both. The
    // limit case is one more than the largest int64. "se" also begins the hidden command "secret",
    // yet only "setups" is offered. For a shorthand group the message gives both the failing
    // letter and the whole word, as with 'z' in -abz.
    std::string want;
  } cases[] = {
      {{"mrkets"}, "unknown command \"mrkets\" for \"tv\"; did you mean \"markets\"?"},
      {{"-o", "json", "mrkets", "search"}, "unknown command \"mrkets\" for \"tv\"; did you mean \"markets\"?"},
      {{"zzzzzz"}, "unknown command \"zzzzzz\" for \"tv\""},
      {{"se"}, "unknown command \"se\" for \"tv\"; did you mean \"setups\"?"},
      {{"markets", "search", "--bogus"}, "unknown flag: --bogus"},
      {{"markets", "search", "--bogus=1"}, "unknown flag: --bogus"},
      {{"markets", "search", "-z"}, "unknown shorthand flag: 'z' in -z"},
      {{"markets", "search", "-abz"}, "unknown shorthand flag: 'z' in -abz"},
      {{"markets", "search", "--output"}, "flag needs an argument: --output"},
      {{"markets", "search", "-o"}, "flag needs an argument: 'o' in -o"},
      {{"markets", "search", "-abn"}, "flag needs an argument: 'n' in -abn"},
      {{"markets", "search", "--page", "abc"}, "invalid argument \"abc\" for \"--page\" flag: not an integer"},
      {{"markets", "search", "--page=1.5"}, "invalid argument \"1.5\" for \"--page\" flag: not an integer"},
      {{"markets", "search", "--page", "99999999999"},
       "invalid argument \"99999999999\" for \"--page\" flag: value out of range"},
      {{"markets", "search", "-l", "9223372036854775808"},
       "invalid argument \"9223372036854775808\" for \"-l, --limit\" flag: value out of range"},
      {{"markets", "search", "--ratio", "1.2.3"},
       "invalid argument \"1.2.3\" for \"-r, --ratio\" flag: not a number"},
      {{"markets", "search", "--all=maybe"},
       "invalid argument \"maybe\" for \"-a, --all\" flag: not a boolean (use true or false)"},
      {{"markets", "search", "---page"}, "bad flag syntax: ---page"},
      {{"markets", "--version"}, "unknown flag: --version"},
      {{"markets", "search", "-v"}, "unknown shorthand flag: 'v' in -v"},
  };
  for (const auto& c : cases) {
    auto t = BuildTestTree();
    tv::Error err = t->Run(c.args);
    ASSERT_FALSE(err.ok()) << c.want;
    EXPECT_EQ(err.Message(), c.want);
    // The error must keep its UsageError type, so that a caller can tell a wrong command line from
    // a failure while running.
    EXPECT_NE(err.As<UsageError>(), nullptr) << c.want;
    EXPECT_EQ(err.Message().find('\n'), std::string::npos);
    // The hook writes to the log as well, so an empty log shows that neither the hook nor a
    // command ran.
    EXPECT_TRUE(t->log.empty()) << c.want << ": nothing may run after a parse error";
    EXPECT_EQ(t->out.str(), "");
    EXPECT_EQ(t->err.str(), "") << "errors are returned, not printed";
  }
}

TEST(Parse, SuggestionsByDistanceAndPrefix) {
  auto t = BuildTestTree();
  // "marker" is added as a near neighbour of "markets", so that some words have two candidates.
  t->root->AddCommand(std::make_unique<Command>("marker", "x")).run = [](Command&) { return tv::Error{}; };
  ASSERT_TRUE(t->Run({"--help"}).ok());  // adds the built-in commands
  struct Case {
    std::string word;
    // Expected lists are alphabetical: "marker" precedes "markets" although it was added later
    // and, for "MARKETS", is the more distant match. "mrkets" is one insertion away from "markets"
    // but three edits from "marker", so only the former is offered.
    std::vector<std::string> want;
  } cases[] = {
      {"mrkets", {"markets"}},
      {"MARKETS", {"marker", "markets"}},  // case-insensitive: "marker" is 2 edits away
      {"mark", {"marker", "markets"}},     // prefix
      {"c", {"calendar", "completion"}},   // prefix; hidden "__complete" is never offered
      {"secret", {}},                      // hidden commands are not suggested
      {"qqqqqq", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SuggestionsFor(*t->root, c.word), c.want) << c.word;
  EXPECT_EQ(UnknownCommandError(*t->root, "mark").Message(),
            "unknown command \"mark\" for \"tv\"; did you mean \"marker\" or \"markets\"?");
  // With no candidate the message ends after the command name and has no question.
  EXPECT_EQ(UnknownCommandError(*t->root, "xt").Message().find("did you mean"), std::string::npos);
}

TEST(Parse, ChangedRecordsOnlyGivenFlags) {
  auto t = BuildTestTree();
  ASSERT_TRUE(t->Run({"markets", "search", "--page", "0", "-o", "table"}).ok());
  Command* search = t->root->FindSubcommand("markets")->FindSubcommand("search");
  EXPECT_TRUE(search->Flags().Changed("page"));  // given, even with the default value
  EXPECT_FALSE(search->Flags().Changed("size"));
  // --output was given after the subcommand, but the mark is kept on the root's persistent set,
  // where the flag was declared.
  EXPECT_TRUE(t->root->PersistentFlags().Changed("output"));
  EXPECT_FALSE(t->root->PersistentFlags().Changed("dry-run"));
  // Looking the flag up from the subcommand reaches the inherited flag and sees the same mark.
  EXPECT_TRUE(search->LookupFlag("output")->changed);
  // An undeclared name simply counts as not changed.
  EXPECT_FALSE(search->Flags().Changed("no-such-flag"));
}

}  // namespace
}  // namespace tv::cli
