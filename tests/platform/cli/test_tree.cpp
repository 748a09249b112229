/*
 * Builds the command tree that the tests parse against and records what happens when it runs.
 * BuildTestTree binds flags to fields of a TestTree and gives the runnable commands functions that
 * write to its log and to the command's output. On execution the root's hook logs first and checks
 * the output format, then the chosen command logs itself. Flags and lambdas hold raw pointers into
 * the TestTree, so that object must stay at one address and outlive any execution of the tree.
 */
#include "platform/cli/test_tree.h"

#include "platform/core/strings.h"

namespace tv::cli::testing {
namespace {

// The returned function keeps `t` without owning it. For "refs symbols extra more" it logs "run tv
// refs symbols" and prints "ran tv refs symbols args=[extra,more]".
RunFunc Recorder(TestTree* t) {
  return [t](Command& c) -> tv::Error {
    t->log.push_back("run " + c.CommandPath());
    c.Out() << "ran " << c.CommandPath() << " args=[" << tv::Join(c.Args(), ",") << "]\n";
    return {};
  };
}

std::unique_ptr<Command> Leaf(TestTree* t, std::string use, std::string short_text) {
  auto c = std::make_unique<Command>(std::move(use), std::move(short_text));
  c->run = Recorder(t);
  return c;
}

}  // namespace

// Neither the streams nor the log are cleared, so a second Run on the same tree adds to what the
// first one left.
tv::Error TestTree::Run(const std::vector<std::string>& args) {
  root->SetOut(&out);
  root->SetErr(&err);
  return root->Execute(args);
}

std::unique_ptr<TestTree> BuildTestTree() {
  auto t = std::make_unique<TestTree>();
  // The lambdas capture this plain pointer because `t` itself is moved to the caller; the object
  // it points to stays where it is.
  TestTree* tp = t.get();
  t->root = std::make_unique<Command>("tv", "Tervano CLI for market data, signals, analytics, and TUI workflows");
  Command& root = *t->root;
  root.version = "1.2.1";
  // Giving the root a run function makes plain "tv" a command in its own right, which prints the
  // help.
  root.run = [tp](Command& c) -> tv::Error {
    tp->log.push_back("run tv");
    c.Out() << c.HelpText();
    return {};
  };
  root.persistent_pre_run = [tp](Command& c) -> tv::Error {
    // Logged before the format check, so a rejected format still leaves a hook entry but no run
    // entry.
    tp->log.push_back("hook " + c.CommandPath());
    // Only the copy is normalised: " JSON " passes as "json" while the bound value keeps its
    // spelling, and the error quotes it as given. An empty value passes as well.
    std::string norm = tv::ToLowerASCII(tv::TrimSpace(tp->output));
    if (norm != "" && norm != "table" && norm != "json" && norm != "jsonl" && norm != "csv")
      return tv::NewError("unsupported output format " + tv::Quote(tp->output));
    return {};
  };
  auto& pf = root.PersistentFlags();
  pf.String(&t->output, "output", "o", "table", "Output format: table, json, jsonl, csv");
  pf.Bool(&t->dry_run, "dry-run", "", false, "Show the API request without executing it");
  pf.Bool(&t->no_color, "no-color", "", false, "Disable ANSI color output");
  pf.String(&t->fields, "fields", "", "", "Comma-separated output field selection");
  // Lookup's result is dereferenced unchecked, so "output" has to be declared before this line.
  pf.Lookup("output")->completions = {"table", "json", "jsonl", "csv"};

  // No run function is set, which makes this a group: it holds commands but cannot be run itself.
  auto markets = std::make_unique<Command>("markets", "Screener searches and presets");
  {
    auto search = Leaf(tp, "search", "Search the screener");
    auto& f = search->Flags();
    f.Int(&t->page, "page", "", 0, "Zero-based page index");
    f.Int(&t->size, "size", "", 0, "Page size");
    f.StringArray(&t->sort, "sort", "", {}, "Sort expressions (repeatable)");
    f.String(&t->filter, "filter", "", "", "JSON filter or @path/to/filter.json");
    f.Bool(&t->stdin_json, "stdin-json", "", false, "Read filter JSON from stdin");
    f.Int64(&t->limit, "limit", "l", 5, "Row limit");
    f.Float64(&t->ratio, "ratio", "r", 0.5, "Minimum ratio");
    f.Bool(&t->all, "all", "a", false, "Include everything");
    f.Bool(&t->brief, "brief", "b", false, "Short rows");
    f.String(&t->name, "name", "n", "", "Name to match");
    // The move leaves `search` null, so flags have to be declared before this point.
    markets->AddCommand(std::move(search));

    auto preset = Leaf(tp, "preset", "Run a named screener preset");
    preset->Flags().String(&t->preset, "preset", "", "", "Preset name");
    (void)preset->MarkFlagRequired("preset");
    markets->AddCommand(std::move(preset));
  }
  root.AddCommand(std::move(markets));

  auto refs = std::make_unique<Command>("refs", "Reference data");
  refs->AddCommand(Leaf(tp, "symbols", "List symbols"));
  root.AddCommand(std::move(refs));

  auto setups = std::make_unique<Command>("setups", "AI trade setups");
  {
    auto gen = Leaf(tp, "generate", "Generate a trade setup");
    gen->Flags().String(&t->symbol, "symbol", "", "", "Symbol to analyse");
    gen->Flags().Bool(&t->yes, "yes", "y", false, "Confirm spending a permit");
    (void)gen->MarkFlagRequired("symbol");
    setups->AddCommand(std::move(gen));

    auto report = Leaf(tp, "report", "Show a setup report");
    report->Flags().String(&t->id, "id", "", "", "Report id");
    report->Flags().Bool(&t->json_only, "json-only", "", false, "Only JSON");
    report->Flags().Bool(&t->csv_only, "csv-only", "", false, "Only CSV");
    (void)report->MarkFlagRequired("id");
    report->MarkFlagsMutuallyExclusive({"json-only", "csv-only"});
    setups->AddCommand(std::move(report));
  }
  root.AddCommand(std::move(setups));

  auto calendar = std::make_unique<Command>("calendar", "Crypto event calendar");
  {
    auto list = Leaf(tp, "list", "List calendar events");
    // Declared and then hidden, so that the manual page test can check that such a flag is left
    // out.
    list->Flags().Bool(&t->my_data, "my-data", "", false, "Retired");
    (void)list->Flags().MarkHidden("my-data");
    list->Flags().String(&t->format, "format", "", "", "Event `kind` to show");
    calendar->AddCommand(std::move(list));
  }
  root.AddCommand(std::move(calendar));

  // Built as an ordinary runnable leaf, so its absence from manual pages and suggestions can come
  // only from `hidden`.
  auto secret = Leaf(tp, "secret", "Not for users");
  secret->hidden = true;
  root.AddCommand(std::move(secret));
  return t;
}

}  // namespace tv::cli::testing
