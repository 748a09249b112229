// The body limits Client::Do keeps whatever the transport: a capped 2xx
// body, only the start of any other body, and the caller's sink behind it.
#include <gtest/gtest.h>

#include "platform/http/http.h"

namespace tv::http {
namespace {

// Answers with `count` pieces of `piece` (0: without end), through the sink
// when one takes the body, else collected in the response.
class PieceTransport final : public Transport {
 public:
  PieceTransport(int status, std::string piece, size_t count) : status_(status), piece_(std::move(piece)), count_(count) {}

  Result<Response> RoundTrip(const Context&, const Request& req, std::chrono::milliseconds) override {
    Response resp;
    resp.status = status_;
    bool to_sink = use_sink && req.sink && req.sink->Begin(status_, resp.headers);
    for (size_t i = 0; count_ == 0 || i < count_; ++i) {
      ++written;
      if (!to_sink) {
        resp.body += piece_;
        if (resp.body.size() > (size_t{1} << 30)) return NewError("test transport: runaway body");
      } else if (!req.sink->Write(piece_)) {
        return MakeError<TransportError>(23, "write error");
      }
    }
    return resp;
  }
  std::shared_ptr<Transport> Clone(const TransportOptions&) const override { return nullptr; }

  bool use_sink = true;
  size_t written = 0;

 private:
  int status_;
  std::string piece_;
  size_t count_;
};

// Collects what it is given, and may refuse after a number of pieces.
class CollectSink final : public BodySink {
 public:
  bool Begin(int, const std::vector<Header>&) override { return true; }
  bool Write(std::string_view piece) override {
    body.append(piece);
    return ++pieces != refuse_after;
  }
  std::string body;
  size_t pieces = 0, refuse_after = 0;
};

TEST(BodyLimit, BoundsEveryBody) {
  const std::string kb(1024, 'x');
  struct Case {
    std::string name;
    int status;
    size_t pieces;  // of 1 KiB; 0 = endless
    bool use_sink;
    size_t want_body;  // when no error
    bool too_large;
  } cases[] = {
      {"small success body", 200, 5, true, 5 * 1024, false},
      {"success body at the cap", 200, 1024, true, 1024 * 1024, false},
      {"success body beyond the cap", 200, 1025, true, 0, true},
      {"endless success body", 200, 0, true, 0, true},
      {"endless error body: the prefix, cut off", 404, 0, true, kErrorBodyPrefix, false},
      {"error body beyond the prefix", 503, 100, true, kErrorBodyPrefix, false},
      {"small error body", 500, 3, true, 3 * 1024, false},
      {"collected by the transport: beyond the cap", 200, 1025, false, 0, true},
      {"collected by the transport: error body", 404, 300, false, kErrorBodyPrefix, false},
  };
  for (const auto& c : cases) {
    auto t = std::make_shared<PieceTransport>(c.status, kb, c.pieces);
    t->use_sink = c.use_sink;
    Client client(t);
    client.max_body = 1 << 20;
    auto r = client.Do(Context(), {"GET", "http://h.test/x", {}, {}});
    if (c.too_large) {
      ASSERT_FALSE(r.ok()) << c.name;
      ASSERT_NE(r.error().As<BodyTooLargeError>(), nullptr) << c.name << ": " << r.error().Message();
      EXPECT_EQ(r.error().Message(), "GET \"http://h.test/x\": response body larger than 1 MiB") << c.name;
    } else {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().Message();
      EXPECT_EQ(r->status, c.status) << c.name;
      EXPECT_EQ(r->body.size(), c.want_body) << c.name;
    }
    if (c.pieces == 0) {
      // Stopped soon after the limit instead of read on.
      EXPECT_LE(t->written * kb.size(), std::max<size_t>(client.max_body, kErrorBodyPrefix + kErrorBodyDrain) + 2 * kb.size())
          << c.name;
    }
  }
}

TEST(BodyLimit, CallersSinkGetsTheBodyWithinTheCap) {
  const std::string kb(1024, 'y');
  {
    auto t = std::make_shared<PieceTransport>(200, kb, 10);
    CollectSink sink;
    Client client(t);
    Request req{"GET", "http://h.test/x", {}, {}};
    req.sink = &sink;
    auto r = client.Do(Context(), req);
    ASSERT_TRUE(r.ok()) << r.error().Message();
    EXPECT_EQ(sink.body.size(), 10 * kb.size());
    EXPECT_EQ(r->body, "");
  }
  {
    // The caller's sink stopping the transfer is the transport's failure, not a cut.
    auto t = std::make_shared<PieceTransport>(200, kb, 0);
    CollectSink sink;
    sink.refuse_after = 3;
    Client client(t);
    Request req{"GET", "http://h.test/x", {}, {}};
    req.sink = &sink;
    auto r = client.Do(Context(), req);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().As<TransportError>(), nullptr) << r.error().Message();
    EXPECT_EQ(sink.pieces, 3u);
  }
  {
    auto t = std::make_shared<PieceTransport>(200, kb, 0);
    CollectSink sink;
    Client client(t);
    client.max_body = 64 * 1024;
    Request req{"GET", "http://h.test/x", {}, {}};
    req.sink = &sink;
    auto r = client.Do(Context(), req);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().As<BodyTooLargeError>(), nullptr) << r.error().Message();
    EXPECT_EQ(sink.body.size(), client.max_body);
  }
}

}  // namespace
}  // namespace tv::http
