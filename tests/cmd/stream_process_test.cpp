// csv and jsonl of large lists leave as they are decoded: rows reach the
// output while the answer still arrives, and a failure after some rows ends
// the run as it would have without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tv_process.h"
#include "tervano/script_server.h"

namespace tv::cmd {
namespace {

// Catalogue entries "S<i>" from first up to (not including) last, each
// followed by a comma.
std::string Entries(int first, int last) {
  std::string s;
  for (int i = first; i < last; ++i)
    s += R"({"name":"S)" + std::to_string(i) + R"(","friendlyName":"Symbol )" + std::to_string(i) +
         R"(","platforms":{"x":"y"}},)";
  return s;
}

std::string CsvRows(int first, int last) {
  std::string s;
  for (int i = first; i < last; ++i) s += "S" + std::to_string(i) + ",Symbol " + std::to_string(i) + "\n";
  return s;
}

size_t Lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST(StreamProcess, FirstRowsReachTheOutputBeforeTheAnswerEnds) {
  testing::TempDir dir;
  const std::string out = dir.path() + "/out";
  // The first part of the catalogue, then a pause until rows show in the
  // output (at most 20 s), then the rest. Sent chunked: the size is unknown.
  std::atomic<bool> seenEarly{false};
  tvtest::ScriptServer server([&](const httplib::Request&, httplib::Response& res, int) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      std::string head = "[" + Entries(0, 3000);
      sink.write(head.data(), head.size());
      for (int i = 0; i < 2000 && !seenEarly; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!Slurp(out).empty()) seenEarly = true;
      }
      std::string tail = Entries(3000, 5000) + R"({"name":"LAST","friendlyName":"Last"}])";
      sink.write(tail.data(), tail.size());
      sink.done();
      return true;
    });
  });
  for (const char* format : {"csv", "jsonl"}) {
    SCOPED_TRACE(format);
    seenEarly = false;
    auto r = RunTv(dir, server.url(), std::string("refs symbols -o ") + format);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(seenEarly) << "no row was written before the answer ended";
    EXPECT_EQ(Lines(r.out), std::string(format) == "csv" ? 5002u : 5001u);
    if (std::string(format) == "csv") {
      EXPECT_EQ(r.out, "name,friendlyName\n" + CsvRows(0, 5000) + "LAST,Last\n");
    }
  }
}

// An answer that goes wrong after many good rows: every format ends with the
// same error line and code; the streamed formats keep the rows before it,
// whole, and the others write nothing.
TEST(StreamProcess, FailureAfterRowsEndsTheRunAsWithoutThem) {
  struct Case {
    std::string name;
    std::string bad;  // what follows the good rows
    int rows;         // good rows: many (streamed answer) or few (decoded once complete)
  };
  const std::vector<Case> cases = {
      {"syntax error", R"({"name":"X",,"friendlyName":"Y"}])", 6000},
      {"wrong type", R"({"name":17,"friendlyName":"Y"}])", 6000},
      {"cut short", R"({"name":"X")", 6000},
      {"syntax error, small answer", R"({"name":"X",,}])", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string body = "[" + Entries(0, c.rows) + c.bad;
    tvtest::ScriptServer server(
        [&](const httplib::Request&, httplib::Response& res, int) { res.set_content(body, "application/json"); });
    testing::TempDir dir;
    auto table = RunTv(dir, server.url(), "refs symbols -o table");
    EXPECT_NE(table.code, 0);
    EXPECT_EQ(table.out, "");
    ASSERT_EQ(table.err.rfind("Error: decode response: ", 0), 0u) << table.err;
    auto json = RunTv(dir, server.url(), "refs symbols -o json");
    EXPECT_EQ(json.code, table.code);
    EXPECT_EQ(json.err, table.err);
    EXPECT_EQ(json.out, "");

    auto csv = RunTv(dir, server.url(), "refs symbols -o csv");
    EXPECT_EQ(csv.code, table.code);
    EXPECT_EQ(csv.err, table.err);
    EXPECT_EQ(csv.out, "name,friendlyName\n" + CsvRows(0, c.rows));
    auto jsonl = RunTv(dir, server.url(), "refs symbols -o jsonl --fields name");
    EXPECT_EQ(jsonl.code, table.code);
    EXPECT_EQ(jsonl.err, table.err);
    EXPECT_EQ(Lines(jsonl.out), static_cast<size_t>(c.rows));
    EXPECT_EQ(jsonl.out.substr(0, 14), "{\"name\":\"S0\"}\n");
  }
}

// A page of candles that breaks off: the same, through the page's envelope.
TEST(StreamProcess, PageFailureAfterRowsEndsTheRunAsWithoutThem) {
  std::string body = R"({"size":9000,"number":0,"content":[)";
  for (int i = 0; i < 9000; ++i)
    body += R"({"symbol":"BTC","time":"2024-01-01T00:00:00Z","open":"1","high":"2","low":"0.5","close":"1.5","volume":")" +
            std::to_string(i) + R"("},)";
  body += R"({"symbol":"BTC","time":"yesterday"}],"last":false})";
  tvtest::ScriptServer server(
      [&](const httplib::Request&, httplib::Response& res, int) { res.set_content(body, "application/json"); });
  testing::TempDir dir;
  const std::string args = "ohlcv history --symbol BTC --interval DAILY --size 9001 -o ";
  auto table = RunTv(dir, server.url(), args + "table");
  EXPECT_NE(table.code, 0);
  EXPECT_EQ(table.out, "");
  ASSERT_EQ(table.err.rfind("Error: decode response: ", 0), 0u) << table.err;
  auto csv = RunTv(dir, server.url(), args + "csv");
  EXPECT_EQ(csv.code, table.code);
  EXPECT_EQ(csv.err, table.err);
  EXPECT_EQ(Lines(csv.out), 9001u);
  EXPECT_EQ(csv.out.substr(0, csv.out.find('\n', 40) + 1),
            "symbol,time,open,high,low,close,volume\nBTC,2024-01-01T00:00:00Z,1,2,0.5,1.5,0\n");
}

// A reader that goes away mid-answer ends the run quietly with 141, in
// every streamed format, and the transfer is not waited out.
TEST(StreamProcess, ReaderThatGoesAwayMidAnswer) {
  const std::string body = "[" + Entries(0, 60000) + R"({"name":"LAST","friendlyName":"Last"}])";
  tvtest::ScriptServer server(
      [&](const httplib::Request&, httplib::Response& res, int) { res.set_content(body, "application/json"); });
  testing::TempDir dir;
  for (const char* format : {"csv", "jsonl"}) {
    SCOPED_TRACE(format);
    auto r = RunTv(dir, server.url(), std::string("refs symbols -o ") + format, "", "| head -n 2 >out");
    EXPECT_EQ(r.code, 141);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Lines(r.out), 2u);
  }
}

}  // namespace
}  // namespace tv::cmd
