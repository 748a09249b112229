/*
 * Drives a Terminal session through its life: Enter makes the terminal raw, Read hands out keys,
 * resizes, interrupts and timeouts, and Restore brings back cooked mode. One process can hold a
 * single session at a time. The later tests fork a child that enters a session and then exits,
 * terminates or gets a signal, and the parent checks the terminal it left behind.
 */
#include "platform/term/terminal.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "platform/term/test_terminal.h"

namespace tv::term {
namespace {

using Pty = tv::testing::TestTerminal;

TEST(Terminal, ReadsKeysAndTimesOutALoneEsc) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Terminal t(pty.in_fd(), pty.out_fd());
  // Enter returns an Error that tests true on failure, so false here means the session is open.
  ASSERT_FALSE(t.Enter());
  EXPECT_FALSE(pty.Cooked());
  // All the bytes arrive together, yet each Read returns one key, so the rest must be kept for the
  // next call. The final ESC has nothing after it and becomes a key only once the wait for more
  // bytes runs out.
  pty.Type("a\x1b[B\x1b");
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    Event ev = t.Read(1000);
    ASSERT_EQ(ev.kind, Event::Kind::Key);
    names.push_back(ev.key.Name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "down", "esc"}));
  EXPECT_EQ(t.Read(20).kind, Event::Kind::Timeout);
  t.Restore();
  EXPECT_TRUE(pty.Cooked());
}

TEST(Terminal, ResizeAndInterruptWakeARead) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Terminal t(pty.in_fd(), pty.out_fd());
  ASSERT_FALSE(t.Enter({.alt_screen = true, .hide_cursor = true, .bracketed_paste = true}));
#ifdef _WIN32
  // The console tells of a new window size; the size is the console's own.
  pty.Resized();
  auto [cols, rows] = pty.WindowSize();
  ASSERT_GT(cols, 0);
  Size want{cols, rows};
#else
  struct winsize ws{};
  ws.ws_col = 123;
  ws.ws_row = 45;
  ASSERT_EQ(ioctl(pty.in_fd(), TIOCSWINSZ, &ws), 0);
  raise(SIGWINCH);  // the pty is not our controlling terminal, so say it ourselves
  Size want{123, 45};
#endif
  Event ev = t.Read(1000);
  ASSERT_EQ(ev.kind, Event::Kind::Resize);
  EXPECT_EQ(ev.size.columns, want.columns);
  EXPECT_EQ(ev.size.rows, want.rows);
  std::thread th([&] { t.Interrupt(); });
  // With -1 there is no timeout to fall back on. The thread may call Interrupt before this Read
  // begins to wait, and the wake-up must not be lost in that case either.
  EXPECT_EQ(t.Read(-1).kind, Event::Kind::Interrupt);
  th.join();
  t.Restore();
  std::string out = pty.Drain();
  // Position 0: switching to the alternate screen comes before any other output.
  EXPECT_EQ(out.find(kAltScreenOn), 0u);
  EXPECT_NE(out.find(kAltScreenOff), std::string::npos);
  EXPECT_NE(out.find(kCursorShow), std::string::npos);
  EXPECT_TRUE(pty.Cooked());
}

TEST(Terminal, OnlyOneSessionAtATime) {
  Pty a, b;
  ASSERT_TRUE(a.ok() && b.ok());
  Terminal ta(a.in_fd(), a.out_fd()), tb(b.in_fd(), b.out_fd());
  ASSERT_FALSE(ta.Enter());
  Error err = tb.Enter();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "terminal already in use");
  ta.Restore();
  ta.Restore();  // twice is harmless
  // The refused Enter left tb usable, and it succeeds now that ta has given up the session.
  EXPECT_FALSE(tb.Enter());
  tb.Restore();
  EXPECT_TRUE(a.Cooked());
  EXPECT_TRUE(b.Cooked());
}

#ifndef _WIN32
// Ways out that skip the destructor still restore the terminal.
TEST(Terminal, RestoredOnExitAndTerminate) {
  struct Case {
    const char* name;
    int how;  // 0 exit, 1 std::terminate, 2 exception escaping a thread
  };
  const Case cases[] = {{"exit", 0}, {"terminate", 1}, {"exception in a thread", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_TRUE(pty.Cooked());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);  // the runtime's "terminate called" line
      auto* t = new Terminal(pty.in_fd(), pty.out_fd());  // never destroyed
      // Exit codes 3 and 4 mark a failed Enter and a thread that came back, so neither can pass
      // for the expected ending.
      if (t->Enter({.alt_screen = true, .hide_cursor = true, .bracketed_paste = true})) _exit(3);
      // exit runs the atexit handlers, unlike _exit, so the terminal can be restored on this path
      // without the destructor.
      if (c.how == 0) exit(0);
      if (c.how == 1) std::terminate();
      // An exception that leaves a thread's function calls std::terminate, so join does not
      // return.
      std::thread([] { throw std::runtime_error("escaped"); }).join();
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.how == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      // std::terminate ends in abort by default, which the parent sees as death by signal.
      EXPECT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_TRUE(pty.Cooked());
    std::string out = pty.Drain();
    EXPECT_NE(out.find(kAltScreenOff), std::string::npos);
    EXPECT_NE(out.find(kCursorShow), std::string::npos);
  }
}

// A signal the process ignores leaves the session alone.
TEST(Terminal, IgnoredSignalStaysIgnored) {
  Pty pty;
  ASSERT_TRUE(pty.Cooked());
  // The child writes a byte here once Enter has succeeded, so the parent cannot send SIGHUP too
  // early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Set before Enter, which must respect it and not put a handler of its own in place.
    signal(SIGHUP, SIG_IGN);
    Terminal t(pty.in_fd(), pty.out_fd());
    if (t.Enter()) _exit(3);
    (void)!write(ready[1], "r", 1);
    for (;;) pause();
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(pid, SIGHUP);
  // Nothing reports that a signal was ignored, so give the child time to react wrongly before
  // looking.
  usleep(100 * 1000);
  EXPECT_FALSE(pty.Cooked());  // still running, still raw
  // SIGTERM is not ignored, so it ends the child and shows that the session could still restore
  // the terminal after the SIGHUP.
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(pty.Cooked());
  close(ready[0]);
  close(ready[1]);
}
#endif

}  // namespace
}  // namespace tv::term
