#include "platform/term/prompt.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tv::term {
namespace {

// A pseudo-terminal whose slave side the prompt uses and whose master side
// plays the user.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const char* name = ptsname(master);
    if (name) slave = open(name, O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool ok() const { return master >= 0 && slave >= 0; }
  void Type(std::string_view s) const { ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // Everything the program drew, reading until `until` shows up or a
  // quiet spell.
  std::string Drain(std::string_view until = {}, int quiet_ms = 100) const {
    std::string out;
    for (;;) {
      struct pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) <= 0) break;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      if (!until.empty() && out.find(until) != std::string::npos) break;
    }
    return out;
  }
  bool Cooked() const {
    struct termios t;
    return tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON) && (t.c_lflag & ISIG);
  }
};


TEST(PromptSecret, ReturnsTypedTextAndNeverEchoesIt) {
  struct Case {
    const char* name;
    std::string keys;
    std::string want;
  };
  const Case cases[] = {
      {"typed", "s3cr3t-key\r", "s3cr3t-key"},
      {"backspace", "abc\x7f\x7f" "d\r", "ad"},
      {"backspace past start", "\x7f\x7f" "x\r", "x"},
      {"paste drops line breaks", "\x1b[200~pa\r\nste\x1b[201~!\r", "paste!"},
      {"multibyte", "\xc3\xa9t\xc3\xa9\x7f\r", "\xc3\xa9t"},
      {"empty", "\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Terminal t(pty.slave, pty.slave);
    std::string drawn;
    std::thread th;
    Result<std::string> got = NewError("not run");
    th = std::thread([&] { got = PromptSecret(t, "Tervano API Key", "Saved as plaintext."); });
    drawn += pty.Drain("> ", 1000);
    pty.Type(c.keys);
    th.join();
    drawn += pty.Drain();
    ASSERT_TRUE(got.ok()) << got.error().Message();
    EXPECT_EQ(*got, c.want);
    EXPECT_NE(drawn.find("Tervano API Key"), std::string::npos);
    EXPECT_NE(drawn.find("Saved as plaintext."), std::string::npos);
    // What follows the input marker is masks and redraws only.
    std::string input = drawn.substr(drawn.find("> "));
    if (!c.want.empty()) {
      EXPECT_EQ(input.find(c.want), std::string::npos) << "echoed: " << drawn;
    }
    EXPECT_TRUE(pty.Cooked());
  }
}

TEST(PromptSecret, MaskShowsOneDotPerCharacter) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Terminal t(pty.slave, pty.slave);
  std::string drawn;
  Result<std::string> got = NewError("not run");
  std::thread th([&] { got = PromptSecret(t, "T", ""); });
  drawn += pty.Drain("> ", 1000);
  pty.Type("abc");
  drawn += pty.Drain("\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2", 1000);
  pty.Type("\r");
  th.join();
  ASSERT_TRUE(got.ok());
  EXPECT_NE(drawn.find("> \xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2"), std::string::npos) << drawn;
}

TEST(Prompts, AbortWithErrorAndRestoredTerminal) {
  struct Case {
    const char* name;
    std::string keys;
    bool confirm;
  };
  const Case cases[] = {
      {"ctrl+c in text", "ab\x03", false},
      {"lone esc in text", "ab\x1b", false},
      {"ctrl+c in confirm", "\x1b[D\x03", true},
      {"lone esc in confirm", "\x1b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.Cooked());
    Terminal t(pty.slave, pty.slave);
    Error err;
    std::thread th([&] {
      if (c.confirm) {
        err = Confirm(t, "Sure?").error();
      } else {
        err = PromptSecret(t, "T", "").error();
      }
    });
    pty.Drain(c.confirm ? "No" : "> ", 1000);
    pty.Type(c.keys);
    th.join();
    ASSERT_TRUE(err);
    EXPECT_NE(err.As<PromptAbortedError>(), nullptr);
    EXPECT_EQ(err.Message(), "user aborted");
    EXPECT_EQ(ExitCodeOf(err), 1);
    EXPECT_TRUE(pty.Cooked());
  }
}

TEST(Confirm, Answers) {
  struct Case {
    const char* name;
    std::string keys;
    bool want;
  };
  const Case cases[] = {
      {"enter keeps No", "\r", false},
      {"left then enter", "\x1b[D\r", true},
      {"left right enter", "\x1b[D\x1b[C\r", false},
      {"tab toggles", "\t\r", true},
      {"h selects yes", "h\r", true},
      {"y answers at once", "y", true},
      {"n answers at once", "\x1b[Dn", false},
      {"other letters ignored", "xq\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    Terminal t(pty.slave, pty.slave);
    Result<bool> got = NewError("not run");
    std::thread th([&] { got = Confirm(t, "Clear the stored Tervano API key?"); });
    std::string drawn = pty.Drain("No", 1000);
    pty.Type(c.keys);
    th.join();
    ASSERT_TRUE(got.ok()) << got.error().Message();
    EXPECT_EQ(*got, c.want);
    EXPECT_NE(drawn.find("Clear the stored Tervano API key?"), std::string::npos);
    EXPECT_TRUE(pty.Cooked());
  }
}

TEST(Prompts, NotATerminalIsAnError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Terminal t(fds[0], fds[1]);
  Result<std::string> got = PromptSecret(t, "T", "");
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(got.error().As<PromptAbortedError>(), nullptr);
  close(fds[0]);
  close(fds[1]);
}

// A signal that ends the process while a form is open still leaves the
// terminal as it was.
TEST(Prompts, SignalWhileOpenRestoresTerminal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.Cooked());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Terminal t(pty.slave, pty.slave);
      (void)PromptSecret(t, "T", "");
      _exit(0);
    }
    std::string drawn = pty.Drain("> ", 2000);
    ASSERT_NE(drawn.find("> "), std::string::npos);
    EXPECT_FALSE(pty.Cooked());  // raw while open
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_TRUE(pty.Cooked());
    // The paste mode it switched on is switched off again.
    EXPECT_NE(pty.Drain().find(kPasteOff), std::string::npos);
  }
}

}  // namespace
}  // namespace tv::term
