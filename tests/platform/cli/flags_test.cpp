/*
 * Checks how flags are defined, parsed and looked up, first on a bare FlagSet and then on commands
 * in a tree. A definition binds a variable and writes its default there; Set parses text into that
 * variable and marks the flag as changed. On a command, its own flags are local and the persistent
 * flags of its ancestors are inherited, with the nearer definition winning. Execution adds the
 * help and version flags late, so the tests inspect the lists both before and after a run.
 */
#include <gtest/gtest.h>

#include "platform/cli/test_tree.h"

namespace tv::cli {
namespace {

using testing::BuildTestTree;

// The default text is what help output shows, so its exact form matters. Floats switch to exponent
// form at a million and below 0.0001: 123456 stays as it is, 1234567 becomes 1.234567e+06 and
// 0.00001 becomes 1e-05. Array items are joined as in CSV: an item with a comma, a quote or a
// leading space is quoted, and an inner quote is doubled.
TEST(Flags, TypeNamesAndDefaultTexts) {
  FlagSet fs;
  std::string s;
  bool b1, b2;
  int i1, i2;
  int64_t i64;
  std::vector<std::string> a1, a2, a3;
  double f[10];
  fs.String(&s, "s", "", "table", "");
  fs.Bool(&b1, "b1", "", false, "");
  fs.Bool(&b2, "b2", "", true, "");
  fs.Int(&i1, "i1", "", 0, "");
  fs.Int(&i2, "i2", "", 5, "");
  fs.Int64(&i64, "i64", "", -3, "");
  fs.StringArray(&a1, "a1", "", {}, "");
  fs.StringArray(&a2, "a2", "", {"a", "b"}, "");
  fs.StringArray(&a3, "a3", "", {"x,y", "q\"r", " lead"}, "");
  const double floats[] = {0, 0.5, 1e6, 123456, 1234567, 0.0001, 0.00001, 2.5e-7, 100, -1.5};
  for (int k = 0; k < 10; ++k) fs.Float64(&f[k], "f" + std::to_string(k), "", floats[k], "");

  struct Case {
    const char* name;
    const char* type;
    const char* def;
  } cases[] = {
      {"s", "string", "table"},       {"b1", "bool", "false"},          {"b2", "bool", "true"},
      {"i1", "int", "0"},             {"i2", "int", "5"},               {"i64", "int64", "-3"},
      {"a1", "stringArray", "[]"},    {"a2", "stringArray", "[a,b]"},
      {"a3", "stringArray", "[\"x,y\",\"q\"\"r\",\" lead\"]"},
      {"f0", "float64", "0"},         {"f1", "float64", "0.5"},         {"f2", "float64", "1e+06"},
      {"f3", "float64", "123456"},    {"f4", "float64", "1.234567e+06"}, {"f5", "float64", "0.0001"},
      {"f6", "float64", "1e-05"},     {"f7", "float64", "2.5e-07"},     {"f8", "float64", "100"},
      {"f9", "float64", "-1.5"},
  };
  for (const auto& c : cases) {
    const Flag* flag = fs.Lookup(c.name);
    ASSERT_NE(flag, nullptr) << c.name;
    EXPECT_EQ(flag->type, c.type) << c.name;
    EXPECT_EQ(flag->default_text, c.def) << c.name;
    EXPECT_EQ(flag->ValueText(), c.def) << c.name << ": an untouched value reads as its default";
    EXPECT_FALSE(flag->changed);
  }
  // Registration binds the default to the variable.
  EXPECT_EQ(s, "table");
  EXPECT_TRUE(b2);
  EXPECT_EQ(i2, 5);
  EXPECT_EQ(a2, (std::vector<std::string>{"a", "b"}));
  EXPECT_DOUBLE_EQ(f[1], 0.5);
  // Registration order is kept.
  std::vector<std::string> names;
  for (const Flag* flag : fs.Flags()) names.push_back(flag->name);
  EXPECT_EQ(names.front(), "s");
  // Index 6 follows s, b1, b2, i1, i2 and i64, so this also catches a list that was sorted by name
  // or grouped by type.
  EXPECT_EQ(names[6], "a1");
  EXPECT_EQ(names.back(), "f9");
}

// Integers are decimal and must use the whole text, so "0x10" and " 1" fail, and 2147483648 is one
// more than a 32-bit int can hold. For floats "inf" is accepted as a value, but "1e999" is refused
// because it overflows.
TEST(Flags, SetParsesAndMarksChanged) {
  FlagSet fs;
  bool b;
  int i;
  double d;
  fs.Bool(&b, "b", "", false, "");
  fs.Int(&i, "i", "", 0, "");
  fs.Float64(&d, "d", "", 0, "");
  struct Case {
    const char* flag;
    const char* text;
    bool ok;
  } cases[] = {
      {"b", "T", true},   {"b", "FALSE", true}, {"b", "yes", false}, {"b", "", false},
      {"i", "+7", true},  {"i", "-0", true},    {"i", "0x10", false}, {"i", "", false},
      {"i", "+-1", false}, {"i", " 1", false},  {"i", "2147483648", false},
      {"d", "-2.5e3", true}, {"d", "inf", true}, {"d", "1e999", false}, {"d", "1,5", false},
  };
  for (const auto& c : cases) {
    Flag* f = fs.Lookup(c.flag);
    // A failed Set leaves the mark alone, so it is cleared here; otherwise an earlier success on
    // the same flag would make a later failure look as if it had set the mark.
    f->changed = false;
    EXPECT_EQ(f->Set(c.text).ok(), c.ok) << c.flag << "=" << c.text;
    EXPECT_EQ(f->changed, c.ok) << c.flag << "=" << c.text;
  }
  ASSERT_TRUE(fs.Lookup("i")->Set("-42").ok());
  EXPECT_EQ(i, -42);
  EXPECT_EQ(fs.Lookup("i")->ValueText(), "-42");
  ASSERT_TRUE(fs.Lookup("d")->Set("1e-3").ok());
  EXPECT_DOUBLE_EQ(d, 0.001);
  EXPECT_TRUE(fs.Changed("d"));
}

// Lookup by name and by shorthand yields the same Flag object. Names must match in full: "nam"
// does not find "name".
TEST(Flags, MarkHiddenAndLookup) {
  FlagSet fs;
  std::string s;
  fs.String(&s, "name", "n", "", "");
  EXPECT_TRUE(fs.MarkHidden("name").ok());
  EXPECT_TRUE(fs.Lookup("name")->hidden);
  EXPECT_FALSE(fs.MarkHidden("other").ok());
  EXPECT_EQ(fs.LookupShorthand("n"), fs.Lookup("name"));
  EXPECT_EQ(fs.Lookup("nam"), nullptr);
}

// Reduces a flag list to names in the order given, so that one comparison covers both content and
// order.
std::vector<std::string> Names(const std::vector<const Flag*>& flags) {
  std::vector<std::string> out;
  for (const Flag* f : flags) out.push_back(f->name);
  return out;
}

TEST(Flags, LocalAndInheritedLists) {
  auto t = BuildTestTree();
  Command* root = t->root.get();
  Command* markets = root->FindSubcommand("markets");
  Command* preset = markets->FindSubcommand("preset");

  EXPECT_EQ(Names(root->LocalFlags()), (std::vector<std::string>{"output", "dry-run", "no-color", "fields"}));
  EXPECT_TRUE(root->InheritedFlags().empty());
  EXPECT_TRUE(markets->LocalFlags().empty());
  EXPECT_EQ(Names(markets->InheritedFlags()), (std::vector<std::string>{"output", "dry-run", "no-color", "fields"}));
  EXPECT_EQ(Names(preset->LocalFlags()), std::vector<std::string>{"preset"});
  // The pointers are equal, so a descendant sees the root's own flag and not a copy; a value
  // parsed below is visible at the root.
  EXPECT_EQ(preset->LookupFlag("output"), root->PersistentFlags().Lookup("output"));
  // The flag page belongs to the sibling command search, and siblings share nothing.
  EXPECT_EQ(preset->LookupFlag("page"), nullptr);

  // A persistent flag of a middle command is local there and inherited below.
  bool deep = false;
  markets->PersistentFlags().Bool(&deep, "deep", "", false, "");
  EXPECT_EQ(Names(markets->LocalFlags()), std::vector<std::string>{"deep"});
  // Inherited flags run from the nearest ancestor outwards, which puts deep from markets ahead of
  // the root's flags.
  EXPECT_EQ(Names(preset->InheritedFlags()),
            (std::vector<std::string>{"deep", "output", "dry-run", "no-color", "fields"}));

  // Running a command adds its help flag, and only to it.
  ASSERT_TRUE(t->Run({"markets", "preset", "--preset", "x"}).ok());
  const Flag* help = preset->LookupFlag("help");
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shorthand, "h");
  EXPECT_EQ(help->type, "bool");
  EXPECT_EQ(help->usage, "help for preset");
  EXPECT_EQ(Names(preset->LocalFlags()), (std::vector<std::string>{"preset", "help"}));
  EXPECT_EQ(root->LookupFlag("help"), nullptr);
  EXPECT_EQ(root->LookupFlag("version"), nullptr);
}

// A local flag with an inherited flag's name hides it completely: the parsed "x" goes to mine,
// while the variable bound to the root's flag keeps "table". The local one defines no shorthand,
// so -o is unknown here and does not fall back to the hidden flag.
TEST(Flags, RedefinedNameShadowsTheInheritedFlag) {
  auto t = BuildTestTree();
  Command* symbols = t->root->FindSubcommand("refs")->FindSubcommand("symbols");
  std::string mine;
  symbols->Flags().String(&mine, "output", "", "plain", "Own output");
  EXPECT_EQ(Names(symbols->InheritedFlags()), (std::vector<std::string>{"dry-run", "no-color", "fields"}));
  EXPECT_EQ(symbols->LookupFlag("output")->usage, "Own output");

  ASSERT_TRUE(t->Run({"refs", "symbols", "--output", "x"}).ok());
  EXPECT_EQ(mine, "x");
  EXPECT_EQ(t->output, "table");
  // The shadowed flag's shorthand went with it.
  EXPECT_EQ(t->Run({"refs", "symbols", "-o", "x"}).Message(), "unknown shorthand flag: 'o' in -o");
}

// Since -h and -v are taken, the automatic flags are still added but without a shorthand. The
// first run sets both switches and prints nothing, and --version works by its long name.
TEST(Flags, HelpAndVersionShorthandsYieldToFlagsThatUseThem) {
  Command root("app");
  root.version = "2.0";
  bool host = false, verbose = false;
  root.Flags().Bool(&host, "host", "h", false, "");
  root.Flags().Bool(&verbose, "verbose", "v", false, "");
  std::ostringstream out;
  root.SetOut(&out);
  root.run = [](Command&) { return tv::Error{}; };
  ASSERT_TRUE(root.Execute({"-h", "-v"}).ok());
  EXPECT_TRUE(host && verbose);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(root.LookupFlag("help")->shorthand, "");
  EXPECT_EQ(root.LookupFlag("version")->shorthand, "");
  ASSERT_TRUE(root.Execute({"--version"}).ok());
  EXPECT_EQ(out.str(), "app version 2.0\n");
}

}  // namespace
}  // namespace tv::cli
