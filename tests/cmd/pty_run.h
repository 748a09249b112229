// tv run on a real pseudo-terminal, for what a person at a terminal sees.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv::cmd {

// tv on the slave side of a pseudo-terminal; the test plays the user on the master.
class PtyRun {
 public:
  // env: variables set (or, without a value, unset) in the child after the
  // defaults, which leave no API key.
  using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;
  PtyRun(const std::string& config_home, const std::vector<std::string>& args, const Env& env = {}) {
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
      for (const auto& [name, value] : env) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
      }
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

}  // namespace tv::cmd
