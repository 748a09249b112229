// The command catalogue against the live tree it describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "cmd/root.h"
#include "cmd/safety.h"
#include "env_guard.h"
#include "platform/json/json.h"
#include "tervano/endpoints.h"

namespace tv::cmd {
namespace {

// The node of `tv quota current` as agents are promised to see it.
constexpr std::string_view kQuotaCurrentNode =
    R"({"command":"tv quota current","use":"current","short":"Show currently available permits",)"
    R"("endpoint":{"method":"GET","path":"/api/v2/public/available-permits"},)"
    R"("safety":{"operationType":"remote_query","mutatesLocalState":false,"mutatesRemoteState":false,)"
    R"("dryRunSupported":true,"confirmationRequired":false,"forceSupported":false},)"
    R"("flags":[{"name":"dry-run","type":"bool","usage":"Show the API request without executing it",)"
    R"("default":"false","inherited":true},{"name":"fields","type":"string",)"
    R"("usage":"Comma-separated output field selection","inherited":true},{"name":"no-color","type":"bool",)"
    R"("usage":"Disable ANSI color output","default":"false","inherited":true},{"name":"output",)"
    R"("shorthand":"o","type":"string","usage":"Output format: table, json, jsonl, csv","default":"table",)"
    R"("inherited":true},{"name":"verbose","type":"bool","usage":"Show each HTTP exchange on standard error",)"
    R"("default":"false","inherited":true}]})";

// JSON text without the blanks between tokens.
std::string Compact(std::string_view text) {
  // Walks the text once and remembers whether it is inside a string, where blanks belong to the
  // value and are kept. For example, {"a b": 1} becomes {"a b":1}.
  std::string out;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      out += c;
      // An escape is copied together with the character after it, so the escaped quote in "a \" b"
      // does not end the string early.
      if (c == '\\' && i + 1 < text.size()) out += text[++i];
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (c != ' ' && c != '\n') {
      out += c;
    }
  }
  return out;
}

// The node text stands as a whole element of a children list.
bool HasWholeNode(const std::string& compact, std::string_view node) {
  // Looks at the first occurrence only. A match at position 0 has no character before it and
  // cannot be an element of a list.
  size_t at = compact.find(node);
  if (at == std::string::npos || at == 0) return false;
  // If the match ends the text, the index equals size(), where std::string yields a null
  // character, so the result is false and nothing is read out of bounds.
  char before = compact[at - 1], after = compact[at + node.size()];
  return (before == '[' || before == ',') && (after == ',' || after == ']');
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", dir_.path());
    env_.Set("TERVANO_API_KEY", std::nullopt);
    // A loopback address, so a command that did send a request to this base URL would not leave
    // the machine.
    env_.Set("TERVANO_BASE_URL", "http://127.0.0.1:9");
    env_.Set("TERVANO_MCP_URL", std::nullopt);
  }
  struct Ran {
    int code;
    std::string out, err;
  };
  // Each call has its own streams and an empty standard input. The cmd:: prefix is needed because
  // this member hides the free function of the same name.
  Ran Run(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    int code = cmd::Run(args, in, out, err);
    return {code, out.str(), err.str()};
  }
  // Declared before env_ and so destroyed after it, which keeps the directory in place for as long
  // as the guard exists.
  testing::TempDir dir_;
  testing::EnvGuard env_;
};

TEST_F(CommandsTest, WorkedExampleByteForByteInBothJSONForms) {
  for (const char* format : {"json", "jsonl"}) {
    auto r = Run({"commands", "-o", format});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Compacting first lets one expected text serve both the indented and the single-line form.
    EXPECT_TRUE(HasWholeNode(Compact(r.out), kQuotaCurrentNode)) << format;
  }
  auto jsonl = Run({"commands", "-o", "jsonl"});
  // The whole tree is one jsonl record, so there is exactly one line end however many commands
  // there are.
  EXPECT_EQ(std::count(jsonl.out.begin(), jsonl.out.end(), '\n'), 1);
  // Searched without Compact: jsonl must already come without blanks between tokens.
  EXPECT_NE(jsonl.out.find(kQuotaCurrentNode), std::string::npos);
  // Indented json is the same document.
  EXPECT_EQ(Compact(Run({"commands", "-o", "json"}).out) + "\n", jsonl.out);
}

TEST_F(CommandsTest, RootNodeAndTheParsersOwnCommands) {
  // The catalogue is printed in full although --dry-run is given, since there is no request to
  // preview.
  auto r = Run({"commands", "-o", "json", "--dry-run"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r.out.rfind("{\n  \"command\": \"tv\",\n  \"use\": \"tv\",\n  \"short\": ", 0), 0u) << r.out.substr(0, 200);
  std::string compact = Compact(r.out);
  // On the root the global flags are its own, so they lack the "inherited":true that the same
  // flags carry in kQuotaCurrentNode.
  EXPECT_NE(compact.find(
                R"("safety":{"operationType":"read","mutatesLocalState":false,"mutatesRemoteState":false,)"
                R"("dryRunSupported":false,"confirmationRequired":false,"forceSupported":false},)"
                R"("flags":[{"name":"dry-run","type":"bool","usage":"Show the API request without executing it",)"
                R"("default":"false"},{"name":"fields","type":"string",)"
                R"("usage":"Comma-separated output field selection"},{"name":"no-color","type":"bool",)"
                R"("usage":"Disable ANSI color output","default":"false"},{"name":"output","shorthand":"o",)"
                R"("type":"string","usage":"Output format: table, json, jsonl, csv","default":"table"},)"
                R"({"name":"verbose","type":"bool","usage":"Show each HTTP exchange on standard error",)"
                R"("default":"false"}],"children":[)"),
            std::string::npos);
  // The read record shared by the three nodes checked below.
  auto read = std::string(R"("safety":{"operationType":"read","mutatesLocalState":false,"mutatesRemoteState":false,)"
                          R"("dryRunSupported":false,"confirmationRequired":false,"forceSupported":false})");
  // Stops after fields because flags are sorted by name: on the running command help comes next,
  // ahead of no-color, while the other nodes go on without it.
  const std::string inherited =
      R"({"name":"dry-run","type":"bool","usage":"Show the API request without executing it","default":"false",)"
      R"("inherited":true},{"name":"fields","type":"string","usage":"Comma-separated output field selection",)"
      R"("inherited":true},)";
  // The running command carries the help flag; the help and completion
  // commands appear with the default read record and no endpoint.
  EXPECT_NE(compact.find(R"({"command":"tv commands","use":"commands",)"
                         R"("short":"List commands with metadata for agents and automation",)" +
                         read + R"(,"flags":[)" + inherited +
                         R"({"name":"help","shorthand":"h","type":"bool","usage":"help for commands",)"
                         R"("default":"false"},{"name":"no-color")"),
            std::string::npos);
  EXPECT_NE(compact.find(R"({"command":"tv help","use":"help [command]","short":"Help about any command",)" + read +
                         R"(,"flags":[)" + inherited),
            std::string::npos);
  EXPECT_NE(compact.find(R"({"command":"tv completion bash","use":"bash",)"
                         R"("short":"Generate the autocompletion script for bash",)" +
                         read + R"(,"flags":[)"),
            std::string::npos);
  // The __complete command can be run, as CompletionOfFixedValues does, but must not be listed.
  EXPECT_EQ(compact.find("__complete"), std::string::npos);
}

// A REST endpoint of the table, a call of a known MCP tool, or a browser
// over a table endpoint's answers.
bool KnownEndpoint(std::string_view method, std::string_view path) {
  namespace ep = tervano::endpoints;
  constexpr std::string_view kToolCall = "tools/call:";
  // Testing the prefix first also keeps substr in range. "tools/call:getUserPortfolio" leaves
  // "getUserPortfolio" to be looked up as a tool.
  if (method == "MCP") return path.rfind(kToolCall, 0) == 0 && ep::KnownTool(path.substr(kToolCall.size()));
  // Only the path is compared, because TUI is not the HTTP method stored in the table.
  if (method == "TUI")
    return std::any_of(ep::kAll.begin(), ep::kAll.end(), [&](const tervano::Endpoint& e) { return e.path == path; });
  return ep::Known({method, path});
}

// Walks the printed tree beside the live one: every runnable command has a
// safety record that parses, and every remote one names a known endpoint.
// New commands are covered without this test changing.
void CheckNode(const json::Object& node, cli::Command& cmd, const std::string& path, bool running, int* count) {
  // Names the node in failure messages. The traces nest through the recursion, so a failure deep
  // in the tree lists its ancestors as well.
  SCOPED_TRACE(path);
  ++*count;
  // A fatal check leaves only this call; the caller carries on with the next sibling, so one bad
  // node does not hide the others.
  ASSERT_NE(node.find("command"), nullptr);
  EXPECT_EQ(node.find("command")->as_string(), path);
  EXPECT_EQ(node.find("use")->as_string(), cmd.use);

  const json::Value* safety = node.find("safety");
  ASSERT_NE(safety, nullptr);
  std::string op = safety->as_object().find("operationType")->as_string();
  // The parser's own commands are exempt from the record check below; they appear with the default
  // read record. The prefix test covers the shells under completion as well.
  bool builtin = path == "tv help" || path.rfind("tv completion", 0) == 0;
  bool group = cmd.HasAvailableSubCommands();  // the root shows its help when run alone
  if (cmd.Runnable() && !builtin && !group) {
    EXPECT_TRUE(safetyFor(cmd).has_value()) << "runnable command without a safety record";
  }
  // Groups, and the root, must show the default read operation, whatever their subcommands do.
  if (!cmd.Runnable() || group) {
    EXPECT_EQ(op, "read");
  }
  // Exactly the commands that reach the service (or browse it) name an endpoint.
  bool remote = op == "remote_query" || op == "remote_write" || op == "interactive";
  const json::Value* endpoint = node.find("endpoint");
  // Checked in both directions: a remote command without an endpoint fails, and so does a local
  // command that names one.
  EXPECT_EQ(endpoint != nullptr, remote) << op;
  if (endpoint) {
    const std::string& method = cmd.annotations.at("tervano:method");
    // From here to the end of the block, path is the endpoint's path and hides the parameter that
    // holds the command's path.
    const std::string& path = cmd.annotations.at("tervano:path");
    EXPECT_EQ(endpoint->as_object().find("method")->as_string(), method);
    EXPECT_EQ(endpoint->as_object().find("path")->as_string(), path);
    EXPECT_TRUE(KnownEndpoint(method, path)) << method << " " << path << " is not in the endpoint table";
  }

  std::set<std::string> visible, inherited;
  // Local flags go in first, so a command's own flag takes precedence over an inherited one of the
  // same name and is not expected to be marked as inherited.
  for (const cli::Flag* f : cmd.LocalFlags())
    if (!f->hidden) visible.insert(f->name);
  for (const cli::Flag* f : cmd.InheritedFlags())
    if (!f->hidden && !visible.count(f->name)) {
      visible.insert(f->name);
      inherited.insert(f->name);
    }
  std::vector<std::string> names;
  if (const json::Value* flags = node.find("flags")) {
    for (const json::Value& f : flags->as_array()) {
      const json::Object& o = f.as_object();
      std::string name = o.find("name")->as_string();
      names.push_back(name);
      // Only the presence of the key is compared, since a flag that is not inherited leaves it out
      // instead of saying false. The same goes for "required" below.
      EXPECT_EQ(o.contains("inherited"), inherited.count(name) == 1) << name;
      const cli::Flag* live = cmd.LookupFlag(name);
      ASSERT_NE(live, nullptr) << name;
      EXPECT_EQ(o.find("type")->as_string(), live->type) << name;
      EXPECT_EQ(o.contains("required"), live->IsRequired()) << name;
    }
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // A set hides repeats, so the size is compared as well; together the two checks demand that each
  // visible flag is listed exactly once.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), visible);
  EXPECT_EQ(names.size(), visible.size());
  // The root is left out because there these flags are local, not inherited.
  if (cmd.Parent()) {
    for (const char* global : {"dry-run", "fields", "no-color", "output", "verbose"}) EXPECT_EQ(inherited.count(global), 1u);
  }
  // Only the command being executed carries the help flag, so it appears on one node of the
  // printed tree.
  EXPECT_EQ(visible.count("help"), running ? 1u : 0u);

  std::vector<cli::Command*> children;
  for (cli::Command* c : cmd.Commands())
    if (!c->hidden) children.push_back(c);
  const json::Value* list = node.find("children");
  // A leaf may leave "children" out, which counts as zero. The check is fatal because the loop
  // relies on equal sizes, and on list not being null when there are children.
  ASSERT_EQ(list ? list->as_array().size() : 0u, children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    // The children are paired by position, so the printed order must match the live order as well.
    // Only the commands command directly under the root is passed on as running.
    CheckNode(list->as_array()[i].as_object(), *children[i], path + " " + children[i]->Name(),
              children[i]->Name() == "commands" && !cmd.Parent(), count);
  }
}

TEST_F(CommandsTest, EveryNodeMatchesTheLiveTree) {
  // Built by hand because the fixture's Run takes only arguments and could not be given a tree
  // with these additions.
  auto root = NewRootCommand();
  // A hidden command and a hidden flag stay out of the catalogue.
  auto& secret = root->AddCommand(std::make_unique<cli::Command>("zz-internal", "Not for users"));
  secret.hidden = true;
  // Runnable, so it is the hidden mark that keeps it out and not a missing action. A default Error
  // means success, as the checks on MarkHidden and Execute also rely on.
  secret.run = [](cli::Command&) { return Error{}; };
  // Static, so the value outlives root and the flag that was given its address; an ordinary local
  // declared here would be destroyed before root.
  static std::string hidden_value;
  root->Flags().String(&hidden_value, "zz-hidden", "", "", "Not for users");
  ASSERT_FALSE(root->Flags().MarkHidden("zz-hidden"));

  std::istringstream in;
  std::ostringstream out, err;
  root->SetIn(&in);
  root->SetOut(&out);
  root->SetErr(&err);
  ASSERT_FALSE(root->Execute({"commands", "-o", "json"})) << err.str();
  EXPECT_EQ(out.str().find("zz-"), std::string::npos);
  auto tree = json::Parse(out.str());
  ASSERT_TRUE(tree.ok()) << tree.error().Message();
  int count = 0;
  // The root itself is not the running command, hence false.
  CheckNode(tree->as_object(), *root, "tv", false, &count);
  // A lower bound instead of an exact count, so new commands do not break the test while a nearly
  // empty tree still fails.
  EXPECT_GT(count, 15);
}

TEST_F(CommandsTest, RowsForTableAndCSV) {
  auto json_out = Run({"commands", "-o", "jsonl"});
  size_t nodes = 0;
  // Counts the nodes by their "command" key. Moving on by one after each hit keeps find from
  // returning the same place again.
  for (size_t at = 0; (at = json_out.out.find("\"command\":", at)) != std::string::npos; ++at) ++nodes;

  auto csv = Run({"commands", "-o", "csv"});
  ASSERT_EQ(csv.code, 0) << csv.err;
  std::istringstream lines(csv.out);
  std::string header, first;
  std::getline(lines, header);
  std::getline(lines, first);
  EXPECT_EQ(header, "command,endpoint,flags,operationType,short");
  // The root has no endpoint, which prints as null. Its flags are JSON inside a CSV cell, so the
  // cell is quoted and each inner quote is doubled.
  EXPECT_EQ(first.rfind("tv,null,\"[{\"\"name\"\":\"\"dry-run\"\",", 0), 0u) << first;
  EXPECT_NE(csv.out.find("\ntv quota,null,\"[{\"\"name\"\":\"\"dry-run\"\""), std::string::npos);
  EXPECT_NE(csv.out.find("\ntv quota current,\"{\"\"method\"\":\"\"GET\"\",\"\"path\"\":\"\"/api/v2/public/"
                         "available-permits\"\"}\",\"[{\"\"name\"\":\"\"dry-run\"\",\"\"type\"\":\"\"bool\"\","),
            std::string::npos);
  // The rows come in pre-order: a group, then its own commands.
  EXPECT_LT(csv.out.find("\ntv quota,"), csv.out.find("\ntv quota all,"));
  // The line break in front and the comma behind pin the search to a complete first column, so "tv
  // quota," does not match the row of "tv quota all".
  EXPECT_LT(csv.out.find("\ntv quota monthly,"), csv.out.find("\ntv refs,"));
  size_t rows = 0;
  for (std::string line; std::getline(lines, line);) ++rows;
  // The header and the root's row were already read from the stream, so one is added for the root.
  // Counting lines works as long as no cell contains a line break.
  EXPECT_EQ(rows + 1, nodes);

  auto table = Run({"commands", "--fields", "command,operationType"});
  ASSERT_EQ(table.code, 0) << table.err;
  EXPECT_EQ(table.out.rfind("command ", 0), 0u) << table.out.substr(0, 100);
  EXPECT_NE(table.out.find("\ntv auth clear "), std::string::npos);
  EXPECT_NE(table.out.find("local_write\n"), std::string::npos);
}

TEST_F(CommandsTest, NeedsNoKeyAndNeverShowsOne) {
  // A recognisable value that must not appear in the output, whichever format is used.
  env_.Set("TERVANO_API_KEY", "sk-catalogue-secret-1");
  for (const char* format : {"json", "table"}) {
    auto r = Run({"commands", "-o", format});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.find("sk-catalogue-secret-1"), std::string::npos);
  }
  env_.Set("TERVANO_API_KEY", std::nullopt);
  auto r = Run({"commands", "-o", "json", "--fields", "command,use"});
  EXPECT_EQ(r.code, 0) << r.err;
  // In json, --fields applies to the root object, and since children was not asked for the rest of
  // the tree disappears with it.
  EXPECT_EQ(r.out, "{\n  \"command\": \"tv\",\n  \"use\": \"tv\"\n}\n");
}

TEST_F(CommandsTest, CompletionOfFixedValues) {
  struct Case {
    // The last word is the one being completed, and an empty one asks for all candidates.
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"__complete", "-o", ""}, "table\njson\njsonl\ncsv\n:4\n"},
      {{"__complete", "auth", "status", "--output", "j"}, "json\njsonl\n:4\n"},
      {{"__complete", "commands", "--output=c"}, "--output=csv\n:4\n"},
      {{"__complete", "refs", "symbols", "--asset-class", ""}, "stock\nforex\n:4\n"},
      {{"__complete", "auth", ""},
       "clear\tRemove locally stored API key from config\nset\tSave an Tervano API key into local config\n"
       "status\tShow current auth configuration\n:4\n"},
      {{"__complete", "auth", "clear", "--y"}, "--yes\tConfirm removal without an interactive prompt\n:4\n"},
      // Free text has no fixed set: the shell may offer file names.
      {{"__complete", "auth", "set", "--api-key", ""}, ":0\n"},
  };
  // The whole output is compared, including the closing line. The typed part narrows the list: "j"
  // leaves json and jsonl. When flag and value share a word, the candidate repeats the flag, so
  // "--output=c" gives "--output=csv". Where a description exists, it follows the candidate after
  // a tab.
  for (const auto& c : cases) {
    auto r = Run(c.words);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, c.out) << c.words.back();
  }
}

}  // namespace
}  // namespace tv::cmd
