// Running the command tree in-process against a scripted loopback server
// that answers every market endpoint with a minimal valid body.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/root.h"
#include "env_guard.h"
#include "platform/http/http.h"
#include "platform/json/json.h"
#include "tervano/script_server.h"

namespace tv::cmd::markettest {

// The exit code and both streams of one run, held as plain strings so that they outlive the
// streams.
struct RunResult {
  int code;
  std::string out, err;
};

// Joins the arguments with spaces for failure messages. An empty argument is shown as '', so
// {"--symbols", "", "--size"} reads "--symbols '' --size" and the gap is not lost.
inline std::string Label(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + (a.empty() ? std::string("''") : a);
  return s;
}

// The smallest answer each endpoint's record decodes from.
inline void MinimalAnswer(const httplib::Request& req, httplib::Response& res, int) {
  const std::string& p = req.path;
  // The length is compared first: with a path shorter than the suffix the unsigned subtraction
  // would wrap, and compare would throw.
  auto ends = [&](const std::string& suffix) {
    return p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  // An empty page is the answer for a path that matches none of the suffixes below.
  std::string body = R"({"content":[],"number":0,"size":0})";
  if (ends("/value-types") || ends("/signal-keys") || ends("/analytics/types") || ends("/snapshot-requests")) {
    body = "[]";
  } else if (ends("/symbols")) {
    body = R"([{"name":"FX_EURUSD","friendlyName":"EUR/USD"},{"name":"CS_AAPL","friendlyName":"Apple"},)"
           R"({"name":"FX_GBPUSD","friendlyName":"GBP/USD"}])";
  } else if (ends("/find-summary") || ends("/report") || ends("/generate")) {
    body = R"({"id":1})";
  }
  res.set_content(body, "application/json");
}

class MarketCommandTest : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so the server's URL is already known here.
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", dir_.path());
    env_.Set("TERVANO_API_KEY", "test-key");
    env_.Set("TERVANO_BASE_URL", server_.url());
    env_.Set("TERVANO_MCP_URL", std::nullopt);
  }
  // TearDown runs before the members are destroyed, so idle connections are closed while server_
  // still exists.
  void TearDown() override { http::DefaultTransport()->CloseIdleConnections(); }

  RunResult Run(const std::vector<std::string>& args, const std::string& stdinText = "") {
    std::istringstream in(stdinText);
    std::ostringstream out, err;
    int code = cmd::Run(args, in, out, err);
    return {code, out.str(), err.str()};
  }
  void WithoutKey() { env_.Set("TERVANO_API_KEY", std::nullopt); }

  // Members are destroyed in reverse order: the environment is restored first, then the folder is
  // removed, and the server goes last.
  tvtest::ScriptServer server_{MinimalAnswer};
  testing::TempDir dir_;
  testing::EnvGuard env_;
};

}  // namespace tv::cmd::markettest
