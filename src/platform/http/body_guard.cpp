/*
 * Stands between a transport and the caller's sink and bounds how much of a response body is kept.
 * The transport calls Begin, then Write for each piece; Begin chooses between the inner sink and
 * body_, and Write counts the bytes and returns false to stop the transfer. Why it stopped stays
 * in err_, cut_ or stopped_ until the next Reset.
 */
#include <algorithm>

#include "platform/core/memory.h"
#include "platform/http/http.h"
#include "platform/http/internal.h"

namespace tv::http {

namespace {

bool IsSuccess(int status) { return status >= 200 && status <= 299; }

}  // namespace

std::string BodyTooLargeError::Message() const {
  // 8388608 is shown as "8 MiB"; 1000 is no whole MiB and is shown in bytes.
  if (limit_ % (size_t{1} << 20) == 0) return "response body larger than " + std::to_string(limit_ >> 20) + " MiB";
  return "response body larger than " + std::to_string(limit_) + " bytes";
}

namespace internal {

void BodyGuard::Reset() {
  status_ = 0;
  headers_.clear();
  // The swap gives the buffer back, where clear() would usually keep its capacity.
  std::string().swap(body_);
  seen_ = 0;
  began_ = forward_ = success_ = cut_ = stopped_ = false;
  err_ = {};
}

bool BodyGuard::Begin(int status, const std::vector<Header>& headers) {
  Reset();
  began_ = true;
  status_ = status;
  headers_ = headers;
  success_ = IsSuccess(status);
  const uint64_t announced = ContentLength(headers).value_or(0);
  if (success_ && announced > max_body_) {
    // Refused before a byte is kept; the first piece stops the transfer.
    err_ = MakeError<BodyTooLargeError>(max_body_);
    return true;
  }
  forward_ = inner_ && inner_->Begin(status, headers);
  if (!forward_ && success_ && announced > 0) {
    // Room for the announced length at once: a large body would otherwise
    // be copied again and again as it grows.
    body_.reserve(static_cast<size_t>(announced));
    AdviseHugePages(body_.data(), body_.capacity());
  }
  return true;
}

bool BodyGuard::Write(std::string_view piece) {
  if (err_ || cut_) return false;
  seen_ += piece.size();
  // Checked before the piece is kept or passed on, so a sink never sees a byte beyond the limit.
  if ((success_ || forward_) && seen_ > max_body_) {
    err_ = MakeError<BodyTooLargeError>(max_body_);
    std::string().swap(body_);
    return false;
  }
  if (forward_) {
    if (!inner_->Write(piece)) stopped_ = true;
    return !stopped_;
  }
  if (success_) {
    body_.append(piece);
    return true;
  }
  // An error body keeps its first kErrorBodyPrefix bytes; later ones are only counted, until the
  // drain allowance is used up as well.
  if (body_.size() < kErrorBodyPrefix) body_.append(piece.substr(0, kErrorBodyPrefix - body_.size()));
  if (seen_ > kErrorBodyPrefix + kErrorBodyDrain) {
    cut_ = true;
    return false;
  }
  return true;
}

Response BodyGuard::TakeResponse() {
  Response resp;
  resp.status = status_;
  resp.headers = std::move(headers_);
  resp.body = std::move(body_);
  return resp;
}

// The same bounds for a body that arrived whole: too large is an error for 2xx, while other bodies
// are shortened.
Error BodyGuard::Limit(Response& resp) const {
  if (IsSuccess(resp.status)) {
    if (resp.body.size() > max_body_) return MakeError<BodyTooLargeError>(max_body_);
  } else if (resp.body.size() > kErrorBodyPrefix) {
    resp.body.resize(kErrorBodyPrefix);
  }
  return {};
}

}  // namespace internal
}  // namespace tv::http
