// The real binary in a shell pipeline.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tv_process.h"
#include "platform/http/http.h"
#include "tv-mock/lib/mock_server.h"

namespace tv::cmd {
namespace {

// head leaves after one line while the listing of 100000 symbols, far more than a pipe buffer
// holds, is still being written, so the binary meets a pipe with no reader. The reader going away
// must not put an error on standard error.
TEST(Process, ReaderThatGoesAwayEndsTheRunQuietly) {
  mock::Options opts;
  opts.symbol_count = 100000;
  mock::Server server(opts);
  ASSERT_FALSE(server.Start());
  testing::TempDir dir;
  // Only the binary's standard error goes to err. The pipeline's own status is head's, so the
  // binary's is taken from PIPESTATUS[0], which the very next command has to read before it is
  // overwritten.
  std::string script = "cd " + dir.path() + " && XDG_CONFIG_HOME=" + dir.path() +
                       " TERVANO_API_KEY=demo-key TERVANO_BASE_URL=" + server.base_url() + " " TV_BINARY +
                       " refs symbols -o csv 2>err | head -n 1 >out; echo ${PIPESTATUS[0]} >status";
  // std::system runs sh, and PIPESTATUS belongs to bash. The single quotes keep the outer shell
  // from expanding it, so the script itself must hold no single quote.
  std::string cmd = "bash -c '" + script + "'";
  // The last command is echo, so 0 only says that the shell ran; the binary's own code is in the
  // status file.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(Slurp(dir.path() + "/out"), "name,friendlyName\n");
  EXPECT_EQ(Slurp(dir.path() + "/err"), "");
  // 141 is 128 + 13, the shell's code for a process ended by SIGPIPE.
  EXPECT_EQ(Slurp(dir.path() + "/status"), "141\n");
  http::DefaultTransport()->CloseIdleConnections();
  server.Stop();
}

TEST(Process, ExitCodesAndStreamsOfTheBinary) {
  testing::TempDir dir;
  struct Case {
    std::string args;
    int code;
    std::string out, err;
  } cases[] = {
      {"--version", 0, "tv version 1.2.1\n", ""},
      {"-o xml", 1, "", "Error: unsupported output format \"xml\"\n"},
      {"quota all", 3, "", "Error: Tervano API key not configured. Run `tv auth set` or export TERVANO_API_KEY.\n"},
  };
  for (const auto& c : cases) {
    // env -u drops a key inherited from the developer's shell, and the fresh directory holds no
    // configuration. Without both, "quota all" could find a key and not end with 3.
    std::string cmd = "cd " + dir.path() + " && env -u TERVANO_API_KEY XDG_CONFIG_HOME=" + dir.path() + " " TV_BINARY +
                      " " + c.args + " >out 2>err; echo $? >status";
    ASSERT_EQ(std::system(("bash -c '" + cmd + "'").c_str()), 0);
    EXPECT_EQ(Slurp(dir.path() + "/status"), std::to_string(c.code) + "\n") << c.args;
    EXPECT_EQ(Slurp(dir.path() + "/out"), c.out) << c.args;
    EXPECT_EQ(Slurp(dir.path() + "/err"), c.err) << c.args;
  }
}

}  // namespace
}  // namespace tv::cmd

namespace tv::cmd {
namespace {

// Runs a bash script in dir (at most 20 s) and gives its exit status.
int Bash(const testing::TempDir& dir, const std::string& script) {
  // The outer shell changes directory, and timeout ends a script that overruns with 124, which
  // differs from the codes expected here. The script sits in single quotes and so must contain
  // none.
  std::string cmd = "cd " + dir.path() + " && timeout 20 bash -c '" + script + "'";
  int rc = std::system(cmd.c_str());
  // std::system returns a wait status, not an exit code: on Linux, exit 1 comes back as 256. A
  // shell ended by a signal gives -1.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// With a standard stream closed, libcurl's socket (or any file) would take
// its number and receive what was meant for it.
TEST(Process, ClosedStandardStreams) {
  mock::Server server{mock::Options{}};
  ASSERT_FALSE(server.Start());
  testing::TempDir dir;
  const std::string run = "XDG_CONFIG_HOME=" + dir.path() + " TERVANO_API_KEY=demo-key TERVANO_BASE_URL=" +
                          server.base_url() + " " TV_BINARY " quota all -o json";
  struct Case {
    std::string name, redirect;
    int code;
    std::string err;  // start of standard error
  } cases[] = {
      {"standard output closed", ">&- 2>err", 1, "Error: write: "},
      {"standard input closed", "<&- >out 2>err", 0, ""},
      {"standard error closed", ">out 2>&-", 0, ""},
  };
  for (const auto& c : cases) {
    // The first case creates no out and the last no err, so a file left by an earlier case would
    // be read as this one's result.
    std::remove((dir.path() + "/out").c_str());
    std::remove((dir.path() + "/err").c_str());
    EXPECT_EQ(Bash(dir, run + " " + c.redirect), c.code) << c.name;
    // Compared as a prefix, so an empty err accepts whatever was written.
    EXPECT_EQ(Slurp(dir.path() + "/err").substr(0, c.err.size()), c.err) << c.name;
    if (c.code == 0) {
      EXPECT_NE(Slurp(dir.path() + "/out").find("\"monthly"), std::string::npos) << c.name;
    }
  }
  http::DefaultTransport()->CloseIdleConnections();
  server.Stop();
}

// Opening a FIFO that has no writer blocks, and /dev/zero never ends. A run that tried to read
// either would hit the 20 s limit in Bash and return 124 where 1 is expected.
TEST(Process, ConfigurationThatWouldHangOrFlood) {
  testing::TempDir dir;
  std::string config = dir.path() + "/tv/config.json";
  struct Case {
    std::string name, make;
  } cases[] = {
      {"a FIFO", "mkfifo " + config},
      {"a link to /dev/zero", "ln -s /dev/zero " + config},
  };
  for (const auto& c : cases) {
    // mkfifo and ln -s fail when the name exists. For the link, this removes the link and not its
    // target.
    std::remove(config.c_str());
    ASSERT_EQ(Bash(dir, "mkdir -p " + dir.path() + "/tv && " + c.make), 0) << c.name;
    // A dry run needs no key, so the 1 comes from reading the configuration and not from a missing
    // key, which would give 3.
    EXPECT_EQ(Bash(dir, "env -u TERVANO_API_KEY XDG_CONFIG_HOME=" + dir.path() + " " TV_BINARY
                        " --dry-run quota all >out 2>err"),
              1)
        << c.name;
    EXPECT_EQ(Slurp(dir.path() + "/err"), "Error: read config: read " + config + ": not a regular file\n") << c.name;
    EXPECT_EQ(Slurp(dir.path() + "/out"), "") << c.name;
  }
}

TEST(Process, ErrorLineIsInert) {
  testing::TempDir dir;
  EXPECT_EQ(Bash(dir, "XDG_CONFIG_HOME=" + dir.path() + " " TV_BINARY
                      " -o $(printf \"\\033]0;title\\007\\302\\233x\") >out 2>err"),
            1);
  EXPECT_EQ(Slurp(dir.path() + "/err"), "Error: unsupported output format \"\\x1b]0;title\\a\\u009bx\"\n");
}

}  // namespace
}  // namespace tv::cmd
