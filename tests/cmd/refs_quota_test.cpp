// refs and quota end to end: the command tree against the stand-in service.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/root.h"
#include "mock_fixture.h"
#include "platform/http/http.h"
#include "tv-mock/lib/mock_server.h"

namespace tv::cmd {
namespace {

using RefsQuotaTest = MockServiceTest;

// The cases also fix how --fields behaves. Columns follow the order asked for, as in
// "platforms,name"; a name that matches nothing brings all three symbol columns, where the default
// csv has two; and a single value keeps its "value" column whatever is asked. The search for
// "eur/usd" finds "EUR/USD", so it ignores case and looks at the friendly name.
TEST_F(RefsQuotaTest, EveryCommandInEveryFormat) {
  struct Case {
    std::vector<std::string> args;
    std::string out_prefix;  // how standard output must begin
  } cases[] = {
      {{"refs", "symbols"}, "name  "},
      {{"refs", "symbols", "-o", "csv"}, "name,friendlyName\n"},
      {{"refs", "symbols", "-o", "json"}, "[\n  {\n"},
      {{"refs", "symbols", "-o", "jsonl"}, "{\""},
      {{"refs", "symbols", "--fields", "platforms,name", "-o", "csv"}, "platforms,name\n"},
      {{"refs", "symbols", "--fields", "nothing", "-o", "csv"}, "name,friendlyName,platforms\n"},
      {{"refs", "symbols", "--search", "eur/usd", "-o", "csv"}, "name,friendlyName\nFX_EURUSD,EUR/USD\n"},
      {{"refs", "intervals"}, "value\n"},
      {{"refs", "intervals", "-o", "jsonl"}, "\""},
      {{"refs", "intervals", "-o", "json"}, "[\n  \""},
      {{"quota", "current", "-o", "json"}, ""},
      {{"quota", "current", "-o", "json", "--fields", "value"}, "{\n  \"value\": "},
      {{"quota", "current", "--fields", "anything"}, "value\n"},
      {{"quota", "monthly", "-o", "csv"}, "value\n"},
      {{"quota", "all", "-o", "csv"},
       "availablePermits,monthlyAvailablePermits,minuteAvailableRateLimitUnits,monthlyAvailableAiTradeSetupPrompts\n"},
      {{"quota", "all", "-o", "json", "--fields", "availablePermits"}, "{\n  \"availablePermits\": "},
      {{"quota", "all", "-o", "jsonl"}, "{\"availablePermits\":"},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    std::string label;
    for (const auto& a : c.args) label += " " + a;
    // The run must have succeeded before its output is examined below.
    ASSERT_EQ(r.code, 0) << label << ": " << r.err;
    EXPECT_EQ(r.err, "") << label;
    // With position 0, rfind tries only the very start, so a result of 0 means "begins with".
    EXPECT_EQ(r.out.rfind(c.out_prefix, 0), 0u) << label << "\n" << r.out;
    EXPECT_EQ(r.out.back(), '\n') << label;
  }
}

TEST_F(RefsQuotaTest, AssetClassFiltersLocallyAndFailsBeforeAnyRequest) {
  auto stocks = Run({"refs", "symbols", "--asset-class", "STOCK", "-o", "jsonl", "--fields", "name"});
  ASSERT_EQ(stocks.code, 0) << stocks.err;
  std::istringstream lines(stocks.out);
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) EXPECT_EQ(line.rfind("{\"name\":\"CS_", 0), 0u) << line;
  // With no lines at all the loop above would check nothing and still pass.
  EXPECT_GT(n, 0);

  // Taken after the stock listing, which did send requests, so that only the rejected runs are
  // measured.
  size_t before = mock_->request_count();
  // The class is checked before the preview too: a dry run must fail in the same way and print no
  // request.
  for (bool dry : {false, true}) {
    std::vector<std::string> args{"refs", "symbols", "--asset-class", "crypto"};
    if (dry) args.push_back("--dry-run");
    auto r = Run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: unknown asset class \"crypto\" (use stock or forex)\n");
  }
  EXPECT_EQ(mock_->request_count(), before);
}

TEST_F(RefsQuotaTest, WithoutAKeyNothingIsSent) {
  // nullopt unsets the variable, where an empty string would set it to an empty value.
  env_.Set("TERVANO_API_KEY", std::nullopt);
  size_t before = mock_->request_count();
  for (const char* sub : {"current", "monthly", "all"}) {
    auto r = Run({"quota", sub});
    // 3 stands for a key problem, whether the key is missing, as here, or refused by the service
    // with 401.
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "");
  }
  // The missing key is reported before a bad asset class.
  auto r = Run({"refs", "symbols", "--asset-class", "crypto"});
  // With a key set, these same arguments end with 1, so the 3 shows which check comes first.
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(mock_->request_count(), before);

  // A dry run needs no key, and its preview shows none.
  auto dry = Run({"refs", "symbols", "--dry-run", "--search", "btc"});
  ASSERT_EQ(dry.code, 0) << dry.err;
  // The search word is absent from the URL because the filter is applied to the answer locally.
  // Without a key, the preview has neither an X-Api-Key header nor an authSource.
  EXPECT_EQ(dry.out, "{\n  \"method\": \"GET\",\n  \"url\": \"" + mock_->base_url() +
                         "/api/v2/public/symbols\",\n  \"headers\": {\n    \"Accept\": \"application/json\"\n  }\n}\n");
  EXPECT_EQ(mock_->request_count(), before);
}

// Each failure has its own cause and code: a refused key gives 3, a path the service does not know
// gives 4, and a connection that cannot be made gives 1.
TEST_F(RefsQuotaTest, ServiceFailuresMapToExitCodes) {
  env_.Set("TERVANO_API_KEY", "wrong-key");
  auto unauthorized = Run({"quota", "all", "-o", "json"});
  EXPECT_EQ(unauthorized.code, 3);
  EXPECT_EQ(unauthorized.out, "");
  EXPECT_EQ(unauthorized.err, "Error: Tervano API error: GET " + mock_->base_url() +
                                  "/api/v2/public/all-available-permits returned 401\n");

  // The good key has to be back before the next run, or a refused key could hide the effect of the
  // wrong path.
  env_.Set("TERVANO_API_KEY", "demo-key");
  env_.Set("TERVANO_BASE_URL", mock_->base_url() + "/nowhere");
  auto missing = Run({"refs", "intervals"});
  EXPECT_EQ(missing.code, 4);
  EXPECT_EQ(missing.out, "");

  // Port 1 on the loopback address normally has no listener, so the connection is refused at once
  // and no service answers.
  env_.Set("TERVANO_BASE_URL", "http://127.0.0.1:1");
  auto refused = Run({"quota", "current"});
  EXPECT_EQ(refused.code, 1);
  // Only the fixed start is compared; the cause after it comes from the lower layers.
  EXPECT_EQ(refused.err.rfind("Error: execute request: ", 0), 0u) << refused.err;
}

}  // namespace
}  // namespace tv::cmd

#include "platform/http/test_server.h"

namespace tv::cmd {
namespace {

// The answer is valid JSON but an object where a list is expected, so decoding fails before the
// first row. Even csv, which starts with a header line, must then print nothing; rows and header
// stay only when the failure comes after good entries.
TEST(RefsWrongShape, DecodeErrorWritesNothingToStandardOutput) {
  http::testing::TestServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"not":"a list"})", "application/json");
  });
  testing::TempDir dir;
  testing::EnvGuard env;
  // This test does not use the fixture, so it has to point the configuration at an empty directory
  // itself to keep the user's own settings out.
  env.Set("XDG_CONFIG_HOME", dir.path());
  env.Set("TERVANO_API_KEY", "k");
  env.Set("TERVANO_BASE_URL", server.URL(""));
  for (const char* format : {"table", "json", "csv", "jsonl"}) {
    // Fresh streams for each format, so that one run's error text is not counted as the next
    // one's.
    std::istringstream in;
    std::ostringstream out, err;
    int code = cmd::Run({"refs", "symbols", "-o", format}, in, out, err);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("Error: decode response: ", 0), 0u) << err.str();
  }
}

}  // namespace
}  // namespace tv::cmd
