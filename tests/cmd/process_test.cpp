// The real binary in a shell pipeline.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "env_guard.h"
#include "platform/http/http.h"
#include "tv-mock/lib/mock_server.h"

namespace tv::cmd {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(Process, ReaderThatGoesAwayEndsTheRunQuietly) {
  mock::Options opts;
  opts.symbol_count = 100000;
  mock::Server server(opts);
  ASSERT_FALSE(server.Start());
  testing::TempDir dir;
  std::string script = "cd " + dir.path() + " && XDG_CONFIG_HOME=" + dir.path() +
                       " TERVANO_API_KEY=demo-key TERVANO_BASE_URL=" + server.base_url() + " " TV_BINARY +
                       " refs symbols -o csv 2>err | head -n 1 >out; echo ${PIPESTATUS[0]} >status";
  std::string cmd = "bash -c '" + script + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(Slurp(dir.path() + "/out"), "name,friendlyName\n");
  EXPECT_EQ(Slurp(dir.path() + "/err"), "");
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
