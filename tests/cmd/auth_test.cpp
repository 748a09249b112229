// auth set / status / clear through the command tree, with a prompter that
// answers in the user's place. Every case checks the configuration file
// before and after: a refused or failed command must not touch it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "cmd/root.h"
#include "env_guard.h"

namespace tv::cmd {
namespace {

namespace fs = std::filesystem;

// Answers the forms; nullopt answers mean the user aborted with Ctrl+C.
class FakePrompter final : public Prompter {
 public:
  // Off a terminal by default, so a fresh prompter makes auth set read its key from the input and
  // auth clear insist on --yes.
  bool interactive = false;
  // nullopt aborts the form, while an empty string is an answer: the user left it blank.
  std::optional<std::string> secret;
  std::optional<bool> confirm;
  // Counts both kinds of form, so 0 proves that a command went through, or was refused, without
  // asking.
  int asked = 0;
  std::string lastTitle, lastDescription;

  bool Interactive(cli::Command&) override { return interactive; }
  Result<std::string> Secret(cli::Command&, std::string_view title, std::string_view description) override {
    // Counted and recorded before the abort check, so an aborted form still shows up as asked.
    ++asked;
    lastTitle = title;
    lastDescription = description;
    if (!secret) return NewError("prompt aborted");
    return *secret;
  }
  Result<bool> Confirm(cli::Command&, std::string_view title) override {
    ++asked;
    lastTitle = title;
    if (!confirm) return NewError("prompt aborted");
    return *confirm;
  }
};

// The four keys differ so that a file or preview tells where its key came from: the stored file,
// the --api-key flag or input, the form, or the environment.
constexpr const char* kStored = "sk-stored-key-0001";
constexpr const char* kNew = "sk-new-key-0002";
constexpr const char* kTyped = "sk-typed-key-0003";
constexpr const char* kEnv = "sk-env-key-0004";

// Holds only the default base URL beside the key, so auth clear deletes the whole file.
const std::string kStoredFile = "{\n  \"api_key\": \"sk-stored-key-0001\",\n  \"base_url\": \"https://tervano.com\"\n}\n";
// Has URLs of its own, which must outlive both set --force and clear.
const std::string kCustomFile =
    "{\n  \"api_key\": \"sk-stored-key-0001\",\n  \"base_url\": \"http://127.0.0.1:9\",\n"
    "  \"mcp_url\": \"http://127.0.0.1:9/mcp\"\n}\n";
const std::string kBadFile = "{\"api_key\": ";
const std::string kArrayFile = "[]";
// Reading a directory fails for root too, which a file without read permission would not.
constexpr const char* kDirectory = "<directory>";  // config.json is a directory: unreadable

std::string FileWith(const std::string& key) {
  return "{\n  \"api_key\": \"" + key + "\",\n  \"base_url\": \"https://tervano.com\"\n}\n";
}

class AuthTest : public ::testing::Test {
 protected:
  // nullopt unsets a variable, which is not the same as blank: a TERVANO_API_KEY of two spaces
  // hides the stored key from auth status. Without these lines, settings of the person running the
  // tests would change the results.
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", dir_.path());
    env_.Set("TERVANO_API_KEY", std::nullopt);
    env_.Set("TERVANO_BASE_URL", std::nullopt);
    env_.Set("TERVANO_MCP_URL", std::nullopt);
    path_ = dir_.path() + "/tv/config.json";
  }
  // The file as it stands: its bytes, "<directory>", or nullopt when absent.
  std::optional<std::string> FileState() {
    // Asked first, because fs::exists is true for a directory as well and the stream would then
    // try to read it as a file.
    if (fs::is_directory(path_)) return std::string(kDirectory);
    if (!fs::exists(path_)) return std::nullopt;
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Prepare(const std::optional<std::string>& state) {
    // Takes the whole directory, so nothing of the case before is left, even when config.json was
    // itself a directory.
    fs::remove_all(dir_.path() + "/tv");
    if (!state) return;
    fs::create_directories(dir_.path() + "/tv");
    if (*state == kDirectory) {
      fs::create_directories(path_);
      return;
    }
    // The temporary stream closes at the end of the statement, so the bytes are in place before
    // the command runs.
    std::ofstream(path_, std::ios::binary) << *state;
  }
  std::string Expand(std::string text) {
    for (size_t at; (at = text.find("@PATH@")) != std::string::npos;) text.replace(at, 6, path_);
    return text;
  }
  testing::TempDir dir_;
  testing::EnvGuard env_;
  std::string path_;
};


// Exit codes: 0 when the command did its work, which includes a No at the confirmation; 5 when a
// flag is missing, --force to replace a key or --yes off a terminal; 1 for the other failures,
// such as an empty key or an aborted form.
TEST_F(AuthTest, ResultsRefusalsAndTheFileBeforeAndAfter) {
  const std::optional<std::string> kAbsent;
  // Stands for the state in before and is swapped for it when compared, so it must not be the
  // content of a real file.
  const std::string kSame = "<same>";
  // Rows fill the fields by position. A new field belongs at the end with a default, as env has,
  // since one in the middle would shift the values of the rows.
  struct Case {
    std::string name;
    std::optional<std::string> before;
    std::vector<std::string> args;
    std::string in;                    // standard input (never a terminal here)
    bool interactive = false;          // the prompter says a terminal is there
    std::optional<std::string> typed;  // the form's answer; nullopt aborts
    std::optional<bool> confirm;       // the confirmation's answer; nullopt aborts
    int code;
    std::string out;  // exact standard output, @PATH@ for the file's path
    std::string err;  // exact standard error
    std::optional<std::string> after;  // file afterwards; kSame = unchanged
    int asked = 0;                     // forms shown
    // The value of TERVANO_API_KEY for this case. auth set pays no heed to it when it looks for a
    // stored key, while auth status prefers it to the file.
    std::optional<std::string> env = std::nullopt;
  };
  // The preview keeps the first and last four characters and one star for each between: 15
  // characters give 4 + 7 + 4, and the longest key of 4096 gives 4 + 4088 + 4.
  const std::string setNewOut =
      "{\n  \"apiKeyPreview\": \"sk-n*******0002\",\n  \"path\": \"@PATH@\",\n  \"replaced\": false,\n"
      "  \"status\": \"saved\"\n}\n";
  const std::string replacedOut =
      "{\n  \"apiKeyPreview\": \"sk-n*******0002\",\n  \"path\": \"@PATH@\",\n  \"replaced\": true,\n"
      "  \"status\": \"saved\"\n}\n";
  // Given before the key is asked for: with a stored key and no --force, the form is not shown
  // even on a terminal. A dry run reports forceRequired instead and exits with 0.
  const std::string forceErr = "Error: an API key is already stored in config; pass --force to replace it\n";
  // A key of blanks counts as empty, and so does an empty first line of input; the line after it
  // is not tried. A blank --api-key fails too and does not fall back to the form.
  const std::string emptyErr = "Error: api key cannot be empty\n";
  const std::string clearErr =
      "Error: auth clear permanently removes the stored API key; pass --yes/-y to confirm in non-interactive mode\n";
  // The same text whether the file was deleted, rewritten without its key or never there; the
  // expected state afterwards tells these apart.
  const std::string clearedOut = "{\n  \"path\": \"@PATH@\",\n  \"status\": \"cleared\"\n}\n";
  // auth set stops on a file it cannot decode, even with --force, and so does its dry run. auth
  // status fails with a prefix of its own, while auth clear removes the file.
  const std::string decodeErr = "Error: decode config file: unexpected end of JSON input\n";
  const std::string arrayErr = "Error: decode config file: cannot decode array into object\n";
  // Carries the marker too, so the expected errors go through Expand like the output. Unlike a
  // damaged file, a directory in this place makes auth clear fail.
  const std::string dirErr = "Error: read config file: read @PATH@: is a directory\n";
  const std::vector<std::string> j = {"-o", "json"};
  // Appends the output format after the command's own words. A row that wants the default table,
  // such as status table, gives its list without this.
  auto args = [&](std::vector<std::string> a) {
    a.insert(a.end(), j.begin(), j.end());
    return a;
  };

  // The key comes from --api-key if given, else from the form on a terminal, else from the first
  // line of input. The limit is 4096 bytes without the line end: 4096 followed by CRLF is saved,
  // 4097 is refused, and a megabyte with no line end is refused too, not cut to size.
  const Case cases[] = {
      // auth set
      {"set creates the file", kAbsent, args({"auth", "set", "--api-key", kNew}), "", false, {}, {}, 0, setNewOut, "",
       FileWith(kNew)},
      {"set refuses to replace", kStoredFile, args({"auth", "set", "--api-key", kNew}), "", false, {}, {}, 5, "",
       forceErr, kSame},
      {"set refuses before prompting", kStoredFile, args({"auth", "set"}), "", true, kTyped, {}, 5, "", forceErr,
       kSame},
      {"set --force replaces", kStoredFile, args({"auth", "set", "--api-key", kNew, "--force"}), "", false, {}, {}, 0,
       replacedOut, "", FileWith(kNew)},
      {"set --force keeps the urls", kCustomFile, args({"auth", "set", "--api-key", kNew, "--force"}), "", false, {},
       {}, 0, replacedOut, "",
       "{\n  \"api_key\": \"sk-new-key-0002\",\n  \"base_url\": \"http://127.0.0.1:9\",\n"
       "  \"mcp_url\": \"http://127.0.0.1:9/mcp\"\n}\n"},
      {"set blank key, no prompt", kAbsent, args({"auth", "set", "--api-key", "   "}), "", true, kTyped, {}, 1, "",
       emptyErr, kAbsent},
      {"set blank key with --force", kStoredFile, args({"auth", "set", "--force", "--api-key", " \t"}), "", false, {},
       {}, 1, "", emptyErr, kSame},
      {"set env key does not count", kAbsent, args({"auth", "set", "--api-key", kNew}), "", false, {}, {}, 0, setNewOut,
       "", FileWith(kNew), 0, kEnv},
      {"set damaged file", kBadFile, args({"auth", "set", "--api-key", kNew, "--force"}), "", false, {}, {}, 1, "",
       decodeErr, kSame},
      {"set non-object file", kArrayFile, args({"auth", "set", "--api-key", kNew}), "", false, {}, {}, 1, "", arrayErr,
       kSame},
      {"set unreadable file", kDirectory, args({"auth", "set", "--api-key", kNew}), "", false, {}, {}, 1, "", dirErr,
       kSame},
      // auth set, dry run
      {"dry set with a stored key", kStoredFile, {"--dry-run", "auth", "set", "-o", "json"}, "", true, kTyped, {}, 0,
       "{\n  \"action\": \"auth set\",\n  \"dryRun\": true,\n  \"executed\": false,\n  \"forceRequired\": true,\n"
       "  \"path\": \"@PATH@\",\n  \"wouldReplaceKey\": true\n}\n",
       "", kSame},
      {"dry set --force", kStoredFile, args({"auth", "set", "--dry-run", "--force", "--api-key", kNew}), "", false, {},
       {}, 0,
       "{\n  \"action\": \"auth set\",\n  \"dryRun\": true,\n  \"executed\": false,\n  \"forceRequired\": false,\n"
       "  \"path\": \"@PATH@\",\n  \"wouldReplaceKey\": true\n}\n",
       "", kSame},
      {"dry set without a file", kAbsent, args({"--dry-run", "auth", "set", "--api-key", " "}), "", false, {}, {}, 0,
       "{\n  \"action\": \"auth set\",\n  \"dryRun\": true,\n  \"executed\": false,\n  \"forceRequired\": false,\n"
       "  \"path\": \"@PATH@\",\n  \"wouldReplaceKey\": false\n}\n",
       "", kAbsent},
      {"dry set damaged file", kBadFile, args({"--dry-run", "auth", "set"}), "", false, {}, {}, 1, "", decodeErr,
       kSame},
      // auth set, the key typed or piped
      {"set typed at the form", kAbsent, args({"auth", "set"}), "", true, std::string("  ") + kTyped + " ", {}, 0,
       "{\n  \"apiKeyPreview\": \"sk-t*********0003\",\n  \"path\": \"@PATH@\",\n  \"replaced\": false,\n"
       "  \"status\": \"saved\"\n}\n",
       "", FileWith(kTyped), 1},
      {"set form aborted", kStoredFile, args({"auth", "set", "--force"}), "", true, std::nullopt, {}, 1, "",
       "Error: prompt aborted\n", kSame, 1},
      {"set form left blank", kAbsent, args({"auth", "set"}), "", true, std::string(""), {}, 1, "", emptyErr, kAbsent,
       1},
      {"set from the first line of a pipe", kAbsent, args({"auth", "set"}), std::string(kNew) + "\nsecond line\n", false,
       {}, {}, 0, setNewOut, "", FileWith(kNew)},
      {"set from a CRLF line", kAbsent, args({"auth", "set"}), std::string(kNew) + "\r\n", false, {}, {}, 0, setNewOut,
       "", FileWith(kNew)},
      {"set from a last line without newline", kAbsent, args({"auth", "set"}), kNew, false, {}, {}, 0, setNewOut, "",
       FileWith(kNew)},
      {"set from empty input", kAbsent, args({"auth", "set"}), "", false, {}, {}, 1, "", emptyErr, kAbsent},
      {"set from an empty first line", kStoredFile, args({"auth", "set", "--force"}), "\nsk-second-line\n", false, {},
       {}, 1, "", emptyErr, kSame},
      {"set from a line at the longest key", kAbsent, args({"auth", "set"}), std::string(4096, 'k') + "\r\n", false,
       {}, {}, 0,
       "{\n  \"apiKeyPreview\": \"kkkk" + std::string(4088, '*') +
           "kkkk\",\n  \"path\": \"@PATH@\",\n  \"replaced\": false,\n  \"status\": \"saved\"\n}\n",
       "", FileWith(std::string(4096, 'k'))},
      {"set from a line past the longest key", kAbsent, args({"auth", "set"}), std::string(4097, 'k') + "\n", false,
       {}, {}, 1, "", "Error: read API key from standard input: line longer than 4096 bytes\n", kAbsent},
      {"set from endless input without a line end", kStoredFile, args({"auth", "set", "--force"}),
       std::string(1 << 20, 'k'), false, {}, {}, 1, "",
       "Error: read API key from standard input: line longer than 4096 bytes\n", kSame},
      {"set --api-key past the longest key", kAbsent, args({"auth", "set", "--api-key", std::string(4097, 'k')}), "",
       false, {}, {}, 1, "", "Error: api key longer than 4096 bytes\n", kAbsent},
      {"set --api-key wins over input", kAbsent, args({"auth", "set", "--api-key", kNew}), "sk-ignored\n", false, {},
       {}, 0, setNewOut, "", FileWith(kNew)},
      // auth status
      {"status without a key", kAbsent, args({"auth", "status"}), "", false, {}, {}, 0,
       "{\n  \"apiKeyPreview\": \"\",\n  \"authSource\": \"\",\n  \"baseURL\": \"https://tervano.com\",\n"
       "  \"hasApiKey\": false,\n  \"path\": \"@PATH@\"\n}\n",
       "", kAbsent},
      {"status from the file", kCustomFile, args({"auth", "status"}), "", false, {}, {}, 0,
       "{\n  \"apiKeyPreview\": \"sk-s**********0001\",\n  \"authSource\": \"config\",\n"
       "  \"baseURL\": \"http://127.0.0.1:9\",\n  \"hasApiKey\": true,\n  \"path\": \"@PATH@\"\n}\n",
       "", kSame},
      {"status from the environment", kStoredFile, args({"auth", "status"}), "", false, {}, {}, 0,
       "{\n  \"apiKeyPreview\": \"sk-e*******0004\",\n  \"authSource\": \"env\",\n  \"baseURL\": \"https://tervano.com\",\n"
       "  \"hasApiKey\": true,\n  \"path\": \"@PATH@\"\n}\n",
       "", kSame, 0, kEnv},
      {"status with a blank environment key", kStoredFile, args({"auth", "status"}), "", false, {}, {}, 0,
       "{\n  \"apiKeyPreview\": \"\",\n  \"authSource\": \"\",\n  \"baseURL\": \"https://tervano.com\",\n"
       "  \"hasApiKey\": false,\n  \"path\": \"@PATH@\"\n}\n",
       "", kSame, 0, std::string("  ")},
      {"status damaged file", kBadFile, args({"auth", "status"}), "", false, {}, {}, 1, "",
       "Error: read config: unexpected end of JSON input\n", kSame},
      {"status table", kAbsent, {"auth", "status"}, "", false, {}, {}, 0,
       "key            value\napiKeyPreview  \nauthSource     \nbaseURL        https://tervano.com\n"
       "hasApiKey      false\npath           @PATH@\n",
       "", kAbsent},
      // auth clear
      {"clear needs --yes off a terminal", kStoredFile, args({"auth", "clear"}), "y\n", false, {}, {}, 5, "", clearErr,
       kSame},
      {"clear -y deletes a default file", kStoredFile, args({"auth", "clear", "-y"}), "", false, {}, {}, 0, clearedOut,
       "", kAbsent},
      {"clear --yes keeps custom urls", kCustomFile, args({"auth", "clear", "--yes"}), "", false, {}, {}, 0, clearedOut,
       "", "{\n  \"base_url\": \"http://127.0.0.1:9\",\n  \"mcp_url\": \"http://127.0.0.1:9/mcp\"\n}\n"},
      {"clear without a file", kAbsent, args({"auth", "clear", "-y"}), "", false, {}, {}, 0, clearedOut, "", kAbsent},
      {"dry clear", kStoredFile, args({"--dry-run", "auth", "clear"}), "", true, {}, true, 0,
       "{\n  \"action\": \"auth clear\",\n  \"dryRun\": true,\n  \"executed\": false,\n  \"path\": \"@PATH@\"\n}\n", "",
       kSame},
      {"dry clear ignores a damaged file", kBadFile, args({"--dry-run", "auth", "clear", "-y"}), "", false, {}, {}, 0,
       "{\n  \"action\": \"auth clear\",\n  \"dryRun\": true,\n  \"executed\": false,\n  \"path\": \"@PATH@\"\n}\n", "",
       kSame},
      {"clear answered No", kStoredFile, args({"auth", "clear"}), "", true, {}, false, 0,
       "{\n  \"path\": \"@PATH@\",\n  \"status\": \"aborted\"\n}\n", "", kSame, 1},
      {"clear answered Yes", kStoredFile, args({"auth", "clear"}), "", true, {}, true, 0, clearedOut, "", kAbsent, 1},
      {"clear prompt aborted", kStoredFile, args({"auth", "clear"}), "", true, {}, std::nullopt, 1, "",
       "Error: prompt aborted\n", kSame, 1},
      {"clear -y asks nothing", kStoredFile, args({"auth", "clear", "-y"}), "", true, {}, false, 0, clearedOut, "",
       kAbsent},
      // A file that cannot be read is removed: nothing in it can be kept.
      {"clear damaged file", kBadFile, args({"auth", "clear", "-y"}), "", false, {}, {}, 0, clearedOut, "", kAbsent},
      {"clear an oversized file", FileWith(std::string(70000, 'k')), args({"auth", "clear", "-y"}), "", false, {}, {},
       0, clearedOut, "", kAbsent},
      {"clear unreadable file", kDirectory, args({"auth", "clear", "-y"}), "", false, {}, {}, 1, "", dirErr, kSame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.before);
    env_.Set("TERVANO_API_KEY", c.env);
    // A new one for each case, so asked starts at 0. The test keeps its share of the pointer to
    // read the count after Run.
    auto prompter = std::make_shared<FakePrompter>();
    prompter->interactive = c.interactive;
    prompter->secret = c.typed;
    prompter->confirm = c.confirm;
    std::istringstream in(c.in);
    std::ostringstream out, err;
    int code = cmd::Run(c.args, in, out, err, prompter);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(out.str(), Expand(c.out));
    EXPECT_EQ(err.str(), Expand(c.err));
    // An empty optional equals no string, so kAbsent does not match kSame and is compared as no
    // file.
    EXPECT_EQ(FileState(), c.after == kSame ? c.before : c.after);
    EXPECT_EQ(prompter->asked, c.asked);
    // The key shows only masked, whatever happened.
    for (const char* key : {kStored, kNew, kTyped, kEnv}) {
      // Only whole keys are looked for, so the previews with their stars do not match.
      EXPECT_EQ(out.str().find(key), std::string::npos) << key;
      EXPECT_EQ(err.str().find(key), std::string::npos) << key;
    }
  }
}

TEST_F(AuthTest, FormsCarryTheirTexts) {
  auto prompter = std::make_shared<FakePrompter>();
  prompter->interactive = true;
  prompter->secret = kTyped;
  // A No is a normal outcome with exit code 0, so the second ASSERT holds.
  prompter->confirm = false;
  std::istringstream in;
  std::ostringstream out, err;
  ASSERT_EQ(cmd::Run({"auth", "set"}, in, out, err, prompter), 0) << err.str();
  EXPECT_EQ(prompter->lastTitle, "Tervano API Key");
  EXPECT_EQ(prompter->lastDescription, "Saved as plaintext in your user configuration directory.");
  // Confirm overwrites lastTitle, so the title of the set form has to be checked before this call.
  ASSERT_EQ(cmd::Run({"auth", "clear"}, in, out, err, prompter), 0) << err.str();
  EXPECT_EQ(prompter->lastTitle, "Clear the stored Tervano API key?");
}

// Each run starts from the file the one before it left, so the order set, status, clear matters.
TEST_F(AuthTest, ANewUserRoundTrip) {
  // Every call has streams and a prompter of its own. That prompter is not interactive, so the key
  // has to come from input and clear needs its -y.
  auto run = [&](std::vector<std::string> args, std::string input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = cmd::Run(args, in, out, err, std::make_shared<FakePrompter>());
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this lambda returns
    // one.
    EXPECT_EQ(err.str(), "");
    return std::make_pair(code, out.str());
  };
  EXPECT_EQ(run({"auth", "set", "-o", "jsonl"}, std::string(kNew) + "\n"),
            std::make_pair(0, Expand("{\"apiKeyPreview\":\"sk-n*******0002\",\"path\":\"@PATH@\",\"replaced\":false,"
                                     "\"status\":\"saved\"}\n")));
  // A key / value table selects among its two columns.
  EXPECT_EQ(run({"auth", "status", "-o", "csv", "--fields", "value"}),
            std::make_pair(0, Expand("value\nsk-n*******0002\nconfig\nhttps://tervano.com\ntrue\n@PATH@\n")));
  EXPECT_EQ(run({"auth", "clear", "-y", "-o", "jsonl"}),
            std::make_pair(0, Expand("{\"path\":\"@PATH@\",\"status\":\"cleared\"}\n")));
  // The saved file had only the default base URL beside the key, so clear deletes it instead of
  // writing it back.
  EXPECT_FALSE(FileState().has_value());
}

}  // namespace
}  // namespace tv::cmd
