// Checks shared by the client and the transports.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/http/http.h"

namespace tv::http::internal {

// Only http and https with a host can be requested.
Error CheckRequestURL(const URL& u);
// An RFC 7230 token (method and header names).
bool IsToken(std::string_view s);
// Names must be tokens and values free of CR, LF and NUL, so nothing can be
// smuggled into the request.
Error CheckHeaders(const std::vector<Header>& headers);
// The request line and headers must stay well below what the transports
// take (libcurl stops at 1 MiB with nothing but "Out of memory" to say).
constexpr size_t kMaxRequestHead = size_t{512} << 10;
Error CheckRequestSize(const Request& req);

}  // namespace tv::http::internal

namespace tv::http::internal {

// Stands between a transport and the caller's sink to keep every body within
// the client's limits (see http.h). Reset before each round trip.
class BodyGuard final : public BodySink {
 public:
  BodyGuard(BodySink* inner, size_t max_body) : inner_(inner), max_body_(max_body) {}

  void Reset();
  bool Begin(int status, const std::vector<Header>& headers) override;
  bool Write(std::string_view piece) override;

  // A body arrived (Begin was called) since the last Reset.
  bool began() const { return began_; }
  // The body went to the caller's sink rather than being kept here.
  bool forwarded() const { return forward_; }
  // An error body was cut off after its prefix: the transfer was stopped on
  // purpose and the response stands.
  bool cut() const { return cut_; }
  // The caller's sink ended the transfer: it had what it wanted.
  bool stopped() const { return stopped_; }
  int status() const { return status_; }
  // Body bytes that arrived since the last Reset.
  uint64_t seen() const { return seen_; }
  // Set when a 2xx body went beyond the limit.
  const Error& error() const { return err_; }

  // The response as far as it arrived, with the body kept here.
  Response TakeResponse();
  // A response a transport collected itself, held to the same limits.
  Error Limit(Response& resp) const;

 private:
  BodySink* inner_;
  size_t max_body_;
  int status_ = 0;
  std::vector<Header> headers_;
  std::string body_;
  uint64_t seen_ = 0;
  bool began_ = false, forward_ = false, success_ = false, cut_ = false, stopped_ = false;
  Error err_;
};

}  // namespace tv::http::internal
