// Running the real binary from a shell script in a test's folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "env_guard.h"

namespace tv::cmd {

inline std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

struct Outcome {
  int code;
  std::string out, err;
};

// Runs tv with args (shell words) against url in dir. Standard error goes to
// errTarget when given (a terminal, say; err is then empty), else to a file;
// standard output goes through pipe (shell text, writing the file out). The
// exit code is tv's.
inline Outcome RunTv(const testing::TempDir& dir, const std::string& url, const std::string& args,
                     const std::string& errTarget = "", const std::string& pipe = ">out") {
  std::string err = errTarget.empty() ? dir.path() + "/err" : errTarget;
  std::string script = "cd " + dir.path() + " && XDG_CONFIG_HOME=" + dir.path() +
                       " TERVANO_API_KEY=k TERVANO_BASE_URL=" + url + " " TV_BINARY " " + args + " 2>" + err + " " +
                       pipe + "; echo ${PIPESTATUS[0]} >status";
  std::ofstream(dir.path() + "/run.sh") << script << "\n";
  EXPECT_EQ(std::system(("bash " + dir.path() + "/run.sh").c_str()), 0);
  return {std::stoi(Slurp(dir.path() + "/status")), Slurp(dir.path() + "/out"),
          errTarget.empty() ? Slurp(err) : ""};
}

}  // namespace tv::cmd
