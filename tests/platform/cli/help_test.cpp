/*
 * Compares generated help with literal text, so spacing, section order and line breaks are all
 * part of what is checked. Most of it goes through the shared test tree, showing the root, a group
 * and a leaf as a user would see them; the rest builds small trees for parts that tree does not
 * cover, such as aliases, examples and help topics. Flags defined on the command appear under
 * "Flags:", and those from its ancestors under "Global Flags:".
 */
#include <gtest/gtest.h>

#include "platform/cli/test_tree.h"

namespace tv::cli {
namespace {

using testing::BuildTestTree;

// The same block ends the flag part of the group help and the leaf help. Its entries are sorted by
// name, although the root defines output first, and its column width is worked out apart from that
// of the local flags.
constexpr const char* kGlobalFlags =
    "Global Flags:\n"
    "      --dry-run         Show the API request without executing it\n"
    "      --fields string   Comma-separated output field selection\n"
    "      --no-color        Disable ANSI color output\n"
    "  -o, --output string   Output format: table, json, jsonl, csv (default \"table\")\n";

// At the root the persistent flags are local, so they stand under "Flags:" and there is no global
// section. The built-in completion and help commands are listed among the others in name order,
// while the hidden __complete command is left out.
TEST(Help, RootHelpListsVisibleCommandsAndItsOwnFlags) {
  auto t = BuildTestTree();
  ASSERT_TRUE(t->Run({"--help"}).ok());
  EXPECT_EQ(t->out.str(),
            "Tervano CLI for market data, signals, analytics, and TUI workflows\n"
            "\n"
            "Usage:\n"
            "  tv [flags]\n"
            "  tv [command]\n"
            "\n"
            "Available Commands:\n"
            "  calendar    Crypto event calendar\n"
            "  completion  Generate the autocompletion script for the specified shell\n"
            "  help        Help about any command\n"
            "  markets     Screener searches and presets\n"
            "  refs        Reference data\n"
            "  setups      AI trade setups\n"
            "\n"
            "Flags:\n"
            "      --dry-run         Show the API request without executing it\n"
            "      --fields string   Comma-separated output field selection\n"
            "  -h, --help            help for tv\n"
            "      --no-color        Disable ANSI color output\n"
            "  -o, --output string   Output format: table, json, jsonl, csv (default \"table\")\n"
            "  -v, --version         version for tv\n"
            "\n"
            "Use \"tv [command] --help\" for more information about a command.\n");
}

TEST(Help, GroupHelpHasCommandsLocalAndGlobalFlags) {
  auto t = BuildTestTree();
  ASSERT_TRUE(t->Run({"markets"}).ok());
  // The std::string at the front is needed: two literals or pointers cannot be joined with +, and
  // kGlobalFlags is a plain pointer.
  EXPECT_EQ(t->out.str(), std::string("Screener searches and presets\n"
                                       "\n"
                                       "Usage:\n"
                                       "  tv markets [command]\n"
                                       "\n"
                                       "Available Commands:\n"
                                       "  preset      Run a named screener preset\n"
                                       "  search      Search the screener\n"
                                       "\n"
                                       "Flags:\n"
                                       "  -h, --help   help for markets\n"
                                       "\n") +
                              kGlobalFlags +
                              "\n"
                              "Use \"tv markets [command] --help\" for more information about a command.\n");
}

// A default is shown only if it differs from the type's zero value: limit has "(default 5)", while
// page shows none. The type name is part of the width, so "--sort stringArray" sets the column for
// the whole block. Switches show no type, and a float64 flag is shown as float.
TEST(Help, LeafHelpAlignsFlagsAndShowsNonZeroDefaults) {
  auto t = BuildTestTree();
  ASSERT_TRUE(t->Run({"markets", "search", "-h"}).ok());
  EXPECT_EQ(t->out.str(), std::string("Search the screener\n"
                                       "\n"
                                       "Usage:\n"
                                       "  tv markets search [flags]\n"
                                       "\n"
                                       "Flags:\n"
                                       "  -a, --all                Include everything\n"
                                       "  -b, --brief              Short rows\n"
                                       "      --filter string      JSON filter or @path/to/filter.json\n"
                                       "  -h, --help               help for search\n"
                                       "  -l, --limit int          Row limit (default 5)\n"
                                       "  -n, --name string        Name to match\n"
                                       "      --page int           Zero-based page index\n"
                                       "  -r, --ratio float        Minimum ratio (default 0.5)\n"
                                       "      --size int           Page size\n"
                                       "      --sort stringArray   Sort expressions (repeatable)\n"
                                       "      --stdin-json         Read filter JSON from stdin\n"
                                       "\n") +
                              kGlobalFlags);
}

// Covers what the shared tree lacks. The command's name is "get", the first word of its use text,
// but the usage line keeps "[id]" and adds "[flags]". Trailing spaces and blank lines of the long
// text are dropped, so exactly one blank line comes before "Usage:".
TEST(Help, AliasesExamplesLongTextPlaceholdersAndHiddenParts) {
  Command root("app", "App");
  auto& get = root.AddCommand(std::make_unique<Command>("get [id]", "Get one"));
  get.long_help = "Get fetches one item.\nIt prints it.  \n\n";
  get.aliases = {"g", "fetch"};
  get.example = "  app get 1\n  app get 2";
  get.run = [](Command&) { return tv::Error{}; };
  bool color = true, secret = false;
  std::string file, multi;
  std::vector<std::string> tags;
  double scale = 0;
  get.Flags().Bool(&color, "color", "", true, "Use colour");
  get.Flags().String(&file, "file", "", "", "Read from `path` instead");
  // The second line has to be indented to the description column, which the longest entry, "--tags
  // stringArray", decides.
  get.Flags().String(&multi, "multi", "", "", "Line one\nline two");
  get.Flags().Float64(&scale, "scale", "", 1e6, "Scale factor");
  get.Flags().StringArray(&tags, "tags", "t", {"a", "x,y"}, "Tags");
  get.Flags().Bool(&secret, "secret", "", false, "Hidden");
  ASSERT_TRUE(get.Flags().MarkHidden("secret").ok());
  auto& hidden = get.AddCommand(std::make_unique<Command>("internal", "Internal"));
  // The only subcommand is hidden, so the help has neither an "Available Commands:" section nor a
  // "[command]" usage line.
  hidden.hidden = true;
  hidden.run = [](Command&) { return tv::Error{}; };

  // HelpText() is called without a run, yet the help flag is listed, so producing the text must
  // add that flag itself. The backquotes around path are printed as written and do not replace the
  // type name string.
  EXPECT_EQ(get.HelpText(),
            "Get fetches one item.\n"
            "It prints it.\n"
            "\n"
            "Usage:\n"
            "  app get [id] [flags]\n"
            "\n"
            "Aliases:\n"
            "  get, g, fetch\n"
            "\n"
            "Examples:\n"
            "  app get 1\n"
            "  app get 2\n"
            "\n"
            "Flags:\n"
            "      --color              Use colour (default true)\n"
            "      --file string        Read from `path` instead\n"
            "  -h, --help               help for get\n"
            "      --multi string       Line one\n"
            "                           line two\n"
            "      --scale float        Scale factor (default 1e+06)\n"
            "  -t, --tags stringArray   Tags (default [a,\"x,y\"])\n");
}

// A command with neither a handler nor subcommands counts as a help topic and is listed under its
// full path. The name column is 12 wide even though "leaf" has 4 letters, so short lists line up
// with those of other commands. The topic's own help is its description and an empty line, with no
// usage section because it cannot be run.
TEST(Help, AdditionalHelpTopicsAndEmptyCommands) {
  Command root("app", "App");
  root.AddCommand(std::make_unique<Command>("topic", "A help topic"));
  auto& leaf = root.AddCommand(std::make_unique<Command>("leaf", "A leaf"));
  leaf.run = [](Command&) { return tv::Error{}; };
  std::string help = root.HelpText();
  EXPECT_NE(help.find("Available Commands:\n  leaf        A leaf\n"), std::string::npos) << help;
  EXPECT_NE(help.find("Additional help topics:\n  app topic A help topic\n"), std::string::npos) << help;
  EXPECT_EQ(root.FindSubcommand("topic")->HelpText(), "A help topic\n\n");
}

// The usage line is worked out at each call: a persistent flag added to the root afterwards is
// enough to give the leaf its "[flags]" suffix, although it defines none itself.
TEST(Help, UseLineOfACommandWithoutFlags) {
  Command root("app");
  auto& leaf = root.AddCommand(std::make_unique<Command>("leaf"));
  EXPECT_EQ(leaf.UseLine(), "app leaf");
  std::string v;
  root.PersistentFlags().String(&v, "v", "", "", "");
  EXPECT_EQ(leaf.UseLine(), "app leaf [flags]");
  EXPECT_EQ(leaf.CommandPath(), "app leaf");
  EXPECT_EQ(leaf.Root(), &root);
}

}  // namespace
}  // namespace tv::cli
