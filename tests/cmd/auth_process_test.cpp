// The auth commands as separate processes: pipelines, many writers at once,
// and a writer killed in the middle of a save.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "env_guard.h"
#include "platform/json/json.h"

extern char** environ;

namespace tv::cmd {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Matches .config-*.tmp with at least one character in the middle, hence more than 12 characters
// in all: 8 for the prefix and 4 for the ending. With ec a missing directory gives an empty list
// instead of an exception.
std::vector<fs::path> TempFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind(".config-", 0) == 0 && name.size() > 12 && name.substr(name.size() - 4) == ".tmp")
      out.push_back(e.path());
  }
  return out;
}

// The exact bytes a save should leave. The key goes in unescaped, so it must hold nothing that
// JSON would escape.
std::string FileWith(const std::string& key) {
  return "{\n  \"api_key\": \"" + key + "\",\n  \"base_url\": \"https://tervano.com\"\n}\n";
}

class AuthProcessTest : public ::testing::Test {
 protected:
  // conf_ is not created here, so a test that does not call WriteConfig also checks that a save
  // makes the directory.
  void SetUp() override {
    conf_ = fs::path(dir_.path()) / "tv";
    path_ = conf_ / "config.json";
  }
  // Runs a bash script with tv's environment; returns its exit status.
  int Shell(const std::string& script) {
    std::string full = "cd '" + dir_.path() + "' && export XDG_CONFIG_HOME='" + dir_.path() +
                       "' && unset TERVANO_API_KEY TERVANO_BASE_URL TERVANO_MCP_URL && TV=" TV_BINARY " && " + script;
    // std::system hands the line to sh, which takes off the single quotes and passes the script
    // whole to bash.
    std::string cmd = "bash -c '" + Escape(full) + "'";
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  static std::string Escape(const std::string& s) {
    std::string out;
    // Closes the quoted text, adds an escaped quote and opens it again: a'b becomes a'\''b.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out;
  }
  // Starts tv (or another binary) in tv's environment; output goes to /dev/null.
  pid_t Spawn(const std::vector<std::string>& args, const char* binary = TV_BINARY) {
    std::vector<std::string> env_text = {"XDG_CONFIG_HOME=" + dir_.path()};
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      // Settings from the outer environment are left out, so a key of the person running the tests
      // cannot reach the child.
      if (v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("TERVANO_", 0) == 0) continue;
      env_text.emplace_back(v);
    }
    std::vector<std::string> argv_text = {binary};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These hold pointers into argv_text and env_text, so they are filled only once those are
    // complete: a later push could move the strings. The null at the end of each marks where the
    // list stops.
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // Returns with the child still running; the caller must reap it with waitpid. No PATH search
    // is made, so binary has to be a path.
    int rc = posix_spawn(&pid, binary, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return pid;
  }
  void WriteConfig(const std::string& content) {
    fs::create_directories(conf_);
    std::ofstream(path_, std::ios::binary) << content;
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  }
  testing::TempDir dir_;
  fs::path conf_, path_;
};

TEST_F(AuthProcessTest, KeyFromAPipeAndRefusalsOffATerminal) {
  struct Case {
    std::string script;
    int code;
    std::string out, err;
    std::string file;  // "" = absent
  } cases[] = {
      {"printf \"%s\\n\" sk-piped-key-1234 | $TV auth set -o jsonl", 0,
       "{\"apiKeyPreview\":\"sk-p*********1234\",\"path\":\"@PATH@\",\"replaced\":false,\"status\":\"saved\"}\n", "",
       FileWith("sk-piped-key-1234")},
      {"$TV auth set </dev/null", 1, "", "Error: api key cannot be empty\n", ""},
      {"printf \"%s\\n\" sk-piped-key-1234 | $TV auth set >/dev/null; echo y | $TV auth clear", 5, "",
       "Error: auth clear permanently removes the stored API key; pass --yes/-y to confirm in non-interactive mode\n",
       FileWith("sk-piped-key-1234")},
      {"printf \"%s\\n\" sk-piped-key-1234 | $TV auth set >/dev/null; $TV auth set --api-key sk-other-key-99", 5, "",
       "Error: an API key is already stored in config; pass --force to replace it\n", FileWith("sk-piped-key-1234")},
      {"printf \"%s\\n\" sk-piped-key-1234 | $TV auth set >/dev/null; $TV auth clear -y -o csv </dev/null", 0,
       "key,value\npath,@PATH@\nstatus,cleared\n", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    fs::remove_all(conf_);
    // The parentheses group the script, so that out and err catch both sides of a semicolon and
    // the exit status is that of its last command.
    int code = Shell("(" + c.script + ") >out 2>err");
    EXPECT_EQ(code, c.code);
    auto expand = [&](std::string s) {
      for (size_t at; (at = s.find("@PATH@")) != std::string::npos;) s.replace(at, 6, path_.string());
      return s;
    };
    EXPECT_EQ(Slurp(fs::path(dir_.path()) / "out"), expand(c.out));
    EXPECT_EQ(Slurp(fs::path(dir_.path()) / "err"), c.err);
    EXPECT_EQ(fs::exists(path_) ? Slurp(path_) : std::string(), c.file);
  }
}

// Any of the fifty keys may win. What has to hold is that each writer exits with 0 and that the
// file is the whole output of just one of them.
TEST_F(AuthProcessTest, FiftyWritersLeaveOneWholeFile) {
  // Each save holds a moment halfway, so the writers overlap for certain.
  std::vector<pid_t> pids;
  std::set<std::string> keys;
  for (int i = 0; i < 50; ++i) {
    std::string key = "sk-race-key-" + std::to_string(1000 + i);
    keys.insert(key);
    // All are started before the first waitpid, since waiting here would run them one after
    // another.
    pids.push_back(Spawn({path_.string(), key, "20"}, TV_SAVE_WRITER_BINARY));
  }
  int failed = 0;
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  EXPECT_EQ(failed, 0);
  std::string text = Slurp(path_);
  auto parsed = json::Parse(text);
  ASSERT_TRUE(parsed.ok()) << text;
  const json::Value* key = parsed->as_object().find("api_key");
  ASSERT_NE(key, nullptr) << text;
  EXPECT_EQ(keys.count(key->as_string()), 1u) << text;
  // Parsing only tells which key won; comparing the bytes also catches leftovers or a changed
  // layout.
  EXPECT_EQ(text, FileWith(key->as_string()));
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(conf_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(TempFiles(conf_).empty());
}

TEST_F(AuthProcessTest, KilledInTheMiddleOfASaveLeavesTheOldFile) {
  const std::string old_file = FileWith("sk-old-key-0001");
  WriteConfig(old_file);
  pid_t pid = Spawn({path_.string(), "sk-new-key-0002", "10000"}, TV_SAVE_WRITER_BINARY);
  // Wait until the writer holds a half-written temporary file.
  std::vector<fs::path> temps;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    temps = TempFiles(conf_);
    // The file can exist before its first bytes do, so an empty one is not yet proof of a
    // half-done write.
    if (!temps.empty() && fs::file_size(temps[0]) > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(temps.size(), 1u);
  // SIGKILL cannot be caught, so the writer gets no chance to finish or tidy up.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string half = Slurp(temps[0]);
  const std::string new_file = FileWith("sk-new-key-0002");
  // The writer holds after half the bytes: new_file has 72, so half is the first 36, which end
  // after the two spaces before base_url.
  EXPECT_EQ(half, new_file.substr(0, new_file.size() / 2));
  EXPECT_EQ(Slurp(path_), old_file);
  // A leftover from a killed writer does not stop the next one.
  fs::remove(temps[0]);
  int rc = Shell("$TV auth set --force --api-key sk-new-key-0002 >/dev/null");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Slurp(path_), new_file);
}

TEST_F(AuthProcessTest, KilledAtAnyMomentLeavesOldOrNew) {
  std::mt19937 rng(12345);
  std::string current = FileWith("sk-start-key-0000");
  WriteConfig(current);
  int replaced = 0, kept = 0;
  for (int i = 0; i < 30; ++i) {
    std::string next = FileWith("sk-round-key-" + std::to_string(1000 + i));
    std::string key = "sk-round-key-" + std::to_string(1000 + i);
    pid_t pid = Spawn({"auth", "set", "--force", "--api-key", key});
    // The wait is 0 to 14999 microseconds, so the kill can land before, during or after the save.
    // If the child is already done, the signal does nothing: its pid stays reserved until the
    // waitpid below.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 15000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string now = Slurp(path_);
    ASSERT_TRUE(now == current || now == next) << "torn file: " << now;
    if (now == next) {
      ++replaced;
      // The key just saved is the old state for the next round.
      current = next;
    } else {
      ++kept;
    }
    for (const auto& t : TempFiles(conf_)) fs::remove(t);
  }
  // Both outcomes should occur; the spread depends on the machine's speed.
  RecordProperty("replaced", replaced);
  RecordProperty("kept", kept);
}

}  // namespace
}  // namespace tv::cmd
