// An in-memory transport: answers from a function and records every request.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/http.h"

namespace tvtest {

class FakeTransport : public tv::http::Transport {
 public:
  using Answer = std::function<tv::Result<tv::http::Response>(const tv::http::Request&)>;
  explicit FakeTransport(Answer answer) : answer_(std::move(answer)) {}

  tv::Result<tv::http::Response> RoundTrip(const tv::Context&, const tv::http::Request& req,
                                           std::chrono::milliseconds) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(req);
    }
    return answer_(req);
  }
  std::shared_ptr<tv::http::Transport> Clone(const tv::http::TransportOptions&) const override {
    return std::make_shared<FakeTransport>(answer_);
  }

  std::vector<tv::http::Request> requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_.size();
  }

 private:
  Answer answer_;
  std::mutex mu_;
  std::vector<tv::http::Request> requests_;
};

inline tv::http::Response JSONResponse(int status, std::string body) {
  tv::http::Response r;
  r.status = status;
  r.headers.push_back({"Content-Type", "application/json"});
  r.body = std::move(body);
  return r;
}

// An HTTP client over t, as NewClient would be given.
inline tv::http::Client ClientOver(std::shared_ptr<tv::http::Transport> t) {
  tv::http::Client c;
  c.transport = std::move(t);
  c.timeout = std::chrono::seconds(30);
  return c;
}

}  // namespace tvtest
