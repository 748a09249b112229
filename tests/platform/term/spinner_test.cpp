/*
 * Gives Spinner the write end of a pipe and checks the exact bytes it wrote. The spinner must be
 * stopped, by Stop or by its destructor, before Drain runs, since Drain takes only what is already
 * in the pipe. The last test checks the byte counts that appear in the frames.
 */
#include "platform/term/spinner.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tv::term {
namespace {

// Everything written to a pipe's write end so far.
std::string Drain(int fd) {
  std::string out;
  char buf[4096];
#ifdef _WIN32
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD avail = 0;
  // The write end is still open, so a read on the empty pipe would block; peeking first avoids
  // that.
  while (PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
    int n = _read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
#else
  // With the write end open there is no end of file. Non-blocking mode makes read fail on an empty
  // pipe, which ends the loop.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
#endif
  return out;
}

struct Pipe {
  int fds[2] = {-1, -1};
#ifdef _WIN32
  Pipe() { EXPECT_EQ(_pipe(fds, 1 << 16, _O_BINARY), 0); }
  ~Pipe() {
    _close(fds[0]);
    _close(fds[1]);
  }
#else
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close(fds[1]);
  }
#endif
};

using std::chrono::milliseconds;

TEST(Spinner, QuickWaitsLeaveNoTrace) {
  Pipe p;
  std::atomic<uint64_t> received{0};
  {
    Spinner s(p.fds[1], "waiting", milliseconds(500), &received);
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(Drain(p.fds[0]), "");
}

TEST(Spinner, SlowWaitsShowProgressAndEraseIt) {
  Pipe p;
  std::atomic<uint64_t> received{0};
  Spinner s(p.fds[1], "waiting", milliseconds(30), &received, milliseconds(10));
  std::this_thread::sleep_for(milliseconds(100));
  received = 123456;
  std::this_thread::sleep_for(milliseconds(100));
  s.Stop();
  s.Stop();
  std::string out = Drain(p.fds[0]);
  ASSERT_EQ(out.rfind("\r| waiting (0 B received)", 0), 0u) << out;
  // 123456 / 1024 is 120.56, shown with one decimal.
  EXPECT_NE(out.find("waiting (120.6 KB received)"), std::string::npos) << out;
  // The last frame is blanked out, the cursor back at the start of the line.
  std::string widest(std::string(" waiting (120.6 KB received)").size() + 1, ' ');
  // The blanks cover the 28 characters after the spinner mark plus the mark itself, 29 in all; the
  // 2 in the offset counts the carriage returns around them.
  EXPECT_EQ(out.substr(out.size() - widest.size() - 2), "\r" + widest + "\r");
  EXPECT_EQ(out.find('\n'), std::string::npos);
}

TEST(Spinner, ByteCounts) {
  struct Case {
    uint64_t n;
    const char* text;
  } cases[] = {{0, "0 B"},           {1023, "1023 B"},         {1024, "1.0 KB"},
               {1536, "1.5 KB"},     {5 << 20, "5.0 MB"},      {uint64_t(3) << 30, "3.0 GB"},
               {uint64_t(1) << 50, "1024.0 TB"}};
  // Units step by 1024 and stop at TB, so 2^50 stays "1024.0 TB". Plain bytes carry no decimal.
  for (const auto& c : cases) EXPECT_EQ(FormatBytes(c.n), c.text) << c.n;
}

}  // namespace
}  // namespace tv::term
