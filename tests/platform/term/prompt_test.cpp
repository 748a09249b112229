/*
 * Plays the user against PromptSecret and Confirm on a test terminal. A prompt blocks until it is
 * answered, so it runs on a second thread, or in a forked child when a signal is to end it, while
 * the test waits for the form to be drawn and then types. After the join the test looks at the
 * result, at what was drawn, and at whether the terminal is back in cooked mode.
 */
#include "platform/term/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/term/test_terminal.h"

namespace tv::term {
namespace {

using Pty = tv::testing::TestTerminal;

TEST(PromptSecret, ReturnsTypedTextAndNeverEchoesIt) {
  struct Case {
    const char* name;
    std::string keys;
    std::string want;
  };
  // Backspace removes whole characters: in "multibyte" it takes both bytes of the second \xc3\xa9
  // and leaves the first one and "t". Extra backspaces on empty input do nothing, and the CR and
  // LF inside a paste are dropped instead of submitting the form.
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
    Terminal t(pty.in_fd(), pty.out_fd());
    std::string drawn;
    std::thread th;
    // Starts as an error, so a prompt that never delivers a result fails the ok() check below. The
    // thread writes it, so it may be read only after the join.
    Result<std::string> got = NewError("not run");
    th = std::thread([&] { got = PromptSecret(t, "Tervano API Key", "Saved as plaintext."); });
    // Keys sent before the form is up could reach a terminal still in cooked mode, which would
    // echo them itself.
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
    // Searching for an empty string matches at position 0, so the "empty" row would fail this
    // check.
    if (!c.want.empty()) {
      EXPECT_EQ(input.find(c.want), std::string::npos) << "echoed: " << drawn;
    }
    EXPECT_TRUE(pty.Cooked());
  }
}

TEST(PromptSecret, MaskShowsOneDotPerCharacter) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Terminal t(pty.in_fd(), pty.out_fd());
  std::string drawn;
  Result<std::string> got = NewError("not run");
  std::thread th([&] { got = PromptSecret(t, "T", ""); });
  drawn += pty.Drain("> ", 1000);
  pty.Type("abc");
  // Waits for three U+2022 bullets, one for each letter of "abc", before Enter closes the form.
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
  // The third row moves the choice to Yes before ctrl+c, which must still abort and not answer.
  // The ESC rows send nothing after that byte, so the prompt has to settle it as a key by itself.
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
    // Cooked before the prompt starts, so the same check at the end compares with a known state.
    ASSERT_TRUE(pty.Cooked());
    Terminal t(pty.in_fd(), pty.out_fd());
    Error err;
    std::thread th([&] {
      if (c.confirm) {
        err = Confirm(t, "Sure?").error();
      } else {
        err = PromptSecret(t, "T", "").error();
      }
    });
    // "No" is the text that shows Confirm is ready for keys; PromptSecret shows its input marker.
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
  // The form opens on No, so Enter alone gives false. Left picks Yes and right goes back, while y
  // and n answer without Enter whatever is picked: left then n is still false.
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
    Terminal t(pty.in_fd(), pty.out_fd());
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
#ifdef _WIN32
  ASSERT_EQ(_pipe(fds, 4096, _O_BINARY), 0);
#else
  ASSERT_EQ(pipe(fds), 0);
#endif
  // A pipe is not a terminal, so the prompt returns at once and needs no thread. The error must
  // not be of the abort type, so that callers can tell it from a user who backed out.
  Terminal t(fds[0], fds[1]);
  Result<std::string> got = PromptSecret(t, "T", "");
  EXPECT_FALSE(got.ok());
  EXPECT_EQ(got.error().As<PromptAbortedError>(), nullptr);
  close(fds[0]);
  close(fds[1]);
}

#ifndef _WIN32
// A signal that ends the process while a form is open still leaves the
// terminal as it was.
TEST(Prompts, SignalWhileOpenRestoresTerminal) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.Cooked());
    // The signal kills the process that shows the form, so that has to be a child. The parent
    // keeps the terminal open and inspects it afterwards.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Terminal t(pty.in_fd(), pty.out_fd());
      (void)PromptSecret(t, "T", "");
      // Reached only if the prompt returns by itself, which then fails the WIFSIGNALED check.
      // _exit keeps the child from running the test program's own exit handlers.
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
      // Restoring the terminal must not turn the death into a normal exit: the wait status still
      // has to name the signal that was sent.
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_TRUE(pty.Cooked());
    // The paste mode it switched on is switched off again.
    EXPECT_NE(pty.Drain().find(kPasteOff), std::string::npos);
  }
}
#endif

}  // namespace
}  // namespace tv::term
