// Answers built to hurt: endless or huge bodies, and a body the decoder has
// already rejected that keeps coming. Memory must stay bounded, the time
// limit must hold, and the real cause must be told.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "platform/core/strings.h"
#include "script_server.h"
#include "tervano/client.h"

namespace tv::tervano {
namespace {

using tvtest::ScriptServer;
using Clock = std::chrono::steady_clock;

// Sends `head` at once, then `filler` again and again, every `pause`, until the
// client goes away or the server stops. How much went out is counted.
struct Endless {
  int status = 200;
  std::string head, filler;
  std::chrono::milliseconds pause{0};
  std::optional<uint64_t> announced;  // a Content-Length, else chunked
  std::shared_ptr<std::atomic<uint64_t>> sent = std::make_shared<std::atomic<uint64_t>>(0);

  ScriptServer::Script Script() const {
    Endless e = *this;
    return [e](const httplib::Request&, httplib::Response& res, int) {
      res.status = e.status;
      auto provide = [e](size_t offset, httplib::DataSink& sink) {
        if (e.pause.count() && offset > 0) std::this_thread::sleep_for(e.pause);
        const std::string& text = offset == 0 && !e.head.empty() ? e.head : e.filler;
        if (!sink.write(text.data(), text.size())) return false;
        *e.sent += text.size();
        return true;
      };
      if (e.announced) {
        res.set_content_provider(*e.announced, "application/json",
                                 [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
      } else {
        res.set_chunked_content_provider("application/json", provide);
      }
    };
  }
};

Client ClientWith(const ScriptServer& srv, std::chrono::milliseconds limit, size_t max_body = http::kMaxBody) {
  http::Client hc;
  hc.timeout = limit;
  hc.max_body = max_body;
  return NewClient(srv.url(), "k", "env", false, hc);
}

TEST(HostileAnswerTest, EndlessErrorBodyKeepsOnlyItsStart) {
  for (int status : {404, 503}) {
    Endless e{.status = status, .head = R"({"message":"no such thing")", .filler = std::string(64 * 1024, ' ')};
    ScriptServer srv(e.Script());
    Client cl = ClientWith(srv, std::chrono::seconds(30));
    auto start = Clock::now();
    std::vector<AssetInfo> out;
    Error err = cl.Fetch(Context(), {.endpoint = {"GET", "/x"}}, out);
    auto took = Clock::now() - start;
    const APIError* api = err.As<APIError>();
    ASSERT_NE(api, nullptr) << status << ": " << err.Message();
    EXPECT_EQ(api->StatusCode, status);
    ASSERT_EQ(api->Body.size(), http::kErrorBodyPrefix) << status;
    EXPECT_EQ(api->Body.substr(0, e.head.size()), e.head) << status;
    // Cut off after a bounded drain instead of read until the time limit.
    EXPECT_LT(took, std::chrono::seconds(20)) << status;
    EXPECT_LT(*e.sent, uint64_t{64} << 20) << status;
  }
}

TEST(HostileAnswerTest, TimeLimitHoldsForATricklingErrorBody) {
  Endless e{.status = 404, .head = "{", .filler = " ", .pause = std::chrono::milliseconds(10)};
  ScriptServer srv(e.Script());
  Client cl = ClientWith(srv, std::chrono::milliseconds(400));
  auto start = Clock::now();
  Error err = cl.doRequest(Context(), {.endpoint = {"GET", "/x"}});
  auto took = Clock::now() - start;
  ASSERT_TRUE(err);
  EXPECT_TRUE(http::IsTimeout(err)) << err.Message();
  EXPECT_EQ(err.Message(), "execute request: GET \"" + srv.url() + "/x\": timed out after 400ms");
  EXPECT_LT(took, std::chrono::seconds(10));
}

// The decoding bound watches the process's resident memory, which the
// AddressSanitizer's own allocator (quarantine, shadow) inflates: there either
// bound may be met first.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsOurs = false;
#else
constexpr bool kResidentMemoryIsOurs = true;
#endif

TEST(HostileAnswerTest, SuccessBodyBeyondTheCapIsRefused) {
  constexpr size_t kCap = 16 << 20;
  const std::string tooLarge = "response body larger than 16 MiB";
  const std::string tooMuchMemory = "decode response: answer takes more than 24 MiB of memory to decode";
  struct Case {
    std::string name;
    Endless answer;
    std::string want;  // the end of the message; "|" between alternatives
  } cases[] = {
      {"endless blanks inside a list", {.head = "[", .filler = std::string(64 * 1024, ' ')}, tooLarge},
      {"announced beyond the cap", {.head = "[", .filler = std::string(64 * 1024, ' '), .announced = uint64_t{1} << 40},
       tooLarge},
      // The decoder's window grows for the one token; whichever bound it meets first.
      // (A member's value: a string where a record belongs fails at its first byte.)
      {"one endless string", {.head = "[{\"name\":\"", .filler = std::string(64 * 1024, 'x')},
       tooLarge + "|" + tooMuchMemory},
      // Small text, large records: the memory decoding takes is held too.
      {"endless empty records", {.head = "[", .filler = [] {
                                   std::string f;
                                   while (f.size() < 64 * 1024) f += "{},";
                                   return f;
                                 }()},
       tooMuchMemory},
  };
  for (const auto& c : cases) {
    ScriptServer srv(c.answer.Script());
    Client cl = ClientWith(srv, std::chrono::seconds(30), kCap);
    std::vector<AssetInfo> out;
    Error err = cl.Fetch(Context(), {.endpoint = {"GET", "/x"}}, out);
    ASSERT_TRUE(err) << c.name;
    std::string msg = err.Message();
    auto endsWith = [&msg](const std::string& end) {
      return msg.size() >= end.size() && msg.compare(msg.size() - end.size(), end.size(), end) == 0;
    };
    std::string want = c.want;
    if (!kResidentMemoryIsOurs && want.find('|') == std::string::npos) want = tooLarge + "|" + tooMuchMemory;
    bool matched = false;
    for (const std::string& end : Split(want, '|')) matched |= endsWith(end);
    EXPECT_TRUE(matched) << c.name << ": " << msg;
    if (c.want == tooLarge && !endsWith(tooMuchMemory)) {
      EXPECT_NE(err.As<http::BodyTooLargeError>(), nullptr) << c.name;
      EXPECT_EQ(msg, "execute request: GET \"" + srv.url() + "/x\": " + tooLarge) << c.name;
    }
    EXPECT_LT(*c.answer.sent, uint64_t{64} << 20) << c.name;
  }
}

// A body the decoder has rejected is not read on: the decode error is told
// at once, not a time-out at the end, whether more keeps coming or the
// sender falls silent after the bad bytes.
TEST(HostileAnswerTest, DecodeErrorMidStreamStopsTheTransfer) {
  std::string good;
  while (good.size() < 512 * 1024) good += R"({"name":"BTC","friendlyName":"Bitcoin"},)";
  using std::chrono::milliseconds;
  struct Case {
    std::string name, head, filler;
    milliseconds pause, within;
  } cases[] = {
      {"wrong shape", "[" + good + R"({"name":5},)", good, milliseconds(0), milliseconds(10000)},
      {"broken syntax", "[" + good + "}", good, milliseconds(0), milliseconds(10000)},
      // The filler comes only after a long pause, which must not be waited for.
      {"wrong shape, then silence", "[" + good + R"({"name":5},)", " ", milliseconds(1500), milliseconds(1000)},
      {"broken syntax, then silence", "[" + good + "}", " ", milliseconds(1500), milliseconds(1000)},
  };
  for (const auto& c : cases) {
    Endless e{.head = c.head, .filler = c.filler, .pause = c.pause};
    ScriptServer srv(e.Script());
    Client cl = ClientWith(srv, std::chrono::seconds(20));
    auto start = Clock::now();
    std::vector<AssetInfo> out;
    Error err = cl.Fetch(Context(), {.endpoint = {"GET", "/x"}}, out);
    auto took = Clock::now() - start;
    ASSERT_TRUE(err) << c.name;
    EXPECT_FALSE(http::IsTimeout(err)) << c.name << ": " << err.Message();
    EXPECT_EQ(err.Message().substr(0, 17), "decode response: ") << c.name << ": " << err.Message();
    EXPECT_LT(took, c.within) << c.name;
  }
}

}  // namespace
}  // namespace tv::tervano
