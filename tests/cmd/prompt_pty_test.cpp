// The prompts of auth set and auth clear on a real pseudo-terminal: what the
// user types, what the screen shows, and the terminal's state afterwards.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "env_guard.h"

namespace tv::cmd {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// tv on the slave side of a pseudo-terminal; the test plays the user on the master.
class PtyRun {
 public:
  PtyRun(const std::string& config_home, const std::vector<std::string>& args) {
    struct winsize ws {};
    ws.ws_col = 100;
    ws.ws_row = 30;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    EXPECT_EQ(tcgetattr(slave_, &before_), 0);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      if (slave_ > 2) close(slave_);
      setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
      setenv("TERM", "xterm-256color", 1);
      unsetenv("TERVANO_API_KEY");
      std::vector<std::string> argv_text = {TV_BINARY};
      argv_text.insert(argv_text.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : argv_text) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(TV_BINARY, argv.data());
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }
  // Reads what the screen got until `text` shows up (true) or time runs out.
  bool WaitFor(std::string_view text, int ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (screen_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (!ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }
  void Type(std::string_view keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), (ssize_t)keys.size()); }
  // Waits for the process to end, collecting the rest of the screen; the exit code.
  int Finish(int ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        reaped_ = true;
        while (ReadSome(50)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) return -1;
      ReadSome(20);
    }
  }
  const std::string& screen() const { return screen_; }
  void Signal(int sig) { ::kill(pid_, sig); }
  // The terminal's modes now against those before the program started.
  bool Restored() {
    struct termios now {};
    if (tcgetattr(slave_, &now) != 0) return false;
    return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag;
  }

 private:
  bool ReadSome(int ms) {
    struct pollfd p {master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    screen_.append(buf, static_cast<size_t>(n));
    return true;
  }
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  struct termios before_ {};
  std::string screen_;
};

class PromptPtyTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = fs::path(dir_.path()) / "tv" / "config.json"; }
  void Store(const std::string& key) {
    fs::create_directories(path_.parent_path());
    std::ofstream(path_) << "{\n  \"api_key\": \"" << key << "\",\n  \"base_url\": \"https://tervano.com\"\n}\n";
  }
  std::string File() { return fs::exists(path_) ? Slurp(path_) : std::string("<absent>"); }
  testing::TempDir dir_;
  fs::path path_;
};

TEST_F(PromptPtyTest, TypedKeyIsSavedAndNeverEchoed) {
  const std::string key = "sk-pty-typed-key-77";
  PtyRun run(dir_.path(), {"auth", "set", "-o", "json"});
  ASSERT_TRUE(run.WaitFor("Tervano API Key")) << run.screen();
  EXPECT_TRUE(run.WaitFor("Saved as plaintext in your user configuration directory.")) << run.screen();
  // Typed in pieces, with a mistake taken back.
  run.Type("sk-pty-typed");
  run.Type("X\x7f");
  run.Type("-key-77");
  run.Type("\r");
  EXPECT_EQ(run.Finish(), 0) << run.screen();
  EXPECT_EQ(run.screen().find(key), std::string::npos) << run.screen();
  EXPECT_EQ(run.screen().find("sk-pty"), std::string::npos) << run.screen();
  EXPECT_NE(run.screen().find("\"status\": \"saved\""), std::string::npos) << run.screen();
  EXPECT_NE(run.screen().find("sk-p***********y-77"), std::string::npos) << run.screen();
  EXPECT_EQ(File(), "{\n  \"api_key\": \"" + key + "\",\n  \"base_url\": \"https://tervano.com\"\n}\n");
  EXPECT_TRUE(run.Restored());
}

TEST_F(PromptPtyTest, AbortingTheKeyFormIsAnErrorAndRestoresTheTerminal) {
  for (const char* key : {"\x03", "\x1b"}) {
    SCOPED_TRACE(key[0] == 3 ? "Ctrl+C" : "Esc");
    Store("sk-stored-key-0001");
    std::string before = File();
    PtyRun run(dir_.path(), {"auth", "set", "--force"});
    ASSERT_TRUE(run.WaitFor("Tervano API Key")) << run.screen();
    run.Type("sk-half");
    run.Type(key);
    EXPECT_EQ(run.Finish(), 1) << run.screen();
    EXPECT_NE(run.screen().find("Error: "), std::string::npos) << run.screen();
    EXPECT_EQ(run.screen().find("sk-half"), std::string::npos) << run.screen();
    EXPECT_EQ(File(), before);
    EXPECT_TRUE(run.Restored());
  }
}

TEST_F(PromptPtyTest, ClearConfirmationStartsAtNo) {
  struct Case {
    std::string keys;
    std::string status;
    bool removed;
  } cases[] = {
      {"\r", "aborted", false},
      {"n", "aborted", false},
      {"y", "cleared", true},
      {"\x1b[D\r", "cleared", true},  // left arrow onto Yes, then enter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status + " after " + std::to_string(c.keys.size()) + " keys");
    Store("sk-stored-key-0001");
    std::string before = File();
    PtyRun run(dir_.path(), {"auth", "clear", "-o", "json"});
    ASSERT_TRUE(run.WaitFor("Clear the stored Tervano API key?")) << run.screen();
    run.Type(c.keys);
    EXPECT_EQ(run.Finish(), 0) << run.screen();
    EXPECT_NE(run.screen().find("\"status\": \"" + c.status + "\""), std::string::npos) << run.screen();
    EXPECT_EQ(File(), c.removed ? std::string("<absent>") : before);
    EXPECT_TRUE(run.Restored());
  }
}

TEST_F(PromptPtyTest, SignalWhileAPromptIsOpenRestoresTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    Store("sk-stored-key-0001");
    std::string before = File();
    PtyRun run(dir_.path(), {"auth", "clear"});
    ASSERT_TRUE(run.WaitFor("Clear the stored Tervano API key?")) << run.screen();
    EXPECT_FALSE(run.Restored());  // the form holds the terminal in raw mode
    run.Signal(sig);
    EXPECT_NE(run.Finish(), 0) << run.screen();
    EXPECT_TRUE(run.Restored());
    EXPECT_EQ(File(), before);
  }
}

}  // namespace
}  // namespace tv::cmd
