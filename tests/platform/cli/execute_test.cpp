/*
 * Runs small command trees through Execute and checks what comes back: the error, the printed text
 * and a log of what ran. Taken together the cases pin the order of a run: flag parsing, then help
 * or version output, then the nearest persistent_pre_run hook, then required flags, then exclusive
 * groups, and last the run handler. A failing step ends the run, so the log stops where the error
 * arose. Some tests use the tree from BuildTestTree, whose log records hooks and handlers; others
 * build Command objects by hand to isolate one rule, such as hook lookup or stream inheritance.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/cli/test_tree.h"

namespace tv::cli {
namespace {

using testing::BuildTestTree;
using Args = std::vector<std::string>;

// compare cuts the range to what s holds, so an s shorter than p compares unequal instead of
// throwing: "ab" against "abc" gives false.
bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// The log tells the steps apart: a "hook" entry without a "run" entry means that a check after the
// hook failed, or the hook itself. For example, "setups report --json-only --csv-only" breaks two
// rules at once, and the missing id is the one reported because required flags are looked at
// first. Both checks ask whether a flag was given, not what it holds, so "--preset=" satisfies the
// requirement and "--json-only=false" still conflicts with --csv-only. The last bracket of the
// group message reads [csv-only json-only] whichever of the two was typed first.
TEST(Execute, StepsRunInOrderAndStopAtTheFirstFailure) {
  struct Case {
    const char* name;
    Args args;
    std::string error;              // empty: success
    std::vector<std::string> log;   // what ran
  } cases[] = {
      {"all fine", {"setups", "report", "--id", "7"}, "", {"hook tv setups report", "run tv setups report"}},
      {"hook failure comes before a missing required flag",
       {"markets", "preset", "-o", "xml"},
       "unsupported output format \"xml\"",
       {"hook tv markets preset"}},
      {"hook failure comes before conflicting flags",
       {"setups", "report", "--id", "1", "--json-only", "--csv-only", "-o", "xml"},
       "unsupported output format \"xml\"",
       {"hook tv setups report"}},
      {"required flags are checked before exclusive groups",
       {"setups", "report", "--json-only", "--csv-only"},
       "required flag(s) \"id\" not set",
       {"hook tv setups report"}},
      {"exclusive group",
       {"setups", "report", "--id", "1", "--json-only", "--csv-only"},
       "if any flags in the group [json-only csv-only] are set none of the others can be; [csv-only json-only] "
       "were all set",
       {"hook tv setups report"}},
      {"one flag of an exclusive group is fine", {"setups", "report", "--id=1", "--csv-only"}, "",
       {"hook tv setups report", "run tv setups report"}},
      {"group flag set to false still counts as given",
       {"setups", "report", "--id=1", "--csv-only", "--json-only=false"},
       "if any flags in the group [json-only csv-only] are set none of the others can be; [csv-only json-only] "
       "were all set",
       {"hook tv setups report"}},
      {"required flag given empty counts as given", {"markets", "preset", "--preset="}, "",
       {"hook tv markets preset", "run tv markets preset"}},
      {"root runs and its hook too", {}, "", {"hook tv", "run tv"}},
      {"root hook failure", {"-o", "xml"}, "unsupported output format \"xml\"", {"hook tv"}},
      {"hook sees the raw value", {"--output", " XML "}, "unsupported output format \" XML \"", {"hook tv"}},
      {"the built-in help command has the hook", {"help", "-o", "xml"}, "unsupported output format \"xml\"",
       {"hook tv help"}},
      {"the completion scripts have the hook", {"completion", "bash", "-o", "xml"},
       "unsupported output format \"xml\"", {"hook tv completion bash"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree per case keeps parsed flag values and log entries of one case from leaking into
    // the next.
    auto t = BuildTestTree();
    tv::Error err = t->Run(c.args);
    EXPECT_EQ(err.ok() ? "" : err.Message(), c.error);
    EXPECT_EQ(t->log, c.log);
  }
}

// The flags are registered and marked with zeta first, yet the message names alpha first, so the
// list is sorted by name and does not follow registration or marking order.
TEST(Execute, MultipleMissingRequiredFlagsAreListedByName) {
  Command cmd("x");
  std::string a, b;
  cmd.Flags().String(&b, "zeta", "", "", "");
  cmd.Flags().String(&a, "alpha", "", "", "");
  cmd.run = [](Command&) { return tv::Error{}; };
  ASSERT_TRUE(cmd.MarkFlagRequired("zeta").ok());
  ASSERT_TRUE(cmd.MarkFlagRequired("alpha").ok());
  // Marking a name that was not defined returns an error at once, so a typo shows up at the call
  // and not during a later run.
  EXPECT_FALSE(cmd.MarkFlagRequired("nope").ok());
  EXPECT_EQ(cmd.Execute({}).Message(), "required flag(s) \"alpha\", \"zeta\" not set");
  const Flag* f = cmd.LookupFlag("alpha");
  ASSERT_NE(f, nullptr);
  // The requirement is kept on the flag itself as an annotation, "required" mapped to the
  // one-element list {"true"}. Code that reads or writes this mark depends on that exact key and
  // value.
  EXPECT_EQ(f->annotations.at("required"), std::vector<std::string>{"true"});
}

// The group is declared on the root, next to the persistent flags it names, but the command that
// runs is the child. The check therefore has to look at groups of ancestors too, or "child --x
// --y" would pass.
TEST(Execute, ExclusiveGroupOnAPersistentFlagAppliesToDescendants) {
  Command root("app");
  bool x = false, y = false;
  root.PersistentFlags().Bool(&x, "x", "", false, "");
  root.PersistentFlags().Bool(&y, "y", "", false, "");
  root.MarkFlagsMutuallyExclusive({"x", "y"});
  auto& child = root.AddCommand(std::make_unique<Command>("child"));
  child.run = [](Command&) { return tv::Error{}; };
  EXPECT_EQ(root.Execute({"child", "--x", "--y"}).Message(),
            "if any flags in the group [x y] are set none of the others can be; [x y] were all set");
}

// A group that names an undefined flag can never work as intended, so Execute reports it even with
// an empty argument list, where no flag of the group was given. The test looks just for the flag
// name, leaving the rest of the wording free to change.
TEST(Execute, ExclusiveGroupNamingAnUndefinedFlagIsReported) {
  Command cmd("x");
  bool a = false;
  cmd.Flags().Bool(&a, "a", "", false, "");
  cmd.MarkFlagsMutuallyExclusive({"a", "missing"});
  cmd.run = [](Command&) { return tv::Error{}; };
  tv::Error err = cmd.Execute({});
  ASSERT_FALSE(err.ok());
  EXPECT_NE(err.Message().find("--missing"), std::string::npos) << err.Message();
}

// Help and version requests end the run before the hook, and the hook is what rejects a bad output
// format. That is why "markets search -h -o xml" succeeds here while "-o xml" on the root fails in
// the first test. In "-ah" the switch a is consumed first and h still asks for help. A group that
// has no handler prints its help, even when followed by a word that matches no subcommand.
TEST(Execute, HelpVersionAndGroupsPrintWithoutTheHook) {
  struct Case {
    const char* name;
    Args args;
    std::string help_of;  // command whose help must be printed; empty for the version line
  } cases[] = {
      {"--help on a leaf", {"markets", "search", "--help"}, "tv markets search"},
      {"-h on a leaf with a bad output value", {"markets", "search", "-h", "-o", "xml"}, "tv markets search"},
      {"-h inside combined switches", {"markets", "search", "-ah"}, "tv markets search"},
      {"--help on the root", {"--help"}, "tv"},
      {"group alone", {"markets"}, "tv markets"},
      {"group with a bad output value", {"markets", "-o", "xml"}, "tv markets"},
      {"group followed by a word that is no subcommand", {"markets", "bogus"}, "tv markets"},
      {"group of the built-in completion command", {"completion"}, "tv completion"},
      {"version", {"--version"}, ""},
      {"version shorthand", {"-v"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = BuildTestTree();
    tv::Error err = t->Run(c.args);
    ASSERT_TRUE(err.ok()) << err.Message();
    EXPECT_TRUE(t->log.empty()) << "neither the hook nor a run handler may run";
    if (c.help_of.empty()) {
      EXPECT_EQ(t->out.str(), "tv version 1.2.1\n");
      continue;
    }
    // Checked before the dereference below: the executed command is what tells which help was
    // chosen.
    ASSERT_NE(t->root->executed_command(), nullptr);
    EXPECT_EQ(t->root->executed_command()->CommandPath(), c.help_of);
    EXPECT_EQ(t->out.str(), t->root->executed_command()->HelpText());
    // Comparing the output with HelpText() alone would also pass if both were empty or both were
    // wrong, so the usage line is matched against a literal path as well.
    EXPECT_NE(t->out.str().find("Usage:\n  " + c.help_of), std::string::npos) << t->out.str();
  }
}

// Flags are parsed before the group falls back to its help, so a bad flag gives an error and
// nothing is printed, whereas a stray word on the same group gives help.
TEST(Execute, UnknownFlagOnAGroupIsStillAnError) {
  auto t = BuildTestTree();
  EXPECT_EQ(t->Run({"markets", "--bogus"}).Message(), "unknown flag: --bogus");
  EXPECT_EQ(t->out.str(), "");
}

// Unlike the --help flag, "help" is a command that runs, so the hook is logged as "hook tv help"
// whichever command is asked about. Global flags may come before it, as in "-o json help setups
// generate".
TEST(Execute, HelpCommandPrintsTheNamedCommandsHelp) {
  struct Case {
    Args args;
    Args path;
  } cases[] = {
      {{"help"}, {}},
      {{"help", "markets"}, {"markets"}},
      {{"help", "markets", "search"}, {"markets", "search"}},
      {{"-o", "json", "help", "setups", "generate"}, {"setups", "generate"}},
  };
  for (const auto& c : cases) {
    auto t = BuildTestTree();
    ASSERT_TRUE(t->Run(c.args).ok());
    EXPECT_EQ(t->log, (std::vector<std::string>{"hook tv help"}));
    Command* target = t->root.get();
    // An empty path leaves the target at the root. The words have to exist in the tree, since a
    // null result would be dereferenced in the next step or in HelpText() below.
    for (const auto& w : c.path) target = target->FindSubcommand(w);
    EXPECT_EQ(t->out.str(), target->HelpText());
    EXPECT_NE(t->out.str().find("Usage:"), std::string::npos);
  }
  // A misspelt word is reported against the deepest command that did match: "markets serch" names
  // "tv markets" as the parent and suggests search, while "mrkets" is looked up under "tv".
  auto t = BuildTestTree();
  EXPECT_EQ(t->Run({"help", "mrkets"}).Message(), "unknown command \"mrkets\" for \"tv\"; did you mean \"markets\"?");
  t = BuildTestTree();
  EXPECT_EQ(t->Run({"help", "markets", "serch"}).Message(),
            "unknown command \"serch\" for \"tv markets\"; did you mean \"search\"?");
}

TEST(Execute, BuiltinCommandsAreAddedOnceAndNotOverridden) {
  auto t = BuildTestTree();
  auto mine = std::make_unique<Command>("help", "My own help");
  bool ran = false;
  mine->run = [&ran](Command&) {
    ran = true;
    return tv::Error{};
  };
  // Added before the first run, so the name help is already taken when the built-in commands are
  // put in place.
  t->root->AddCommand(std::move(mine));
  ASSERT_TRUE(t->Run({"help"}).ok());
  EXPECT_TRUE(ran);
  // The second run on the same tree would expose built-ins being added again; the counts below
  // must stay at one.
  ASSERT_TRUE(t->Run({"refs", "symbols"}).ok());
  int helps = 0, completions = 0, requests = 0;
  for (Command* c : t->root->Commands()) {
    // A bool adds 0 or 1, so this counts the commands that bear the name.
    helps += c->Name() == "help";
    completions += c->Name() == "completion";
    requests += c->Name() == "__complete";
  }
  EXPECT_EQ(helps, 1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(requests, 1);
  Command* comp = t->root->FindSubcommand("completion");
  ASSERT_NE(comp, nullptr);
  std::vector<std::string> shells;
  for (Command* c : comp->Commands()) shells.push_back(c->Name());
  EXPECT_EQ(shells, (std::vector<std::string>{"bash", "fish", "powershell", "zsh"}));
  EXPECT_TRUE(t->root->FindSubcommand("__complete")->hidden);
}

// The script printed by "completion <shell>" must equal what the matching generator method returns
// for the same root. The search for __complete then shows that the text refers to the hidden
// request command, which an equality check between two empty strings would miss.
TEST(Execute, CompletionSubcommandsPrintTheirScripts) {
  for (std::string shell : {"bash", "zsh", "fish", "powershell"}) {
    auto t = BuildTestTree();
    ASSERT_TRUE(t->Run({"completion", shell}).ok());
    std::string want = shell == "bash"   ? t->root->BashCompletion()
                       : shell == "zsh"  ? t->root->ZshCompletion()
                       : shell == "fish" ? t->root->FishCompletion()
                                         : t->root->PowerShellCompletion();
    EXPECT_EQ(t->out.str(), want);
    EXPECT_NE(want.find("__complete"), std::string::npos) << shell;
  }
}

// The hook is set on the root but receives the leaf, so a context it stores there is what the
// handler reads. This is how a hook can hand prepared objects to a handler.
TEST(Execute, HookGetsTheRunningCommandAndItsContextReachesTheRun) {
  Command root("app");
  std::string seen_by_hook;
  std::string seen_by_run;
  root.persistent_pre_run = [&](Command& c) -> tv::Error {
    seen_by_hook = c.CommandPath();
    // The value is wrapped in std::string on purpose: any_cast needs the exact stored type, and a
    // bare literal would be held as const char* and make the cast in the handler throw.
    c.SetContext(c.context().WithValue("factory", std::string("made by hook")));
    return {};
  };
  auto& leaf = root.AddCommand(std::make_unique<Command>("leaf"));
  leaf.run = [&](Command& c) -> tv::Error {
    const std::any* v = c.context().Value("factory");
    seen_by_run = v ? std::any_cast<std::string>(*v) : "none";
    return {};
  };
  ASSERT_TRUE(root.Execute({"leaf"}).ok());
  EXPECT_EQ(seen_by_hook, "app leaf");
  EXPECT_EQ(seen_by_run, "made by hook");
  EXPECT_EQ(root.executed_command(), &leaf);
  EXPECT_EQ(root.context().Value("factory"), nullptr) << "the hook changed only the running command's context";
}

// Lookup starts at the running command and climbs until it finds a hook. "mid leaf" stops at mid,
// so the root hook is not run as well; "other" has none of its own and reaches the root. A middle
// command that sets a hook must therefore repeat whatever it still needs from the root's.
TEST(Execute, NearestHookWinsAndOnlyOneRuns) {
  Command root("app");
  std::vector<std::string> log;
  root.persistent_pre_run = [&](Command&) {
    log.push_back("root hook");
    return tv::Error{};
  };
  auto& mid = root.AddCommand(std::make_unique<Command>("mid"));
  mid.persistent_pre_run = [&](Command&) {
    log.push_back("mid hook");
    return tv::Error{};
  };
  auto& leaf = mid.AddCommand(std::make_unique<Command>("leaf"));
  leaf.run = [&](Command&) {
    log.push_back("leaf");
    return tv::Error{};
  };
  auto& other = root.AddCommand(std::make_unique<Command>("other"));
  other.run = [&](Command&) {
    log.push_back("other");
    return tv::Error{};
  };
  ASSERT_TRUE(root.Execute({"mid", "leaf"}).ok());
  ASSERT_TRUE(root.Execute({"other"}).ok());
  EXPECT_EQ(log, (std::vector<std::string>{"mid hook", "leaf", "root hook", "other"}));
}

// The leaf sets no streams or context of its own, so reads and writes go through to those of the
// root.
TEST(Execute, ContextAndStreamsComeFromTheRoot) {
  Command root("app");
  std::istringstream in("piped");
  std::ostringstream out, err;
  root.SetIn(&in);
  root.SetOut(&out);
  root.SetErr(&err);
  root.SetContext(tv::Context().WithValue("k", 42));
  auto& leaf = root.AddCommand(std::make_unique<Command>("leaf"));
  leaf.run = [](Command& c) -> tv::Error {
    std::string word;
    c.In() >> word;
    const std::any* v = c.context().Value("k");
    c.Out() << word << ' ' << (v ? std::any_cast<int>(*v) : 0);
    c.ErrOut() << "note";
    return {};
  };
  ASSERT_TRUE(root.Execute({"leaf"}).ok());
  EXPECT_EQ(out.str(), "piped 42");
  EXPECT_EQ(err.str(), "note");

  std::ostringstream own;
  // A stream set on the leaf takes precedence over the root's. The first run has already read
  // "piped", so the extraction now fails, word stays empty and the output is just " 42".
  leaf.SetOut(&own);
  ASSERT_TRUE(root.Execute({"leaf"}).ok());
  EXPECT_EQ(own.str(), " 42");
}

// An error from a handler keeps its message and is not turned into a UsageError, which lets
// callers tell a failed operation from a mistyped command line.
TEST(Execute, RunErrorsComeBackUnchanged) {
  Command root("app");
  auto& leaf = root.AddCommand(std::make_unique<Command>("leaf"));
  leaf.run = [](Command&) { return tv::Wrap("fetch", tv::NewError("boom")); };
  tv::Error err = root.Execute({"leaf"});
  EXPECT_EQ(err.Message(), "fetch: boom");
  EXPECT_EQ(err.As<UsageError>(), nullptr);
}

// The two switches act separately: with errors unsilenced, the "Error:" line appears alone, and
// clearing silence_usage as well adds the hint, which names the command that was reached and not
// the root. Execute returns the error in both cases.
TEST(Execute, SilenceSwitchesOffMakeExecutePrint) {
  auto t = BuildTestTree();
  t->root->silence_errors = false;
  EXPECT_FALSE(t->Run({"markets", "search", "--bogus"}).ok());
  EXPECT_EQ(t->err.str(), "Error: unknown flag: --bogus\n");

  t = BuildTestTree();
  t->root->silence_errors = false;
  t->root->silence_usage = false;
  EXPECT_FALSE(t->Run({"markets", "search", "--bogus"}).ok());
  EXPECT_EQ(t->err.str(), "Error: unknown flag: --bogus\nRun 'tv markets search --help' for usage.\n");
}

// The define functions return nothing, so a bad definition is held back and surfaces when the
// command is executed, prefixed with the command's path. The bound variables are static because
// the flags still point at them after the lambda has returned.
TEST(Execute, FlagDefinitionMistakesAreReported) {
  struct Case {
    std::function<void(Command&)> define;
    std::string want;
  } cases[] = {
      {[](Command& c) {
         static std::string a, b;
         c.Flags().String(&a, "name", "", "", "");
         c.Flags().String(&b, "name", "", "", "");
       },
       "flag redefined: --name"},
      {[](Command& c) {
         static bool a, b;
         c.Flags().Bool(&a, "all", "a", false, "");
         c.Flags().Bool(&b, "any", "a", false, "");
       },
       "shorthand -a of --any is already used by --all"},
      {[](Command& c) {
         static bool a;
         c.PersistentFlags().Bool(&a, "all", "ab", false, "");
       },
       "more than one ASCII character"},
  };
  for (const auto& c : cases) {
    Command root("app");
    auto& leaf = root.AddCommand(std::make_unique<Command>("leaf"));
    leaf.run = [](Command&) { return tv::Error{}; };
    c.define(leaf);
    tv::Error err = root.Execute({"leaf"});
    ASSERT_FALSE(err.ok()) << c.want;
    EXPECT_TRUE(StartsWith(err.Message(), "command \"app leaf\": ")) << err.Message();
    EXPECT_NE(err.Message().find(c.want), std::string::npos) << err.Message();
  }
}

// Without subcommands there is nothing to choose between, so the words become arguments and
// neither help nor completion is added. Adding them would turn an argument spelt "help" into a
// command.
TEST(Execute, RootWithoutSubcommandsTakesArguments) {
  Command root("solo");
  root.run = [](Command&) { return tv::Error{}; };
  ASSERT_TRUE(root.Execute({"a", "b"}).ok());
  EXPECT_EQ(root.Args(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(root.FindSubcommand("help"), nullptr);
  EXPECT_EQ(root.FindSubcommand("completion"), nullptr);
}

// The alias selects the command, but the log shows its real name, so code that keys on
// CommandPath() need not know about aliases.
TEST(Execute, AliasesSelectTheCommand) {
  auto t = BuildTestTree();
  t->root->FindSubcommand("markets")->aliases = {"mkt"};
  ASSERT_TRUE(t->Run({"mkt", "search"}).ok());
  EXPECT_EQ(t->log.back(), "run tv markets search");
}

}  // namespace
}  // namespace tv::cli
