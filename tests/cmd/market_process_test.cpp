// The market commands as a separate process: what goes to standard output,
// what to standard error, and the feedback on slow answers at a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tv_process.h"
#include "tervano/script_server.h"

namespace tv::cmd {
namespace {

// The status is matched exactly: "PENDING" brings the notice, while "DONE" and lower-case
// "pending" leave standard error empty. The exit code is 0 either way, so a setup that is not
// ready yet does not count as a failure.
TEST(MarketProcess, PendingGenerationNoticeGoesToStandardErrorOnly) {
  struct Case {
    std::string answer;
    std::string args;
    std::string err;
  } cases[] = {
      {R"({"id":4711,"status":"PENDING"})", "setups generate --symbol BTC --yes -o jsonl",
       "Pending. Check with tv setups report --id 4711 (one API credit).\n"},
      // The id is shown exactly as the service wrote it.
      {R"({"id":4.7110e3,"status":"PENDING"})", "setups generate --symbol BTC --yes -o jsonl",
       "Pending. Check with tv setups report --id 4.7110e3 (one API credit).\n"},
      {R"({"id":"a-7","status":"PENDING"})", "setups generate --symbol BTC --yes -o jsonl",
       "Pending. Check with tv setups report --id a-7 (one API credit).\n"},
      {R"({"id":4711,"status":"DONE"})", "setups generate --symbol BTC --yes -o jsonl", ""},
      {R"({"id":4711,"status":"pending"})", "setups generate --symbol BTC --yes -o jsonl", ""},
  };
  for (const auto& c : cases) {
    tvtest::ScriptServer server(tvtest::Always(200, c.answer));
    testing::TempDir dir;
    auto r = RunTv(dir, server.url(), c.args);
    EXPECT_EQ(r.code, 0) << c.answer;
    EXPECT_EQ(r.err, c.err) << c.answer;
    // The search is case-sensitive, so the "PENDING" inside the printed record does not trip it;
    // only the sentence of the notice would.
    EXPECT_EQ(r.out.find("Pending"), std::string::npos) << r.out;
    // rfind from position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(r.out.rfind("{\"id\":", 0), 0u) << r.out;
    EXPECT_EQ(server.count(), 1);
  }
}

// Both runs share the server, so the count of 0 at the end covers the refusal as well as the dry
// run. The dry run has no --yes and still exits with 0, so confirmation must not be demanded ahead
// of the dry-run check.
TEST(MarketProcess, GenerationIsRefusedWithoutConfirmationAndFreeInADryRun) {
  tvtest::ScriptServer server(tvtest::Always(200, R"({"id":1,"status":"PENDING"})"));
  testing::TempDir dir;
  auto refused = RunTv(dir, server.url(), "setups generate --symbol BTC");
  EXPECT_EQ(refused.code, 5);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Error: generation consumes one monthly AI prompt, including reused results. Confirm with --yes\n");

  auto dry = RunTv(dir, server.url(), "setups generate --symbol BTC --interval HOURLY --dry-run");
  EXPECT_EQ(dry.code, 0);
  EXPECT_EQ(dry.err, "");
  // Compared byte for byte: the ampersand in the URL is written as a JSON escape, query values are
  // lists, and the key is replaced by a fixed word.
  EXPECT_EQ(dry.out, "{\n  \"method\": \"GET\",\n  \"url\": \"" + server.url() +
                         "/api/v2/public/ai-trade-setup/generate?symbol=BTC\\u0026timeInterval=HOURLY\",\n"
                         "  \"query\": {\n    \"symbol\": [\n      \"BTC\"\n    ],\n    \"timeInterval\": [\n"
                         "      \"HOURLY\"\n    ]\n  },\n  \"headers\": {\n    \"Accept\": \"application/json\",\n"
                         "    \"X-Api-Key\": \"redacted\"\n  },\n  \"authSource\": \"env\"\n}\n");
  EXPECT_EQ(server.count(), 0);
}

// A pseudo-terminal to stand for the user's screen.
struct Pty {
  // -1 marks a descriptor that was not opened; the destructor closes only those from 0 up.
  int master = -1;
  int slave = -1;
  std::string name;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after grantpt and unlockpt have succeeded. On failure
    // slave stays -1, which the test checks before it uses the name.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    name = ptsname(master);
    // Held open so the terminal outlives the child and keeps what it wrote.
    slave = open(name.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  std::string Drain() {
    // The slave is still open in this process, so a blocking read would wait forever once the
    // buffer is empty. Non-blocking, read returns -1 at that point and the loop ends. What was
    // read is gone, so the next Drain sees only newer output.
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }
};

// Answers after 1.5 s: slow enough for the feedback to show.
tvtest::ScriptServer::Script Slow() {
  return [](const httplib::Request&, httplib::Response& res, int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content(R"js([{"id":"RSI14","friendlyName":"RSI (14)","isNumerical":true}])js", "application/json");
  };
}

TEST(MarketProcess, SlowAnswersShowASpinnerOnATerminalOnly) {
  tvtest::ScriptServer server(Slow());
  testing::TempDir dir;
  const std::string want = "id,friendlyName,isNumerical\nRSI14,RSI (14),true\n";

  Pty pty;
  ASSERT_GE(pty.slave, 0);
  auto shown = RunTv(dir, server.url(), "analytics types -o csv", pty.name);
  EXPECT_EQ(shown.code, 0);
  EXPECT_EQ(shown.out, want);
  std::string screen = pty.Drain();
  // Only the first frame is compared, because the number of frames after it depends on timing.
  EXPECT_EQ(screen.rfind("\r| waiting for the Tervano service (0 B received)", 0), 0u) << screen;
  // Must stop the test on failure, since back() on an empty string is undefined.
  ASSERT_GE(screen.size(), 2u);
  EXPECT_EQ(screen.back(), '\r') << "the line is erased at the end";
  EXPECT_EQ(screen.find('\n'), std::string::npos);

  // Not a terminal: nothing but the result.
  auto piped = RunTv(dir, server.url(), "analytics types -o csv");
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(piped.out, want);
  EXPECT_EQ(piped.err, "");

  // A dry run sends nothing and so waits for nothing.
  auto dry = RunTv(dir, server.url(), "analytics types --dry-run", pty.name);
  EXPECT_EQ(dry.code, 0);
  // The first Drain emptied the terminal, so anything found here would come from the dry run.
  EXPECT_EQ(pty.Drain(), "");
  EXPECT_EQ(server.count(), 2);
}

}  // namespace
}  // namespace tv::cmd
