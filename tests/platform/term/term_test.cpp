#include "platform/term/term.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#if defined(__GLIBCXX__)
#include <ext/stdio_filebuf.h>
#endif

namespace tv::term {
namespace {

struct Pipe {
  int rd = -1;
  int wr = -1;
  Pipe() {
    int fds[2];
#ifdef _WIN32
    if (_pipe(fds, 65536, _O_BINARY) == 0) {
#else
    if (pipe(fds) == 0) {
#endif
      rd = fds[0];
      wr = fds[1];
    }
  }
  ~Pipe() {
    if (rd >= 0) close(rd);
    if (wr >= 0) close(wr);
  }
};

#ifndef _WIN32
// A pseudo-terminal pair, from libc alone.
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
};

// Puts `fd` in place of the process's standard input for one scope.
class StdinSwap {
 public:
  explicit StdinSwap(int fd) : saved_(dup(0)) { ok_ = saved_ >= 0 && dup2(fd, 0) == 0; }
  ~StdinSwap() {
    if (saved_ >= 0) {
      dup2(saved_, 0);
      close(saved_);
    }
  }
  bool ok() const { return ok_; }

 private:
  int saved_;
  bool ok_ = false;
};

TEST(Term, IsTerminal) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Pipe p;
  ASSERT_GE(p.rd, 0);
  int devnull = open("/dev/null", O_RDONLY);
  ASSERT_GE(devnull, 0);
  char path[] = "/tmp/tv_term_test_XXXXXX";
  int file = mkstemp(path);
  ASSERT_GE(file, 0);
  unlink(path);
  int closed = dup(devnull);
  close(closed);

  struct Case {
    const char* name;
    int fd;
    bool want;
  } cases[] = {
      {"pty slave", pty.slave, true},
      {"pipe read end", p.rd, false},
      {"pipe write end", p.wr, false},
      {"/dev/null", devnull, false},
      {"regular file", file, false},
      {"closed descriptor", closed, false},
      {"negative", -1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTerminal(c.fd), c.want) << c.name;
  close(devnull);
  close(file);
}

TEST(Term, TerminalSize) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  struct winsize ws{};
  ws.ws_col = 132;
  ws.ws_row = 43;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  Size s = TerminalSize(pty.slave);
  EXPECT_EQ(s.columns, 132);
  EXPECT_EQ(s.rows, 43);

  // A terminal that reports no size, and things that are not terminals.
  Pty unsized;
  ASSERT_TRUE(unsized.ok());
  struct winsize zero{};
  ASSERT_EQ(ioctl(unsized.master, TIOCSWINSZ, &zero), 0);
  Pipe p;
  for (int fd : {unsized.slave, p.rd, -1}) {
    Size f = TerminalSize(fd);
    EXPECT_EQ(f.columns, 80) << fd;
    EXPECT_EQ(f.rows, 24) << fd;
  }
}

TEST(Term, InteractiveInputNeedsATerminalFile) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Pipe p;
  ASSERT_GE(p.rd, 0);

  std::istringstream text("y\n");
  std::ifstream devnull("/dev/null");
  FdIStream over_pipe(p.rd);
  FdIStream over_pty(pty.slave);

  EXPECT_FALSE(IsInteractiveInput(text));
  EXPECT_FALSE(StreamFd(text).has_value());
  EXPECT_FALSE(IsInteractiveInput(devnull));
  EXPECT_EQ(StreamFd(over_pipe), p.rd);
  EXPECT_FALSE(IsInteractiveInput(over_pipe));
  EXPECT_EQ(StreamFd(over_pty), pty.slave);
  EXPECT_TRUE(IsInteractiveInput(over_pty));
}

TEST(Term, StandardInput) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Pipe p;
  ASSERT_GE(p.rd, 0);
  {
    StdinSwap swap(pty.slave);
    ASSERT_TRUE(swap.ok());
    EXPECT_EQ(StreamFd(std::cin), 0);
    EXPECT_TRUE(IsInteractiveInput(std::cin));

    // std::cin pointed at other text is no longer the terminal.
    std::istringstream text("y\n");
    std::streambuf* old = std::cin.rdbuf(text.rdbuf());
    EXPECT_FALSE(IsInteractiveInput(std::cin));
    std::cin.rdbuf(old);
    EXPECT_TRUE(IsInteractiveInput(std::cin));
  }
  {
    StdinSwap swap(p.rd);  // echo y | tv ...
    ASSERT_TRUE(swap.ok());
    EXPECT_FALSE(IsInteractiveInput(std::cin));
  }
}

#endif  // !_WIN32

#if defined(__GLIBCXX__) && !defined(_WIN32)
// The buffer std::cin gets after sync_with_stdio(false).
TEST(Term, LibstdcxxFileBuffer) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  __gnu_cxx::stdio_filebuf<char> buf(dup(pty.slave), std::ios::in);  // owns the copy
  std::istream in(&buf);
  EXPECT_TRUE(IsInteractiveInput(in));

  Pipe p;
  __gnu_cxx::stdio_filebuf<char> pbuf(dup(p.rd), std::ios::in);
  std::istream pin(&pbuf);
  EXPECT_FALSE(IsInteractiveInput(pin));
}
#endif

TEST(Term, FdIStreamReadsEverything) {
  Pipe p;
  ASSERT_GE(p.rd, 0);
  std::string want;
  for (int i = 0; i < 1000; ++i) want += "line " + std::to_string(i) + "\n";  // more than one buffer
  ASSERT_LT(want.size(), 65536u);  // fits in the pipe without a reader
  ASSERT_EQ(write(p.wr, want.data(), want.size()), static_cast<ssize_t>(want.size()));
  close(p.wr);
  p.wr = -1;

  FdIStream in(p.rd);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, want);
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

TEST(Term, CygwinPtyPipeNames) {
  struct Case {
    std::string name;
    bool want;
  } cases[] = {
      {"\\msys-dd50a72ab4668b33-pty0-to-master", true},
      {"\\msys-dd50a72ab4668b33-pty12-from-master", true},
      {"\\cygwin-e022582115c10879-pty4-from-master", true},
      {"\\Device\\NamedPipe\\msys-1888ae32e00d56aa-pty0-to-master", true},
      {"\\msys--pty0-to-master", false},
      {"\\msys-dd50a72ab4668b33-ptx0", false},
      {"\\mingw-dd50a72ab4668b33-pty0-to-master", false},
      {"msys-dd50a72ab4668b33-pty0-to-master", false},
      {"\\Device\\NamedPipe\\other", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCygwinPtyPipeName(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace tv::term
