// A suite of command runs against one in-process stand-in service, with a
// fresh configuration folder and the service's address and key in the
// environment for every test.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/root.h"
#include "env_guard.h"
#include "platform/http/http.h"
#include "tv-mock/lib/mock_server.h"

namespace tv::cmd {

struct RunResult {
  int code;
  std::string out, err;
};

class MockServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    mock_ = new mock::Server(mock::Options{});
    ASSERT_FALSE(mock_->Start());
  }
  static void TearDownTestSuite() {
    http::DefaultTransport()->CloseIdleConnections();
    mock_->Stop();
    delete mock_;
    mock_ = nullptr;
  }
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", dir_.path());
    env_.Set("TERVANO_API_KEY", "demo-key");
    env_.Set("TERVANO_BASE_URL", mock_->base_url());
    env_.Set("TERVANO_MCP_URL", mock_->base_url() + "/mcp");
  }
  RunResult Run(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = cmd::Run(args, in, out, err);
    return {code, out.str(), err.str()};
  }
  // One server per suite; suites of one program run one after another.
  inline static mock::Server* mock_ = nullptr;
  ::tv::testing::TempDir dir_;
  ::tv::testing::EnvGuard env_;
};

}  // namespace tv::cmd
