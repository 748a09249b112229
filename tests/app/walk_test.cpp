// The pieces of a walk that need no service: the size of the last request,
// the row sink per format, the service's reason in an answer body and the
// --verbose line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/walk.h"
#include "tervano/mcp.h"
#include "tervano/request.h"

namespace tv::app {
namespace {

TEST(Walk, LastRequestIsNoLargerThanNeededWhereTheOffsetAllows) {
  struct Case {
    int page, size;
    int64_t remaining;
    int wantPage, wantSize;
  };
  const Case cases[] = {
      {0, 10, 7, 0, 7},     // offset 0: any size
      {2, 10, 5, 4, 5},     // offset 20 = 4 * 5
      {3, 10, 7, 3, 10},    // offset 30 is no multiple of 7: a whole page, cut later
      {1, 10, 10, 1, 10},   // a whole page is needed
      {1, 10, 50, 1, 10},   // more than a page
      {5, 0, 3, 5, 0},      // the service's own size is unknown
      {2147483647, 2, 1, 2147483647, 2},  // the smaller page's index would not fit
  };
  for (const Case& c : cases) {
    tervano::Paging got = detail::TrimLastRequest({c.page, c.size, {"a"}}, c.remaining);
    EXPECT_EQ(got.Page, c.wantPage) << c.page << "/" << c.size << "/" << c.remaining;
    EXPECT_EQ(got.Size, c.wantSize) << c.page << "/" << c.size << "/" << c.remaining;
    EXPECT_EQ(got.Sort, std::vector<std::string>{"a"});
  }
}

json::Object Obj(std::initializer_list<std::pair<const char*, const char*>> members) {
  json::Object o;
  for (auto [k, v] : members) o.set(k, json::Value(std::string(v)));
  return o;
}

// Free-form rows: the CSV columns are those of the first rows; later rows
// are put under them by name.
TEST(RowSink, CsvKeepsTheFirstColumnsAcrossBatches) {
  std::ostringstream out;
  RowSink<json::Object> sink(RowWriter(out, Format::CSV, {}));
  ASSERT_FALSE(sink.Rows({Obj({{"a", "1"}, {"b", "2"}})}));
  EXPECT_EQ(out.str(), "a,b\n1,2\n") << "written as the batch arrives";
  ASSERT_FALSE(sink.Rows({Obj({{"b", "3"}, {"c", "x"}}), Obj({{"a", "4"}})}));
  ASSERT_FALSE(sink.End());
  EXPECT_EQ(out.str(), "a,b\n1,2\n,3\n4,\n");
  EXPECT_EQ(sink.written(), 3);
}

TEST(RowSink, CollectingFormatsWriteOnceAtTheEnd) {
  struct Case {
    Format format;
    std::string want;
  };
  const Case cases[] = {
      {Format::JSON, "[\n  {\n    \"a\": \"1\"\n  },\n  {\n    \"a\": \"22\"\n  }\n]\n"},
      {Format::Table, "a\n1\n22\n"},
      {Format::JSONL, "{\"a\":\"1\"}\n{\"a\":\"22\"}\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    RowSink<json::Object> sink(RowWriter(out, c.format, {}));
    ASSERT_FALSE(sink.Rows({Obj({{"a", "1"}})}));
    const bool streams = c.format == Format::JSONL;
    EXPECT_EQ(out.str().empty(), !streams);
    ASSERT_FALSE(sink.Rows({Obj({{"a", "22"}})}));
    ASSERT_FALSE(sink.End());
    EXPECT_EQ(out.str(), c.want);
  }
}

TEST(RowSink, NoRowsGiveTheEmptyForms) {
  struct Case {
    Format format;
    std::string want;
  };
  for (const Case& c : {Case{Format::JSON, "[]\n"}, Case{Format::JSONL, ""}}) {
    std::ostringstream out;
    RowSink<json::Object> sink(RowWriter(out, c.format, {}));
    ASSERT_FALSE(sink.End());
    EXPECT_EQ(out.str(), c.want);
  }
  // Records have their columns without rows.
  std::ostringstream out;
  RowSink<tervano::SignalFeedItem> sink(RowWriter(out, Format::CSV, {"symbol", "direction"}));
  ASSERT_FALSE(sink.End());
  EXPECT_EQ(out.str(), "symbol,direction\n");
}

// Rows handed over one at a time are written in batches by a thread of the
// sink's own: in order, all of them by End, those gathered so far by Flush.
TEST(RowSink, RowsOneAtATimeComeOutInOrder) {
  struct Case {
    Format format;
    std::string header;
    std::string (*line)(int);
  };
  const Case cases[] = {
      {Format::CSV, "a\n", [](int i) { return std::to_string(i) + "\n"; }},
      {Format::JSONL, "", [](int i) { return "{\"a\":\"" + std::to_string(i) + "\"}\n"; }},
  };
  for (const Case& c : cases) {
    for (bool aside : {true, false}) {
      std::ostringstream out;
      RowSink<json::Object> sink(RowWriter(out, c.format, {}), aside);
      std::string want = c.header;
      for (int i = 0; i < 3000; ++i) {
        std::string n = std::to_string(i);
        ASSERT_FALSE(sink.Row(Obj({{"a", n.c_str()}})));
        want += c.line(i);
        if (i == 10) {
          ASSERT_FALSE(sink.Flush());
          EXPECT_EQ(out.str(), want) << "Flush waits for the rows it hands on";
        }
      }
      ASSERT_FALSE(sink.End());
      EXPECT_EQ(out.str(), want) << aside;
      EXPECT_EQ(sink.written(), 3000);
    }
  }
}

// json rows handed over one at a time give the document a whole list gives,
// written at End only: rows that end in a failure leave nothing written.
TEST(RowSink, JsonRowsOneAtATimeGiveTheWholeDocument) {
  for (const Selection& fields : {Selection{}, Selection{"b"}}) {
    for (int rows : {0, 1, 3000}) {
      std::vector<json::Object> all;
      for (int i = 0; i < rows; ++i) {
        std::string n = std::to_string(i);
        all.push_back(Obj({{"a", n.c_str()}, {"b", "<&>"}}));
      }
      std::ostringstream whole;
      RowSink<json::Object> kept(RowWriter(whole, Format::JSON, fields));
      ASSERT_FALSE(kept.Rows(all));
      ASSERT_FALSE(kept.End());

      for (bool aside : {true, false}) {
        std::ostringstream out;
        RowSink<json::Object> sink(RowWriter(out, Format::JSON, fields), aside);
        for (auto row : all) ASSERT_FALSE(sink.Row(std::move(row)));
        ASSERT_FALSE(sink.Flush());
        EXPECT_EQ(out.str(), "") << rows << " rows";
        ASSERT_FALSE(sink.End());
        EXPECT_EQ(out.str(), whole.str()) << rows << " rows, " << fields.size() << " fields, aside " << aside;
      }
    }
  }
}

// A stream that takes so many bytes and then fails.
class FailingBuf : public std::streambuf {
 public:
  explicit FailingBuf(size_t room) : room_(room) {}
  size_t taken = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    if (taken + static_cast<size_t>(n) > room_) return 0;
    taken += static_cast<size_t>(n);
    return n;
  }
  int overflow(int c) override { return xsputn(nullptr, 1) == 1 ? c : traits_type::eof(); }

 private:
  size_t room_;
};

// A failed write stops the rows: the producer hears of it from Row, and
// Flush and End report it too.
TEST(RowSink, AWriteFailureReachesTheProducer) {
  FailingBuf buf(100 << 10);
  std::ostream out(&buf);
  RowSink<json::Object> sink(RowWriter(out, Format::JSONL, {}));
  const std::string wide(200, 'x');
  Error failed;
  int i = 0;
  for (; i < 100000 && !failed; ++i) failed = sink.Row(Obj({{"a", wide.c_str()}}));
  ASSERT_TRUE(failed) << "no error after " << i << " rows";
  EXPECT_LT(i, 100000);
  EXPECT_TRUE(sink.Flush());
  EXPECT_TRUE(sink.End());
  EXPECT_LE(buf.taken, size_t{100} << 10);
}

TEST(Reason, FromAnswerBodies) {
  const std::string endless(1 << 20, 'z');
  const std::pair<std::string, std::string> cases[] = {
      {R"({"error":"Bad Request","message":"size must be positive"})", "size must be positive"},
      {R"({"message":"  ","error":"Bad Request"})", "Bad Request"},
      {R"({"error":{"code":1},"detail":"nested error skipped","title":"T"})", "nested error skipped"},
      {R"({"title":"Only a title"})", "Only a title"},
      {R"({"status":400})", ""},
      {R"(["message"])", ""},
      {"  upstream timed out\n", "upstream timed out"},
      {"<html><body>Bad gateway</body></html>", ""},
      {"{\"message\":\"trunc", ""},
      {"", ""},
      {R"({"message":"\u001b[31mred\u001b[0m"})", "\\x1b[31mred\\x1b[0m"},
      {"bad \xff byte", "bad \\xff byte"},
      {endless, std::string(kReasonBytes, 'z')},
      {R"({"message":")" + std::string(299, 'a') + "\xc3\xa9\"}", std::string(299, 'a')},
      {std::string(298, 'b') + "\x01", std::string(298, 'b')},
  };
  for (const auto& [body, want] : cases) {
    std::string got = ReasonFromBody(body);
    EXPECT_EQ(got, want) << body.substr(0, 80);
    EXPECT_LE(got.size(), kReasonBytes);
  }
}

TEST(Reason, LineOnlyForRefusalsWithAReasonNotShownYet) {
  auto api = [](std::string body) { return MakeError<tervano::APIError>(400, "GET", "http://x/y", std::move(body)); };
  const std::pair<Error, std::string> cases[] = {
      {Wrap("page 3", api(R"({"message":"no such page"})")), "  service said: no such page"},
      {api(""), ""},
      {NewError("execute request: refused"), ""},
      // The JSON-RPC message is in the error line already.
      {MakeError<tervano::MCPError>(0, -32602, "invalid params"), ""},
      {MakeError<tervano::MCPError>(400, 0, R"({"error":"bad","message":"tool args wrong"})"),
       "  service said: tool args wrong"},
      {MakeError<tervano::MCPError>(502, 0, "gateway down"), ""},
  };
  for (const auto& [err, want] : cases) EXPECT_EQ(ServiceReasonLine(err), want) << err.Message();
}

TEST(Verbose, OneLinePerExchange) {
  Error refused = NewError("connection refused");
  const std::pair<http::Exchange, std::string> cases[] = {
      {{.method = "POST", .url = "http://h/p?page=2", .status = 200, .bytes = 2048, .took = std::chrono::milliseconds(12)},
       "> POST http://h/p?page=2 -> 200, 2.0 KB, 12 ms"},
      {{.method = "GET", .url = "http://h/p", .status = 400, .bytes = 30, .took = std::chrono::milliseconds(3),
        .body = R"({"message":"bad \u001b value"})"},
       "> GET http://h/p -> 400, 30 B, 3 ms, service said: bad \\x1b value"},
      {{.method = "GET", .url = "http://h/\x1b", .status = 0, .took = std::chrono::milliseconds(1), .error = &refused},
       "> GET http://h/\\x1b -> failed after 1 ms: connection refused"},
      // A server echoing the key, and a password in the base URL, show neither.
      {{.method = "GET", .url = "http://me:pw@h/p", .status = 401, .bytes = 40, .took = std::chrono::milliseconds(2),
        .body = R"({"message":"key sk-secret-123 is not valid"})"},
       "> GET http://me:redacted@h/p -> 401, 40 B, 2 ms, service said: key redacted is not valid"},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(VerboseLine(x, "sk-secret-123"), want);
}

}  // namespace
}  // namespace tv::app
